// The reception of conditional-access messages: ECM and EMM sections.
#include "drv/minta/demux/table_reception.h"

#include "drv/minta/demux/table_channel.h"
#include "drv/minta/demux/table_request.h"
#include "drv/minta/xp/xp_channel.h"

namespace
{

// ---- ECM

constexpr uint32_t ECM_QUEUE_BYTES = 32768;
constexpr uint8_t ECM_ANY_TABLE_ID = 0xFF;
/// The one kind that has an unload type of its own.
constexpr uint8_t ECM_KIND_OWN_UNLOAD = 6;

table_reception_record ecm_records[XP_CORE_COUNT][ECM_INDEX_COUNT];

int ecm_header_notify(uint16_t demux, uint32_t tag, const uint8_t *section,
                      demux_section_header *header)
{
    const uint32_t index = tag >> ECM_TAG_INDEX_SHIFT;
    return index < ECM_INDEX_COUNT
               ? table_accept_section(ecm_records[demux][index], section, header)
               : 0;
}

void ecm_section_notify(uint16_t demux, uint32_t tag, uint32_t, const uint8_t *data,
                        uint32_t length, uint32_t)
{
    const auto index = static_cast<uint16_t>(tag >> ECM_TAG_INDEX_SHIFT);
    if (const si_section_callback callback = drv_demux_table_request(REQUEST_ECM + demux).callback)
        callback(demux, tag & ECM_TAG_KIND_MASK, index, SI_STATUS_SECTION, data, length);
    demux_free_section_data(demux, ecm_records[demux][index].channel, data, length);
}

constexpr table_description ECM = {
    .function = "ecm0",
    .channel_word = "ECM0",
    .queue_word = "ECM0",
    .word = "ECM0",
    .stop_message = "Error disabling ECM0 channel!(%d)\r\n",
    .queue_bytes = ECM_QUEUE_BYTES,
    .on_header = ecm_header_notify,
    .on_section = ecm_section_notify,
};

int open_ecm_channel(table_reception_record &record, uint16_t demux, uint8_t tag)
{
    if (table_allocate_channel(ECM, record, demux) != 0)
        return -1;
    // Unload type and tag follow every start, so that sections never carry an earlier start's kind.
    const bool own_unload = (tag & ECM_TAG_KIND_MASK) == ECM_KIND_OWN_UNLOAD;
    xp_channel_set_unload_type(demux, record.channel, 0,
                               own_unload ? XP_UNLOAD_SECTIONS_UNCHECKED : XP_UNLOAD_SECTIONS);
    if (table_connect_channel(ECM, record, tag) != 0)
        return -1;
    if (record.filter != DEMUX_NO_HANDLE)
        return 0;
    return table_allocate_filter(ECM, record, TABLE_FILTER_SIZE, &record.filter);
}

// ---- EMM

constexpr uint32_t EMM_FILTER_SIZE = 10;
constexpr int EMM_FILTER_COUNT = 6;
/// The filters that have an enable byte come first; the others are always on.
constexpr int EMM_SWITCHED_COUNT = 4;

/// Where one filter's pattern comes from, in the first array (switched filters) or the second.
struct emm_filter_layout {
    static constexpr uint8_t ID_BEFORE_ADDRESS = 0;

