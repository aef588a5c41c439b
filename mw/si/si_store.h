// The SI store's tables as the SI tasks see them: records, lists and their lock-free forms.
//
// Only the SI manager, the SI parser and their section callbacks include this. The tasks hold the
// SI semaphore while they use it; the callbacks read only what si_manager.h says they may.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mw/si/si.h"

/// The CA descriptors of a program or stream, by CA system: slot k holds `length[k]` bytes at
/// `descriptors[k]` (a heap copy), all of CA system `ca_system_id[k]`; id 0 marks an unused slot.
struct si_ca_block {
    uint16_t length[SI_CA_SLOTS];
    uint8_t *descriptors[SI_CA_SLOTS];
    uint16_t ca_system_id[SI_CA_SLOTS];
};

constexpr uint8_t SI_FLAG_VALID = 0x80;
constexpr uint8_t SI_FLAG_FREE_CA = 0x40;
constexpr int SI_RUNNING_SHIFT = 3;
constexpr uint8_t SI_RUNNING_MASK = 0x38;

/// One program (service). The heap lists hold at least one entry (a placeholder while the count
/// is 0) from the record's PMT on; null before.
struct pid_table_rec {
    uint16_t program_number; ///< 0xFFFF when empty
    uint16_t pmt_pid;        ///< 0x1FFF when unknown
    uint8_t *video_stream_types;
    uint16_t *video_pids;
    uint16_t *audio_pids; ///< MPEG audio, stream types 3 and 4
    uint16_t pcr_pid;
    uint16_t teletext_pid; ///< of the last stream with a teletext descriptor
    uint16_t ac3_pids[SI_MAX_AC3];
    si_ttx_subtitle_entry *ttx_subtitle_entries;
    si_lang_pair *audio_lang_pairs; ///< one per MPEG audio PID
    si_lang_pair *ac3_lang_pairs;   ///< one per AC-3 PID
    char *service_name;             ///< terminated; from the SDT
    char *provider_name;
    uint8_t flags; ///< SI_FLAG_VALID, SI_FLAG_FREE_CA, running status in SI_RUNNING_MASK
    uint8_t service_type;
    uint8_t pmt_version;
    uint8_t video_count; ///< at most SI_MAX_VIDEO
    uint8_t audio_count; ///< at most SI_MAX_AUDIO
    uint8_t ac3_count;   ///< at most SI_MAX_AC3
    uint8_t ttx_count;   ///< teletext subtitle entries, at most SI_MAX_TTX_SUBTITLES
    si_ca_block program_ca;
    si_ca_block video_ca;
    si_ca_block *audio_ca; ///< one per MPEG audio PID
    si_ca_block *ac3_ca;   ///< one per AC-3 PID
    si_ca_block teletext_ca;
    uint16_t ca_system_mask;
    uint16_t *dvb_subtitle_pids;
    si_dvb_subtitle_entry *dvb_subtitle_entries;
    uint8_t dvb_subtitle_count;
};

/// A cable transponder of the NIT.
struct si_nit_tp_rec {
    uint16_t network_id;
    uint16_t transport_stream_id;
    uint16_t original_network_id;
    uint32_t frequency_khz;
    uint8_t modulation;   ///< 0-4, 16- to 256-QAM
    uint8_t polarisation; ///< never written
    uint16_t symbol_rate; ///< ksymbol/s
    uint8_t fec_inner;    ///< never written
};

struct si_sdt_service_ref {
    uint16_t transport_stream_id;
    uint16_t original_network_id;
    uint16_t service_id;
};

struct si_sdt_other_rec {
    uint16_t transport_stream_id;
    uint16_t original_network_id;
    uint16_t service_id;
    uint8_t service_type;
    uint8_t free_ca_mode;
    char *provider_name;
    char *service_name;
};

constexpr uint8_t SI_NO_VERSION = 255;

struct si_store_state {
    pid_table_rec programs[SI_MAX_PROGRAMS];
    uint8_t program_count;
    uint8_t pat_parsed;
    uint16_t sort_index[SI_MAX_PROGRAMS];

    si_nit_tp_rec nit_tps[SI_MAX_NIT_TPS];
    uint8_t nit_tp_count;
    uint8_t nit_parsed; ///< from the first NIT result on; no reset clears it
    uint8_t nit_version;
    char network_name[SI_NETWORK_NAME_LENGTH + 1];

