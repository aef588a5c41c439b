// Live TV's numbered pop-ups and the prompts before live TV starts: the software upgrade and the
// STB lock.
#include "ui/live/live_popup.h"

#include <cstdio>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/sys/sys.h"
#include "mw/channel/channel.h"
#include "mw/db/ota_block.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/tuner/tuner.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/live.h"
#include "ui/live/live_text.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int32_t NONE = -1;

struct popup_entry {
    int number;
    uint32_t kind;
    int32_t timeout_ms;
    int32_t depth;
    uint16_t text1;
    uint16_t text2; ///< 0: one line
    uint8_t key;
    uint8_t alignment;
    bool clear_notices; ///< remove the no-signal and scrambled notices first
};

constexpr popup_entry live_popups[] = {
    {LIVE_POPUP_CHANNEL_LOCK, OSD_POPUP_PIN, NONE, 100, LTEXT_CHANNEL_LOCK, LTEXT_ENTER_PIN, 0, 0,
     true},
    {LIVE_POPUP_STB_LOCK, OSD_POPUP_PIN, NONE, 100, LTEXT_STB_LOCK, LTEXT_ENTER_PIN, 0, 0, false},
    {LIVE_POPUP_INSTALL_LOCK, OSD_POPUP_PIN, NONE, 200, LTEXT_INSTALL_LOCK, LTEXT_ENTER_PIN, 0, 0,
     true},
    {LIVE_POPUP_CI_INIT, OSD_POPUP_MESSAGE, 7000, 200, LTEXT_INITIALIZING, 0, 0, 4, false},
    {LIVE_POPUP_PRESS_MENU, OSD_POPUP_MESSAGE, NONE, 200, LTEXT_PRESS_MENU, 0, 0, 4, false},
    {LIVE_POPUP_PRESS_OK, OSD_POPUP_MESSAGE, NONE, 200, LTEXT_PRESS_OK, 0, 0, 4, false},
    {LIVE_POPUP_NO_MULTI_VIDEO, OSD_POPUP_MESSAGE, 1000, 200, LTEXT_NO_MULTI_VIDEO, 0, 0, 4, false},
    {LIVE_POPUP_WRONG_PIN, OSD_POPUP_MESSAGE, 1000, 200, LTEXT_WRONG_PIN, 0, 0, 4, false},
    {LIVE_POPUP_ARE_YOU_SURE, OSD_POPUP_YES_NO, NONE, 200, LTEXT_ARE_YOU_SURE, 0, 0, 4, false},
    {LIVE_POPUP_UPGRADE_NOW, OSD_POPUP_YES_NO_YES, NONE, 200, LTEXT_UPGRADE_NOW, 0, 0, 4, false},
    {LIVE_POPUP_NO_NEW_SOFTWARE, OSD_POPUP_MESSAGE, 5000, 200, LTEXT_NO_NEW_SOFTWARE, 0, 0, 4,
     false},
    {LIVE_POPUP_UPGRADE_COMPLETED, OSD_POPUP_MESSAGE, 5000, 200, LTEXT_UPGRADE_COMPLETED, 0, 0, 4,
     false},
    {LIVE_POPUP_INVALID_SOFTWARE, OSD_POPUP_MESSAGE, 5000, 200, LTEXT_INVALID_SOFTWARE, 0, 0, 4,
     false},
    {LIVE_POPUP_SOFTWARE_UPGRADE, OSD_POPUP_MESSAGE, 5000, 200, LTEXT_SOFTWARE_UPGRADE,
     LTEXT_PLEASE_WAIT, 0, 4, false},
    {LIVE_POPUP_NO_SIGNAL, OSD_POPUP_MESSAGE, NONE, 200, LTEXT_NO_SIGNAL, 0, 0, 4, false},
};

