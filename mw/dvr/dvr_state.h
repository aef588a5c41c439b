// The DVR manager's tables, shared by its own files only.
#pragma once

#include "mw/dvr/dvr_mgr.h"

struct dvr_tables {
    uint16_t rec_resource[DVR_RECORD_SLOTS]; ///< 0 when free
    uint16_t main_resource;
    uint16_t live_resource; ///< live TV's tuner and input, bit 0 while a recording plays
    uint8_t ts_used[2];
    uint8_t busy;
    uint8_t reserved_prompt;
};

extern dvr_tables dvr;
