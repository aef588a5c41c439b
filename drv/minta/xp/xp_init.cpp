// Start-up of the three transport demultiplexers.
#include "drv/minta/xp/xp_init.h"

#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_config.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "drv/minta/xp/xp_pcr.h"
#include "drv/minta/xp/xp_queue.h"
#include "platform/chip_regs/xp.h"

namespace
{

struct queue_area {
    uint32_t start;
    uint32_t size;
};

constexpr queue_area QUEUE_AREAS[XP_CORE_COUNT] = {
    {0xA0700000, 0x80000},
    {0xA0300000, 0x200000},
    {0xA0500000, 0x200000},
};

constexpr int RESET_POLL_MS = 100;
constexpr int MAX_RESET_WAITS = 20;
constexpr int32_t STC_OFFSET_45KHZ = -2700;

struct register_value {
    uint32_t reg;
    uint32_t value;
};

/// The registers without a name are used nowhere else.
constexpr register_value VALUES_AFTER_RESET[] = {
    {XP_REG_INPUT_CONFIG, 0},
    {XP_REG_CONTROL, 0},
    {XP_REG_FRONTEND_MASK, 0},
    {XP_REG_INPUT_SELECT, 0},
    {XP_REG_CLOCK_LOCK, 0},
    {0x0019, 0},
    {0x0049, 0},
    {0x01FE, 0},
    {XP_REG_UNLOAD_CONFIG, 0},
    {XP_REG_THRESHOLDS, 0},
    {XP_REG_CORE_MASK, 0},
    {0x1004, 0x000200FF},
    {XP_REG_CHANNEL_EVENT_MASK, 0},
};

int start_core(uint16_t xp, uint16_t use_heap, uint32_t area_start, uint32_t area_size)
{
    for (const auto step : {xp_dcr_sem_create, xp_os_init, xp_core_reset, xp_notify_init}) {
        if (const int error = step(xp))
            return error;
    }
    xp_channel_init(xp);
    if (const int error = xp_queue_init(xp, use_heap, area_start, area_size))
        return error;
    xp_filter_init(xp);
    return 0;
}

void init_and_report(uint16_t xp)
{
    if (xp_init(xp, 0, QUEUE_AREAS[xp].start, QUEUE_AREAS[xp].size) != 0)
        kernel::printf("XP%d initialization failed\n", xp);
}

} // namespace

int xp_transport_init()
{
    init_and_report(XP_LIVE_CORE);
    if (cchan_init() != 0)
        kernel::printf("XP Channel Initialization failed\n");
    init_and_report(1);
    init_and_report(2);
    return 0;
}

int xp_init(uint16_t xp, uint16_t use_heap, uint32_t area_start, uint32_t area_size)
{
    if (xp >= XP_CORE_COUNT)
        return XP_ERR_BAD_CORE;
    if (xp != XP_LIVE_CORE) {
        // The interrupt is running already, and serves this core as soon as its row is there.
        const int key = os_enter_critical();
        const int error = start_core(xp, use_heap, area_start, area_size);
        os_exit_critical(key);
        return error;
    }

    xp_int_disable();
    const int error = start_core(xp, use_heap, area_start, area_size);
    if (!error)
        xp_pcr_init();
    xp_int_enable(); // also after a failure: the other cores need it
    if (!error)
        xp_pcr_start();
    cchan_set_stc_offset(STC_OFFSET_45KHZ);
    return error;
}

int xp_core_reset(uint16_t xp)
{
    xp_dcr_write(xp, XP_REG_CONTROL, XP_CONTROL_RESET);
    for (int waits = 0; xp_dcr_read(xp, XP_REG_CONTROL) != 0;) {
        os_delay(RESET_POLL_MS);
        if (++waits > MAX_RESET_WAITS)
            return XP_ERR_FAILED;
    }

    for (const auto &[reg, value] : VALUES_AFTER_RESET)
        xp_dcr_write(xp, reg, value);
    for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
        xp_dcr_clear_channel_config(xp, channel);
    xp_dcr_set_config(xp);
    return 0;
}
