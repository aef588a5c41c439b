// The word table of a console shell: which word of a line runs what.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

/// One word of a shell. The first `compared` characters of the line are compared with the word:
/// fewer than the word's length let a shortened word through, one more asks for the line to end
/// with the word. The action gets the text after the word (after the compared part when that is
/// shorter).
struct shell_word {
    const char *word;
    size_t compared;
    void (*action)(const char *rest);
};

/// Runs the first row that matches the line, so a word stands before any word that it begins
/// with; false when none matches.
inline bool shell_run_word(std::span<const shell_word> rows, const char *line)
{
    for (const shell_word &row : rows) {
        if (std::strncmp(line, row.word, row.compared) == 0) {
            row.action(line + std::min(row.compared, std::strlen(row.word)));
            return true;
        }
    }
    return false;
}
