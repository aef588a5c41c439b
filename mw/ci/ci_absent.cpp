// Not built yet: each call reports failure or does nothing. The session and application tasks
// take each post, free what it hands over and answer nothing.
#include "mw/ci/ci.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_trans.h"
#include "mw/ci/ci_upper.h"

namespace
{

/// Frees the data a message hands over, and the timer entry of an expiry.
void drop(uint8_t kind, const ci_layer_msg &msg, uint16_t timer)
{
    if (kind == CI_POST_MESSAGE && msg.bytes[1] == CI_TR_SPDU)
        ci_mem_free(ci_msg_data(msg));
    else if (kind == CI_POST_TIMER)
        ci_timer_stop(timer);
}

} // namespace

void ci_sess_task(uint32_t)
{
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        uint16_t timer = 0;
        ci_sess_receive(&kind, &msg, &timer);
        drop(kind, msg, timer);
    }
}

void ci_appl_task(uint32_t)
{
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        uint16_t timer = 0;
        ci_appl_request request{};
        ci_appl_receive(&kind, &msg, &timer, &request);
        if (request.code == 0)
            drop(kind, msg, timer);
    }
}

void ci_ca_pmt_supervise() {}

void ci_mmi_store_clear() {}

int ci_ca_system_listed(uint16_t)
{
    return 0;
}

void ci_dual_module_hook() {}

void drv_ci_processing_restart() {}

const char *drv_ci_get_module_info(uint32_t)
{
    return nullptr;
}

int drv_ci_get_menu_requested()
{
    return 0;
}

int drv_ci_get_menu_state()
{
    return 0;
}

int drv_ci_menu_answer(uint32_t, uint8_t)
{
    return -1;
}

int drv_ci_enq_answer(uint32_t, uint8_t)
{
    return -1;
}

int ci_menu_enter_slot1()
{
    return -1;
}

int ci_mmi_menu_open(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t)
{
    return 0;
}

void ci_mmi_menu_handler() {}

void ci_mmi_list_init_stub(ui_init_list *, uint8_t) {}

uint8_t drv_ci_processing_dvr(const uint8_t *, const uint8_t *, uint8_t)
{
    return 255;
}

int drv_ci_processing_start(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t)
{
    return -1;
}

void drv_ci_clear_menu_requested() {}

int drv_ci_any_module_present()
{
    return 0;
}

void drv_ci_request_restart() {}

void drv_ci_invalidate_ca_pmt(uint32_t) {}

void drv_ci_dvr_play_stopped() {}
