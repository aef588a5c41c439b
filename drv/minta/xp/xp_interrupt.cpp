// The demultiplexers' interrupt, and the lists of callbacks that it serves.
#include "drv/minta/xp/xp_interrupt.h"

#include <bit>
#include <utility>

#include "drv/common/os/os.h"
#include "drv/minta/xp/xp_array.h"
#include "drv/minta/xp/xp_dcr.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"

namespace
{

constexpr uint16_t ROW_GROWTH = 10;
constexpr uint32_t SOURCE_EVENTS = 0xFFFF;
constexpr uint32_t CORE_EVENTS = 0xF7BF8003;
/// Always enabled: the events that the dispatch serves itself, and bit 16.
constexpr uint32_t FIXED_CORE_EVENTS = 0xF0010000;

constexpr int16_t SOURCE_32 = 32;
constexpr int16_t SOURCE_33 = 33;

enum class row_state : uint8_t { free, in_use };

template <typename Callback>
struct xp_notify_row {
    row_state state = row_state::free;
    uint16_t mode = XP_NOTIFY_ADD;
    uint32_t mask = 0;
    uint32_t argument = 0;
    Callback callback = nullptr;
    uint32_t waiting = 0; ///< the combined status of events that found the ring full
};

/// Changed only in the critical section.
template <typename Callback>
struct xp_notify_list {
    using row = xp_notify_row<Callback>;

    uint16_t used;
    xp_array<row> rows;

    int add(const row &added)
    {
        if (added.mask == 0)
            return XP_ERR_NOTIFY_MASK;
        if (find(added.mask, added.callback) != rows.end())
            return XP_ERR_NOTIFY_EXISTS;
        if (used == rows.capacity && !rows.grow(ROW_GROWTH, {}))
            return XP_ERR_INTERNAL;
        *std::ranges::find(rows, row_state::free, &row::state) = added;
        ++used;
        return 0;
    }

    int remove(uint32_t mask, Callback callback)
    {
        row *found = find(mask, callback);
        if (found == rows.end())
            return XP_ERR_NOTIFY_MASK;
        *found = {};
        --used;
        return 0;
    }

    int change(uint16_t command, uint32_t mask, uint32_t argument, Callback callback)
    {
        if (!callback)
            return XP_ERR_NO_CALLBACK;
        return command == XP_NOTIFY_REMOVE
                   ? remove(mask, callback)
                   : add({row_state::in_use, command, mask, argument, callback});
    }

    void clear()
    {
        rows.release();
        used = 0;
    }

    uint32_t combined_mask() const
    {
        uint32_t mask = 0;
        for (const row &each : rows) {
            if (each.state == row_state::in_use)
                mask |= each.mask;
        }
        return mask;
    }

    row *find(uint32_t mask, Callback callback) const
    {
        return std::ranges::find_if(rows, [&](const row &each) {
            return each.state == row_state::in_use && each.mask == mask &&
                   each.callback == callback;
        });
    }
};

using source_list = xp_notify_list<xp_source_callback>;
using core_list = xp_notify_list<xp_core_callback>;

struct notify_lists {
    source_list sources[XP_SOURCE_COUNT];
    core_list core;
    core_list frontend;
    uint16_t next_waiting_source; ///< sources take turns for room in the ring
};

notify_lists lists[XP_CORE_COUNT];

int check_source(uint16_t xp, int16_t source)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    return source < 0 || source >= XP_SOURCE_COUNT ? XP_ERR_BAD_CHANNEL : 0;
}

/// Makes the hardware report what the source's rows ask for.
void apply_source_list(uint16_t xp, int16_t source)
{
    const source_list &list = lists[xp].sources[source];
    if (source >= SOURCE_32) {
        xp_dcr_write(xp, source == SOURCE_32 ? XP_REG_SOURCE_32_MASK : XP_REG_SOURCE_33_MASK,
                     list.combined_mask());
        return;
    }
    xp_channel_interrupt_control(xp, source, list.used ? XP_SOURCE_ENABLE : XP_SOURCE_DISABLE);
    uint32_t kinds = 0;
    for (const source_list &each : lists[xp].sources)
        kinds |= each.combined_mask();
    xp_dcr_write(xp, XP_REG_CHANNEL_EVENT_MASK, kinds);
}