constexpr popup_entry dvr_popups[] = {
    {LIVE_POPUP_NO_HDD, OSD_POPUP_ICON_MESSAGE, 2000, 200, LTEXT_NO_HDD, 0, 0, 4, false},
    {LIVE_POPUP_FORMAT_HDD, OSD_POPUP_ICON_MESSAGE, 2000, 200, LTEXT_FORMAT_HDD, 0, 0, 4, false},
    {LIVE_POPUP_HDD_FULL, OSD_POPUP_KEY, NONE, 200, LTEXT_HDD_FULL, LTEXT_PRESS_OK, RC_OK, 4,
     false},
    {LIVE_POPUP_USB_BUSY, OSD_POPUP_ICON_MESSAGE, 3000, 200, LTEXT_USB_BUSY, 0, 0, 4, false},
    {LIVE_POPUP_NO_MENU_WHILE_RECORDING, OSD_POPUP_ICON_MESSAGE, 2000, 200,
     LTEXT_NO_MENU_WHILE_RECORDING, 0, 0, 4, false},
    {LIVE_POPUP_DVR_BUSY, OSD_POPUP_ICON_MESSAGE, 3000, 200, LTEXT_DVR_BUSY, LTEXT_NOT_APPLICABLE,
     0, 4, false},
    {LIVE_POPUP_DVR_BUSY_2, OSD_POPUP_ICON_MESSAGE, 3000, 200, LTEXT_DVR_BUSY, LTEXT_NOT_APPLICABLE,
     0, 4, false},
    {LIVE_POPUP_CANT_CHANGE_CHANNEL, OSD_POPUP_ICON_MESSAGE, 2000, 200,
     LTEXT_CANT_CHANGE_WHILE_RECORDING, 0, 0, 4, false},
    {LIVE_POPUP_SET_LOCAL_TIME, OSD_POPUP_ICON_MESSAGE, 2000, 200, LTEXT_SET_LOCAL_TIME, 0, 0, 4,
     false},
    {LIVE_POPUP_STOP_RECORDING, OSD_POPUP_YES_NO_YES, 10000, 200, LTEXT_STOP_RECORDING, 0, 0, 4,
     false},
    {LIVE_POPUP_RECORDING_FAIL, OSD_POPUP_ICON_MESSAGE, 3000, 200, LTEXT_RECORDING_FAIL, 0, 0, 4,
     false},
};

void open_entry(const popup_entry &e)
{
    if (e.clear_notices) {
        osd_no_signal_notice_hide(1);
        osd_scrambled_notice_hide(1);
    }
    osd_popup_open(e.kind, reinterpret_cast<uint32_t>(livetv_handler), e.timeout_ms,
                   br_region_chain_ptr, e.depth, e.text2 ? 2 : 1, ui_text_table(e.text1),
                   e.text2 ? ui_text_table(e.text2) : nullptr, e.key, e.alignment);
}

template <size_t N>
bool open_from(const popup_entry (&table)[N], int number)
{
    for (const popup_entry &e : table) {
        if (e.number == number) {
            open_entry(e);
            return true;
        }
    }
    return false;
}

struct prompt_state {
    uint32_t ota_step = 0;
    uint8_t ota_value = 0;
    uint8_t stb_state = 0;
    uint32_t stb_first_pass = 1;
};
prompt_state prompt;

void upgrade_now()
{
    ui_switch_screen(ota_upgrade_progress_handler, 1);
    osd_popup_open(OSD_POPUP_MESSAGE, 0, NONE, br_region_chain_ptr, 250, 2,
                   ui_text_table(LTEXT_SOFTWARE_UPGRADE), ui_text_table(LTEXT_PLEASE_WAIT), 0, 4);
    zel_channel_ota_resume();
    zel_channel_stop_av();
    drv_video_plane_off();
    if (drv_video_is_clip_on())
        drv_video_play_clip_off();
    set_video_background_color(1);
    uint8_t sat = 0, polarisation = 0, modulation = 0;
    uint32_t frequency = 0, if_frequency = 0;
    uint16_t symbol_rate = 0;
    ota_get_tp_info(2, &sat, &frequency, &if_frequency, &symbol_rate, &polarisation, &modulation);
    drv_tmgr_set_manual_tp(sat, frequency, symbol_rate, polarisation, modulation);
    zel_channel_request_tune(0, 0x1FFF, 0, 1);
    os_delay(1000);
    const uint16_t tp =
        db_find_or_add_tp_exact(sat, frequency, polarisation, symbol_rate, modulation);
    zel_channel_ota_check(tp);
}

} // namespace

void livetv_popup_message_dvr(int number, int)
{
    open_from(dvr_popups, number);
}

void livetv_popup_message(int number, int ignored)
{
    if (number == LIVE_POPUP_CI_CLOSE || number == LIVE_POPUP_CLOSE) {
        osd_popup_close();
        return;
    }
    if (!open_from(live_popups, number))
        livetv_popup_message_dvr(number, ignored);
}

