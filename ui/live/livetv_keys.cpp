// The live-TV screen's key path: each key of the remote control and the front panel on live TV.
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/subtitle/subtitle.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/ui.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_dvr.h"
#include "ui/live/livetv_internal.h"
#include "ui/live/multi_audio.h"
#include "ui/live/option_popup.h"
#include "ui/live/volume.h"
#include "ui/setup/setup.h"
#include "ui/teletext/ttxt_screen.h"

namespace live_tv
{

namespace
{

constexpr uint8_t KEY_INTERNAL = 176;
constexpr uint8_t KEY_PAUSE_LIVE = 106;
constexpr uint8_t KEY_RESERVED_LIST_2 = 113;
constexpr uint8_t KEY_STOP_2 = 112;

// ---- Keys

void exit_key()
{
    if (db_is_factory_test_db() && live.exit_count >= 3) {
        live.exit_count = 0;
        factory_disk_format(false);
        return;
    }
    livetv_dvr_key(RC_EXIT);
    if (current_is_tv()) {
        if (!osd_get_no_signal_shown() && !osd_get_scrambled_shown() &&
            !osd_get_message_line_shown() && av_is_stream_running())
            osd_clear_tv_overlays(1);
        else if (osd_get_volume_bar_shown())
            osd_volume_bar_hide(0);
        else if (osd_get_info_box_shown())
            osd_info_box(INFO_BOX_HIDE, 1, 0xFFFF);
        else if (osd_get_rec_mark_shown())
            osd_rec_mark_key(0, RC_INFO);
        return;
    }
    if (osd_get_info_box_shown())
        osd_info_box(INFO_BOX_HIDE, 1, 0xFFFF);
    else if (osd_get_rec_mark_shown())
        osd_rec_mark_key(0, RC_INFO);
}

void subtitle_key()
{
    if (get_dvb_subtitling()) {
        if (osd_get_subtitle_list_shown())
            return;
        if (dvb_subtitle_info_load(0) == 1) {
            osd_clear_tv_overlays(0);
            dvb_subtitle_list_open();
            ui_switch_screen(dvb_subtitle_language_handler, 1);
            return;
        }
    }
    if (subtitle_info_load(0) == 1) {
        osd_clear_tv_overlays(0);
        osd_subtitle_language_initialize(0);
        ui_switch_screen(osd_subtitle_language_handler, 1);
    }
}

void key_table(uint8_t key, const ui_msg &message)
{
    const bool factory = db_is_factory_test_db();
    if (key <= 9) {
        livetv_digit_key(key);
        return;
    }
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_MUTE:
        osd_volume_bar_process(VOLUME_DRAW, key);
        break;
    case RC_UP:
    case RC_DOWN:
    case RC_RECALL:
        drv_subt_hide();
        if (key != RC_RECALL)
            drv_subt_hide();
        livetv_banner_reset_timeout();
        livetv_zap_key(key);
        break;
    case RC_OK:
        if (osd_get_digit_entry())
            livetv_digit_key(RC_OK);
        else
            livetv_channel_list_open(RC_OK);
        break;
    case RC_MENU:
        menu_key();
        break;
    case RC_AUDIO_MODE:
        if (factory) {
            drv_audio_play();
            mpeg_a_beep_duration(50, 60);
        } else if (!osd_get_multi_audio_shown() && multi_audio_prepare(0) == 1 &&
                   multi_audio_open() == 1) {
            osd_clear_tv_overlays(0);
            ui_switch_screen(multi_audio_handler, 0);
        }
        break;
    case RC_GUIDE:
        if (!livetv_dvr_key(key))
            livetv_epg_open();
        break;
    case RC_INFO:
        if (!livetv_dvr_key(key)) {
            osd_tv_screen_restore();
            osd_info_box(INFO_BOX_INFO_KEY, 0, 0xFFFF);
            osd_banner_display(1);
        }
        break;
    case RC_EXIT:
        exit_key();
        break;
    case RC_BLUE:
    case RC_GREEN:
    case RC_YELLOW:
    case RC_ALL:
        livetv_channel_list_open(key);
        break;
    case RC_SUBTITLE:
        subtitle_key();
        break;
    case RC_PAGE_DOWN:
    case RC_PAGE_UP:
    case RC_OPTION:
    case RC_STOP:
    case RC_PLAY:
    case RC_PAUSE:
    case RC_REPEAT_ALL:
    case RC_RECORD:
    case RC_DVR:
    case KEY_PAUSE_LIVE:
    case KEY_STOP_2:
        livetv_dvr_key(key);
        break;
    case RC_RADIO:
    case RC_RED:
        livetv_tv_radio_key(key);
        break;
    case RC_WHITE:
        if (!factory && !option_popup_is_shown() && option_popup_open(key) == 1) {
            osd_clear_tv_overlays(0);
            ui_switch_screen(option_popup_handler, 0);
        }
        break;
    case RC_SLEEP:
        osd_clear_tv_overlays(0);
        sleep_timer_popup_open(br_region_chain_ptr, 200);
        break;
    case RC_TELETEXT:
        if (factory) {
            factory_disk_format(true);
        } else if (current_is_tv()) {
            osd_clear_tv_overlays(0);
            if (osd_ttxt_start_page(0) == 1)
                ui_switch_screen(osd_ttxt_handler, 1);
        }
        break;
    case RC_VIDEO_MODE:
        if (osd_get_multi_video_shown())
            break;
        if (multi_video_prepare(0)) {
            osd_clear_tv_overlays(0);
            if (multi_video_open())
                ui_switch_screen(multi_video_handler, 0);
        } else {
            livetv_popup_message(LIVE_POPUP_NO_MULTI_VIDEO, 0);
        }
        break;
    case RC_ASPECT:
        if (!aspect_popup_is_open()) {
            osd_clear_tv_overlays(0);
            aspect_popup_open();
            ui_switch_screen(aspect_popup_handler, 1);
        }
        break;
    case RC_ZOOM:
        if (factory) {
            drv_audio_play();
            mpeg_a_beep_duration(50, 60);
        }
        break;
    case KEY_INTERNAL:
        if (message.p2 == 64) {
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            livetv_popup_message(LIVE_POPUP_RECORDING_FAIL, 0);
        }
        break;
    case RC_RESERVED_LIST:
    case KEY_RESERVED_LIST_2:
        if (!factory)
            livetv_open_rec_timer_list();
        break;
    default:
        break;
    }
}

} // namespace

