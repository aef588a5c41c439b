// Demultiplexer channels.
#include "drv/minta/xp/xp_channel.h"

#include <algorithm>
#include <iterator>

#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_delivery.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "drv/minta/xp/xp_key.h"
#include "drv/minta/xp/xp_queue.h"
#include "platform/chip_regs/xp.h"
#include "platform/kernel/kernel.h"

namespace
{

// Runs the channel slots of each core from allocation through set-up, start and stop to freeing,
// and binds descrambler key slots to channels. Calls that need an allocated channel go through
// with_channel(), which takes the core's lock and refuses a free or unknown channel before the
// record or the hardware is touched. xp_channel_open() strings the separate calls together in the
// one order that their checks allow, and frees the channel if a step fails. Events come back
// through xp_channel_data_handler(), which picks from the record what to tell the queue layer.
constexpr uint16_t BUCKET_OF_EVEN_TYPE = 1;
constexpr uint16_t BUCKET_OF_ODD_TYPE = 2;

constexpr uint16_t MAX_UNLOAD_PARAMETER = 255;
constexpr uint16_t FIRST_EXTENDED_CHANNEL = 24;
constexpr uint16_t LAST_EXTENDED_CHANNEL = 27;
// The slots that xp_key_slot_allocate() can hand out, 0 to 7. xp_channel_set_key() checks against
// XP_KEY_SLOT_COUNT instead, and so takes slot 8 as well.
constexpr uint32_t BOUND_KEY_SLOTS = 8;

// The events that wake a channel's data handler, and those of them that mean new data.
constexpr uint32_t SECTION_EVENTS = 0xF840; ///< also of the subtitle channel
constexpr uint32_t RAW_EVENTS = 0xE040;
constexpr uint32_t SUBTITLE_DATA_EVENTS = 0xF820;
// Of the events that a raw channel's row asks for, only 0x4000 is in this set (0xE040 & 0x4020);
// the others lead to the status notification alone.
constexpr uint32_t LIVE_RAW_DATA_EVENTS = 0x4020;
constexpr uint32_t OTHER_DATA_EVENTS = 0x6000;

// Who holds a key slot. A default entry is a free one, so assigning {} releases the slot.
struct key_slot_entry {
    bool in_use = false;
    uint16_t channel = XP_NO_CHANNEL;

