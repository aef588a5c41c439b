// The SI manager's side that the store and the parser share: the semaphore, the section lists and
// the request state that the resets clear.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

// ---- Message codes of the SI manager's queue

constexpr uint32_t MSG_SIM_ALL_INIT = 0x20001;
constexpr uint32_t MSG_SIM_START_PAT = 0x20002;
constexpr uint32_t MSG_SIM_START_PMT = 0x20003;
constexpr uint32_t MSG_SIM_START_NIT = 0x20005;
constexpr uint32_t MSG_SIM_START_SDT = 0x20006;
constexpr uint32_t MSG_SIM_START_TDT = 0x20007;
constexpr uint32_t MSG_SIM_START_EIT = 0x20008;
constexpr uint32_t MSG_SIM_START_BAT = 0x20009;
constexpr uint32_t MSG_SIM_START_OTA = 0x2000A;
constexpr uint32_t MSG_SIM_STOP_OTA = 0x20013;
constexpr uint32_t MSG_SIM_PARSE_PAT = 0x20101;
constexpr uint32_t MSG_SIM_PARSE_PMT = 0x20102;
constexpr uint32_t MSG_SIM_PARSE_NIT = 0x20104;
constexpr uint32_t MSG_SIM_PARSE_SDT = 0x20105;
constexpr uint32_t MSG_SIM_PARSE_TDT = 0x20106;
constexpr uint32_t MSG_SIM_PARSE_EIT = 0x20107;
constexpr uint32_t MSG_SIM_PARSE_BAT = 0x20108;

// ---- Codes of the parser's queue: a list code, and a completion code 0x100 above it

constexpr uint32_t SI_LIST_CODE = 0x30001;
constexpr uint32_t SI_COMPLETE_CODE = 0x30101;

/// The nine section lists, by table; list i has list code 0x30001 + i, completion 0x30101 + i.
enum si_list_id : uint8_t {
    SI_LIST_PAT,
    SI_LIST_PMT,
    SI_LIST_CAT,
    SI_LIST_NIT,
    SI_LIST_SDT,
    SI_LIST_TDT,
    SI_LIST_EIT,
    SI_LIST_BAT,
    SI_LIST_OTA,
    SI_LIST_COUNT
};

/// One received section in a section list.
struct si_section_node {
    uint8_t *section; ///< heap copy, from table_id to the CRC
    uint32_t length;  ///< of the copy
    uint32_t demux;   ///< 0 for every live list
    si_section_node *next;
};

/// Appends a copy of the section; 0, or -1 when the heap is short, after emptying every list.
/// From the demultiplexer's task.
int make_si_section_list(si_list_id list, const uint8_t *section, uint32_t length);
/// Takes the list whole, leaving it empty; the caller frees the nodes.
si_section_node *si_detach_list(si_list_id list);
void si_free_nodes(si_section_node *node);
bool si_list_is_empty(si_list_id list);

/// What went along the path from the section callbacks to the parser since start, for
/// diagnostics and measurements; only the SI path writes it.
struct si_path_counts {
    uint32_t listed[SI_LIST_COUNT]; ///< sections appended to each list
    uint32_t walked[SI_LIST_COUNT]; ///< sections the parser took from each list
    /// Sections the heap refused, and those thrown away with the lists when it ran short.
    uint32_t refused;
    uint32_t notices_lost; ///< notices for the parser that its queue had no room for
};
extern si_path_counts si_path_counters;

/// The largest free heap block, as the section lists' floor compares it. A test may replace it.
extern int (*si_largest_free_block)();
/// Appending stops below this many bytes of largest free block.
constexpr int SI_HEAP_FLOOR_BYTES = 327680;

// ---- Tasks and lock

extern os_sem_id si_semaphore;
extern os_task_id si_manager_task_id;
extern os_task_id si_parser_task_id;

/// Holds the SI semaphore for a reader outside the SI tasks; inside them, and before the
/// semaphore exists, it does nothing.
class si_store_lock
{
public:
    si_store_lock();
    ~si_store_lock();
    si_store_lock(const si_store_lock &) = delete;
    si_store_lock &operator=(const si_store_lock &) = delete;

private:
    bool held_;
};

/// Creates the parser task.
int si_parser_init();
/// The parser's list walkers: each takes its list whole and parses its sections in list order
/// (NIT and EIT sections for the transponder `tp`). Parser task.
void si_parse_pat_list(int demux);
void si_parse_pmt_list(int demux);
void si_parse_nit_list(int demux, uint16_t tp);
void si_parse_sdt_list(int demux);
void si_parse_tdt_list(int demux);
void si_parse_eit_list(int demux, uint16_t tp);
void si_parse_bat_list(int demux);
void si_parse_ota_list(int demux);

// ---- Request state that the store's resets clear

/// Full: block start, wanted program, request mode and every table_complete flag; otherwise the
/// PAT and PMT part only.
void si_manager_reset_requests(bool full);
/// The trackers of the PAT and NIT.
void si_manager_reset_pat_tracker();
void si_manager_reset_nit_tracker();
/// Those of the tables whose lists a short heap emptied.
void si_manager_reset_all_trackers();

/// The EIT capture switch of the manager's row: 1 while EIT is not captured.
uint32_t si_manager_eit_capture_off();
void si_manager_set_eit_capture_off(uint32_t off);

/// The manager's console traces: level 1 messages, 2 PMT blocks, 5 the semaphore; `notify` the
/// callbacks' lines.
void si_manager_set_traces(uint8_t level, uint32_t notify);

/// The parser's result messages to the SI manager: MSG_SIM_PARSE_* with p1 status (1 captured),
/// p2 tp, p3 demux, p4 (PMT and SDT only).
int si_post_parse_result(uint32_t code, uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4);
int si_post_parse_pat(uint32_t status, uint16_t tp, uint8_t demux);
int si_post_parse_pmt(uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4);
int si_post_parse_nit(uint32_t status, uint16_t tp, uint8_t demux);
int si_post_parse_sdt(uint32_t status, uint16_t tp, uint8_t demux, uint8_t p4);
int si_post_parse_tdt(uint32_t status, uint16_t tp, uint8_t demux);
int si_post_parse_eit(uint32_t status, uint16_t tp, uint8_t demux);
int si_post_parse_bat(uint32_t status, uint16_t tp, uint8_t demux);

/// Set by the PMT parser when the watched service's PMT is in; the parser relays it after giving
/// the semaphore back.
extern bool si_live_pmt_parsed;
