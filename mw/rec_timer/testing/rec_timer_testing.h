// For tests of the reserved-recording list and the record-timer manager: a world of fakes behind
// rt_ops, with a clock, a disk copy, record slots and the messages sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr.h"
#include "mw/rec_timer/rec_timer.h"

namespace test
{

struct RecTimerWorld {
    uint32_t now = 0;        ///< MJD << 16 | minute
    bool clock = true;       ///< false: the local time is not set
    bool clock_exact = true; ///< false: its seconds wait for the network's time
    int read_fails = 0;      ///< so many reads fail before one succeeds
    int write_fails = 0;     ///< so many writes fail before one succeeds
    bool disk_present = true;
    std::array<uint8_t, RR_LIST_BYTES> disk{};
    int reads = 0, writes = 0;
    int recording = 0;
    std::array<record_file_info, DVR_RECORD_SLOTS> slots{};
    uint8_t power_state = 1;
    std::vector<manager_msg> ui, dvr, power;
    std::vector<std::pair<uint32_t, int>> alarms; ///< minutes, kind
    int alarm_clears = 0;
    int wakeups = 0;
};
extern RecTimerWorld world;

/// Points rt_ops at `world`, whose disk holds 128 free items and whose slots are free.
void use_world();

/// MJD << 16 | minute of a date and time.
uint32_t at(int year, int month, int day, int hour = 0, int minute = 0);
uint16_t mjd_of(int year, int month, int day);
/// The transponder of a channel: its tens.
constexpr uint16_t tp_of(uint16_t channel)
{
    return channel / 10;
}

using Item = std::array<uint8_t, RR_ITEM_BYTES>;
Item item(uint8_t type, uint16_t channel, uint32_t start, uint32_t end,
          const std::string &name = "");

/// The UI codes sent since the last call.
std::vector<uint32_t> take_ui_codes();
/// The item at a position of the disk copy.
Item disk_item(int index);
/// Channel, start and end of the used entries, in list order.
std::vector<std::array<uint32_t, 3>> list_times();

} // namespace test
