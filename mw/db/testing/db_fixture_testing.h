// The fixture of the database's own tests, with raw views of what is stored.
#pragma once

#include <vector>

#include "mw/db/list_view.h"
#include "mw/db/testing/db_testing.h"
#include "tests/support/machine.h"

namespace test
{

using Bytes = std::vector<uint8_t>;
using Indexes = std::vector<uint16_t>;

template <typename Record>
Bytes bytes_of(const Record &record)
{
    return {std::begin(record.bytes), std::end(record.bytes)};
}

inline Bytes operator+(Bytes head, const Bytes &tail)
{
    std::ranges::copy(tail, std::back_inserter(head));
    return head;
}

/// The text, padded with zeros.
inline Bytes padded(std::string text, size_t size)
{
    text.resize(size);
    return {text.begin(), text.end()};
}

inline Indexes view_entries()
{
    Indexes entries;
    for (uint16_t position = 0; position < db_get_list_count(); ++position)
        entries.push_back(db_get_list_channel(position));
    return entries;
}

/// Builds the view of the TV channels, or of one favourite group of them, and returns its entries.
inline Indexes tv_view(uint8_t sort, uint8_t fav = 255)
{
    db_make_list_view(1, fav, 255, 255, 255, 0xFFFF, 255, 0xFFFF, "*", sort);
    return view_entries();
}

class DatabaseTest : public MachineTest
{
protected:
    /// Runs `body` on default settings and empty tables.
    void run_empty(const std::function<void()> &body)
    {
        run([&] {
            start_empty_database();
            body();
        });
    }

    Bytes eeprom_at(size_t address, size_t length) const
    {
        const auto range = board.eeprom.bytes().subspan(address, length);
        return {range.begin(), range.end()};
    }

    Bytes flash_at(uint32_t address, size_t length) const
    {
        const auto range = board.flash.bytes(address).first(length);
        return {range.begin(), range.end()};
    }

    void put_eeprom(size_t address, const Bytes &bytes)
    {
        std::ranges::copy(bytes, board.eeprom.bytes().subspan(address).begin());
    }

    void put_flash(uint32_t address, const Bytes &bytes)
    {
        std::ranges::copy(bytes, board.flash.bytes(address).begin());
    }
};

} // namespace test
