// printf-style formatting into a string.
#pragma once

#include <cstdarg>
#include <string>

namespace sim
{

[[gnu::format(printf, 1, 0)]] std::string vformat(const char *format, va_list arguments);
[[gnu::format(printf, 1, 2)]] std::string format(const char *format, ...);

} // namespace sim
