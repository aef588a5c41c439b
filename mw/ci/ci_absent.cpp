// Not built yet: each call reports failure or does nothing.
#include "mw/ci/ci.h"

int drv_ci_init()
{
    return -1;
}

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
