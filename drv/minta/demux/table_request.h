// The requests that the table API holds, as the per-table reception reads them.
#pragma once

#include <cstdint>

#include "drv/minta/demux/table_callback.h"

/// Those that have a timer come first, in the order in which the timers are created.
enum table_request_slot {
    REQUEST_PAT, ///< + demultiplexer
    REQUEST_LIVE_PMT = REQUEST_PAT + 3,
    REQUEST_RECORDING_PMT, ///< + recording slot
    REQUEST_SDT = REQUEST_RECORDING_PMT + 4,
    REQUEST_TDT,
    REQUEST_BAT,
    REQUEST_EIT,
    REQUEST_NIT,
    REQUEST_OTA,
    REQUEST_GEN,
    REQUEST_CAT,
    REQUEST_ECM, ///< + demultiplexer
    REQUEST_EMM = REQUEST_ECM + 3,
    REQUEST_COUNT
};

constexpr int NO_REQUEST = -1;

struct table_request {
    si_section_callback callback; ///< null while the table is stopped
    uint16_t id;
};

/// A copy, so that a stop in another task cannot take the callback away between test and call.
table_request drv_demux_table_request(int slot);
/// For the table API, which opens and closes the requests.
void table_request_set(int slot, table_request request);

/// The slot of a PMT reception; NO_REQUEST when the demultiplexer has no such index.
constexpr int pmt_request_slot(uint16_t demux, uint32_t index)
{
    if (demux == 0)
        return REQUEST_LIVE_PMT;
    return demux <= 2 && index / 2 + 1 == demux ? REQUEST_RECORDING_PMT + static_cast<int>(index)
                                                : NO_REQUEST;
}
