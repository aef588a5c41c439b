// Section channels: their filters, and the delivery of each section to their callbacks.
#include "drv/minta/demux/section_channel.h"

#include <algorithm>
#include <span>

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_queue.h"
#include "platform/kernel/kernel.h"

namespace
{

/// By demux_filter_length.
constexpr uint16_t FILTER_LENGTHS[] = {1, 5, 6, 10, 14, 16};

enum class filter_use : uint8_t { free, allocated };

struct demux_section_filter {
    demux_handle id = DEMUX_NO_HANDLE;
    filter_use use = filter_use::free;
    bool associated = false;
    uint32_t size = 0;        ///< of its user's patterns
    uint8_t *match = nullptr; ///< both of the channel's filter length, on the heap
    uint8_t *mask = nullptr;
};

struct demux_section_channel {
    uint16_t filter_length;
    uint32_t queue_start;
    uint32_t queue_end;                      ///< one past the last byte
    std::span<demux_section_filter> filters; ///< on the heap
    uint32_t minimum_length;
    demux_header_callback on_header;
    demux_section_callback on_section;
};

demux_section_channel channels[XP_CORE_COUNT][XP_CHANNEL_COUNT];

/// Null when there is no such demultiplexer or channel number.
demux_section_channel *find_channel(uint16_t demux, demux_handle channel)
{
    const bool exists = demux < XP_CORE_COUNT && channel >= 0 && channel < XP_CHANNEL_COUNT;
    return exists ? &channels[demux][channel] : nullptr;
}

/// The first of the channel's filters whose `field` has the value; null when there is none.
template <typename Value>
demux_section_filter *find_filter(const demux_section_channel *record,
                                  Value demux_section_filter::*field, Value value)
{
    if (!record)
        return nullptr;
    const auto filter = std::ranges::find(record->filters, value, field);
    return filter == record->filters.end() ? nullptr : &*filter;
}

uint16_t length_of(demux_filter_length kind)
{
    return FILTER_LENGTHS[std::min(kind, DEMUX_FILTER_16_BYTES)];
}

bool obtain_filter(uint16_t demux, demux_section_filter &filter, uint16_t length)
{
    const int id = xp_filter_allocate(demux, length);
    if (id < 0)
        return false;
    filter.id = id;
    filter.match = static_cast<uint8_t *>(kernel::malloc(length));
    filter.mask = static_cast<uint8_t *>(kernel::malloc(length));
    return filter.match && filter.mask;
}

void discard_filters(uint16_t demux, std::span<demux_section_filter> filters)
{
    for (const demux_section_filter &filter : filters) {
        if (filter.id != DEMUX_NO_HANDLE)
            xp_filter_free(demux, filter.id);
        kernel::free(filter.match);
        kernel::free(filter.mask);
    }
    kernel::free(filters.data());
}

int associate(uint16_t demux, demux_handle channel, demux_handle filter)
{
    const int result = xp_filter_associate(demux, channel, filter);
    if (result != XP_ERR_FILTER_PENDING)
        return result;
    // The filter was freed while its channel ran. Its removal would wait for the channel's next
    // section, which may need this very filter to pass; so the removal is finished now.
    xp_filter_process_pending(demux, channel);
    return xp_filter_associate(demux, channel, filter);
}

/// A section in its channel's queue. Offsets count from its first byte, across the queue's end.
class QueuedSection
{
public:
    QueuedSection(const xp_queue_data_record &event, const demux_section_channel &record)
        : event_(event), record_(record), room_(record.queue_end - event.address)
    {
    }

    const uint8_t *at(uint32_t offset) const
    {
        return reinterpret_cast<const uint8_t *>(address_of(offset));
    }

    bool wraps(uint32_t offset, uint32_t length) const
    {
        return record_.queue_end - address_of(offset) < length;
    }

    void copy(uint32_t offset, uint32_t length, uint8_t *to) const
    {
        const uint32_t before_end = std::min(length, record_.queue_end - address_of(offset));
        to = std::copy_n(at(offset), before_end, to);
        std::copy_n(at(offset + before_end), length - before_end, to);
    }

    /// Null, and a console line, when the heap is exhausted.
    uint8_t *copy_to_heap(uint32_t offset, uint32_t length) const
    {
        auto *block = static_cast<uint8_t *>(kernel::malloc(length));
        if (block) {
            copy(offset, length, block);
        } else {
            kernel::printf("ERROR, channel_notify_fn(): malloc failed, chid=%hd, len=%d\r\n",
                           static_cast<short>(event_.channel), static_cast<int>(length));
        }
        return block;
    }

