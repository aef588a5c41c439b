// How EN 300 468 codes texts, dates and decimal numbers.
#include "tools/tsbuild/coding.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tsbuild
{
namespace
{

using namespace std::chrono;

// Converts text, numbers and times to the forms that descriptors and tables carry. encode_text()
// decodes UTF-8 to characters, picks the narrowest of three codings and marks the choice with
// leading selector bytes; split_text() recognizes those bytes again to repeat them in each piece.
// The time functions build on bcd().
constexpr std::array<uint8_t, 3> SELECT_LATIN2 = {0x10, 0x00, 0x02};
constexpr uint8_t SELECT_UTF8 = 0x15;

constexpr char32_t FIRST_NON_ASCII = 0x80;
constexpr uint8_t LATIN2_FIRST = 0xA0;
// A character's place in this string plus 0xA0 is its code, so the order matters; the assertion
// below checks only that there are 96.
constexpr std::u32string_view LATIN2 = U"\u00A0Ą˘Ł¤ĽŚ§¨ŠŞŤŹ\u00ADŽŻ°ą˛ł´ľśˇ¸šşťź˝žż"
                                       U"ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"
                                       U"ŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙";
static_assert(LATIN2_FIRST + LATIN2.size() == 0x100);

bool is_continuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The count of leading one bits in the first byte is the sequence length: 0 for ASCII, 2 to 4 for
// longer ones, while 1 marks a stray continuation byte. For C4 84, the lead leaves 4, and 4 << 6 |
// 4 is U+0104.
std::optional<std::u32string> decode_utf8(std::string_view utf8)
{
    std::u32string characters;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i++]);
        const int length = std::countl_one(lead);
        if (length == 1 || length > 4)
            return {};
        char32_t character = lead & (0x7F >> length);
        for (int n = 1; n < length; ++n, ++i) {
            if (i == utf8.size() || !is_continuation(utf8[i]))
                return {};
            character = character << 6 | (utf8[i] & 0x3F);
        }
        characters += character;
    }
    return characters;
}

} // namespace

std::optional<Bytes> encode_text(std::string_view utf8)
{
    const std::optional<std::u32string> characters = decode_utf8(utf8);
    if (!characters)
        return {};
    // Equal counts mean pure ASCII, as any other character takes two bytes or more. Empty text
    // also leaves here, as an empty field.
    if (characters->size() == utf8.size())
        return Bytes(utf8.begin(), utf8.end());

    Bytes field(SELECT_LATIN2.begin(), SELECT_LATIN2.end());
    for (const char32_t character : *characters) {
        if (character < FIRST_NON_ASCII) {
            put(field, character, 1);
        } else if (const size_t index = LATIN2.find(character); index != LATIN2.npos) {
            put(field, LATIN2_FIRST + index, 1);
        } else {
            // Drops the Latin-2 bytes gathered so far and starts again with the whole text; going
            // on with the loop would append to it.
            field.assign(1, SELECT_UTF8);
            append(field, utf8);
            break;
        }
    }
    return field;
}

// `limit` must leave room for the selector and a whole character, 5 bytes for UTF-8; with less,
// the cut could fall back to `from` and the loop would not advance.
std::vector<Bytes> split_text(const Bytes &field, size_t limit)
{
    if (field.empty())
        return {};
    const bool utf8 = field[0] == SELECT_UTF8;
    const size_t selector = utf8 ? 1 : field[0] == SELECT_LATIN2[0] ? SELECT_LATIN2.size() : 0;

    std::vector<Bytes> pieces;
    for (size_t from = selector; from < field.size();) {
        size_t to = std::min(from + limit - selector, field.size());
        // Moves the cut back to a lead byte, so the split character goes whole into the next
        // piece.
        while (utf8 && to < field.size() && is_continuation(field[to]))
            --to;
        Bytes &piece = pieces.emplace_back(field.begin(), field.begin() + selector);
        piece.insert(piece.end(), field.begin() + from, field.begin() + to);
        from = to;
    }
    return pieces;
}

// Works from the last digit up: 1234 gives 0x1234. Eight digits fill the result.
uint32_t bcd(uint32_t value)
{
    return value == 0 ? 0 : bcd(value / 10) << 4 | value % 10;
}

// 5415 seconds, or 1:30:15, give 0x013015. The duration must not be negative.
uint32_t bcd_duration(seconds duration)
{
    const auto total = static_cast<uint32_t>(duration.count());
    return bcd(total / 3600) << 16 | bcd(total / 60 % 60) << 8 | bcd(total % 60);
}

// Days go above the 24 bits of time: 1970-01-01 00:00 is day 40587, so 0x9E8B000000.
uint64_t utc_time(sys_seconds time)
{
    constexpr sys_days MJD_ZERO = 1858y / November / 17;
    const sys_days date = floor<days>(time);
    return static_cast<uint64_t>((date - MJD_ZERO).count()) << 24 | bcd_duration(time - date);
}

} // namespace tsbuild
