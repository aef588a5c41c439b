// The Common Interface host stack.
#pragma once

/// Starts the stack for the slot interface type of the build (STB_CI_SLOT_TYPE); 0, or -1 when
/// it could not start (see ci_start()). Once, from the start-up task.
int drv_ci_init();

#include <cstdint>

struct ui_init_list;

/// The module's name in a slot, or null when none is known.
const char *drv_ci_get_module_info(uint32_t slot);
/// 1 when the user asked for the module's menu.
int drv_ci_get_menu_requested();
/// 0 when no module menu is in progress.
int drv_ci_get_menu_state();
/// Answers a module menu or list (key) and an enquiry; 0, or -1.
int drv_ci_menu_answer(uint32_t slot, uint8_t key);
int drv_ci_enq_answer(uint32_t slot, uint8_t key);
/// Asks slot 1's module for its menu; 0 when the request went out.
int ci_menu_enter_slot1();
/// Prepares the module menu screen for a module message; non-zero when the screen is ready.
int ci_mmi_menu_open(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint8_t from);
/// The module menu screen.
void ci_mmi_menu_handler();
/// Empty by design: the CI menu list opens empty.
void ci_mmi_list_init_stub(ui_init_list *list, uint8_t event);

/// Hands a recording's CA information (its header and the CA descriptors of the header's tail) to
/// the Common Interface task; 0, or 255 when no module is ready.
uint8_t drv_ci_processing_dvr(const uint8_t *header, const uint8_t *tail, uint8_t mode);
/// Hands the current service's PMT (its CA descriptors in the SI store) to the host for a CA PMT;
/// 0, or -1.
int drv_ci_processing_start(uint16_t index, uint8_t video_index, uint8_t track, uint8_t ac3,
                            uint8_t unused);

// ---- What live TV asks of the Common Interface

void drv_ci_clear_menu_requested();
/// 1 when a module is present in slot 1 or slot 2.
int drv_ci_any_module_present();
/// Restarts the processing of the live service and forces a new CA PMT for slot 1 or 2.
void drv_ci_request_restart();
void drv_ci_invalidate_ca_pmt(uint32_t slot);
/// Restarts the CA PMT processing of the live service.
void drv_ci_processing_restart();
/// After playback stopped: restarts the processing of the live service and resends its CA PMT.
void drv_ci_dvr_play_stopped();