    si_ts_ids ts_ids;

    si_sdt_service_ref sdt_services[SI_MAX_SDT_SERVICES];
    uint8_t sdt_service_count;
    uint8_t sdt_version;
    uint8_t sdt_other_version;
    si_sdt_other_rec sdt_other[SI_MAX_SDT_OTHER];
    uint16_t sdt_other_count;

    uint16_t ota_pids[SI_MAX_OTA_PIDS];
    uint16_t ota_pid_count;
    uint8_t ota_announced;

    uint16_t tdt_mjd;
    uint8_t tdt_hour;
    uint8_t tdt_minute;
    uint8_t tdt_second;
    uint8_t time_received;
    uint8_t tot_received;
    uint8_t time_carried; ///< by the last TDT/TOT section

    uint8_t eit_capture_mode;
    uint8_t initialised; ///< after the first full reset
};

extern si_store_state si_store;

/// The record at `index` when it is valid, else null. Lock-free.
pid_table_rec *si_valid_record(uint16_t index);
/// si_get_program_index() without the lock.
uint16_t si_find_program(uint16_t program_number);
/// Empties a record and frees its heap parts.
void si_clear_record(pid_table_rec &record);
/// Empties record `index` of `table` (the live table or a recording's program records).
void si_clear_program_entry(pid_table_rec *table, uint8_t index);
/// Frees a CA block's copies and clears it.
void si_clear_ca_block(si_ca_block &block);
/// Whether the record names a CA system: its mask, or CA descriptors of a system that the mask
/// has no bit for.
bool si_record_is_scrambled(const pid_table_rec &record);

/// Resizes a heap array of `old_count` elements (null when 0) to `new_count`, keeping the first
/// elements and zeroing new ones; false, with the array unchanged, when the heap is short.
bool si_resize(void **array, size_t element_size, int old_count, int new_count);

template <typename T>
bool si_resize(T *&array, int old_count, int new_count)
{
    void *block = array;
    const bool done = si_resize(&block, sizeof(T), old_count, new_count);
    array = static_cast<T *>(block);
    return done;
}

/// A heap copy of `length` bytes with a terminator; null when the heap is short.
char *si_copy_text(const uint8_t *text, size_t length);

// ---- Sections: what the parse routines may read

/// The part of a received section that its own section_length covers, clamped to what arrived.
struct si_section {
    const uint8_t *data;
    uint32_t length; ///< from table_id to the end of the CRC
};

/// The section's bytes 1-2 say `length` - 3 and the buffer holds that much.
si_section si_section_view(const uint8_t *data, uint32_t received);
/// CRC_32 of ISO/IEC 13818-1 annex A over the bytes; 0 over a section with a correct CRC.
uint32_t si_crc32(const uint8_t *data, uint32_t length);

/// Counted whenever a descriptor, loop or section is cut short or skipped because it overruns.
extern uint32_t si_overrun_count;

// ---- Parse routines, each for one section of its table, run in SI_parser

void parse_pat_section(si_section section);
void parse_pmt_section(si_section section);

/// Who reads a PMT into a record: the live store, or a record bucket, which also keeps the CA
/// descriptors of stream type 0x81 (with the latest AC-3 stream), takes a language descriptor only
/// when it is longer than 3 bytes and collects no download PIDs.
enum class si_pmt_reader : uint8_t { live, recording };
/// Empties the record, keeping its program number and PMT PID, and fills it from the section,
/// every loop bounded by the section; then marks it valid. 0, or -1 (the record untouched) for a
/// section too short for its program info, or (the record emptied) when the heap is short.
int si_parse_pmt_into(pid_table_rec &rec, si_section section, si_pmt_reader reader);
void parse_sdt_section(si_section section);
void parse_nit_section(uint16_t tp, si_section section);
void parse_bat_section(si_section section);
/// Time tables, events and downloads.
void parse_tdt_section(si_section section);
void parse_eit_section(uint16_t tp, si_section section);
void parse_ota_section(si_section section);

// ---- Trace switches

extern uint32_t debug_pat_printf;
extern uint32_t debug_pmt_printf;
extern uint32_t debug_nit_printf;
extern uint32_t debug_sdt_printf;
extern uint32_t debug_tdt_printf;
extern uint32_t debug_eit_printf;
extern uint32_t debug_bat_printf;