    bool held_by(uint16_t user) const { return in_use && channel == user; }
};

// Touched only by xp_key_slot_allocate() and xp_key_slot_free(): a binding outlives the channel's
// own allocation until it is given back explicitly.
key_slot_entry key_slots[XP_CORE_COUNT][BOUND_KEY_SLOTS];

// The type that a slot has after initialisation. Channels 30 and 31 are special on core 0 only; on
// the record cores they are general, and channels 0 to 3 are special instead.
uint32_t fixed_type(uint16_t xp, uint16_t channel)
{
    constexpr uint32_t LIVE_TYPES[] = {XP_TYPE_SUBTITLE, XP_TYPE_TELETEXT};
    constexpr uint32_t RECORD_TYPES[] = {XP_TYPE_RECORD_PAT, XP_TYPE_RECORD_SPARE,
                                         XP_TYPE_RECORD_PMT_EVEN, XP_TYPE_RECORD_PMT_ODD};
    if (xp == XP_LIVE_CORE) {
        if (channel < std::size(LIVE_TYPES))
            return LIVE_TYPES[channel];
        if (channel == XP_AUDIO_CHANNEL)
            return XP_TYPE_AUDIO;
        if (channel == XP_VIDEO_CHANNEL)
            return XP_TYPE_VIDEO;
    } else if (channel < std::size(RECORD_TYPES)) {
        return RECORD_TYPES[channel];
    }
    // Extended channels stay general too: channel 27 gets 0x108, so a mask of 0x08 finds it as
    // well as one of 0x100.
    const bool extended = channel >= FIRST_EXTENDED_CHANNEL && channel <= LAST_EXTENDED_CHANNEL;
    return XP_TYPE_GENERAL | (extended ? XP_TYPE_EXTENDED : 0);
}

/// The highest channel whose record is `wanted`; -1 when there is none.
template <typename Predicate>
int find_channel(uint16_t xp, Predicate wanted)
{
    // A core that does not exist ends here, before the table is indexed; xp_channel_allocate() and
    // xp_channel_find_pid() make no check of their own.
    if (xp >= XP_CORE_COUNT)
        return -1;
    int channel = XP_CHANNEL_COUNT - 1;
    while (channel >= 0 && !wanted(xp_channel_at(xp, channel)))
        --channel;
    return channel;
}

// A type of 0, as before xp_channel_init(), shares no bit with any mask, so such a channel is
// never available.
bool is_available(const xp_channel_record &record, uint32_t type_mask)
{
    return record.status == XP_CHANNEL_FREE && (record.type & type_mask);
}

// A disabled channel keeps its PID in the record but does not count as receiving it, so another
// channel may be enabled with the same PID.
bool receives(const xp_channel_record &record, uint16_t pid)
{
    return record.status == XP_CHANNEL_ENABLED && record.pid == pid;
}

bool unloads_sections(const xp_channel_record &record)
{
    return record.unload_type >= XP_UNLOAD_FIRST_SECTION_TYPE;
}

// Goes by the type in the record and not by the channel number, so xp_channel_set_type() can
// change the answer.
bool is_subtitle_channel(uint16_t xp, const xp_channel_record &record)
{
    return xp == XP_LIVE_CORE && record.type == XP_TYPE_SUBTITLE;
}

uint32_t data_events(uint16_t xp, const xp_channel_record &record)
{
    // Tested before the subtitle case: a subtitle channel that unloads sections gets
    // OTHER_DATA_EVENTS like any other section channel.
    if (xp != XP_LIVE_CORE || unloads_sections(record))
        return OTHER_DATA_EVENTS;
    return is_subtitle_channel(xp, record) ? SUBTITLE_DATA_EVENTS : LIVE_RAW_DATA_EVENTS;
}

/// Runs `operation` on the record of an allocated channel, under the driver lock.
template <typename Operation>
int with_channel(uint16_t xp, uint16_t channel, Operation operation)
{
    const xp_lock_guard lock(xp);
    const int error = xp_channel_valid(xp, channel);
    return error ? error : operation(xp_channel_at(xp, channel));
}

int enable(uint16_t xp, uint16_t channel, xp_channel_record &record)
{
    // The channel's own record is left out by address, so enabling a channel that is enabled
    // already is no conflict.
    const int user = find_channel(xp, [&](const xp_channel_record &other) {
        return &other != &record && receives(other, record.pid);
    });
    // XP_PID_NONE stands for no PID, and any number of channels may be enabled with it.
    if (record.pid != XP_PID_NONE && user >= 0) {
        kernel::printf("pid inuse: DMX=%d, this ch = %d, Used: ch=%d, pid = 0x%x\n", xp, channel,
                       user, record.pid);
        return XP_ERR_PID_IN_USE;
    }

    const uint32_t old_status = record.status;
    // Has to come before the start: xp_channel_set_pid() writes XP_PID_NONE for a record that is
    // not marked enabled.
    record.status = XP_CHANNEL_ENABLED;
    const int error = xp_channel_starter(xp, channel);
    if (error) {
        kernel::printf("xp_channel_restart err : %d\n", error);
        record.status = old_status; // nothing was programmed, so it must not claim its PID
    }
    return error;
}

// Stops the hardware but keeps the PID and the key in the record, so a later XP_ENABLE needs no
// new settings. Matches still pending are processed before the channel's interrupts are
// acknowledged.
int disable(uint16_t xp, uint16_t channel, xp_channel_record &record)
{
    xp_dcr_set_channel_bit(xp, XP_FIELD_DISABLE_STROBE, channel, 1);
    xp_filter_process_pending(xp, channel);
    xp_channel_interrupt_control(xp, channel, XP_SOURCE_ACKNOWLEDGE);
    record.status = XP_CHANNEL_DISABLED;
    // A record queue is switched by its bucket's enable bit, and its PID register is left alone.
    // For other channels only the PID field is replaced; the key bits beside it stay as they were.
    if (record.bucket == XP_NO_BUCKET)
        return xp_dcr_set_pid_field(xp, XP_FIELD_PID, channel, XP_PID_NONE);
    return xp_dcr_set_bucket_field(xp, XP_FIELD_BUCKET_ENABLE, record.bucket, 0);
}

int reset(uint16_t xp, uint16_t channel, xp_channel_record &record)
{
    // A channel that is disabled already is not disabled twice, but on core 0 its queue is still
    // reset. Elsewhere the result is that of the disabling alone.
    const int error = record.status == XP_CHANNEL_DISABLED ? 0 : disable(xp, channel, record);
    return error || xp != XP_LIVE_CORE ? error : xp_queue_control(xp, channel, XP_RESET);
}

int open_queue(uint16_t xp, xp_channel_request &request)
{
    int error = xp_queue_allocate(xp, request.channel, request.queue_size);
    if (!error)
        error = xp_queue_control(xp, request.channel, XP_ENABLE);
    if (!error)
        error = xp_queue_get_config(xp, request.channel, &request.queue_start, &request.queue_end);
    return error;
}

// Applies a request to a freshly allocated channel, stopping at the first error; the caller undoes
// what was done by then. The unload type goes first, because xp_channel_set_notify() refuses
// without one and an enabled channel no longer accepts one. The command goes last, when the PID
// that enabling checks for conflicts is in the record.
int configure(uint16_t xp, xp_channel_request &request)
{
    const uint16_t channel = request.channel;
    int error = 0;
    // A zero-filled request does set a type, XP_UNLOAD_PACKETS; leaving the type unset takes
    // XP_UNLOAD_NOT_SET.
    if (request.unload_type != XP_UNLOAD_NOT_SET)
        error =
            xp_channel_set_unload_type(xp, channel, request.unload_parameter, request.unload_type);
    if (!error && request.notify)
        error = xp_channel_set_notify(xp, channel, 0, request.notify);
    // The callback is added only with a mask; either one alone is ignored without an error.
    if (!error && request.event_callback && request.event_mask)
        error = xp_channel_interrupt_notify(xp, XP_NOTIFY_ADD_INTERRUPT, channel,
                                            request.event_mask, 0, request.event_callback);
    if (!error && request.queue_size)
        error = open_queue(xp, request);
    if (!error)
        error = xp_channel_set_pid(xp, channel, request.pid);
    return error ? error : xp_channel_control(xp, channel, request.command);
}

/// Core 0's channels 30 and 31 feed the audio and video decoders, which start and stop with them.
void xp_decoder_channel_changed(uint16_t channel, bool enabled)
{
    if (channel == XP_AUDIO_CHANNEL) {
        if (enabled)
            demux_audio_play();
        else
            demux_audio_stop();
    } else if (channel == XP_VIDEO_CHANNEL) {
        if (enabled)
            mpeg_v_hw_vid_enable();
        else
            mpeg_v_hw_vid_disable();
    }
}

} // namespace

