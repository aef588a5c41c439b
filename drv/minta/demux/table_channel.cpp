// What the receptions of all tables share.
#include "drv/minta/demux/table_channel.h"

#include <algorithm>
#include <cstdarg>

#include "drv/common/util/endian.h"
#include "drv/minta/demux/table_request.h"
#include "drv/minta/xp/xp_channel.h"
#include "platform/kernel/kernel.h"

namespace
{

/// table_id and the 16 bits that end with section_length.
constexpr uint32_t SECTION_HEAD_BYTES = 3;
constexpr uint16_t SECTION_LENGTH_MASK = 0x0FFF;

int inquire_buffers(const table_description &table, demux_handle channel)
{
    demux_channel_buffer buffer;
    if (demux_inquire_channel_buffer(channel, &buffer) != 0)
        return reception_error("Error inquiring about %s channel buffer!\r\n", table.word);
    return 0;
}

} // namespace

section_pattern table_id_pattern(uint8_t table_id, uint8_t mask)
{
    return {{table_id}, {mask}};
}

section_pattern extension_pattern(uint8_t table_id, const uint8_t *bytes, uint32_t count)
{
    section_pattern pattern = table_id_pattern(table_id);
    std::copy_n(bytes, count, pattern.match + SECTION_HEAD_BYTES);
    std::fill_n(pattern.mask + SECTION_HEAD_BYTES, count, 0xFF);
    return pattern;
}

int reception_error(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    kernel::vprintf(format, arguments);
    va_end(arguments);
    return -1;
}

int accept_whole_section(const uint8_t *section, demux_section_header *header)
{
    header->offset = 0;
    header->length = SECTION_HEAD_BYTES + (be16(section + 1) & SECTION_LENGTH_MASK);
    return 1;
}

void forward_section(int request_slot, uint16_t demux, uint32_t tag, const uint8_t *data,
                     uint32_t length)
{
    const table_request request = drv_demux_table_request(request_slot);
    if (request.callback) {
        request.callback(demux, static_cast<uint8_t>(tag), request.id, SI_STATUS_SECTION, data,
                         length);
    }
}

int table_allocate_channel(const table_description &table, table_reception_record &record,
                           uint16_t demux)
{
    if (record.channel == DEMUX_NO_HANDLE) {
        record.demux = demux;
        record.channel = demux_allocate_section_channel(demux, XP_TYPE_GENERAL, table.filter_kind,
                                                        table.filter_count);
    }
    // On another demultiplexer the channel's number would be somebody else's channel.
    if (record.channel == DEMUX_NO_HANDLE || record.demux != demux) {
        return reception_error("Error (start_%s_reception()): Couldn't allocate %s channel!\r\n",
                               table.function, table.channel_word);
    }
    return 0;
}

int table_connect_channel(const table_description &table, table_reception_record &record,
                          uint8_t tag)
{
    if (demux_register_section_channel_notifications(record.demux, record.channel, tag,
                                                     TABLE_MINIMUM_LENGTH, table.on_header,
                                                     table.on_section) != 0)
        return reception_error("Error registering channel notification!\r\n");
    if (record.has_queue)
        return 0;
    if (demux_allocate_section_channel_buffer(record.demux, record.channel, table.queue_bytes) != 0)
        return reception_error("Error allcoating %s section buffer!\r\n", table.queue_word);
    record.has_queue = true;
    // The inquiries know only demultiplexer 0; elsewhere they would judge an unrelated channel.
    return record.demux == XP_LIVE_CORE ? inquire_buffers(table, record.channel) : 0;
}

int table_open_channel(const table_description &table, table_reception_record &record,
                       uint16_t demux)
{
    if (table_allocate_channel(table, record, demux) != 0)
        return -1;
    // A channel that an earlier start left without a queue would be enabled to no effect.
    return record.has_queue ? 0 : table_connect_channel(table, record, TABLE_TAG);
}

int table_allocate_filter(const table_description &table, const table_reception_record &record,
                          uint32_t size, demux_handle *filter, const char *suffix)
{
    *filter = demux_allocate_section_filter(record.demux, record.channel, size);
    if (*filter == DEMUX_NO_HANDLE) {
        return reception_error("Error (start_%s_reception()): Couldn't allocate %s filter%s!\r\n",
                               table.function, table.word, suffix);
    }
    return 0;
}

int table_load_filter(const char *word, const table_reception_record &record, demux_handle filter,
                      const uint8_t *match, const uint8_t *mask)
{
    if (demux_set_section_filter(record.demux, record.channel, filter, match, mask) != 0)
        return reception_error("Error setting %s section filter!\r\n", word);
    return table_enable_filter(word, record, filter);
}

int table_enable_filter(const char *word, const table_reception_record &record, demux_handle filter)
{
    if (demux_control_section_filter(record.demux, record.channel, filter, DEMUX_ENABLE) != 0)
        return reception_error("Error enabling %s filter!\r\n", word);
    return 0;
}

int table_enable_channel(const table_description &table, const table_reception_record &record)
{
    if (demux_control_channel(record.demux, record.channel, DEMUX_ENABLE) != 0)
        return reception_error("Error enabling %s channel!\r\n", table.word);
    return 0;
}

int table_disable_channel(const table_description &table, const table_reception_record &record,
                          uint16_t demux)
{
    if (record.channel == DEMUX_NO_HANDLE)
        return 0;
    if (record.demux == demux && demux_control_channel(demux, record.channel, DEMUX_DISABLE) == 0)
        return 0;
    return table.stop_message ? reception_error(table.stop_message, record.channel) : -1;
}

int table_accept_section(const table_reception_record &record, const uint8_t *section,
                         demux_section_header *header)
{
    if (static_cast<demux_handle>(header->channel) != record.channel)
        return 0;
    return accept_whole_section(section, header);
}
