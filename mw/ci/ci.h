// The Common Interface host stack: its start and the driver API that the channel manager, the
// recording engine and the screens call. These run in the caller's task; those that need the stack
// post to ci_appl, waiting at most 1 s for room in its queue.
#pragma once

#include <cstdint>

/// Starts the stack for the slot interface type of the build (STB_CI_SLOT_TYPE); 0, or -1 when
/// it could not start (see ci_start()). Once, from the start-up task.
int drv_ci_init();

// ---- The CA PMT

/// The CA PMT of the current service (programme index of the SI store, the selected streams'
/// indexes; `further` is kept and not used). Refused with a warning (-1) while a recording or
/// playback holds the modules; with no CA session open only the arguments are kept. 0, or -1 when
/// not posted.
int drv_ci_processing_start(uint16_t index, uint8_t video_index, uint8_t audio_index,
                            uint8_t further, uint8_t recording);
/// Asks again for the CA PMT of the last live request while the stream is not there; while a
/// recording or playback holds the modules, its CA PMT is sent again.
void drv_ci_processing_restart();
/// The CA PMT of a recording's stream: `record` its header, `base` the header's tail with the CA
/// descriptors (PXF_TAIL_BYTES). 0 handed over (the modules are then held until
/// drv_ci_dvr_stopped), 255 when no CA session is open.
uint8_t drv_ci_processing_dvr(const uint8_t *record, const uint8_t *base, uint8_t flag);
/// A stream handed over by drv_ci_processing_dvr ended; at the last one the live service gets its
/// CA PMT again.
void drv_ci_dvr_stopped();
/// After playback stopped: drv_ci_dvr_stopped, and a module without manufacturer code in slot 1 is
/// initialised again.
void drv_ci_dvr_play_stopped();
/// The streams handed over and not yet stopped.
uint8_t drv_ci_dvr_mode();
/// Slot 1 or 2: has a ready module initialised again at its next read (unless the picture is
/// there and no restart was asked for).
void drv_ci_invalidate_ca_pmt(uint32_t slot);
/// The supervision keeps running while the picture is there, and the next reset request is carried
/// out.
void drv_ci_request_restart();

// ---- Module menus

/// The module's name of an application-information slot, or null.
const char *drv_ci_get_module_info(uint32_t slot);
/// Slot 1 or 2: asks a ready module for its menu. 1 posted, 0 not.
int drv_ci_enter_menu(uint32_t slot);
/// The main menu's Common Interface row: 0 when slot 1's menu was asked for, else -1.
int ci_menu_enter_slot1();
/// 1 from drv_ci_enter_menu to drv_ci_clear_menu_requested.
int drv_ci_get_menu_requested();
void drv_ci_clear_menu_requested();
/// 1 while a menu request waits for the module's menu (10 s at most).
int drv_ci_get_menu_state();
/// 1 while a module has been brought up and its application information has not yet arrived.
int drv_ci_any_module_starting();

// ---- Answers (MMI slot of the notice's p1); 0 posted, -1 not

/// Menu or list: key 28 closes the MMI, any other key goes back (menu_answ 0).
int drv_ci_menu_answer(uint32_t slot, uint8_t key);
/// Menu: item `item` (from 0) chosen.
int drv_ci_menu_select(uint32_t slot, uint8_t item);
/// Enquiry: key 28 closes the MMI, any other key cancels.
int drv_ci_enq_answer(uint32_t slot, uint8_t key);
/// Enquiry: the answer text.
int drv_ci_enq_answer_text(uint8_t length, const uint8_t *text, uint32_t slot);

// ---- The menu store, as the last notice left it (the enquiry argument: 1 while one is shown)

/// 1 for an enquiry, else the stored items.
int drv_ci_mmi_item_count(int enquiry);
/// Blocks of a big-endian u16 length and the text; null when none.
const uint8_t *drv_ci_mmi_title(int enquiry);
/// The enquiry's text, NUL-terminated, for an enquiry; else the stored subtitle block.
const uint8_t *drv_ci_mmi_subtitle(int enquiry);
/// The items, consecutive blocks, and their bytes together.
const uint8_t *drv_ci_mmi_items();
uint16_t drv_ci_mmi_items_bytes();
const uint8_t *drv_ci_mmi_bottom();
