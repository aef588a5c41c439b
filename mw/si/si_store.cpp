// The SI store: the program table, NIT, SDT and time data of the live transport, and its accessors.
#include "mw/si/si_store.h"

#include <cstring>
#include <utility>

#include "drv/common/msg/msg.h"
#include "mw/si/si_manager.h"
#include "platform/kernel/kernel.h"

si_store_state si_store;
uint32_t si_overrun_count;

namespace
{

constexpr uint8_t SI_DEMUX_COUNT = 3;
constexpr int HDD_PMT_PAIRS = 30;

struct hdd_pmt_pair {
    uint16_t pid;
    uint16_t program_number;
};

hdd_pmt_pair hdd_pairs[SI_DEMUX_COUNT][HDD_PMT_PAIRS];
uint8_t hdd_pat_done[SI_DEMUX_COUNT];
bool sdt_names_initialised;

const pid_table_rec *record(uint16_t index)
{
    return si_valid_record(index);
}

template <typename T, typename F>
T read_record(uint16_t index, T invalid, F field)
{
    si_store_lock lock;
    const pid_table_rec *rec = record(index);
    return rec ? field(*rec) : invalid;
}

template <typename T>
T list_entry(const T *list, int count, int i, T invalid)
{
    return list && i >= 0 && i < count ? list[i] : invalid;
}

void copy_ca_block(const si_ca_block &block, si_ca_info *info)
{
    std::memset(info, 0, sizeof *info);
    uint32_t offset = 0;
    for (int k = 0; k < SI_CA_SLOTS; ++k) {
        info->ca_system_id[k] = block.ca_system_id[k];
        const uint16_t length = block.length[k];
        if (length == 0 || !block.descriptors[k] || offset + length > sizeof info->data)
            continue;
        info->length[k] = length;
        std::memcpy(info->data + offset, block.descriptors[k], length);
        offset += length;
    }
}

int copy_pairs(const si_lang_pair *pairs, int count, si_lang_pair *out, int capacity)
{
    if (!pairs || !out)
        return 0;
    const int n = count < capacity ? count : capacity;
    for (int i = 0; i < n; ++i)
        out[i] = pairs[i];
    return n;
}

uint32_t request_p1(int demux, uint16_t tp)
{
    return static_cast<uint32_t>(demux & 0xFF) << 16 | tp;
}

int post_request(uint32_t code, uint32_t p1, uint32_t p2 = 0, uint32_t p3 = 0)
{
    return zel_send_msg_to_si_manager(code, p1, p2, p3, 0);
}

void free_text(char *&text)
{
    kernel::free(text);
    text = nullptr;
}

} // namespace

// ---- Internal forms

pid_table_rec *si_valid_record(uint16_t index)
{
    if (index >= si_store.program_count || index >= SI_MAX_PROGRAMS)
        return nullptr;
    pid_table_rec &rec = si_store.programs[index];
    return rec.flags & SI_FLAG_VALID ? &rec : nullptr;
}

uint16_t si_find_program(uint16_t program_number)
{
    const int last =
        si_store.program_count < SI_MAX_PROGRAMS - 1 ? si_store.program_count : SI_MAX_PROGRAMS - 1;
    for (int i = 0; i <= last; ++i) {
        if (si_store.programs[i].program_number == program_number)
            return static_cast<uint16_t>(i);
    }
    return SI_NO_NUMBER;
}

bool si_resize(void **array, size_t element_size, int old_count, int new_count)
{
    const size_t old_bytes = static_cast<size_t>(old_count) * element_size;
    const size_t new_bytes = static_cast<size_t>(new_count) * element_size;
    auto *block = static_cast<uint8_t *>(kernel::malloc(new_bytes ? new_bytes : 1));
    if (!block)
        return false;
    std::memset(block, 0, new_bytes);
    if (*array)
        std::memcpy(block, *array, old_bytes < new_bytes ? old_bytes : new_bytes);
    kernel::free(*array);
    *array = block;
    return true;
}