// Called with the driver lock held and the record already marked enabled; a nonzero result makes
// enable() put the old status back.
int (*xp_channel_starter)(uint16_t xp, uint16_t channel) = xp_channel_restart;

// ---- Allocation

void xp_channel_init(uint16_t xp)
{
    const xp_lock_guard lock(xp);
    // Fields not named here go back to their defaults: free, no PID, no bucket, no queue. For a
    // core that does not exist the loop body never runs.
    for (uint16_t channel = 0; xp_channel_exists(xp, channel); ++channel)
        xp_channel_at(xp, channel) = {.type = fixed_type(xp, channel)};
}

int xp_channel_allocate(uint16_t xp, uint32_t type_mask)
{
    const xp_lock_guard lock(xp);
    uint16_t bucket = XP_NO_BUCKET;
    // Compared as a whole, not by bits: a mask of 0x06 is neither bucket type, and as no channel
    // has those bits by default, it finds nothing.
    if (type_mask == XP_TYPE_BUCKET_EVEN || type_mask == XP_TYPE_BUCKET_ODD) {
        bucket = type_mask == XP_TYPE_BUCKET_EVEN ? BUCKET_OF_EVEN_TYPE : BUCKET_OF_ODD_TYPE;
        // Each bucket has at most one channel per core. This looks at free records too, so it
        // relies on xp_channel_free() clearing the bucket.
        if (find_channel(xp, [&](const auto &other) { return other.bucket == bucket; }) >= 0)
            return XP_ERR_NO_CHANNEL;
        type_mask = XP_TYPE_GENERAL;
    }
    const int channel =
        find_channel(xp, [&](const auto &record) { return is_available(record, type_mask); });
    if (channel < 0)
        return XP_ERR_NO_CHANNEL;

    xp_channel_record &record = xp_channel_at(xp, channel);
    record.status = XP_CHANNEL_DISABLED;
    // Makes xp_channel_set_notify() refuse until the new user has chosen a type, since the events
    // to ask for depend on it.
    record.unload_type = XP_UNLOAD_NOT_SET;
    record.descramble_mode = XP_DESCRAMBLE_OFF;
    record.key = 0;
    record.bucket = bucket;
    xp_dcr_clear_channel_config(xp, channel);
    return channel;
}

