// The table API: how the managers ask the demultiplexers for PSI/SI and other section tables.
//
// A start stores the caller's callback and request id, starts the table's one-shot time-out and
// then the reception; it returns 0, or -1 when the reception did not start (the time-out still
// follows). A second start replaces the first and restarts the time-out. Sections neither stop nor
// restart the time-out, and they keep coming after it until the table is stopped.
//
// `demux` is 0-2. A stop returns 0 unless stated. SDT, BAT, CAT, TDT/TOT, EIT, NIT, OTA, generic
// and EMM exist once each, and stay on the demultiplexer of their first start. Two receptions on
// one demultiplexer cannot share a PID.
//
// Task level only.
#pragma once

#include <cstdint>

#include "drv/minta/demux/table_callback.h"

/// Creates the 15 time-out timers. Once, before the first start.
void drv_demux_timer_init();

/// One PAT for each demultiplexer; `tag` comes back as the section type.
int drv_demux_start_pat(uint16_t demux, uint8_t tag, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback);
/// -1 when there is no such demultiplexer.
int drv_demux_stop_pat(uint16_t demux);

/// On demultiplexer 0 (any `index`): the PMTs of the first 16 of `count` programs, skipping
/// program number 0. On 1 (`index` 0 or 1) and 2 (`index` 2 or 3): the PMT of the first program,
/// with the index as section type. With `match_program` 0 every PMT on the PIDs passes; otherwise
/// only those of the given numbers, of which each PID can have one.
int drv_demux_start_pmt(uint16_t demux, uint8_t index, uint16_t request_id, const uint16_t *pids,
                        const uint16_t *program_numbers, uint8_t count, uint16_t match_program,
                        uint32_t timeout_ms, si_section_callback callback);
/// -1 when the demultiplexer has no such index, or a recording PMT could not be stopped.
int drv_demux_stop_pmt(uint16_t demux, uint8_t index);

/// `table_id` is 0x42 (actual) or 0x46 (other). SDT and BAT share a PID, so only one of them can
/// run on a demultiplexer.
int drv_demux_start_sdt(uint16_t demux, uint16_t request_id, uint8_t table_id, uint32_t timeout_ms,
                        si_section_callback callback);
int drv_demux_stop_sdt(uint16_t demux);

/// Start the time-out of a running SDT, BAT or download table again, with `timeout_ms`, as its
/// caller does once the table's first section shows that it is on the air. -1 when it is stopped.
int drv_demux_restart_sdt_timeout(uint32_t timeout_ms);
int drv_demux_restart_bat_timeout(uint32_t timeout_ms);
int drv_demux_restart_ota_timeout(uint32_t timeout_ms);

int drv_demux_start_bat(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback);
int drv_demux_stop_bat(uint16_t demux);

/// No time-out.
int drv_demux_start_cat(uint16_t demux, uint16_t request_id, uint32_t unused,
                        si_section_callback callback);
int drv_demux_stop_cat(uint16_t demux);

/// `table_id` 0x70 passes the TDT, 0x73 the TOT, anything else 0x70-0x73. The request id is 0.
int drv_demux_start_tdt(uint16_t demux, uint8_t table_id, uint32_t timeout_ms,
                        si_section_callback callback);
int drv_demux_stop_tdt(uint16_t demux);

/// No time-out, and `flag` and `parameter` have no effect. Passes table ids 0x40-0x5F when
/// si_get_eit_capture_mode() is 0 at the start, else 0x40-0x7F.
int drv_demux_start_eit(uint16_t demux, uint16_t request_id, uint16_t flag, uint16_t parameter,
                        uint32_t unused_timeout_ms, si_section_callback callback);
int drv_demux_stop_eit(uint16_t demux);

/// The NIT of the actual network.
int drv_demux_start_nit(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback);
int drv_demux_stop_nit(uint16_t demux);

/// The download carousel: every section on the PID.
int drv_demux_start_ota(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback, uint16_t pid);
int drv_demux_stop_ota(uint16_t demux);

/// Any table: the sections whose first `filter_size` bytes (at most 6) equal `match` in the bits of
/// `mask`. Bytes 1 and 2, the length, are never compared.
int drv_demux_start_gen(uint16_t demux, uint16_t request_id, uint32_t timeout_ms,
                        si_section_callback callback, uint16_t pid, uint32_t filter_size,
                        const uint8_t *match, const uint8_t *mask);
int drv_demux_stop_gen(uint16_t demux);

/// No time-out. Three ECM streams (`index` 0-2) share one callback on each demultiplexer; it gets
/// `kind` (0-15) as the section type and `index` as the request id. `table_id` 0xFF passes all.
int drv_demux_start_ecm(uint16_t demux, uint8_t index, uint8_t table_id,
                        si_section_callback callback, uint16_t pid, uint8_t kind);
/// The callback stays, for the other indexes.
int drv_demux_stop_ecm(uint16_t demux, uint8_t index);

/// No time-out; the request id is 0. The arrays are those of start_emm_reception().
int drv_demux_start_emm(uint16_t demux, uint16_t pid, si_section_callback callback,
                        const uint8_t *enable, const uint8_t *first_addresses,
                        const uint8_t *second_addresses);
int drv_demux_stop_emm(uint16_t demux);