char *si_copy_text(const uint8_t *text, size_t length)
{
    auto *copy = static_cast<char *>(kernel::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void si_clear_ca_block(si_ca_block &block)
{
    for (int k = 0; k < SI_CA_SLOTS; ++k) {
        kernel::free(block.descriptors[k]);
        block.descriptors[k] = nullptr;
        block.length[k] = 0;
        block.ca_system_id[k] = 0;
    }
}

void si_clear_record(pid_table_rec &rec)
{
    rec.program_number = SI_NO_NUMBER;
    rec.pmt_pid = SI_NO_PID;
    rec.flags = 0;
    rec.service_type = 0;
    rec.pmt_version = 0;
    kernel::free(rec.video_pids);
    rec.video_pids = nullptr;
    kernel::free(rec.video_stream_types);
    rec.video_stream_types = nullptr;
    kernel::free(rec.audio_pids);
    rec.audio_pids = nullptr;
    kernel::free(rec.dvb_subtitle_pids);
    rec.dvb_subtitle_pids = nullptr;
    kernel::free(rec.dvb_subtitle_entries);
    rec.dvb_subtitle_entries = nullptr;
    rec.dvb_subtitle_count = 0;
    kernel::free(rec.ttx_subtitle_entries);
    rec.ttx_subtitle_entries = nullptr;
    free_text(rec.service_name);
    free_text(rec.provider_name);
    kernel::free(rec.audio_lang_pairs);
    rec.audio_lang_pairs = nullptr;
    kernel::free(rec.ac3_lang_pairs);
    rec.ac3_lang_pairs = nullptr;
    rec.pcr_pid = SI_NO_PID;
    rec.teletext_pid = SI_NO_PID;
    for (uint16_t &pid : rec.ac3_pids)
        pid = SI_NO_PID;
    rec.ca_system_mask = 0;
    si_clear_ca_block(rec.program_ca);
    si_clear_ca_block(rec.video_ca);
    si_clear_ca_block(rec.teletext_ca);
    if (rec.audio_ca) {
        for (int i = 0; i < rec.audio_count; ++i)
            si_clear_ca_block(rec.audio_ca[i]);
        kernel::free(rec.audio_ca);
        rec.audio_ca = nullptr;
    }
    if (rec.ac3_ca) {
        for (int i = 0; i < rec.ac3_count; ++i)
            si_clear_ca_block(rec.ac3_ca[i]);
        kernel::free(rec.ac3_ca);
        rec.ac3_ca = nullptr;
    }
    rec.video_count = 0;
    rec.audio_count = 0;
    rec.ac3_count = 0;
    rec.ttx_count = 0;
}

bool si_record_is_scrambled(const pid_table_rec &record)
{
    const auto names_ca = [](const si_ca_block &block) {
        for (int k = 0; k < SI_CA_SLOTS; ++k) {
            if (block.length[k] != 0 && block.descriptors[k])
                return true;
        }
        return false;
    };
    if (record.ca_system_mask != 0 || names_ca(record.program_ca) || names_ca(record.video_ca) ||
        names_ca(record.teletext_ca))
        return true;
    for (int i = 0; record.audio_ca && i < record.audio_count; ++i) {
        if (names_ca(record.audio_ca[i]))
            return true;
    }
    for (int i = 0; record.ac3_ca && i < record.ac3_count; ++i) {
        if (names_ca(record.ac3_ca[i]))
            return true;
    }
    return false;
}

void si_clear_program_entry(pid_table_rec *table, uint8_t index)
{
    si_clear_record(table[index]);
}

// ---- Program table

uint8_t si_get_program_count()
{
    return si_store.program_count;
}

uint8_t si_is_pat_parsed()
{
    return si_store.pat_parsed;
}

uint8_t si_is_program_parsed(uint16_t program_number)
{
    si_store_lock lock;
    for (int i = 0; i < si_store.program_count; ++i) {
        const pid_table_rec &rec = si_store.programs[i];
        if (rec.program_number == program_number && rec.flags & SI_FLAG_VALID)
            return 1;
    }
    return 0;
}

uint16_t si_get_program_index(uint16_t program_number)
{
    si_store_lock lock;
    return si_find_program(program_number);
}

uint16_t si_get_program_number(uint16_t index)
{
    si_store_lock lock;
    const pid_table_rec *rec = si_store.pat_parsed ? record(index) : nullptr;
    return rec ? rec->program_number : SI_NO_NUMBER;
}

uint16_t si_get_pmt_pid(uint16_t index)
{
    si_store_lock lock;
    const pid_table_rec *rec = si_store.pat_parsed ? record(index) : nullptr;
    return rec ? rec->pmt_pid : SI_NO_PID;
}

void si_sort_programs(uint16_t n)
{
    si_store_lock lock;
    // The keys are sorted apart from the records, which stay as the parser left them.
    uint16_t keys[SI_MAX_PROGRAMS];
    for (uint16_t &entry : si_store.sort_index)
        entry = SI_NO_NUMBER;
    const int count = n < SI_MAX_PROGRAMS ? n : SI_MAX_PROGRAMS;
    for (int i = 0; i < count; ++i) {
        si_store.sort_index[i] = static_cast<uint16_t>(i);
        const pid_table_rec *rec = record(static_cast<uint16_t>(i));
        keys[i] = rec ? rec->program_number : SI_NO_NUMBER;
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (keys[i] > keys[j]) {
                std::swap(keys[i], keys[j]);
                std::swap(si_store.sort_index[i], si_store.sort_index[j]);
            }
        }
    }
}

uint16_t si_get_sorted_program(uint16_t position)
{
    return position < SI_MAX_PROGRAMS ? si_store.sort_index[position] : SI_NO_NUMBER;
}

uint8_t si_get_service_type(uint16_t index)
{
    return read_record(index, SI_NO_BYTE, [](const pid_table_rec &r) { return r.service_type; });
}

uint8_t si_get_free_ca_mode(uint16_t index)
{
    return read_record(index, SI_NO_BYTE, [](const pid_table_rec &r) {
        return static_cast<uint8_t>(r.flags & SI_FLAG_FREE_CA ? 1 : 0);
    });
}

uint8_t si_get_pmt_version(uint16_t index)
{
    return read_record(index, SI_NO_BYTE, [](const pid_table_rec &r) { return r.pmt_version; });
}

int si_get_video_count(uint16_t index)
{
    return read_record(index, 0, [](const pid_table_rec &r) { return int{r.video_count}; });
}

int si_get_audio_count(uint16_t index)
{
    return read_record(index, 0, [](const pid_table_rec &r) { return int{r.audio_count}; });
}

int si_get_ac3_count(uint16_t index)
{
    return read_record(index, 0, [](const pid_table_rec &r) { return int{r.ac3_count}; });
}

int si_get_ttx_subtitle_count(uint16_t index)
{
    return read_record(index, 0, [](const pid_table_rec &r) { return int{r.ttx_count}; });
}

int si_get_dvb_subtitle_count(uint16_t index)
{
    return read_record(index, 0, [](const pid_table_rec &r) { return int{r.dvb_subtitle_count}; });
}

uint16_t si_get_video_pid(uint16_t index, int i)
{
    return read_record(index, SI_NO_PID, [i](const pid_table_rec &r) {
        return list_entry(r.video_pids, r.video_count, i, SI_NO_PID);
    });
}

uint8_t si_get_video_stream_type(uint16_t index, int i)
{
    return read_record(index, SI_NO_BYTE, [i](const pid_table_rec &r) {
        return list_entry(r.video_stream_types, r.video_count, i, SI_NO_BYTE);
    });
}

uint16_t si_get_audio_pid(uint16_t index, int i)
{
    return read_record(index, SI_NO_PID, [i](const pid_table_rec &r) {
        return list_entry(r.audio_pids, r.audio_count, i, SI_NO_PID);
    });
}

uint16_t si_get_ac3_pid(uint16_t index, int i)
{
    return read_record(index, SI_NO_PID, [i](const pid_table_rec &r) {
        return list_entry(r.ac3_pids, r.ac3_count, i, SI_NO_PID);
    });
}

uint16_t si_get_first_ac3_pid(uint16_t index)
{
    return read_record(index, SI_NO_PID, [](const pid_table_rec &r) { return r.ac3_pids[0]; });
}

int si_find_audio_pid(uint16_t index, uint16_t pid)
{
    return read_record(index, -1, [pid](const pid_table_rec &r) {
        for (int i = 0; r.audio_pids && i < r.audio_count; ++i) {
            if (r.audio_pids[i] == pid)
                return i;
        }
        return -1;
    });
}

int si_find_ac3_pid(uint16_t index, uint16_t pid)
{
    return read_record(index, -1, [pid](const pid_table_rec &r) {
        for (int i = 0; i < r.ac3_count; ++i) {
            if (r.ac3_pids[i] == pid)
                return i;
        }
        return -1;
    });
}

uint16_t si_get_pcr_pid(uint16_t index)
{
    return read_record(index, SI_NO_PID, [](const pid_table_rec &r) { return r.pcr_pid; });
}

uint16_t si_get_ttx_pid(uint16_t index)
{
    return read_record(index, SI_NO_PID, [](const pid_table_rec &r) { return r.teletext_pid; });
}

int si_get_audio_lang_pairs(uint16_t index, si_lang_pair *pairs, int capacity)
{
    return read_record(index, 0, [&](const pid_table_rec &r) {
        return copy_pairs(r.audio_lang_pairs, r.audio_count, pairs, capacity);
    });
}

int si_get_ac3_lang_pairs(uint16_t index, si_lang_pair *pairs, int capacity)
{
    return read_record(index, 0, [&](const pid_table_rec &r) {
        return copy_pairs(r.ac3_lang_pairs, r.ac3_count, pairs, capacity);
    });
}

int si_get_audio_lang_pair(uint16_t index, uint16_t i, char *left, char *right)
{
    return read_record(index, 0, [&](const pid_table_rec &r) {
        if (!r.audio_lang_pairs || i >= r.audio_count)
            return 0;
        std::memcpy(left, r.audio_lang_pairs[i].left, 3);
        std::memcpy(right, r.audio_lang_pairs[i].right, 3);
        return 1;
    });
}

int si_get_ttx_subtitle_info(uint16_t index, uint16_t i, si_ttx_subtitle_entry *entry)
{
    return read_record(index, 0, [&](const pid_table_rec &r) {
        if (!r.ttx_subtitle_entries || i >= r.ttx_count)
            return 0;
        *entry = r.ttx_subtitle_entries[i];
        return 1;
    });
}

uint8_t si_get_ttx_subtitle_magazine(uint16_t index, uint16_t i)
{
    si_ttx_subtitle_entry entry;
    return si_get_ttx_subtitle_info(index, i, &entry) ? static_cast<uint8_t>(entry.magazine & 7)
                                                      : SI_NO_BYTE;
}

uint8_t si_get_ttx_subtitle_page(uint16_t index, uint16_t i)
{
    si_ttx_subtitle_entry entry;
    return si_get_ttx_subtitle_info(index, i, &entry) ? entry.page : SI_NO_BYTE;
}

int si_get_dvb_subtitle_info(uint16_t index, uint16_t i, si_dvb_subtitle_entry *entry)
{
    return read_record(index, 0, [&](const pid_table_rec &r) {
        if (!r.dvb_subtitle_entries || i >= r.dvb_subtitle_count)
            return 0;
        *entry = r.dvb_subtitle_entries[i];
        return 1;
    });
}

uint16_t si_get_dvb_subtitle_pid(uint16_t index, int i)
{
    return read_record(index, SI_NO_PID, [i](const pid_table_rec &r) {
        return list_entry(r.dvb_subtitle_pids, r.dvb_subtitle_count, i, SI_NO_PID);
    });
}

uint8_t si_get_dvb_subtitle_type(uint16_t index, uint16_t i)
{
    si_dvb_subtitle_entry entry;
    return si_get_dvb_subtitle_info(index, i, &entry) ? entry.type : SI_NO_BYTE;
}

uint16_t si_get_dvb_subtitle_composition_page(uint16_t index, uint16_t i)
{
    si_dvb_subtitle_entry entry;
    return si_get_dvb_subtitle_info(index, i, &entry) ? entry.composition_page : SI_NO_NUMBER;
}

uint16_t si_get_dvb_subtitle_ancillary_page(uint16_t index, uint16_t i)
{
    si_dvb_subtitle_entry entry;
    return si_get_dvb_subtitle_info(index, i, &entry) ? entry.ancillary_page : SI_NO_NUMBER;
}

uint16_t si_get_ca_system_mask(uint16_t index)
{
    return read_record(index, uint16_t{0}, [](const pid_table_rec &r) { return r.ca_system_mask; });
}

namespace
{

int copy_record_block(uint16_t index, si_ca_block pid_table_rec::*block, si_ca_info *info)
{
    return read_record(index, -1, [block, info](const pid_table_rec &r) {
        copy_ca_block(r.*block, info);
        return 0;
    });
}

} // namespace

int si_get_program_ca_info(uint16_t index, si_ca_info *info)
{
    return copy_record_block(index, &pid_table_rec::program_ca, info);
}

int si_get_video_ca_info(uint16_t index, si_ca_info *info)
{
    return copy_record_block(index, &pid_table_rec::video_ca, info);
}

int si_get_ttx_ca_info(uint16_t index, si_ca_info *info)
{
    return copy_record_block(index, &pid_table_rec::teletext_ca, info);
}

int si_get_audio_ca_info(uint16_t index, int i, si_ca_info *info)
{
    return read_record(index, -1, [i, info](const pid_table_rec &r) {
        if (!r.audio_ca || i < 0 || i >= r.audio_count)
            return -1;
        copy_ca_block(r.audio_ca[i], info);
        return 0;
    });
}

uint8_t si_get_service_name(uint16_t index, char *buffer)
{
    return read_record(index, uint8_t{0}, [buffer](const pid_table_rec &r) {
        const char *name = r.service_name ? r.service_name : "";
        const size_t length = std::strlen(name) < 255 ? std::strlen(name) : 255;
        std::memcpy(buffer, name, length);
        buffer[length] = '\0';
        return static_cast<uint8_t>(length);
    });
}

uint16_t si_get_ca_system_bit(uint16_t ca_system_id)
{
    if (ca_system_id == 0x1801)
        return 2048;
    switch (ca_system_id >> 8) {
    case 0x01:
        return 1;
    case 0x05:
        return 2;
    case 0x06:
        return 4;
    case 0x09:
        return 8;
    case 0x0B:
        return 16;
    case 0x0C:
        return 32;
    case 0x0D:
        return 64;
    case 0x0E:
        return 128;
    case 0x17:
        return 256;
    case 0x18:
        return 512;
    case 0x4A:
        return 1024;
    default:
        return 0;
    }
}

// ---- Transport stream

int si_get_ts_ids(uint16_t *network_id, uint16_t *ts_id, uint16_t *original_network_id,
                  uint16_t *bouquet_id)
{
    si_store_lock lock;
    *network_id = si_store.ts_ids.network_id;
    *ts_id = si_store.ts_ids.transport_stream_id;
    *original_network_id = si_store.ts_ids.original_network_id;
    *bouquet_id = si_store.ts_ids.bouquet_id;
    return 0;
}

uint8_t si_get_network_name(char *buffer)
{
    si_store_lock lock;
    size_t length = strnlen(si_store.network_name, SI_NETWORK_NAME_LENGTH);
    if (length > SI_NETWORK_NAME_LENGTH - 1)
        length = SI_NETWORK_NAME_LENGTH - 1;
    std::memcpy(buffer, si_store.network_name, length);
    buffer[length] = '\0';
    return static_cast<uint8_t>(length);
}

uint8_t si_get_nit_tp_count()
{
    return si_store.nit_tp_count;
}

uint8_t si_get_nit_version()
{
    return si_store.nit_version;
}

void si_set_nit_version(uint8_t version)
{
    si_store.nit_version = version;
}

int si_get_nit_tp_info(int index, uint32_t *frequency_khz, uint8_t *polarisation,
                       uint16_t *symbol_rate, uint8_t *fec_inner, uint8_t *modulation)
{
    si_store_lock lock;
    if (!si_store.nit_parsed || index < 0 || index >= si_store.nit_tp_count)
        return -1;
    const si_nit_tp_rec &tp = si_store.nit_tps[index];
    *frequency_khz = tp.frequency_khz;
    *polarisation = tp.polarisation;
    *symbol_rate = tp.symbol_rate;
    *fec_inner = tp.fec_inner;
    *modulation = tp.modulation;
    return 0;
}

uint16_t si_get_sdt_service_count()
{
    return si_store.sdt_service_count;
}

uint16_t si_get_sdt_service_id(uint16_t i)
{
    si_store_lock lock;
    return i < si_store.sdt_service_count ? si_store.sdt_services[i].service_id : SI_NO_NUMBER;
}

uint16_t si_get_ota_pid_count()
{
    return si_store.ota_pid_count;
}

uint16_t si_get_ota_pid(uint16_t i)
{
    si_store_lock lock;
    return i < si_store.ota_pid_count ? si_store.ota_pids[i] : SI_NO_PID;
}

uint8_t si_is_ota_announced()
{
    return si_store.ota_announced;
}

int si_get_tdt_time(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second)
{
    si_store_lock lock;
    if (!si_store.time_received)
        return -1;
    *mjd = si_store.tdt_mjd;
    *hour = si_store.tdt_hour;
    *minute = si_store.tdt_minute;
    *second = si_store.tdt_second;
    return *hour > 23 || *minute > 59 || *second > 59 ? -1 : 0;
}

uint8_t si_is_time_received()
{
    return si_store.time_received;
}

uint8_t si_is_tot_received()
{
    return si_store.tot_received;
}

uint8_t si_get_status_byte()
{
    return 0;
}

uint8_t si_get_eit_capture_mode()
{
    return si_store.eit_capture_mode;
}

void si_set_eit_capture_mode(uint8_t mode)
{
    si_store.eit_capture_mode = mode;
}

// ---- Resets

void si_reset_sdt_tables(uint8_t keep_version)
{
    for (si_sdt_other_rec &rec : si_store.sdt_other) {
        if (sdt_names_initialised) {
            free_text(rec.provider_name);
            free_text(rec.service_name);
        }
        rec.provider_name = nullptr;
        rec.service_name = nullptr;
    }
    sdt_names_initialised = true;
    si_store.sdt_other_version = SI_NO_VERSION;
    si_store.sdt_service_count = 0;
    si_store.sdt_other_count = 0;
    if (!keep_version)
        si_store.sdt_version = SI_NO_VERSION;
}

int si_reset_store()
{
    si_manager_reset_requests(true);
    si_store.ota_announced = 0;
    si_store.time_received = 0;
    si_store.tot_received = 0;
    si_store.program_count = 0;
    si_store.nit_tp_count = 0;
    si_store.network_name[0] = '\0';
    si_store.ts_ids = {};
    si_reset_sdt_tables(0);
    si_manager_reset_pat_tracker();
    si_manager_reset_nit_tracker();
    si_reset_pmt_slots();
    si_reset_bat_tracker();
    si_reset_sdt_tracker();
    si_free_section_lists();
    for (pid_table_rec &rec : si_store.programs)
        si_clear_record(rec);
    si_store.ota_pid_count = 0;
    si_store.pat_parsed = 0;
    if (!si_store.initialised) {
        for (int demux = 0; demux < SI_DEMUX_COUNT; ++demux)
            si_hdd_clear_pmt_pids(demux);
    }
    si_store.initialised = 1;
    return 0;
}

int si_reset_program_table()
{
    si_store_lock lock;
    const int key = os_enter_critical();
    si_manager_reset_requests(false);
    si_store.program_count = 0;
    si_manager_reset_pat_tracker();
    si_reset_pmt_slots();
    os_exit_critical(key);
    si_free_nodes(si_detach_list(SI_LIST_PAT));
    si_free_nodes(si_detach_list(SI_LIST_PMT));
    for (pid_table_rec &rec : si_store.programs)
        si_clear_record(rec);
    si_store.ota_pid_count = 0;
    return 0;
}

void si_free_section_lists()
{
    for (int list = 0; list < SI_LIST_COUNT; ++list)
        si_free_nodes(si_detach_list(static_cast<si_list_id>(list)));
}

// ---- Requests

int si_request_all_init(int demux)
{
    return post_request(MSG_SIM_ALL_INIT, request_p1(demux, 0));
}

int si_request_start_pat(int demux, uint16_t tp, uint32_t mode)
{
    return post_request(MSG_SIM_START_PAT, request_p1(demux, tp), mode);
}

int si_request_start_pmt(int demux, uint16_t tp, uint32_t mode, uint16_t program)
{
    return post_request(MSG_SIM_START_PMT, request_p1(demux, tp), mode, program);
}

int si_request_start_nit(int demux, uint16_t tp, uint32_t mode)
{
    return post_request(MSG_SIM_START_NIT, request_p1(demux, tp), mode);
}

int si_request_start_sdt(int demux, uint16_t tp, uint8_t table_id, uint32_t stop_only)
{
    return post_request(MSG_SIM_START_SDT, request_p1(demux, tp), table_id, stop_only);
}

void si_request_start_tdt(int demux)
{
    post_request(MSG_SIM_START_TDT, request_p1(demux, 0));
}

int si_request_start_eit(int demux, uint16_t tp, uint8_t mode, uint16_t service_id)
{
    return post_request(MSG_SIM_START_EIT, request_p1(demux, tp), mode, service_id);
}

int si_request_start_bat(int demux, uint16_t tp)
{
    return post_request(MSG_SIM_START_BAT, request_p1(demux, tp));
}

int si_request_start_ota(int demux, uint16_t tp, uint16_t pid)
{
    return post_request(MSG_SIM_START_OTA, request_p1(demux, tp), pid);
}

int si_request_stop_ota(int demux, uint16_t tp)
{
    return post_request(MSG_SIM_STOP_OTA, request_p1(demux, tp));
}

int si_request_post(uint32_t code, int demux, uint16_t tp, uint32_t p2, uint32_t p3, int ticks)
{
    const manager_msg message = {code, request_p1(demux, tp), p2, p3, 0, 0};
    if (os_send_msg(qid_si_manager, &message, sizeof message, ticks, 0) != 0) {
        kernel::printf("si_request_post: request 0x%05x of tp %u dropped\n",
                       static_cast<unsigned>(code), tp);
        return -1;
    }
    return 0;
}

int si_post_parse_result(uint32_t code, uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4)
{
    return zel_send_msg_to_si_manager(code, status, tp, demux, p4);
}

int si_post_parse_pat(uint32_t status, uint16_t tp, uint8_t demux)
{
    return si_post_parse_result(MSG_SIM_PARSE_PAT, status, tp, demux, 0);
}

int si_post_parse_pmt(uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4)
{
    return si_post_parse_result(MSG_SIM_PARSE_PMT, status, tp, demux, p4);
}

int si_post_parse_nit(uint32_t status, uint16_t tp, uint8_t demux)
{
    return si_post_parse_result(MSG_SIM_PARSE_NIT, status, tp, demux, 0);
}

int si_post_parse_sdt(uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4)
{
    return si_post_parse_result(MSG_SIM_PARSE_SDT, status, tp, demux, p4);
}

int si_post_parse_tdt(uint32_t status, uint16_t tp, uint8_t demux)
{
    return si_post_parse_result(MSG_SIM_PARSE_TDT, status, tp, demux, 0);
}

int si_post_parse_eit(uint32_t status, uint16_t tp, uint8_t demux)
{
    return si_post_parse_result(MSG_SIM_PARSE_EIT, status, tp, demux, 0);
}

int si_post_parse_bat(uint32_t status, uint16_t tp, uint8_t demux)
{
    return si_post_parse_result(MSG_SIM_PARSE_BAT, status, tp, demux, 0);
}

// ---- Recording side

void si_hdd_clear_pmt_pids(int demux)
{
    if (demux < 0 || demux >= SI_DEMUX_COUNT)
        return;
    for (hdd_pmt_pair &pair : hdd_pairs[demux])
        pair = {SI_NO_PID, SI_NO_PID};
}

void si_hdd_add_pmt_pid(int demux, uint16_t pid, uint16_t program_number)
{
    if (demux != 1 && demux != 2) {
        kernel::printf("Invalid demux number (%d)\n", demux);
        return;
    }
    for (hdd_pmt_pair &pair : hdd_pairs[demux]) {
        if (pair.pid == SI_NO_PID && pair.program_number == SI_NO_PID) {
            pair = {pid, program_number};
            return;
        }
    }
}

uint16_t si_hdd_get_pmt_pid(int demux, uint16_t program_number)
{
    if (demux != 1 && demux != 2)
        return SI_NO_PID;
    for (const hdd_pmt_pair &pair : hdd_pairs[demux]) {
        if (pair.program_number == program_number)
            return pair.pid;
    }
    return SI_NO_PID;
}

uint8_t si_hdd_get_pat_done(int demux)
{
    return demux == 1 || demux == 2 ? hdd_pat_done[demux] : 0;
}

void si_hdd_set_pat_done(int demux, uint8_t value)
{
    if (demux == 1 || demux == 2)
        hdd_pat_done[demux] = value;
    else
        kernel::printf("invalid demux\n");
}
