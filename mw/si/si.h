// The SI manager and the store of the live transport's tables.
//
// The store holds what the SI parser took from the PAT, PMT, NIT, SDT, BAT and TDT/TOT of the
// stream on demultiplexer 0. The parser writes it while it holds the SI semaphore; every accessor
// here reads under that semaphore too (the SI tasks themselves read without taking it again), so
// a reader never sees a record half-written. Accessors never allocate.
//
// An invalid record is one whose valid flag is clear or whose index is not below the program
// count; it answers 0xFFFF for numbers and indexes, 0x1FFF for PIDs, 255 for bytes, 0 for counts.
#pragma once

#include <cstdint>

// ---- Limits

constexpr int SI_MAX_PROGRAMS = 253;
constexpr int SI_MAX_NIT_TPS = 200;
constexpr int SI_MAX_SDT_SERVICES = 253;
constexpr int SI_MAX_SDT_OTHER = 400;
constexpr int SI_MAX_OTA_PIDS = 254;
constexpr int SI_CA_SLOTS = 8;
constexpr int SI_MAX_VIDEO = 7;
constexpr int SI_MAX_AUDIO = 31;
constexpr int SI_MAX_AC3 = 3;
constexpr int SI_MAX_TTX_SUBTITLES = 31;
constexpr int SI_MAX_DVB_SUBTITLES = 255;
constexpr int SI_NETWORK_NAME_LENGTH = 20;
/// The bytes that one CA block's descriptor copies can take together in a copy: the descriptors of
/// one loop always fit, since no section is longer; a slot that would not fit is left out.
constexpr int SI_CA_BLOCK_BYTES = 1024;

constexpr uint16_t SI_NO_PID = 0x1FFF;
constexpr uint16_t SI_NO_NUMBER = 0xFFFF;
constexpr uint8_t SI_NO_BYTE = 255;

// ---- Records

/// Two ISO 639 codes, without terminators; six blanks when none.
struct si_lang_pair {
    char left[3];
    char right[3];
};

/// A teletext subtitle page.
struct si_ttx_subtitle_entry {
    char language[3];
    uint8_t magazine; ///< bits 0-2
    uint8_t page;
};

/// A DVB subtitling entry as broadcast.
struct si_dvb_subtitle_entry {
    char language[3];
    uint8_t type;
    uint16_t composition_page;
    uint16_t ancillary_page;
};

/// The CA descriptors of a program or stream, copied out: slot k's descriptors (tag, length, body;
/// the CA PID's reserved bits cleared) are `length[k]` bytes of `data`, after those of the slots
/// before it. A CA system id of 0 marks an unused slot.
struct si_ca_info {
    uint16_t length[SI_CA_SLOTS];
    uint16_t ca_system_id[SI_CA_SLOTS];
    uint8_t data[SI_CA_BLOCK_BYTES];
};

/// The ids of the current transport stream; 0 after a reset.
struct si_ts_ids {
    uint16_t network_id;          ///< from the NIT
    uint16_t transport_stream_id; ///< from the SDT actual
    uint16_t original_network_id; ///< from the SDT actual
    uint16_t bouquet_id;          ///< from the BAT
};

// ---- Program table