/// What tells the core list from the front-end list.
struct core_list_kind {
    core_list notify_lists::*list;
    uint32_t events;
    uint32_t mask_register;
    uint32_t fixed_events;
};

constexpr core_list_kind CORE_LIST = {&notify_lists::core, CORE_EVENTS, XP_REG_CORE_MASK,
                                      FIXED_CORE_EVENTS};
constexpr core_list_kind FRONTEND_LIST = {&notify_lists::frontend, XP_FRONTEND_EVENTS,
                                          XP_REG_FRONTEND_MASK, 0};

int change_core_list(const core_list_kind &kind, uint16_t xp, uint16_t command, uint32_t mask,
                     uint32_t argument, xp_core_callback callback)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    if (command != XP_NOTIFY_ADD && command != XP_NOTIFY_REMOVE)
        return XP_ERR_NOTIFY_COMMAND;

    core_list &list = lists[xp].*kind.list;
    const int key = os_enter_critical();
    const int error = list.change(command, mask & kind.events, argument, callback);
    if (!error)
        xp_dcr_write(xp, kind.mask_register, list.combined_mask() | kind.fixed_events);
    os_exit_critical(key);
    return error;
}

// ---- Dispatch. Lists are walked by index, because a callback may change them.

void call_core_rows(uint16_t xp, const core_list &list, uint32_t status)
{
    for (unsigned i = 0; i < list.rows.capacity; ++i) {
        const core_list::row &row = list.rows[i];
        if (row.state == row_state::in_use && (row.mask & status))
            row.callback(xp, row.argument, status);
    }
}

/// An event that finds the ring full waits in its row, where later ones join it. Dropping it would
/// leave a channel that stopped at its read limit stopped for good.
void defer(uint16_t xp, uint16_t source, source_list::row &row, uint32_t status)
{
    const xp_event event = {source, row.argument, status, row.callback};
    if (row.waiting || xp_post_event(xp, &event) != 0) {
        row.waiting |= status;
        xp_note_waiting_event(xp);
    }
}

void xp_channel_dispatch_notify(uint16_t xp, uint16_t source)
{
    const uint32_t reg = source == SOURCE_32   ? XP_REG_SOURCE_32_STATUS
                         : source == SOURCE_33 ? XP_REG_SOURCE_33_STATUS
                                               : XP_REG_CHANNEL_STATUS + source;
    const uint32_t status = xp_dcr_read(xp, reg);
    xp_dcr_write(xp, reg, status);

    const source_list &list = lists[xp].sources[source];
    for (unsigned i = 0; i < list.rows.capacity; ++i) {
        source_list::row &row = list.rows[i];
        if (row.state != row_state::in_use || !(row.mask & status))
            continue;
        if (row.mode == XP_NOTIFY_ADD_INTERRUPT)
            row.callback(xp, source, row.argument, status);
        else
            defer(xp, source, row, status);
    }
}

/// The bits of a status register that its mask register enables.
uint32_t read_enabled(uint16_t xp, uint32_t status_register, uint32_t mask_register)
{
    const uint32_t status = xp_dcr_read(xp, status_register);
    return status & xp_dcr_read(xp, mask_register);
}

void xp_dispatch(uint16_t xp)
{
    const uint32_t status = xp_dcr_read_int_status(xp);
    call_core_rows(xp, lists[xp].core, status);

    if (status & XP_CORE_EVENT_CHANNEL) {
        uint32_t pending = read_enabled(xp, XP_REG_CHANNEL_PENDING, XP_REG_CHANNEL_INT_ENABLE);
        while (pending) {
            const auto channel = static_cast<uint16_t>(std::countl_zero(pending));
            pending &= ~xp_channel_bit(channel);
            xp_channel_dispatch_notify(xp, channel);
        }
    }
    if (xp == XP_LIVE_CORE && (status & XP_CORE_EVENT_SOURCE_33))
        xp_channel_dispatch_notify(xp, SOURCE_33);
    if (xp == XP_LIVE_CORE && (status & XP_CORE_EVENT_SOURCE_32))
        xp_channel_dispatch_notify(xp, SOURCE_32);
    if (status & XP_CORE_EVENT_FRONTEND) {
        const uint32_t events = read_enabled(xp, XP_REG_FRONTEND_STATUS, XP_REG_FRONTEND_MASK);
        xp_dcr_write(xp, XP_REG_FRONTEND_STATUS, events);
        call_core_rows(xp, lists[xp].frontend, events);
    }
}

