// How EN 300 468 codes texts (annex A), dates (annex C) and decimal numbers.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "tools/tsbuild/bytes.h"

namespace tsbuild
{

/// A text field: ASCII as it is; else ISO/IEC 8859-2 after 10 00 02 when that has every character;
/// else UTF-8 after 15. None when `utf8` is malformed.
std::optional<Bytes> encode_text(std::string_view utf8);

/// Cuts a text field into fields of at most `limit` bytes, each with the selector of its character
/// table and with whole characters only.
std::vector<Bytes> split_text(const Bytes &field, size_t limit);

/// Four bits for each decimal digit.
uint32_t bcd(uint32_t value);
/// hhmmss, below 100 hours.
uint32_t bcd_duration(std::chrono::seconds duration);
/// 40 bits: the Modified Julian Date and hhmmss.
uint64_t utc_time(std::chrono::sys_seconds time);

} // namespace tsbuild
