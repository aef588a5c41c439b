// The managers' queues and their senders. Each manager's own header names its message codes.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"

/// The message of every manager queue. It never leaves RAM, so its words are in processor order.
struct manager_msg {
    uint32_t code; ///< high half: the receiving manager; low half: the message
    uint32_t p1;
    uint32_t p2;
    uint32_t p3;
    uint32_t p4;
    uint32_t spare;
};
static_assert(sizeof(manager_msg) == 24);

/// Messages in a manager's queue.
constexpr int MANAGER_QUEUE_DEPTH = 30;

// Each is 0 until its manager has started.
extern os_queue_id qid_tuner_manager;
extern os_queue_id qid_si_manager;
extern os_queue_id qid_si_parser;
extern os_queue_id qid_ch_manager;
extern os_queue_id OsdRequestQueue;
extern os_queue_id qid_tm_manager;
extern os_queue_id qid_rec_tmr_manager;
extern os_queue_id qid_pwr_manager;
extern os_queue_id qid_pwr_tmr_manager;
extern os_queue_id qid_dvr_manager;
extern os_queue_id qid_dvr_rec_manager;
extern os_queue_id qid_dvr_play_manager;
extern os_queue_id qid_dvr_ch_manager;
extern os_queue_id qid_dvr_si_manager;
extern os_queue_id qid_dvr_si_parser;

// A sender posts one message and returns 0, or prints a line and returns -1 for a code outside its
// range or a failed send. It waits for room for ever unless it says otherwise; `ticks` is the
// caller's time-out. Only a sender that does not wait may be called at interrupt level.

/// Codes 0x10001-0x1FFFE.
int zel_send_msg_to_tuner_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                  uint32_t p4);

/// Codes 0x20001-0x2FFFE.
int zel_send_msg_to_si_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

/// Codes 0x30001-0x3FFFE; never waits.
int zel_send_msg_to_parser_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4);

/// Codes 0x40001-0x4FFFE.
int zel_send_msg_to_channel_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                    uint32_t p4);

/// Codes 0x50001-0x6FFFE.
int zel_send_msg_to_ui_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                               int ticks);

/// Codes 0x70001-0x7FFFE.
int zel_send_msg_to_time_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                 int ticks);

/// Codes 0x80001-0x8FFFE.
int zel_send_msg_to_rec_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                      uint32_t p4);

/// Codes 0x90001-0x9FFFE.
int zel_send_msg_to_power_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                  uint32_t p4);

/// Codes 0xA0001-0xAFFFE.
int zel_send_msg_to_power_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4);

/// Codes 0x1010001-0x101FFFE.
int zel_send_msg_to_dvr_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

/// Codes 0x1020001-0x102FFFE.
int zel_send_msg_to_rec_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

/// Codes 0x1030001-0x103FFFE.
int zel_send_msg_to_play_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

/// Codes 0x1040001-0x104FFFE.
int zel_send_msg_to_channel_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4);

/// Codes 0x1050001-0x105FFFE.
int zel_send_msg_to_si_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4);

/// Codes 0x1060001-0x106FFFE.
int zel_send_msg_to_si_hdd_parser(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                  uint32_t p4);