// The rows of core 0's core list that serve the other two cores.

void xp1_dispatch(uint16_t, uint32_t, uint32_t)
{
    xp_dispatch(1);
}

void xp2_dispatch(uint16_t, uint32_t, uint32_t)
{
    xp_dispatch(2);
}

} // namespace

void xp_isr(uint32_t)
{
    os_int_enter();
    xp_dispatch(XP_LIVE_CORE);
    sysDcrSet(UIC_STATUS, uic_bit(XP_INT_LEVEL));
    os_int_exit();
}

bool xp_take_waiting_event(uint16_t xp, xp_event *event)
{
    for (int turn = 0; turn < XP_SOURCE_COUNT; ++turn) {
        const uint16_t source = lists[xp].next_waiting_source;
        lists[xp].next_waiting_source = (source + 1) % XP_SOURCE_COUNT;
        for (source_list::row &row : lists[xp].sources[source].rows) {
            if (row.waiting) {
                *event = {source, row.argument, std::exchange(row.waiting, 0), row.callback};
                return true;
            }
        }
    }
    return false;
}

// ---- The lists

int xp_notify_init(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_NOTIFY_COMMAND;

    const int key = os_enter_critical();
    lists[xp].frontend.clear();
    lists[xp].core.clear();
    for (source_list &list : lists[xp].sources)
        list.clear();
    xp_dcr_write(xp, XP_REG_CORE_MASK, FIXED_CORE_EVENTS);
    os_exit_critical(key);

    if (xp == XP_LIVE_CORE)
        return 0;
    return xp_interrupt_notify(XP_LIVE_CORE, XP_NOTIFY_ADD,
                               xp == 1 ? XP_CORE_EVENT_CORE_1 : XP_CORE_EVENT_CORE_2, 0,
                               xp == 1 ? xp1_dispatch : xp2_dispatch);
}

int xp_interrupt_notify(uint16_t xp, uint16_t command, uint32_t mask, uint32_t argument,
                        xp_core_callback callback)
{
    return change_core_list(CORE_LIST, xp, command, mask, argument, callback);
}

int xp_frontend_notify(uint16_t xp, uint16_t command, uint32_t mask, uint32_t argument,
                       xp_core_callback callback)
{
    return change_core_list(FRONTEND_LIST, xp, command, mask, argument, callback);
}

int xp_channel_interrupt_notify(uint16_t xp, uint16_t command, int16_t source, uint32_t mask,
                                uint32_t argument, xp_source_callback callback)
{
    if (const int error = check_source(xp, source))
        return error;
    if (command < XP_NOTIFY_ADD_INTERRUPT || command > XP_NOTIFY_REMOVE)
        return XP_ERR_NOTIFY_COMMAND;

    const int key = os_enter_critical();
    const int error =
        lists[xp].sources[source].change(command, mask & SOURCE_EVENTS, argument, callback);
    if (!error)
        apply_source_list(xp, source);
    os_exit_critical(key);
    return error;
}

int xp_channel_interrupt_clear(uint16_t xp, int16_t source)
{
    if (const int error = check_source(xp, source))
        return error;
    const int key = os_enter_critical();
    lists[xp].sources[source].clear();
    apply_source_list(xp, source);
    os_exit_critical(key);
    return 0;
}

int xp_channel_interrupt_control(uint16_t xp, int16_t source, uint32_t mode)
{
    if (const int error = check_source(xp, source))
        return error;
    if (source >= SOURCE_32)
        return 0;

    switch (mode) {
    case XP_SOURCE_ENABLE:
    case XP_SOURCE_DISABLE:
        return xp_dcr_set_channel_bit(xp, XP_FIELD_INT_ENABLE, source, mode == XP_SOURCE_ENABLE);
    case XP_SOURCE_ACKNOWLEDGE:
        return xp_dcr_set_queue_field(xp, XP_FIELD_STATUS, source, 0xFFFFFFFF);
    default:
        return XP_ERR_INTERNAL;
    }
}

void xp_int_disable()
{
    const int key = os_enter_critical();
    os_int_disable(XP_INT_LEVEL);
    os_exit_critical(key);
}

void xp_int_enable()
{
    const int key = os_enter_critical();
    os_int_enable(XP_INT_LEVEL, 0, 1);
    os_exit_critical(key);
}
