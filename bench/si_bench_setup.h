// What the SI benchmarks share: the drivers and SI tasks started as the SI needs them.
#pragma once

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"

namespace si_bench
{

/// From a task: timers, demultiplexers, a queue in the channel manager's place and the SI tasks.
inline void start_si()
{
    gpio_init();
    os_timer_init();
    gpt_init();
    drv_demux_init();
    qid_ch_manager = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
    si_manager_init();
}

} // namespace si_bench