uint8_t si_get_program_count();
uint8_t si_is_pat_parsed();
/// 1 when a valid record below the count has the program number.
uint8_t si_is_program_parsed(uint16_t program_number);
/// The first record from 0 up to and including the count (252 at most), valid or not, with the
/// program number; 0xFFFF when none.
uint16_t si_get_program_index(uint16_t program_number);
/// 0xFFFF (or 0x1FFF) also while the PAT is not parsed.
uint16_t si_get_program_number(uint16_t index);
uint16_t si_get_pmt_pid(uint16_t index);
/// Orders the first `n` records by program number into the sort index; records without a parsed
/// PMT come last. The records are not changed.
void si_sort_programs(uint16_t n);
/// 0xFFFF beyond the list.
uint16_t si_get_sorted_program(uint16_t position);
uint8_t si_get_service_type(uint16_t index);
uint8_t si_get_free_ca_mode(uint16_t index);
uint8_t si_get_pmt_version(uint16_t index);
int si_get_video_count(uint16_t index);
int si_get_audio_count(uint16_t index);
int si_get_ac3_count(uint16_t index);
int si_get_ttx_subtitle_count(uint16_t index);
int si_get_dvb_subtitle_count(uint16_t index);
uint16_t si_get_video_pid(uint16_t index, int i);
uint8_t si_get_video_stream_type(uint16_t index, int i);
uint16_t si_get_audio_pid(uint16_t index, int i);
uint16_t si_get_ac3_pid(uint16_t index, int i);
uint16_t si_get_first_ac3_pid(uint16_t index);
/// The position of the PID in the list; -1 when it is not there.
int si_find_audio_pid(uint16_t index, uint16_t pid);
int si_find_ac3_pid(uint16_t index, uint16_t pid);
uint16_t si_get_pcr_pid(uint16_t index);
uint16_t si_get_ttx_pid(uint16_t index);
/// Copy up to `capacity` pairs, one per stream; return how many were copied (0 when invalid).
int si_get_audio_lang_pairs(uint16_t index, si_lang_pair *pairs, int capacity);
int si_get_ac3_lang_pairs(uint16_t index, si_lang_pair *pairs, int capacity);
/// Copies the two codes (3 characters each, no terminator); 1, or 0 when invalid.
int si_get_audio_lang_pair(uint16_t index, uint16_t i, char *left, char *right);
/// Copy the i-th entry; 1, or 0 when invalid.
int si_get_ttx_subtitle_info(uint16_t index, uint16_t i, si_ttx_subtitle_entry *entry);
uint8_t si_get_ttx_subtitle_magazine(uint16_t index, uint16_t i);
uint8_t si_get_ttx_subtitle_page(uint16_t index, uint16_t i);
int si_get_dvb_subtitle_info(uint16_t index, uint16_t i, si_dvb_subtitle_entry *entry);
uint16_t si_get_dvb_subtitle_pid(uint16_t index, int i);
uint8_t si_get_dvb_subtitle_type(uint16_t index, uint16_t i);
uint16_t si_get_dvb_subtitle_composition_page(uint16_t index, uint16_t i);
uint16_t si_get_dvb_subtitle_ancillary_page(uint16_t index, uint16_t i);
uint16_t si_get_ca_system_mask(uint16_t index);
/// Copy a CA block; 0, or -1 when invalid.
int si_get_program_ca_info(uint16_t index, si_ca_info *info);
int si_get_video_ca_info(uint16_t index, si_ca_info *info);
int si_get_ttx_ca_info(uint16_t index, si_ca_info *info);
/// The block of the i-th MPEG audio stream.
int si_get_audio_ca_info(uint16_t index, int i, si_ca_info *info);
/// Copies the service name with its terminator into `buffer` (at least 256 bytes; "" when none);
/// returns its length, or 0 and leaves the buffer when invalid.
uint8_t si_get_service_name(uint16_t index, char *buffer);
/// The si_ca_system_mask bit of a CA system id; 0 for an unknown system.
uint16_t si_get_ca_system_bit(uint16_t ca_system_id);

// ---- Transport stream

int si_get_ts_ids(uint16_t *network_id, uint16_t *ts_id, uint16_t *original_network_id,
                  uint16_t *bouquet_id);
/// Copies at most 19 characters and a terminator into `buffer`; returns the length.
uint8_t si_get_network_name(char *buffer);
uint8_t si_get_nit_tp_count();
uint8_t si_get_nit_version();
void si_set_nit_version(uint8_t version);
/// One transponder of the NIT: kHz, ksymbol/s, modulation code 0-4 (16- to 256-QAM); -1 while
/// the NIT is not parsed or `index` is out of range.
int si_get_nit_tp_info(int index, uint32_t *frequency_khz, uint8_t *polarisation,
                       uint16_t *symbol_rate, uint8_t *fec_inner, uint8_t *modulation);
uint16_t si_get_sdt_service_count();
/// 0xFFFF beyond the list.
uint16_t si_get_sdt_service_id(uint16_t i);
uint16_t si_get_ota_pid_count();
uint16_t si_get_ota_pid(uint16_t i);
uint8_t si_is_ota_announced();
/// The GMT of the last TDT or TOT; -1 when there was none since the last full reset, and -1
/// (after copying) when a field is out of range.
int si_get_tdt_time(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second);
uint8_t si_is_time_received();
uint8_t si_is_tot_received();
/// Always 0.
uint8_t si_get_status_byte();
/// 1 while the programme guide is open, else 0.
uint8_t si_get_eit_capture_mode();
void si_set_eit_capture_mode(uint8_t mode);

