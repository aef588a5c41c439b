// printf-style formatting into a string.
#include "platform/core/format.h"

#include <cstdio>

namespace sim
{

// Formats in two passes of vsnprintf, one to learn the length and one to fill a string of exactly
// that size.
std::string vformat(const char *format, va_list arguments)
{
    va_list copy;
    // The measuring pass uses up its list, and the second pass still needs one.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(length, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string format(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformat(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace sim
