// Not built yet: each call reports failure or does nothing; the conditional access and MMI
// resources keep their sessions open and silent.
#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_upper.h"

namespace
{

/// A session of a resource not built yet opens and stays silent: what a module sends on it is
/// freed.
void silent_resource(int resource, int slot, uint8_t code)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS)
        return;
    ci_session_slot &entry = ci_appl_resource(resource).slots[slot];
    if (entry.state == CI_SLOT_FREE)
        return;
    switch (code) {
    case CI_SP_OPENED:
        entry.state = CI_SLOT_OPEN;
        break;
    case CI_SP_APDU:
        ci_mem_free(ci_msg_data(ci_appl_msg()));
        break;
    case CI_SP_CLOSED:
        ci_appl_release_slot(resource, slot);
        break;
    default:
        break;
    }
}

} // namespace

void ci_ca_handler(int slot, uint8_t code)
{
    silent_resource(CI_RES_CA, slot, code);
}

void ci_mmi_handler(int slot, uint8_t code)
{
    silent_resource(CI_RES_MMI, slot, code);
}

void ci_ca_pmt_supervise() {}

void ci_mmi_store_clear() {}

int ci_ca_system_listed(uint16_t)
{
    return 0;
}

void ci_dual_module_hook() {}

void drv_ci_processing_restart() {}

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
