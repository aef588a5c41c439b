// What the SI manager's two files share: its state, the trackers of the tables it filters and the
// callbacks that its requests give the demultiplexer.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "mw/si/si_store.h"

namespace si_mgr
{

constexpr int TASK_PRIORITY = 18;
constexpr int LIVE = 0;
constexpr uint8_t PAT_TAG = 8;
constexpr int PMT_BLOCK = 16;
constexpr uint8_t NO_BLOCK = 255;
constexpr uint16_t NO_TP = 0xFFFF;
constexpr int MAX_SUB_TABLES = 253;
constexpr uint8_t SDT_ACTUAL = 0x42;
constexpr uint8_t TDT_AND_TOT = 0xFF;
constexpr uint8_t TOT_ONLY = 0x73;

constexpr uint32_t PAT_TIMEOUT_MS = 4000;
constexpr uint32_t PMT_TIMEOUT_MS = 6000;
constexpr uint32_t NIT_TIMEOUT_MS[2] = {6000, 15000};
constexpr uint32_t SDT_ACTUAL_TIMEOUT_MS = 8000;
constexpr uint32_t SDT_OTHER_TIMEOUT_MS = 20000;
constexpr uint32_t TDT_TIMEOUT_MS = 3000;
constexpr uint32_t TOT_TIMEOUT_MS = 15000;
constexpr uint32_t EIT_UNUSED_MS = 4000;
constexpr uint32_t BAT_TIMEOUT_MS = 10000;
constexpr uint32_t OTA_TIMEOUT_MS = 5000;

enum table_kind { T_PAT, T_PMT, T_NIT, T_SDT, T_TDT, T_BAT, T_OTA, T_COUNT };

/// A table sent whole in one cycle of sections.
struct cycle_tracker {
    int16_t first_section; ///< -1 none
    uint8_t last_section_number;
    bool wrapped;
};

struct pmt_tracker {
    int16_t first_section;
    uint8_t last_section_number;
    bool captured;
    bool single;
};

struct sub_table {
    uint16_t id;
    int16_t first_section;
    uint8_t last_section_number;
    bool done;
};

/// SDT or BAT: sub-tables by transport stream or bouquet.
struct sub_tracker {
    sub_table tables[MAX_SUB_TABLES];
    uint8_t count;
    bool all_done;
};

/// A result for the channel manager, sent after the semaphore is given back.
struct relay {
    uint32_t code;
    uint32_t status;
    uint16_t tp;
};

constexpr int MAX_RELAYS = 4;

struct manager_state {
    uint16_t current_tp;
    int32_t request_mode;
    uint16_t wanted_program;
    uint16_t pmt_block_start;
    uint16_t pmt_block_count;
    uint16_t pmt_block_pids[PMT_BLOCK];
    uint16_t pmt_block_programs[PMT_BLOCK];
    uint16_t pmt_block_cursor; ///< 16 bits, so that 253 programs cannot wrap it
    uint8_t pmt_priority_block;
    uint32_t pmt_reported;
    volatile uint32_t table_complete[T_COUNT];
    uint8_t version_reported;
    uint8_t debug_level;
    uint32_t notify_trace;
    uint32_t version_trace;
    uint32_t eit_capture_off;
    uint32_t eit_notify_off;

    cycle_tracker pat;
    cycle_tracker nit;
    pmt_tracker pmt[PMT_BLOCK];
    uint8_t pmt_complete_count;
    sub_tracker sdt;
    sub_tracker bat;
    uint32_t version_sections;

    relay relays[MAX_RELAYS];
    int relay_count;
};

extern manager_state state;

/// The critical section around a callback's or reset's work on the trackers.
using critical = os_critical_guard;

/// Prints the line when `on`.
void trace(bool on, const char *line);

/// Every sub-table that the tracker has met is complete.
bool all_done(const sub_tracker &t);

// ---- The section callbacks (si_manager_notify.cpp), of the form si_section_callback: in the
// demultiplexer's task, a time-out (status SI_STATUS_TIMEOUT, no section) in the timer task.

void si_pat_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_nit_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_pmt_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_pmt_version_notify(uint16_t demux, uint8_t section_type, uint16_t request_id,
                           uint32_t status, const uint8_t *section, uint32_t length);
void si_sdt_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_bat_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_tdt_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_eit_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);
void si_ota_notify(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                   const uint8_t *section, uint32_t length);

} // namespace si_mgr