// ---- Resets; 0

int si_reset_store();
int si_reset_program_table();
void si_reset_sdt_tables(uint8_t keep_version);
void si_free_section_lists();
void si_reset_pmt_slots();
void si_reset_sdt_tracker();
void si_reset_bat_tracker();

// ---- Requests to the SI manager: 0, or -1 when the post failed. `tp` is a transponder index.

int si_request_all_init(int demux);
int si_request_start_pat(int demux, uint16_t tp, uint32_t mode);
int si_request_start_pmt(int demux, uint16_t tp, uint32_t mode, uint16_t program);
int si_request_start_nit(int demux, uint16_t tp, uint32_t mode);
int si_request_start_sdt(int demux, uint16_t tp, uint8_t table_id, uint32_t stop_only);
/// The result reaches the channel manager, which hands it to the time manager.
void si_request_start_tdt(int demux);
int si_request_start_eit(int demux, uint16_t tp, uint8_t mode, uint16_t service_id);
int si_request_start_bat(int demux, uint16_t tp);
int si_request_start_ota(int demux, uint16_t tp, uint16_t pid);
int si_request_stop_ota(int demux, uint16_t tp);
/// Any of those requests (a MSG_SIM_ code with its p2 and p3), waiting at most `ticks` for room;
/// 0, or -1 after a console line.
int si_request_post(uint32_t code, int demux, uint16_t tp, uint32_t p2, uint32_t p3, int ticks);

// ---- Recording side: the PMT PIDs of demultiplexers 1 and 2

void si_hdd_clear_pmt_pids(int demux);
void si_hdd_add_pmt_pid(int demux, uint16_t pid, uint16_t program_number);
/// 0x1FFF when none.
uint16_t si_hdd_get_pmt_pid(int demux, uint16_t program_number);
uint8_t si_hdd_get_pat_done(int demux);
void si_hdd_set_pat_done(int demux, uint8_t value);

// ---- The manager

/// Resets the store, creates the section time-outs, the tasks SI_manager and SI_parser and the SI
/// semaphore; returns the semaphore, 0 on failure. Once, at start-up.
uint32_t si_manager_init();
/// The transponder index of the requests in hand; 0xFFFF after MSG_SIM_ALL_INIT.
uint16_t si_get_current_tp();
/// p2 of the last PAT request: 0 live service, 1 all services; -1 after a store reset.
int si_get_request_mode();

// ---- Console

/// "pid": the store of the current transport stream.
void si_show_cur_tp_info();
/// "dbg": the SI trace buffer starts again.
void si_clear_trace_buffer();
/// Appends a line up to its newline, as far as the buffer allows.
void si_trace_append(const char *line);
/// The trace buffer's text so far (not terminated) and its length.
const char *si_trace_text(int *length);

// ---- Trace switches: each flips its switch and prints the new value. The PMT switch takes the
// value of a decimal argument (1 all PMT traces, 2 those of the loops only) and flips otherwise.

void si_toggle_debug_pat_printf();
void si_toggle_debug_pmt_printf(const char *argument);
void si_toggle_debug_nit_printf();
void si_toggle_debug_sdt_printf();
void si_toggle_debug_tdt_printf();
void si_toggle_debug_eit_printf();
void si_toggle_debug_bat_printf();

// ---- EIT debugging, for a debugging shell (no console word calls these)

/// Flip the SI manager's EIT notify switch and the parser's EIT parse switch; each prints its new
/// state.
void si_toggle_eit_notify();
void si_toggle_eit_parse();
/// 1 while EIT sections are to be parsed.
uint8_t si_is_eit_parse_on();
/// Turns EIT capture on (requesting it for the current transponder) or off.
void si_toggle_eit_capture();
/// The EIT and EPG command set: "clear", "capture", "notify", "parse", "desc", "db", "manage",
/// "para", "pre", "now_list", "sch_list", "sch_rev", "now_desc", "sch_desc", "dump_sch1" to
/// "dump_sch3", "h" or "help", "count"; anything else prints "Unknown command.\n".
void si_eit_debug_command(const char *word);