void key_path(uint8_t key, bool from_key_message, const ui_msg &message)
{
    if (from_key_message && live.factory_key_lock)
        return;
    if (livetv_fifo_test_running() && db_is_cpld_test_channel()) {
        kernel::printf("factory fifo mode : key = %d\n", key);
        if (key != RC_STOP)
            return;
    }
    live.radio_idle = 0;
    if (!live.video_plane_on) {
        drv_video_plane_on();
        drv_video_cursor_on();
        live.video_plane_on = 1;
        return;
    }
    if (key == RC_REPEAT)
        key = live.last_key;
    else if (from_key_message)
        live.last_key = key;
    if (db_get_max_ch() == 0) {
        if (key != RC_MENU && key != RC_DVR)
            return;
        if (live.prompt_shown) {
            livetv_popup_message(LIVE_POPUP_CLOSE, 0);
            live.prompt_shown = 0;
        }
    } else if (db_get_list_count() == 0) {
        if (livetv_key_needs_list(key))
            return;
        if (live.prompt_shown) {
            livetv_popup_message(LIVE_POPUP_CLOSE, 0);
            live.prompt_shown = 0;
        }
    }
    if (key == RC_PAUSE)
        key = KEY_PAUSE_LIVE;
    else if (key == RC_TIME_SHIFT)
        key = RC_PAUSE;
    if ((key == 1 || key == 2) && live.exit_count == 1) {
        drv_ci_request_restart();
        drv_ci_invalidate_ca_pmt(key);
        live.exit_count = 0;
        return;
    }
    if (key == RC_EXIT)
        ++live.exit_count;
    else
        live.exit_count = 0;
    if (key >= RC_LEFT && key <= RC_DOWN && osd_get_rec_mark_shown()) {
        osd_rec_mark_key(0, key);
        return;
    }
    if (key > KEY_INTERNAL)
        return;
    key_table(key, message);
}

} // namespace live_tv