int xp_channel_free(uint16_t xp, uint16_t channel)
{
    return with_channel(xp, channel, [&](xp_channel_record &record) {
        // Disabling comes first, so that pending matches are processed while the filters still
        // exist. If it fails, the channel stays allocated with its queue and filters.
        if (const int error = disable(xp, channel, record))
            return error;
        xp_channel_interrupt_clear(xp, channel);
        xp_queue_free(xp, channel); // it need not have one
        xp_channel_free_filters(xp, channel);
        // Set last, because a free record fails xp_channel_valid() and would be refused by
        // whatever checks it on the way.
        record.status = XP_CHANNEL_FREE;
        record.bucket = XP_NO_BUCKET;
        return 0;
    });
}

int xp_channel_open(uint16_t xp, xp_channel_request *request)
{
    // Held over the whole set-up, so no other task sees a half-configured channel. The calls below
    // take the lock again, which therefore has to nest.
    const xp_lock_guard lock(xp);
    request->channel = XP_NO_CHANNEL;
    // The field is signed. Without the cast 0x8000 would widen to 0xFFFF8000 and ask for type bits
    // 16 to 31 too.
    const int channel = xp_channel_allocate(xp, static_cast<uint16_t>(request->type_mask));
    if (channel < 0)
        return channel;
    request->channel = channel;
    const int error = configure(xp, *request);
    if (error)
        xp_channel_free(xp, channel);
    return error;
}

// ---- Starting and stopping

int xp_channel_control(uint16_t xp, uint16_t channel, uint32_t command)
{
    const int error = with_channel(xp, channel, [&](xp_channel_record &record) {
        switch (command) {
        case XP_ENABLE:
            return enable(xp, channel, record);
        case XP_DISABLE:
            return disable(xp, channel, record);
        case XP_RESET:
            return reset(xp, channel, record);
        default:
            // An unknown command succeeds on an allocated channel, yet must not reach the
            // decoders; hence the comparison with XP_RESET further down.
            return 0;
        }
    });
    // The decoders follow their channels; outside the driver lock, since the video decoder's
    // commands sleep.
    if (!error && xp == XP_LIVE_CORE && command <= XP_RESET)
        xp_decoder_channel_changed(channel, command == XP_ENABLE);
    return error;
}

// ---- Settings

int xp_channel_set_pid(uint16_t xp, uint16_t channel, uint16_t pid)
{
    // The path numbers lie outside the table, so the record is that of the real channel, while the
    // register write below still uses the number passed in.
    const uint16_t owner = channel == XP_AUDIO_PATH   ? XP_AUDIO_CHANNEL
                           : channel == XP_VIDEO_PATH ? XP_VIDEO_CHANNEL
                                                      : channel;
    return with_channel(xp, owner, [&](xp_channel_record &record) {
        record.pid = pid & XP_PID_MASK;
        // While the channel is not enabled, the PID is only remembered and the register gets
        // XP_PID_NONE, together with the key that will apply.
        uint32_t word = record.status == XP_CHANNEL_ENABLED ? record.pid : XP_PID_NONE;
        word |= (record.key & XP_PID_KEY_MASK) << XP_PID_KEY_SHIFT;
        if (record.descramble_mode == XP_DESCRAMBLE_MODE_0)
            word |= XP_PID_DESCRAMBLE;
        else if (record.descramble_mode == XP_DESCRAMBLE_MODE_1)
            word |= XP_PID_DESCRAMBLE | XP_PID_DESCRAMBLE_MODE;
        return xp_dcr_set_pid_field(xp, XP_FIELD_PID_WORD, channel, word);
    });
}

