// Reception of DVB subtitles beneath the decoder: the subtitle channel of demultiplexer 0 (channel
// 0, queue 0 of 40960 bytes, whole transport packets), its data notify, and the start and stop of
// decoding that the control operations sit on.
//
// The channel is set up once and kept for the life of the system. subt_control_mutex serialises
// start and stop; the filter task reads the flags and queue words below without a lock.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"
#include "mw/subtitle/subt_port.h"

constexpr uint32_t SUBT_QUEUE_BYTES = 40960;
constexpr uint32_t SUBT_CHANNEL_KIND = 16;
constexpr uint16_t SUBT_UNLOAD_PARAMETER = 5;
constexpr uint32_t SUBT_UNLOAD_TYPE = 0;

/// A range of queue 0 that the demultiplexer delivered and the filter has not yet given back.
struct subt_delivered_range {
    uint32_t address;
    uint32_t length;
    uint32_t generation; ///< of the reception it belongs to
};

constexpr uint32_t SUBT_DELIVERED_RANGES = 64;

struct subt_reception_state {
    uint16_t pid; ///< the remembered stream
    uint16_t composition_page;
    uint16_t ancillary_page;
    volatile uint8_t running;
    volatile uint8_t shown;
    volatile uint8_t inserted;
    volatile uint8_t data_arrived;
    volatile uint8_t suspended;
    uint16_t channel;
    uint32_t queue_start;
    uint32_t queue_end;
    volatile uint32_t read_offset; ///< the filter's, from the queue start

    // Beside the flags: each start and stop of reception counts one generation, and the notify
    // keeps the delivered ranges for the filter, which gives them back once it has copied them.
    volatile uint32_t generation;
    subt_delivered_range ranges[SUBT_DELIVERED_RANGES];
    volatile uint32_t ranges_in;  ///< written by the notify only
    volatile uint32_t ranges_out; ///< written by the filter only
};

extern subt_reception_state subt_reception;
/// Start, stop, show and hide; made by the control layer's start-up.
extern subt_semaphore subt_control_mutex;

/// 1 when the channel was set up now, 0 when it already was or its set-up failed.
int dvb_subt_initialize(uint32_t *queue_start, uint32_t *queue_end, uint16_t *channel);
/// 0, -3 (no channel, unload type, notify or enable) or -4 (no queue, its bounds or its enable);
/// what was made is freed again.
int dvb_subt_alloc_channel(uint32_t *queue_start, uint32_t *queue_end, uint16_t *channel);
/// Runs in XP0_os for each delivery of queue 0.
void dvb_subt_data_notify(const xp_queue_data_record *data);
/// 1 when the PID was set and channel and queue enabled, 0 otherwise.
int dvb_subt_insert_pid(uint16_t channel, uint16_t pid);
/// 1 when reception stopped, 0 otherwise (also when it was not inserted).
int stop_dvb_subt_reception(uint16_t channel);
/// 0, or -5.
int dvb_subt_set_pid(uint16_t channel, uint16_t pid);
int dvb_subt_clear_pid(uint16_t channel);

/// The decoder made and started, and the channel set up; failures are reported and passed over.
void subt_main_init();
/// Under the mutex: unless running, the stream set (standard 0) and the PID inserted; then
/// running, whatever those gave.
void subt_main_start(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page);
/// Under the mutex: when running, reception stopped and the running and data flags cleared.
void subt_main_stop();

/// 1 while decoding runs.
int drv_subt_is_running();
