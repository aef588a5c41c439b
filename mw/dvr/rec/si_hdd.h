// The recording-side SI: the PAT and PMT of each record bucket's stream, read on the bucket's own
// demultiplexer into the bucket's program record.
//
// Two tasks: SI_HDD_manager starts and stops the section filters at the channel-HDD manager's
// request and reports the results back; SI_HDD_parser parses the collected sections. The section
// callbacks run in the demultiplexer's task and only collect sections and post messages. The
// manager and the parser each hold the SI HDD semaphore for the whole of one message.
#pragma once

#include <cstdint>

#include "mw/si/si_store.h"

// ---- Messages of SI_HDD_manager

/// p1 demultiplexer, p2 bucket, p3 transponder.
constexpr uint32_t MSG_SIHDD_START_PAT = 0x1050001;
/// p1 bucket, p2 transponder, p3 SI_HDD_PMT_CAPTURE or SI_HDD_PMT_WATCH, p4 service id.
constexpr uint32_t MSG_SIHDD_START_PMT = 0x1050002;
/// p1 demultiplexer, p2 bucket.
constexpr uint32_t MSG_SIHDD_STOP = 0x1050101;
/// From the parser: p1 1 captured / 0 not, p2 bucket, p3 transponder.
constexpr uint32_t MSG_SIHDD_PAT_RESULT = 0x1050201;
/// From the parser and the watch callback: p1 1 parsed, SI_HDD_PMT_CHANGED, other failed; p2
/// bucket; p3 transponder.
constexpr uint32_t MSG_SIHDD_PMT_RESULT = 0x1050202;

constexpr uint32_t SI_HDD_PMT_CAPTURE = 2;
constexpr uint32_t SI_HDD_PMT_WATCH = 3;
constexpr uint32_t SI_HDD_PMT_CHANGED = 2;

// ---- Messages of SI_HDD_parser: p2 bucket; the completions also p1 1 complete / 0 time-out and
// p3 transponder

constexpr uint32_t MSG_SIHDD_PARSE_PAT = 0x1060001;
constexpr uint32_t MSG_SIHDD_PARSE_PMT = 0x1060002;
constexpr uint32_t MSG_SIHDD_PAT_COMPLETE = 0x1060101;
constexpr uint32_t MSG_SIHDD_PMT_COMPLETE = 0x1060102;

/// Filter time-outs, in ms.
constexpr uint32_t SI_HDD_PAT_TIMEOUT_MS = 4000;
constexpr uint32_t SI_HDD_PMT_TIMEOUT_MS = 6000;

/// Creates SI_HDD_manager, the SI HDD semaphore and SI_HDD_parser (priority 18 each) and resets
/// every bucket's tables. 0, or -1 when a task or the semaphore could not be made. Once, from the
/// start-up task.
int si_hdd_manager_init();

/// The program record of a bucket (0-3); null above.
pid_table_rec *si_hdd_program_record(uint8_t bucket);
/// The record's PMT version while it is valid, else 255.
uint8_t si_hdd_get_pmt_version(uint8_t bucket);
/// 0xFFFF for a bucket above 3.
uint16_t si_hdd_get_program_number(uint8_t bucket);

enum : uint8_t { SI_HDD_TABLE_PAT = 0, SI_HDD_TABLE_PMT = 1 };
/// Appends a heap copy of the section to the bucket's list of the table. 0, or -1 (both of the
/// bucket's lists emptied, with a line) when the heap is short. From the demultiplexer's task.
int make_si_hdd_section_list(uint8_t bucket, uint8_t table, const uint8_t *section,
                             uint32_t length);
/// Empty the bucket's lists, inside the critical section.
void si_hdd_free_section_lists(uint8_t bucket);
void si_hdd_free_pmt_section_list(uint8_t bucket);

/// The section callbacks, as the table API calls them: `section_type` is the bucket and
/// `request_id` the transponder.
void si_hdd_pat_callback(uint16_t demux, uint8_t bucket, uint16_t tp, uint32_t status,
                         const uint8_t *section, uint32_t length);
void si_hdd_pmt_callback(uint16_t demux, uint8_t bucket, uint16_t tp, uint32_t status,
                         const uint8_t *section, uint32_t length);
void si_hdd_pmt_watch_callback(uint16_t demux, uint8_t bucket, uint16_t tp, uint32_t status,
                               const uint8_t *section, uint32_t length);

/// Sections dropped whole because they were shorter than their own header says.
extern uint32_t si_hdd_dropped_sections;
/// The largest free heap block, as the section lists compare it; a test may replace it.
extern int (*si_hdd_largest_free_block)();
/// While set, the manager prints every message.
extern uint8_t si_hdd_debug;