void livetv_ota_prompt_restart()
{
    prompt.ota_step = 0;
}

int livetv_ota_prompt()
{
    if (!br_region_chain_ptr)
        return 1;
    switch (prompt.ota_step) {
    case 0:
        prompt.ota_value = ota_get_return_value();
        ota_set_return_value(0);
        prompt.ota_step = 1;
        return 1;
    case 1:
        prompt.ota_step = 2;
        switch (prompt.ota_value) {
        case 0x99:
            livetv_popup_message(LIVE_POPUP_UPGRADE_COMPLETED, 0);
            return 1;
        case 0x25:
            livetv_popup_message(LIVE_POPUP_INVALID_SOFTWARE, 0);
            return 1;
        case 0xAA:
        case 0xCC:
        case 0x55:
        case 0xA5:
        case 0xC5:
            livetv_popup_message(LIVE_POPUP_UPGRADE_NOW, 0);
            return 1;
        case 0xCA:
        case 0xAC:
        case 0x15:
            livetv_popup_message(LIVE_POPUP_NO_NEW_SOFTWARE, 0);
            return 1;
        default:
            return 0;
        }
    default: {
        if (ui_ring_count() == 0)
            return 1;
        ui_msg message;
        ui_ring_get(&message);
        if (message.code != MSG_UI_POPUP_ANSWER)
            return 1;
        if (message.p1 == OSD_ANSWER_YES &&
            (prompt.ota_value == 0xAA || prompt.ota_value == 0xCC || prompt.ota_value == 0x55 ||
             prompt.ota_value == 0xA5 || prompt.ota_value == 0xC5))
            upgrade_now();
        return 0;
    }
    }
}

void ota_upgrade_progress_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    char percent[16];
    switch (message.code) {
    case 0x51302:
        ota_set_return_value(0x99);
        sys_reboot();
    case 0x51308:
    case 0x51309:
        std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(message.p1));
        osd_popup_update_text(
            2, message.code == 0x51308 ? "Receiving new S/W version" : "Saving new S/W version",
            percent, 4);
        break;
    case 0x51304:
        osd_popup_open(OSD_POPUP_KEY, 0, NONE, br_region_chain_ptr, 200, 1, "Download fail",
                       nullptr, RC_OK, 4);
        ota_set_return_value(0);
        os_delay(1000);
        sys_reboot();
    case 0x51303:
    case 0x51306:
    case 0x51307:
        osd_popup_open(OSD_POPUP_KEY, 0, NONE, br_region_chain_ptr, 200, 2,
                       ui_text_table(LTEXT_NO_NEW_SOFTWARE), ui_text_table(LTEXT_PRESS_OK), RC_OK,
                       4);
        ota_set_return_value(0);
        break;
    case 0x5130b:
        osd_popup_open(OSD_POPUP_KEY, 0, NONE, br_region_chain_ptr, 200, 2,
                       ui_text_table(LTEXT_INVALID_SOFTWARE), ui_text_table(LTEXT_PRESS_OK), RC_OK,
                       4);
        ota_set_return_value(0);
        break;
    case MSG_UI_POPUP_ANSWER:
        if (message.p1 == OSD_ANSWER_CANCEL || message.p1 == OSD_ANSWER_KEY) {
            drv_video_plane_on();
            set_video_background_color(0);
            livetv_change_channel_ex(get_cur_ch_index(), 0);
            ui_switch_screen(livetv_handler, 0);
        }
        break;
    default:
        break;
    }
}

int livetv_stb_lock_check()
{
    if (!br_region_chain_ptr)
        return 1;
    if (prompt.stb_first_pass) {
        prompt.stb_first_pass = 0;
        livetv_popup_message(LIVE_POPUP_STB_LOCK, 0);
        prompt.stb_state = 2;
        return 1;
    }
    if (ui_ring_count() == 0)
        return 1;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_KEY)
        return 1; // the receiver stays locked
    if (message.code != MSG_UI_POPUP_ANSWER)
        return 1;
    if (message.p1 == OSD_ANSWER_YES) {
        prompt.stb_state = 0;
        return 0;
    }
    if (message.p1 == OSD_ANSWER_NO) {
        livetv_popup_message(LIVE_POPUP_WRONG_PIN, 0);
        os_delay(500);
        os_delay(500);
    }
    if (prompt.stb_state == 2)
        livetv_popup_message(LIVE_POPUP_STB_LOCK, 0);
    return 1;
}
