// The reception of the tables that have one channel and one filter in the whole system.
#include "drv/minta/demux/table_reception.h"

#include "drv/minta/demux/demux_dispatch.h"
#include "drv/minta/demux/table_channel.h"
#include "drv/minta/demux/table_request.h"

namespace
{

enum single_table { SDT, BAT, CAT, TDT, EIT, NIT, OTA, GEN, SINGLE_TABLE_COUNT };

constexpr uint16_t PID_CAT = 0x0001;
constexpr uint16_t PID_NIT = 0x0010;
constexpr uint16_t PID_SDT_BAT = 0x0011;
constexpr uint16_t PID_EIT = 0x0012;
constexpr uint16_t PID_TDT_TOT = 0x0014;

constexpr uint8_t TABLE_ID_CAT = 0x01;
constexpr uint8_t TABLE_ID_NIT_ACTUAL = 0x40;
constexpr uint8_t TABLE_ID_BAT = 0x4A;
constexpr uint8_t TABLE_ID_LAST_EIT_ACTUAL = 0x5F;
constexpr uint8_t TABLE_ID_TDT = 0x70;
constexpr uint8_t TABLE_ID_TOT = 0x73;
constexpr uint8_t TABLE_ID_LAST_SI = 0x7F;

/// Masks that pass an aligned group of that many table ids.
constexpr uint8_t MASK_4_IDS = 0xFC;
constexpr uint8_t MASK_32_IDS = 0xE0;
constexpr uint8_t MASK_64_IDS = 0xC0;

constexpr uint32_t EIT_QUEUE_BYTES = 65536;
constexpr uint32_t PRIVATE_QUEUE_BYTES = 8192;

table_reception_record records[SINGLE_TABLE_COUNT];

template <single_table TABLE>
int header_notify(uint16_t, uint32_t, const uint8_t *section, demux_section_header *header)
{
    return table_accept_section(records[TABLE], section, header);
}

template <single_table TABLE, table_request_slot REQUEST>
void section_notify(uint16_t demux, uint32_t tag, uint32_t, const uint8_t *data, uint32_t length,
                    uint32_t)
{
    forward_section(REQUEST, demux, tag, data, length);
    demux_free_section_data(demux, records[TABLE].channel, data, length);
}

/// By single_table.
constexpr table_description TABLES[SINGLE_TABLE_COUNT] = {
    {"sdt", "SDT", "SDT", "SDT", "Error disabling SDT channel!\r\n", TABLE_QUEUE_BYTES,
     header_notify<SDT>, section_notify<SDT, REQUEST_SDT>},
    {"bat", "bat", "bat", "bat", "Error disabling bat channel!\r\n", TABLE_QUEUE_BYTES,
     header_notify<BAT>, section_notify<BAT, REQUEST_BAT>},
    {"cat", "cat", "cat", "cat", "Error disabling cat channel!\r\n", TABLE_QUEUE_BYTES,
     header_notify<CAT>, section_notify<CAT, REQUEST_CAT>},
    {"tdt", "TDT", "Tdt", "TDT", "Error disabling TDT channel!(%d)\r\n", TABLE_QUEUE_BYTES,
     header_notify<TDT>, section_notify<TDT, REQUEST_TDT>},
    {"eit", "EIT", "EIT", "eit", "demux_control_channel(eit) fail.\n", EIT_QUEUE_BYTES,
     header_notify<EIT>, section_notify<EIT, REQUEST_EIT>},
    {"nit", "NIT", "NIT", "NIT", "Error disabling NIT channel!\r\n", TABLE_QUEUE_BYTES,
     header_notify<NIT>, section_notify<NIT, REQUEST_NIT>},
    {"ota", "OTA", "OTA", "OTA", nullptr, PRIVATE_QUEUE_BYTES, header_notify<OTA>,
     section_notify<OTA, REQUEST_OTA>},
    {"gen", "GENERIC", "GENERIC", "GENERIC", "Error disabling GENERIC channel!\r\n",
     PRIVATE_QUEUE_BYTES, header_notify<GEN>, section_notify<GEN, REQUEST_GEN>},
};

int start(single_table which, uint16_t demux, uint16_t pid, uint32_t filter_size,
          const uint8_t *match, const uint8_t *mask)
{
    const table_description &table = TABLES[which];
    table_reception_record &record = records[which];
    if (table_open_channel(table, record, demux) != 0)
        return -1;
    record.pid = pid;
    demux_set_channel_pid(demux, record.channel, record.pid);

    if (record.filter != DEMUX_NO_HANDLE)
        demux_free_section_filter(demux, record.channel, record.filter);
    if (table_allocate_filter(table, record, filter_size, &record.filter) != 0 ||
        table_load_filter(table.word, record, record.filter, match, mask) != 0)
        return -1;
    return table_enable_channel(table, record);
}

int start(single_table which, uint16_t demux, uint16_t pid, const section_pattern &pattern)
{
    return start(which, demux, pid, TABLE_FILTER_SIZE, pattern.match, pattern.mask);
}

int stop(single_table which, uint16_t demux)
{
    return table_disable_channel(TABLES[which], records[which], demux);
}

} // namespace

int start_sdt_reception(uint16_t demux, uint8_t table_id)
{
    return start(SDT, demux, PID_SDT_BAT, table_id_pattern(table_id));
}

int start_bat_reception(uint16_t demux)
{
    return start(BAT, demux, PID_SDT_BAT, table_id_pattern(TABLE_ID_BAT));
}

int start_cat_reception(uint16_t demux)
{
    return start(CAT, demux, PID_CAT, table_id_pattern(TABLE_ID_CAT));
}

int start_tdt_reception(uint16_t demux, uint8_t table_id)
{
    const bool only_one = table_id == TABLE_ID_TDT || table_id == TABLE_ID_TOT;
    return start(TDT, demux, PID_TDT_TOT,
                 only_one ? table_id_pattern(table_id)
                          : table_id_pattern(TABLE_ID_TOT, MASK_4_IDS));
}

int start_eit_reception(uint16_t demux, int, uint16_t)
{
    return start(EIT, demux, PID_EIT,
                 demux_eit_capture_mode() == 0
                     ? table_id_pattern(TABLE_ID_LAST_EIT_ACTUAL, MASK_32_IDS)
                     : table_id_pattern(TABLE_ID_LAST_SI, MASK_64_IDS));
}

int start_nit_reception(uint16_t demux)
{
    return start(NIT, demux, PID_NIT, table_id_pattern(TABLE_ID_NIT_ACTUAL));
}

int start_ota_reception(uint16_t demux, uint16_t pid)
{
    return start(OTA, demux, pid, section_pattern());
}

int start_gen_reception(uint16_t demux, uint16_t pid, uint32_t filter_size, const uint8_t *match,
                        const uint8_t *mask)
{
    return start(GEN, demux, pid, filter_size, match, mask);
}

int stop_sdt_reception(uint16_t demux)
{
    return stop(SDT, demux);
}

int stop_bat_reception(uint16_t demux)
{
    return stop(BAT, demux);
}

int stop_cat_reception(uint16_t demux)
{
    return stop(CAT, demux);
}

int stop_tdt_reception(uint16_t demux)
{
    return stop(TDT, demux);
}

int stop_eit_reception(uint16_t demux)
{
    return stop(EIT, demux);
}

int stop_nit_reception(uint16_t demux)
{
    return stop(NIT, demux);
}

int stop_ota_reception(uint16_t demux)
{
    return stop(OTA, demux);
}

int stop_gen_reception(uint16_t demux)
{
    return stop(GEN, demux);
}