    /// Only a leading or trailing part of what is still held can be released.
    void release(uint32_t offset, uint32_t length) const
    {
        if (length != 0)
            demux_free_section_data(event_.xp, event_.channel, at(offset), length);
    }

    void release_whole() const { release(0, event_.length); }

private:
    uint32_t address_of(uint32_t offset) const
    {
        return offset < room_ ? event_.address + offset : record_.queue_start + (offset - room_);
    }

    const xp_queue_data_record &event_;
    const demux_section_channel &record_;
    uint32_t room_; ///< from the first byte to the queue's end
};

/// What the header callback wants of the section; nothing when it could not be asked.
demux_section_header ask_for_header(const xp_queue_data_record &event,
                                    const demux_section_channel &record)
{
    demux_section_header header = {};
    const uint32_t minimum = record.minimum_length;
    if (event.length < minimum)
        return header;

    const QueuedSection section(event, record);
    uint8_t *copy = nullptr;
    if (section.wraps(0, minimum)) {
        copy = section.copy_to_heap(0, minimum);
        if (!copy)
            return header;
    }
    header.channel = event.channel;
    const bool accepted =
        record.on_header(event.xp, event.tag, copy ? copy : section.at(0), &header);
    if (copy)
        kernel::free(copy);
    if (!accepted)
        xp_channel_control(event.xp, event.channel, XP_DISABLE);
    return header;
}

/// Releases every byte of the section exactly once, or leaves that to the section callback.
void channel_notify_fn(const xp_queue_data_record *event)
{
    // A copy: a registration in another task must not mix two users' callbacks in one delivery.
    const demux_section_channel record = channels[event->xp][event->channel];
    const QueuedSection section(*event, record);
    const demux_section_header header = ask_for_header(*event, record);
    if (header.length == 0) {
        section.release_whole();
        return;
    }

    const uint32_t offset = std::min(header.offset, event->length);
    const uint32_t length = std::min(header.length, event->length - offset);
    const uint32_t flags = (header.flag_word != 0 ? DEMUX_SECTION_FLAGGED : 0) |
                           (length < header.length ? DEMUX_SECTION_CUT : 0);

    const uint8_t *data = section.at(offset);
    if (header.destination) {
        section.copy(offset, length, header.destination);
        section.release_whole();
        data = header.destination;
    } else {
        section.release(0, offset);
        section.release(offset + length, event->length - offset - length);
        if (section.wraps(offset, length)) {
            data = section.copy_to_heap(offset, length);
            section.release(offset, length);
            if (!data)
                return;
        }
    }
    record.on_section(event->xp, event->tag, flags, data, length, header.user_word);
}

} // namespace

int (*demux_queue_release)(uint16_t xp, uint16_t channel, uint32_t address,
                           uint32_t length) = xp_queue_free_data;

demux_handle demux_allocate_section_channel(uint16_t demux, uint32_t type_mask,
                                            demux_filter_length kind, int filter_count)
{
    if (demux >= XP_CORE_COUNT || filter_count < 0)
        return DEMUX_NO_HANDLE;
    const int channel = xp_channel_allocate(demux, type_mask);
    if (channel < 0)
        return DEMUX_NO_HANDLE;

    const uint16_t length = length_of(kind);
    auto *array = static_cast<demux_section_filter *>(
        kernel::calloc(filter_count, sizeof(demux_section_filter)));
    const std::span filters(array, array ? filter_count : 0);
    std::ranges::fill(filters, demux_section_filter());
    const auto obtain = [&](demux_section_filter &f) { return obtain_filter(demux, f, length); };
    if (!array || !std::ranges::all_of(filters, obtain) ||
        xp_channel_set_unload_type(demux, channel, 0, XP_UNLOAD_SECTIONS) < 0) {
        xp_channel_free(demux, channel);
        discard_filters(demux, filters);
        return DEMUX_NO_HANDLE;
    }
    channels[demux][channel].filter_length = length;
    channels[demux][channel].filters = filters;
    return channel;
}

int demux_allocate_section_channel_buffer(uint16_t demux, demux_handle channel, uint32_t bytes)
{
    demux_section_channel *record = find_channel(demux, channel);
    if (!record)
        return XP_ERR_BAD_CHANNEL;
    int result = xp_queue_allocate(demux, channel, bytes);
    if (result == 0)
        result = xp_queue_control(demux, channel, XP_ENABLE);
    if (result == 0)
        result = xp_queue_get_config(demux, channel, &record->queue_start, &record->queue_end);
    return result;
}

