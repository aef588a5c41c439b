// The length of a console line, which the loop and the login dialogue read.
#pragma once

#include <cstddef>

/// Bytes of a line buffer, with the terminator. What is typed beyond that is dropped.
constexpr size_t CONSOLE_LINE_SIZE = 256;
