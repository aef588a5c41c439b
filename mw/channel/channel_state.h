// The state of the task `channel`, shared by the files of the channel manager.
#pragma once

#include <cstdint>

struct tune_request;

/// Written by the task only (sdt_table_id by zel_channel_start_sdt(), which only the task calls).
struct chm_state {
    uint32_t mode = 0;                 ///< start code of the job in hand
    uint16_t current_tp = 0x1FFF;      ///< transponder of the job
    uint16_t current_channel = 0x1FFF; ///< the live channel; a search keeps the last one
    uint16_t current_service_id = 0x1FFF;
    uint16_t last_tuned_tp = 0x1FFF; ///< of the last successful tuning
    uint16_t tables_done = 0;        ///< CHM_TABLE_ bits whose result arrived
    uint16_t tables_failed = 0;      ///< those of them not captured
    uint8_t sdt_table_id = 0;        ///< 0x42 or 0x46, of the SDT last requested
    uint32_t search_flag = 0;        ///< 0 PMT, SDT and NIT complete a search; 1 PMT and SDT
    uint8_t update_pending = 0;      ///< the live PMT changed version
    uint8_t live_start_seen = 0;     ///< the message in hand (or the last one) was a live start
    uint8_t factory_counter = 0;     ///< messages while the factory-test set is loaded
};

extern chm_state chm;

/// Fills the request's parameters (manual, search list or stored transponder) and posts it to the
/// tuner manager; 0, or -1 after a console line.
int zel_channel_send_tune_request(tune_request *request);
/// The channel whose service the live job starts (see channel_av.cpp).
uint16_t zel_channel_live_channel();