int demux_register_section_channel_notifications(uint16_t demux, demux_handle channel, uint8_t tag,
                                                 uint32_t minimum_length,
                                                 demux_header_callback on_header,
                                                 demux_section_callback on_section)
{
    demux_section_channel *record = find_channel(demux, channel);
    if (!record || !on_header || !on_section)
        return -1;
    // An installed notification keeps its first tag.
    if (record->on_section)
        xp_channel_set_notify(demux, channel, 0, nullptr);
    if (xp_channel_set_notify(demux, channel, tag, channel_notify_fn) != 0)
        return -1;
    record->minimum_length = minimum_length;
    record->on_header = on_header;
    record->on_section = on_section;
    return 0;
}

void demux_set_channel_pid(uint16_t demux, demux_handle channel, uint16_t pid)
{
    xp_channel_set_pid(demux, channel, pid);
}

int demux_control_channel(uint16_t demux, demux_handle channel, uint32_t command)
{
    switch (command) {
    case DEMUX_ENABLE:
        return xp_channel_control(demux, channel, XP_ENABLE);
    case DEMUX_DISABLE:
        return xp_channel_control(demux, channel, XP_DISABLE);
    case DEMUX_RESET:
        return xp_channel_control(demux, channel, XP_RESET);
    default:
        return -1;
    }
}

void demux_free_section_data(uint16_t demux, demux_handle channel, const uint8_t *data,
                             uint32_t length)
{
    const demux_section_channel *record = find_channel(demux, channel);
    if (!record)
        return;
    const auto address = reinterpret_cast<uintptr_t>(data);
    if (address >= record->queue_start && address < record->queue_end)
        demux_queue_release(demux, channel, address, length);
    else
        kernel::free(const_cast<uint8_t *>(data));
}

demux_handle demux_allocate_section_filter(uint16_t demux, demux_handle channel, uint32_t size)
{
    const demux_section_channel *record = find_channel(demux, channel);
    demux_section_filter *filter =
        find_filter(record, &demux_section_filter::use, filter_use::free);
    if (!filter)
        return DEMUX_NO_HANDLE;
    // Such a pattern would not fit into the filter's buffers.
    if (size > record->filter_length) {
        kernel::printf(
            "ERROR: demux_hdd_allocate_section_filter : actual_size (%d) > max_length (%d)\r\n",
            static_cast<int>(size), record->filter_length);
        return DEMUX_NO_HANDLE;
    }
    filter->use = filter_use::allocated;
    filter->size = size;
    filter->associated = false;
    return filter->id;
}

int demux_set_section_filter(uint16_t demux, demux_handle channel, demux_handle id,
                             const uint8_t *match, const uint8_t *mask)
{
    const demux_section_channel *record = find_channel(demux, channel);
    demux_section_filter *filter = find_filter(record, &demux_section_filter::id, id);
    if (!filter)
        return -1;
    const uint32_t unused = record->filter_length - filter->size;
    std::fill_n(std::copy_n(match, filter->size, filter->match), unused, 0);
    std::fill_n(std::copy_n(mask, filter->size, filter->mask), unused, 0);

    const int result =
        xp_filter_set(demux, id, record->filter_length, filter->match, filter->mask, nullptr);
    if (result != 0)
        return result;
    if (!filter->associated && associate(demux, channel, id) < 0)
        return -1;
    filter->associated = true;
    return 0;
}

int demux_control_section_filter(uint16_t demux, demux_handle, demux_handle filter,
                                 uint32_t command)
{
    if (command != DEMUX_ENABLE && command != DEMUX_DISABLE)
        return -1;
    return xp_filter_control(demux, filter, command == DEMUX_ENABLE ? XP_ENABLE : XP_DISABLE);
}

void demux_free_section_filter(uint16_t demux, demux_handle channel, demux_handle id)
{
    demux_section_filter *filter =
        find_filter(find_channel(demux, channel), &demux_section_filter::id, id);
    if (!filter)
        return;
    filter->use = filter_use::free;
    filter->size = 0;
    xp_filter_dissociate(demux, channel, id);
}

int demux_section_channels_available(demux_filter_length kind, uint32_t filters_per_channel)
{
    const uint32_t free_channels = xp_channel_count_free(XP_LIVE_CORE, XP_TYPE_GENERAL);
    if (filters_per_channel == 0)
        return static_cast<int>(free_channels);
    const uint32_t free_filters = xp_filter_count_available(XP_LIVE_CORE, length_of(kind));
    return static_cast<int>(std::min(free_channels, free_filters / filters_per_channel));
}

int demux_inquire_channel_buffer(demux_handle channel, demux_channel_buffer *buffer)
{
    buffer->type = 0;
    return xp_queue_get_size(XP_LIVE_CORE, channel, &buffer->size);
}

int demux_inquire_section_buffer(demux_handle, uint32_t *begin, uint32_t *end)
{
    *begin = 0;
    *end = 0;
    return 0;
}
