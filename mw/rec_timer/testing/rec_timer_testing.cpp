// The fakes behind rt_ops for the record-timer tests.
#include "mw/rec_timer/testing/rec_timer_testing.h"

#include <cstring>

#include "drv/common/calendar/calendar.h"

namespace test
{

// Shared by the fakes and the tests: tests set its clock, disk, slots and failure counts, and read
// back the queued messages and call counters.
RecTimerWorld world;

namespace
{

manager_msg message(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return {code, p1, p2, p3, p4, 0};
}

// The lambdas fill the members of rec_timer_ops by position, so their order must follow the
// struct. They capture nothing, which lets them become plain function pointers; their state is in
// world.
constexpr rec_timer_ops WORLD_OPS = {
    [](uint16_t *mjd, uint16_t *minute) {
        // An unset clock gives a nonzero result and leaves both outputs unwritten.
        if (!world.clock)
            return 254;
        *mjd = static_cast<uint16_t>(world.now >> 16);
        *minute = static_cast<uint16_t>(world.now & 0xFFFF);
        return 0;
    },
    [](void *buffer) -> uint8_t {
        ++world.reads;
        // A positive read_fails is used up one per call: set to 1, it fails the next read and lets
        // the one after succeed. Failed calls count in reads too.
        if (world.read_fails > 0 || !world.disk_present) {
            --world.read_fails;
            return 0;
        }
        std::memcpy(buffer, world.disk.data(), RR_LIST_BYTES);
        return 1;
    },
    [](const void *buffer) -> uint8_t {
        ++world.writes;
        if (world.write_fails > 0 || !world.disk_present) {
            --world.write_fails;
            return 0;
        }
        // Reached on success alone, so after a failed write the disk still holds its former
        // contents.
        std::memcpy(world.disk.data(), buffer, RR_LIST_BYTES);
        return 1;
    },
    [] { return world.disk_present; },
    [](uint8_t, uint16_t) -> uint8_t {
        ++world.wakeups;
        return 0;
    },
    [](uint16_t channel) { return tp_of(channel); },
    [] { return world.recording; },
    [](int slot) -> const record_file_info * { return &world.slots[slot]; },
    [] {},
    [](uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, int) {
        world.ui.push_back(message(code, p1, p2, p3, p4));
        return 0;
    },
    [](uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
        world.dvr.push_back(message(code, p1, p2, p3, p4));
        return 0;
    },
    [](uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
        world.power.push_back(message(code, p1, p2, p3, p4));
        return 0;
    },
    [](uint32_t minutes, int kind) {
        world.alarms.emplace_back(minutes, kind);
        return 0;
    },
    [] {
        ++world.alarm_clears;
        return 0;
    },
    [] { return world.power_state; },
    [](int) {},
    [] { return world.clock_exact; },
};

} // namespace

void use_world()
{
    // Must run before the list is loaded or changed. Resets the disk and the slots; the clock,
    // counters and queues in world keep their values.
    rt_ops = WORLD_OPS;
    for (int i = 0; i < RR_MAX_ITEMS; ++i)
        reserved_rec_item_clear(world.disk.data() + i * RR_ITEM_BYTES);
    for (record_file_info &slot : world.slots)
        slot = {0, REC_KIND_NONE, 0xFFFF, 0, 0x0000FFFF, {}, 0xFFFF};
}

uint16_t mjd_of(int year, int month, int day)
{
    // The year is stored as an offset from 2000 in 8 bits, so 2005 becomes 5 and earlier years do
    // not fit.
    const date_ymd date{static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day), 0};
    return ymd_to_mjd(&date);
}

uint32_t at(int year, int month, int day, int hour, int minute)
{
    // 7 January 2005, 9:00 gives 53377 << 16 | 540. Minutes past 1439 are not carried into the
    // date.
    return static_cast<uint32_t>(mjd_of(year, month, day)) << 16 |
           static_cast<uint32_t>(hour * 60 + minute);
}

Item item(uint8_t type, uint16_t channel, uint32_t start, uint32_t end, const std::string &name)
{
    Item result;
    // Cleared first, so that bytes no setter touches have a defined value and items can be
    // compared whole.
    reserved_rec_item_clear(result.data());
    rr_set_update_type(result.data(), type);
    rr_set_channel(result.data(), channel);
    rr_set_start(result.data(), start);
    rr_set_end(result.data(), end);
    rr_set_name(result.data(), name.c_str());
    return result;
}

std::vector<uint32_t> take_ui_codes()
{
    std::vector<uint32_t> codes;
    for (const manager_msg &m : world.ui)
        codes.push_back(m.code);
    // Emptied so that the next call returns just the codes sent since; the message parameters are
    // lost here.
    world.ui.clear();
    return codes;
}

Item disk_item(int index)
{
    Item result;
    std::memcpy(result.data(), world.disk.data() + index * RR_ITEM_BYTES, RR_ITEM_BYTES);
    return result;
}

std::vector<std::array<uint32_t, 3>> list_times()
{
    std::vector<std::array<uint32_t, 3>> result;
    // Reads the live list, not the disk, and skips free entries; the rows keep the list's order.
    for (const reserved_rec_entry &entry : reserved_rec_list)
        if (rr_is_used(entry.item))
            result.push_back(
                {rr_get_channel(entry.item), rr_get_start(entry.item), rr_get_end(entry.item)});
    return result;
}

} // namespace test
