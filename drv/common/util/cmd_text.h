// Reading the text of a console command.
#pragma once

#include <cstring>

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