int xp_channel_set_unload_type(uint16_t xp, uint16_t channel, uint16_t parameter, uint32_t type)
{
    return with_channel(xp, channel, [&](xp_channel_record &record) -> int {
        // The order decides which error is reported: parameter 256 with type 16 gives
        // XP_ERR_UNLOAD_PARAMETER.
        if (parameter > MAX_UNLOAD_PARAMETER)
            return XP_ERR_UNLOAD_PARAMETER;
        if (type >= XP_UNLOAD_NOT_SET)
            return XP_ERR_UNLOAD_TYPE;
        if (record.status == XP_CHANNEL_ENABLED)
            return XP_ERR_ENABLED;
        xp_dcr_set_channel_field(xp, XP_FIELD_UNLOAD_TYPE, channel, type);
        record.unload_type = type;
        xp_dcr_set_channel_field(xp, XP_FIELD_UNLOAD_PARAMETER, channel, parameter);
        // A parameter of 0 means none, and has a flag of its own; any other value clears that
        // flag.
        return xp_dcr_set_channel_field(xp, XP_FIELD_NO_PARAMETER, channel, parameter == 0);
    });
}

int xp_channel_get_unload_type(uint16_t xp, uint16_t channel, uint32_t *type)
{
    return with_channel(xp, channel, [&](const xp_channel_record &record) -> int {
        if (record.unload_type == XP_UNLOAD_NOT_SET)
            return XP_ERR_UNLOAD_TYPE;
        *type = record.unload_type;
        return 0;
    });
}

int xp_channel_set_key(uint16_t xp, uint16_t channel, uint32_t mode, uint16_t slot)
{
    if (slot >= XP_KEY_SLOT_COUNT)
        return XP_ERR_KEY_SLOT;
    return with_channel(xp, channel, [&](xp_channel_record &record) {
        // Only the record changes here. The PID register keeps the old mode and slot until its
        // word is written again.
        record.descramble_mode = mode;
        record.key = slot;
        return 0;
    });
}

int xp_channel_get_key(uint16_t xp, uint16_t channel, uint32_t *mode, uint16_t *slot)
{
    return with_channel(xp, channel, [&](const xp_channel_record &) {
        uint32_t word = 0;
        if (const int error = xp_dcr_get_pid_field(xp, XP_FIELD_PID_WORD, channel, &word))
            return error;
        // The mode bit counts only when descrambling is on. The slot is read out in either case.
        if (word & XP_PID_DESCRAMBLE)
            *mode = word & XP_PID_DESCRAMBLE_MODE ? XP_DESCRAMBLE_MODE_1 : XP_DESCRAMBLE_MODE_0;
        else
            *mode = XP_DESCRAMBLE_OFF;
        *slot = word >> XP_PID_KEY_SHIFT & XP_PID_KEY_MASK;
        return 0;
    });
}

int xp_channel_set_type(uint16_t xp, uint16_t channel, uint32_t type)
{
    if (!xp_channel_exists(xp, channel))
        return XP_ERR_BAD_CHANNEL;
    const xp_lock_guard lock(xp);
    xp_channel_at(xp, channel).type = type;
    return 0;
}

// ---- Data notification

int xp_channel_set_notify(uint16_t xp, uint16_t channel, uint32_t tag, xp_data_notify_fn notify)
{
    return with_channel(xp, channel, [&](xp_channel_record &record) -> int {
        if (record.unload_type == XP_UNLOAD_NOT_SET)
            return XP_ERR_UNLOAD_TYPE;
        // The subtitle channel asks for the section events even when it unloads raw data.
        const bool all_events = unloads_sections(record) || is_subtitle_channel(xp, record);
        const int result = xp_channel_interrupt_notify(
            xp, notify ? XP_NOTIFY_ADD : XP_NOTIFY_REMOVE, channel,
            all_events ? SECTION_EVENTS : RAW_EVENTS, tag, xp_channel_data_handler);
        // A row that is there already, or gone already, is as good; without memory for one the
        // function would never be called.
        if (result == XP_ERR_INTERNAL)
            return result;
        // The row calls xp_channel_data_handler(), which looks the function up here, so replacing
        // the function needs no new row.
        record.notify = notify;
        return 0;
    });
}

