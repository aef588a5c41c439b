// The live-TV screen. So far only the menu key is handled; every other key and message is taken
// from the ring and dropped.
#include "mw/db/settings.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"

uint8_t ui_popup_context;
uint32_t osd_display_flags;

namespace
{

constexpr uint8_t UI_STATE_FIRST_INSTALLATION = 35;
constexpr int LIVE_POPUP_INSTALL_LOCK = 3;

void menu_key()
{
    if (livetv_dvr_key(16))
        return;
    osd_clear_tv_overlays(0);
    if (get_install_lock()) {
        ui_popup_context = LIVE_POPUP_INSTALL_LOCK;
        livetv_popup_open(LIVE_POPUP_INSTALL_LOCK);
        return;
    }
    if (ui_get_state() == UI_STATE_FIRST_INSTALLATION) {
        video_show_still_picture(0);
        open_init_list(br_region_chain_ptr, WM_LANGUAGE, INIT_LIST_EVENT_INIT);
        ui_switch_screen(language_setup_handler, 0);
        return;
    }
    osd_aspect_marker_show(0);
    osd_popup_close();
    set_menu_palette();
    if (!main_menu_active) {
        main_menu_enter();
        main_menu_active = 1;
    }
    ui_switch_screen(main_menu_handler, 1);
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, 0, 0, 0, 0);
}

} // namespace

void livetv_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_KEY && (message.p1 & 0xFF) == 16)
        menu_key();
}
