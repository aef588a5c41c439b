// Stored records: packed bytes that are reached only through big-endian field descriptions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "drv/common/util/endian.h"

/// What an erased byte of the flash or the EEPROM holds.
constexpr uint8_t DB_ERASED = 0xFF;

/// `bits` bits, from bit `shift` up, of the big-endian `Word` at `offset` of a `Record`.
template <typename Record, typename Word>
struct db_field {
    uint16_t offset;
    uint8_t shift = 0;
    uint8_t bits = 8 * sizeof(Word);

    constexpr uint32_t mask() const { return UINT32_MAX >> (32 - bits) << shift; }
};

/// A text of at most `size` characters at `offset` of a `Record`; a 0 ends a shorter one.
template <typename Record>
struct db_text_field {
    uint16_t offset;
    uint8_t size;
};

/// The base of every stored record. A field is accepted only by the record it was described for.
template <typename Record, size_t Size>
struct db_record {
    using u8 = db_field<Record, uint8_t>;
    using u16 = db_field<Record, uint16_t>;
    using u32 = db_field<Record, uint32_t>;
    using text = db_text_field<Record>;

    uint8_t bytes[Size];

    template <typename Word>
    constexpr Word get(db_field<Record, Word> field) const
    {
        return static_cast<Word>((word_at<Word>(field.offset) & field.mask()) >> field.shift);
    }

    /// Stores the low bits of `value` that fit the field.
    template <typename Word>
    constexpr void set(db_field<Record, Word> field, uint32_t value)
    {
        const uint32_t word =
            (word_at<Word>(field.offset) & ~field.mask()) | (value << field.shift & field.mask());
        if constexpr (sizeof(Word) == 1)
            bytes[field.offset] = static_cast<uint8_t>(word);
        else if constexpr (sizeof(Word) == 2)
            put_be16(bytes + field.offset, static_cast<uint16_t>(word));
        else
            put_be32(bytes + field.offset, word);
    }

    /// The text, which never reaches beyond its field whatever is stored.
    std::string_view get(text field) const
    {
        const char *first = reinterpret_cast<const char *>(bytes + field.offset);
        return {first, strnlen(first, field.size)};
    }

    /// Stores as much of `value` as fits (null is empty) and pads the field with zeros.
    void set(text field, const char *value)
    {
        const size_t length = value ? strnlen(value, field.size) : 0;
        if (length > 0)
            std::memmove(bytes + field.offset, value, length);
        std::memset(bytes + field.offset + length, 0, field.size - length);
    }

    constexpr void fill(uint8_t value) { std::fill_n(bytes, Size, value); }

private:
    template <typename Word>
    constexpr uint32_t word_at(size_t offset) const
    {
        if constexpr (sizeof(Word) == 1)
            return bytes[offset];
        else if constexpr (sizeof(Word) == 2)
            return be16(bytes + offset);
        else
            return be32(bytes + offset);
    }
};

/// Hands a value to a caller's output; a null output is skipped.
template <typename Value>
void db_output(Value *out, Value value)
{
    if (out)
        *out = value;
}