    uint8_t table_id;
    uint8_t address_at;
    uint8_t address_bytes;
    const char *allocation_suffix;
};

constexpr emm_filter_layout EMM_FILTERS[EMM_FILTER_COUNT] = {
    {0x82, 0, 7, ""}, // group 1
    {0x82, 8, 7, ""},
    {0x82, 16, 7, ""},
    {emm_filter_layout::ID_BEFORE_ADDRESS, 25, 4, " 3"}, // group 2
    {0x84, 1, 7, " 4"},                                  // group 3
    {0x84, 9, 7, " 4"},
};

struct emm_filter {
    demux_handle handle = DEMUX_NO_HANDLE;
    bool enabled = false;
};

table_reception_record emm_record;
emm_filter emm_filters[EMM_FILTER_COUNT];

int emm_header_notify(uint16_t, uint32_t, const uint8_t *section, demux_section_header *header)
{
    return table_accept_section(emm_record, section, header);
}

void emm_section_notify(uint16_t demux, uint32_t tag, uint32_t, const uint8_t *data,
                        uint32_t length, uint32_t)
{
    forward_section(REQUEST_EMM, demux, tag, data, length);
    demux_free_section_data(demux, emm_record.channel, data, length);
}

constexpr table_description EMM = {
    .function = "emm",
    .channel_word = "emm",
    .queue_word = "emm",
    .word = "emm",
    .stop_message = "Error disabling EMM2 channel!\r\n",
    .queue_bytes = TABLE_QUEUE_BYTES,
    .on_header = emm_header_notify,
    .on_section = emm_section_notify,
    .filter_kind = DEMUX_FILTER_10_BYTES,
    .filter_count = EMM_FILTER_COUNT,
};

int open_emm_channel(uint16_t demux)
{
    if (table_open_channel(EMM, emm_record, demux) != 0)
        return -1;
    for (int i = 0; i < EMM_FILTER_COUNT; ++i) {
        if (emm_filters[i].handle == DEMUX_NO_HANDLE &&
            table_allocate_filter(EMM, emm_record, EMM_FILTER_SIZE, &emm_filters[i].handle,
                                  EMM_FILTERS[i].allocation_suffix) != 0)
            return -1;
    }
    return 0;
}

int enable_emm_filter(int i, const char *word, const uint8_t *addresses)
{
    const emm_filter_layout &layout = EMM_FILTERS[i];
    const uint8_t *address = addresses + layout.address_at;
    const uint8_t table_id =
        layout.table_id == emm_filter_layout::ID_BEFORE_ADDRESS ? address[-1] : layout.table_id;
    const section_pattern pattern = extension_pattern(table_id, address, layout.address_bytes);
    if (table_load_filter(word, emm_record, emm_filters[i].handle, pattern.match, pattern.mask) !=
        0)
        return -1;
    emm_filters[i].enabled = true;
    return 0;
}

void disable_emm_filter(emm_filter &filter)
{
    if (filter.enabled && demux_control_section_filter(emm_record.demux, emm_record.channel,
                                                       filter.handle, DEMUX_DISABLE) != 0)
        reception_error("Error disabling EMM Filtler!\r\n");
    filter.enabled = false;
}

} // namespace

int start_ecm0_reception(uint16_t demux, uint8_t index, uint16_t pid, uint8_t table_id, uint8_t tag)
{
    if (demux >= XP_CORE_COUNT || index >= ECM_INDEX_COUNT)
        return -1;
    table_reception_record &record = ecm_records[demux][index];
    record.pid = pid;
    if (open_ecm_channel(record, demux, tag) != 0 || record.pid == XP_PID_NONE)
        return -1;
    demux_set_channel_pid(demux, record.channel, record.pid);

    const section_pattern pattern =
        table_id == ECM_ANY_TABLE_ID ? section_pattern() : table_id_pattern(table_id);
    const int result =
        demux_set_section_filter(demux, record.channel, record.filter, pattern.match, pattern.mask);
    if (result != 0) {
        return reception_error("Error setting ECM0 section filter!(%d) rc = %d\r\n", record.channel,
                               result);
    }
    if (table_enable_filter(ECM.word, record, record.filter) != 0)
        return -1;
    return table_enable_channel(ECM, record);
}

int stop_ecm0_reception(uint16_t demux, uint8_t index)
{
    if (demux >= XP_CORE_COUNT || index >= ECM_INDEX_COUNT)
        return -1;
    return table_disable_channel(ECM, ecm_records[demux][index], demux);
}

int start_emm_reception(uint16_t demux, uint16_t pid, const uint8_t *enable,
                        const uint8_t *first_addresses, const uint8_t *second_addresses)
{
    if (open_emm_channel(demux) != 0)
        return -1;
    emm_record.pid = pid;
    demux_set_channel_pid(demux, emm_record.channel, emm_record.pid);

    for (int i = 0; i < EMM_SWITCHED_COUNT; ++i) {
        if (!enable[i])
            disable_emm_filter(emm_filters[i]);
        else if (enable_emm_filter(i, "emm2", first_addresses) != 0)
            return -1;
    }
    for (int i = EMM_SWITCHED_COUNT; i < EMM_FILTER_COUNT; ++i) {
        if (enable_emm_filter(i, "vmm", second_addresses) != 0)
            return -1;
    }
    return table_enable_channel(EMM, emm_record);
}

int stop_emm_reception(uint16_t demux)
{
    return table_disable_channel(EMM, emm_record, demux);
}