void xp_channel_data_handler(uint16_t xp, uint16_t channel, uint32_t tag, uint32_t status)
{
    // A copy, so that the lock taken here is released again before the notify function is called.
    xp_channel_record record;
    const int error = with_channel(xp, channel, [&](const xp_channel_record &current) {
        record = current;
        return 0;
    });
    if (error)
        return; // freed while the event waited
    if (status & data_events(xp, record))
        xp_queue_data_notify(xp, static_cast<uint8_t>(tag), channel, record.unload_type,
                             record.notify);
    xp_queue_status_notify(xp, channel, status);
}

// ---- Inquiries

int xp_channel_count_free(uint16_t xp, uint32_t type_mask)
{
    // Checked here because the loop indexes the table directly, without find_channel().
    if (xp >= XP_CORE_COUNT)
        return 0;
    const xp_lock_guard lock(xp);
    int count = 0;
    for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
        count += is_available(xp_channel_at(xp, channel), type_mask);
    return count;
}

int xp_channel_find_pid(uint16_t xp, uint32_t type_mask, uint16_t pid, uint16_t *channel)
{
    const xp_lock_guard lock(xp);
    // Records hold masked PIDs, so a `pid` with bits beyond XP_PID_MASK matches nothing.
    const int found = find_channel(
        xp, [&](const auto &record) { return (record.type & type_mask) && receives(record, pid); });
    *channel = static_cast<uint16_t>(found < 0 ? XP_ERR_BAD_CHANNEL : found);
    return found < 0 ? XP_ERR_BAD_CHANNEL : 0;
}

void xp_channel_dump()
{
    for (uint16_t xp = 1; xp < XP_CORE_COUNT; ++xp) {
        if (xp > 1)
            kernel::printf("\n");
        for (int channel = 0; channel < XP_CHANNEL_COUNT; ++channel) {
            const xp_channel_record &record = xp_channel_at(xp, channel);
            kernel::printf(
                "[%d] status=%d,unload=%d,nf=%p,desc=%d,type=%d,pid=0x%x,key=%d,bid=%d\n", channel,
                record.status, record.unload_type, reinterpret_cast<void *>(record.notify),
                record.descramble_mode, record.type, record.pid, record.key, record.bucket);
        }
    }
}

// ---- Key slots

int xp_key_slot_allocate(uint16_t xp, uint16_t channel)
{
    if (!xp_channel_exists(xp, channel))
        return XP_ERR_BAD_CHANNEL;
    const xp_lock_guard lock(xp);
    auto &slots = key_slots[xp];
    // One slot per channel: a second request is refused even while other slots are free.
    if (std::ranges::any_of(slots, [&](const auto &entry) { return entry.held_by(channel); }))
        return XP_ERR_REFUSED;
    key_slot_entry *entry = std::ranges::find(slots, false, &key_slot_entry::in_use);
    if (entry == std::end(slots))
        return XP_ERR_FAILED;
    *entry = {true, channel};
    return entry - slots;
}

int xp_key_slot_free(uint16_t xp, uint16_t channel, uint32_t slot)
{
    if (slot >= BOUND_KEY_SLOTS)
        return XP_ERR_REFUSED;
    const xp_lock_guard lock(xp);
    // The existence check has to come first, as it guards the index into key_slots. The result is
    // 255, positive unlike the error codes.
    if (!xp_channel_exists(xp, channel) || !key_slots[xp][slot].held_by(channel))
        return XP_KEY_SLOT_NOT_HELD;
    // The channel need not be allocated, so the record is changed directly. The PID register is
    // not written here.
    xp_channel_at(xp, channel).descramble_mode = XP_DESCRAMBLE_OFF;
    xp_channel_at(xp, channel).key = 0;
    key_slots[xp][slot] = {};
    return 0;
}
