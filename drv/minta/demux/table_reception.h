// The reception of each table: its channels, PIDs and section filters.
//
// A table's first start allocates its channel, queue and filters; they are kept for good, and a
// stop only disables them. Each section goes whole to the callback that the table API
// (drv_demux_table.h, the only caller of the starts and stops) holds for the table.
//
// Task level only. The results are 0 or -1; most failures print a line on the console.
#pragma once

#include <cstdint>

/// Leaves every PAT and PMT reception without a channel. drv_demux_init() calls it first.
void table_reception_init();

// ---- PAT: one on each demultiplexer

int start_pat_reception(uint16_t demux, uint8_t tag);
int stop_pat_reception(uint16_t demux);

// ---- PMT: up to 16 PIDs on demultiplexer 0; recording slots 0-1 on 1 and 2-3 on 2

/// Replaces all live PMT reception.
int start_pmt_reception(const uint16_t *pids, const uint16_t *program_numbers, uint8_t count,
                        uint16_t match_program);
/// Always 0; live reception is on demultiplexer 0, whatever `demux` says.
int stop_pmt_reception(uint16_t demux);
int hdd_start_pmt_reception(uint16_t demux, uint8_t slot, uint16_t pid, uint16_t program_number,
                            uint8_t unused_count, uint16_t match_program);
int hdd_stop_pmt_reception(uint16_t demux, uint8_t slot);

// ---- Tables that exist once. Every start and stop must name the demultiplexer of the first
// start. A start of a running table changes its PID and filter in place.

int start_sdt_reception(uint16_t demux, uint8_t table_id);
int stop_sdt_reception(uint16_t demux);
int start_bat_reception(uint16_t demux);
int stop_bat_reception(uint16_t demux);
int start_cat_reception(uint16_t demux);
int stop_cat_reception(uint16_t demux);
int start_tdt_reception(uint16_t demux, uint8_t table_id);
int stop_tdt_reception(uint16_t demux);
int start_eit_reception(uint16_t demux, int unused_flag, uint16_t unused_parameter);
int stop_eit_reception(uint16_t demux);
int start_nit_reception(uint16_t demux);
int stop_nit_reception(uint16_t demux);
int start_ota_reception(uint16_t demux, uint16_t pid);
int stop_ota_reception(uint16_t demux);
int start_gen_reception(uint16_t demux, uint16_t pid, uint32_t filter_size, const uint8_t *match,
                        const uint8_t *mask);
int stop_gen_reception(uint16_t demux);

/// Passes the sections whose table_id and bytes from 3 on are:
///   0x82 and first_addresses[8i .. 8i + 6]    if enable[i], for i = 0-2
///   first_addresses[24] and [25 .. 28]        if enable[3]
///   0x84 and second_addresses[8i + 1 .. 8i + 7]   for i = 0-1
int start_emm_reception(uint16_t demux, uint16_t pid, const uint8_t *enable,
                        const uint8_t *first_addresses, const uint8_t *second_addresses);
int stop_emm_reception(uint16_t demux);

// ---- ECM: three (`index` 0-2) on each demultiplexer

constexpr uint8_t ECM_INDEX_COUNT = 3;
constexpr int ECM_TAG_INDEX_SHIFT = 4;
constexpr uint8_t ECM_TAG_KIND_MASK = 0x0F;

constexpr uint8_t ecm_tag(uint8_t index, uint8_t kind)
{
    return static_cast<uint8_t>(index << ECM_TAG_INDEX_SHIFT | (kind & ECM_TAG_KIND_MASK));
}

/// `tag` is an ecm_tag() of the index. PID 0x1FFF gives -1 and leaves the channel disabled.
int start_ecm0_reception(uint16_t demux, uint8_t index, uint16_t pid, uint8_t table_id,
                         uint8_t tag);
int stop_ecm0_reception(uint16_t demux, uint8_t index);
