// Reading the text of a console command, and the word tables of the console's shells.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

/// Whether `text` begins with `word`; this is how the console and its menus match their words.
inline bool starts_with(const char *text, const char *word)
{
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

/// The text after its leading blanks and tabs.
inline const char *skip_blanks(const char *text)
{
    return text + std::strspn(text, " \t");
}

/// Whether a command's argument text is empty, begins with a blank or begins with "help".
inline bool asks_for_help(const char *text)
{
    return text[0] == '\0' || text[0] == ' ' || starts_with(text, "help");
}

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

/// A row's action of a function that takes no text (its result, if any, is dropped).
template <auto function>
void shell_call(const char *)
{
    function();
}
