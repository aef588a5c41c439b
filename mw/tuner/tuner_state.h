// What the tuner manager's task and the two tuner tasks share. Not for other modules.
#pragma once

#include <cstdint>

#include "drv/common/msg/msg.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/tuner/tuner.h"

/// One tuner: its job, its status byte and its task.
struct tuner_unit {
    uint8_t id; ///< TUNER_A or TUNER_B
    char name;  ///< 'A' or 'B', for the traces
    os_queue_id queue = 0;
    const i2c_bus_ops *bus = nullptr;
    /// The job, written by tuner_mgr only; other tasks copy it inside the critical section.
    tune_request state{};
    uint8_t status = TUNER_STATUS_FAILED;
    /// A result whose sends failed: it goes out again on tuner_mgr's next 100 ms turn.
    bool result_owed = false;
    uint8_t owed_result = 0;
    uint8_t owed_type = 0;
};

/// The tuner tasks' queue messages.
enum : uint32_t {
    /// Tune. p1 frequency (kHz), p2 Search, p3 symbol rate, p4 modulation | status << 8.
    TUNER_ORDER_TUNE = 0,
    /// Tuning finished. p1 status, p2 result, p3 the number of the order it belongs to.
    TUNER_ORDER_FINISHED = 1,
};

/// The tuner of id 1 or 2; null for any other.
tuner_unit *tmgr_unit(uint8_t tuner);
/// The "tuner" debug switch.
bool tmgr_trace();
/// Sends a manager message and waits at most TMGR_SEND_TICKS for room. A failure is reported in
/// a line at most once a minute, with the number of messages lost. 0 or -1.
int tmgr_send(os_queue_id queue, const char *queue_name, uint32_t code, uint32_t p1, uint32_t p2,
              uint32_t p3 = 0, uint32_t p4 = 0);
constexpr int TMGR_SEND_TICKS = 10;

void a_tuner_task(uint32_t argument);
void b_tuner_task(uint32_t argument);
