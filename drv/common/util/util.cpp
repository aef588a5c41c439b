// Small stand-alone utilities.
#include "drv/common/util/util.h"

#include <array>

#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t CRC_POLYNOMIAL = 0x04C11DB7;
constexpr uint32_t DUMP_LINE_BYTES = 16;

constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc << 1 ^ (crc >> 31 ? CRC_POLYNOMIAL : 0);
        table[byte] = crc;
    }
    return table;
}();

int upper_case(char character)
{
    const int c = static_cast<uint8_t>(character);
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool is_printable(uint8_t c)
{
    return (c >= 32 && c <= 126) || (c >= 160 && c <= 254);
}

/// A dump shows whole aligned lines, so it reads beside the object it was given (never beyond that
/// object's memory page).
[[gnu::no_sanitize_address]] uint8_t peek(uint32_t address)
{
    return *reinterpret_cast<const volatile uint8_t *>(address);
}

} // namespace

void mem_dump(const void *address, size_t length)
{
    const uint64_t end = uint64_t{address_of(address)} + length;
    for (uint64_t next = address_of(address) & ~(DUMP_LINE_BYTES - 1); next < end;
         next += DUMP_LINE_BYTES) {
        const auto line = static_cast<uint32_t>(next);
        kernel::printf("\n%p  ", pointer_to<void>(line));
        for (uint32_t i = 0; i < DUMP_LINE_BYTES; ++i)
            kernel::printf("%s%02x ", i == DUMP_LINE_BYTES / 2 ? " " : "", peek(line + i));
        kernel::printf(" \"");
        for (uint32_t i = 0; i < DUMP_LINE_BYTES; ++i)
            kernel::printf("%c", is_printable(peek(line + i)) ? peek(line + i) : '.');
        kernel::printf("\"");
    }
    kernel::printf("\n");
}

void crc32_mpeg_byte(uint8_t byte, uint32_t *crc)
{
    *crc = *crc << 8 ^ crc_table[(*crc >> 24 ^ byte) & 0xFF];
}

uint32_t crc32_mpeg(const void *buffer, size_t length)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc32_mpeg_byte(static_cast<const uint8_t *>(buffer)[i], &crc);
    return crc;
}

int str_ncasecmp(const char *a, const char *b, size_t n)
{
    if (a == b)
        return 0;
    for (; n > 0; --n, ++a, ++b) {
        const int difference = upper_case(*a) - upper_case(*b);
        if (difference != 0 || *a == '\0')
            return difference;
    }
    return 0;
}
