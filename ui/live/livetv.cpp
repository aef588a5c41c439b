// The live-TV screen: start-up, the periodic work of every tick, the message table and the pop-up
// answers; its key path is in livetv_keys.cpp.
#include <cstdio>

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/front/front.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/ci/ci.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/si/si.h"
#include "mw/subtitle/subtitle.h"
#include "mw/time/time_manager.h"
#include "mw/tuner/tuner.h"
#include "platform/kernel/kernel.h"
#include "ui/ci/ci_menu_screen.h"
#include "ui/framework/aspect_popup.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/guide/guide.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"
#include "ui/live/live_text.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_internal.h"
#include "ui/live/multi_audio.h"
#include "ui/live/option_popup.h"
#include "ui/live/still_pictures.h"
#include "ui/live/volume.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/setup/setup.h"
#include "ui/subtitle/stosd.h"
#include "ui/teletext/ttxt_screen.h"
#include "ui/vela/vela_screen.h"

uint8_t ui_popup_context;

namespace live_tv
{

live_state live;

} // namespace live_tv

using namespace live_tv;

namespace
{

constexpr uint8_t UI_STATE_FIRST_INSTALLATION = 35;
constexpr uint16_t CI_MENU_TICKS = 25;
constexpr uint32_t AV_CHECK_TICKS = 101;
constexpr uint16_t RADIO_SAVER_TICKS = 330;
constexpr uint32_t BOOT_WAIT_MS = 500;

enum : uint32_t {
    MSG_UI_VIDEO_FIRST_PICTURE = 0x50101,
    MSG_UI_NO_STREAM = 0x50102,
    MSG_UI_SCRAMBLED = 0x50104,
    MSG_UI_CI_INSERTED = 0x50502,
    MSG_UI_CI_READY = 0x50504,
    MSG_UI_CI_REMOVED = 0x50505,
    MSG_UI_CI_MENU = 0x50506,
    MSG_UI_CI_LIST = 0x50507,
    MSG_UI_CI_ENQUIRY = 0x50508,
    MSG_UI_CI_MENU_CLOSED = 0x5050a,
    MSG_UI_CI_KEY = 0x60005,
    MSG_UI_REC_CHANGED = 0x50a02,
    MSG_UI_FORMAT_DONE = 0x50a05,
    MSG_UI_FORMAT_FAILED = 0x50a06,
    MSG_UI_REC_STARTED = 0x50a11,
    MSG_UI_REC_FAILED = 0x50a12,
    MSG_UI_REC_STOPPED = 0x50a13,
    MSG_UI_SI_UPDATED = 0x50d05,
    MSG_UI_STREAM_TIME = 0x50d06,
    MSG_UI_CHANNEL_UPDATED = 0x50d07,
    MSG_UI_TUNE_CHANNEL = 0x50d08,
    MSG_UI_NEW_SOFTWARE = 0x50d0c,
    MSG_UI_CHANNEL_LINE_1 = 0x50f01,
    MSG_UI_CHANNEL_LINE_2 = 0x50f02,
    MSG_UI_REC_DURATION = 0x51407,
    MSG_UI_REC_REPLAY = 0x51502,
};

enum : uint8_t { CONTEXT_NONE = 0, CONTEXT_CHANNEL_LOCK = 1, CONTEXT_INSTALL_LOCK = 3 };

uint8_t live_tuner()
{
    return DB_GET_LIVE_TUNER_ID();
}

void show_current_number()
{
    const uint16_t current = get_cur_ch_index();
    fp_show_channel(current == 0xFFFF ? 0xFFFF : db_get_channel_number(current));
}

void banner_for_current()
{
    const uint16_t current = get_cur_ch_index();
    osd_banner_display(
        current != 0xFFFF && si_is_program_parsed(db_get_channel_service_id(current)) ? 1 : 0);
}

void open_language_setup()
{
    video_show_still_picture(0);
    open_init_list(br_region_chain_ptr, WM_LANGUAGE, INIT_LIST_EVENT_INIT);
    ui_switch_screen(language_setup_handler, 0);
}

void open_main_menu()
{
    osd_aspect_marker_show(0);
    osd_popup_close();
    set_menu_palette();
    if (!main_menu_active) {
        main_menu_enter();
        main_menu_active = 1;
    }
    ui_switch_screen(main_menu_handler, 1);
}

// ---- Start-up

void play_boot_picture()
{
    uint32_t length = 0;
    const uint8_t *data = video_still_data(2, &length);
    drv_video_play_clip_on(data, length, 0);
    for (int i = 0; i < 4; ++i)
        os_delay(BOOT_WAIT_MS);
    drv_video_play_clip_off();
    drv_video_clear_still();
}

void livetv_first_entry_init()
{
    static const remote_key_code repeating[] = {RC_UP,         RC_DOWN,        RC_LEFT,
                                                RC_RIGHT,      RC_VOLUME_DOWN, RC_VOLUME_UP,
                                                RC_CHANNEL_UP, RC_CHANNEL_DOWN};
    drv_front_register_repeat_keys(repeating, 8);
    drv_denc_picture_control(get_contrast());
    live.stb_lock_pending = get_stb_lock() ? 1 : 0;
    osd_tv_screen_restore();
    drv_front_send_key_available();
    live.av_check_ticks = 0;
}

void livetv_first_display()
{
    volume_apply_level(get_volume());
    const uint16_t current = get_cur_ch_index();
    if (db_get_list_count() > 0 && current != 0xFFFF) {
        osd_tv_screen_restore();
        livetv_note_list_kind();
        livetv_change_channel(current);
        show_current_number();
        osd_banner_display(0);
        return;
    }
    drv_front_send_display("wwww");
    if (db_get_max_ch() != 0) {
        ui_post_message(MSG_UI_KEY, RC_OK, 0, 0, 0);
    } else {
        ui_set_state(UI_STATE_FIRST_INSTALLATION);
        live.prompt_shown = 1;
        ui_post_message(MSG_UI_KEY, RC_MENU, 0, 0, 0);
    }
}

// ---- Factory-test mode

void factory_reset_and_language()
{
    factory_reset_do();
    drv_demux_stop_audio(0);
    osd_clear_tv_overlays(0);
    open_language_setup();
}

void factory_format_result(bool done)
{
    live.factory_key_lock = 0;
    osd_popup_close();
    if (!done)
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler), 1500,
                       br_region_chain_ptr, 200, 1, ui_text_table(LTEXT_HDD_FAILURE), nullptr, 0,
                       VELA_POPUP_CENTRED);
    if (!live.factory_format_return)
        factory_reset_and_language();
}

// ---- The Common Interface menu countdown

void ci_countdown_tick()
{
    if (live.ci_countdown == CI_COUNTDOWN_IDLE)
        return;
    if (live.ci_countdown > 0 && (av_is_stream_running() || drv_ci_any_module_starting())) {
        // A module's menu that comes while the service plays is answered with EXIT.
        live.ci_countdown = CI_COUNTDOWN_IDLE;
        if (live.ci_message.code == MSG_UI_CI_ENQUIRY)
            drv_ci_enq_answer(live.ci_slot, RC_EXIT);
        else
            drv_ci_menu_answer(live.ci_slot, RC_EXIT);
        return;
    }
    if (live.ci_countdown > 0)
        --live.ci_countdown;
    if (live.ci_countdown != 0)
        return;
    live.ci_countdown = CI_COUNTDOWN_IDLE;
    const ui_msg &m = live.ci_message;
    if (ci_mmi_menu_open(m.code, m.p1, m.p2, m.p3, 2)) {
        ui_set_state(UI_STATE_CI_MENU);
        osd_clear_tv_overlays(0);
        ui_switch_screen(ci_mmi_menu_handler, 0);
    }
}

// ---- Pop-up answers

void after_pin_accepted()
{
    if (osd_get_no_signal_shown())
        livetv_popup_message(LIVE_POPUP_NO_SIGNAL, 0);
    else if (osd_get_scrambled_shown())
        osd_scrambled_notice_show(1);
}

void reopen_after_wrong_pin(int popup)
{
    livetv_popup_message(LIVE_POPUP_WRONG_PIN, 0);
    os_delay(500);
    os_delay(500);
    livetv_popup_message(popup, 0);
}

void popup_answer(const ui_msg &message)
{
    const uint32_t answer = message.p1;
    const uint8_t key = message.p2 & 0xFF;
    switch (ui_popup_context) {
    case CONTEXT_CHANNEL_LOCK:
        if (answer == OSD_ANSWER_YES) {
            set_cur_ch_index_temp(live.pending_pin_channel);
            livetv_change_channel_ex(live.pending_pin_channel, 1);
            ui_popup_context = CONTEXT_NONE;
            after_pin_accepted();
        } else if (answer == OSD_ANSWER_NO) {
            reopen_after_wrong_pin(LIVE_POPUP_CHANNEL_LOCK);
        } else if (answer == OSD_ANSWER_CANCEL) {
            if (key == RC_UP || key == RC_DOWN || key == RC_RECALL || key == RC_DVR ||
                key == RC_MENU) {
                livetv_set_lock_pending(1);
                ui_popup_context = CONTEXT_NONE;
                key_path(key, false, message);
            } else {
                livetv_popup_message(LIVE_POPUP_CHANNEL_LOCK, 0);
            }
        } else if (answer == OSD_ANSWER_TIMEOUT) {
            ui_popup_context = CONTEXT_NONE;
        }
        return;
    case CONTEXT_INSTALL_LOCK:
        if (answer == OSD_ANSWER_YES) {
            ui_popup_context = CONTEXT_NONE;
            if (ui_get_state() == UI_STATE_FIRST_INSTALLATION)
                open_language_setup();
            else
                open_main_menu();
        } else if (answer == OSD_ANSWER_NO) {
            reopen_after_wrong_pin(LIVE_POPUP_INSTALL_LOCK);
        } else if (answer == OSD_ANSWER_CANCEL) {
            ui_popup_context = CONTEXT_NONE;
            if (key == RC_UP || key == RC_DOWN)
                key_path(key, false, message);
            else
                osd_set_tv_refresh(1);
        } else if (answer == OSD_ANSWER_TIMEOUT) {
            ui_popup_context = CONTEXT_NONE;
        }
        return;
    default:
        if (answer == OSD_ANSWER_YES || answer == OSD_ANSWER_CANCEL)
            ui_popup_context = CONTEXT_NONE;
        key_path(LIVE_NO_KEY, false, message);
        return;
    }
}

// ---- The message table

void live_tuner_unlocked()
{
    if (osd_get_moving_popup_shown() || osd_get_no_signal_shown())
        return;
    osd_scrambled_notice_hide(0);
    drv_video_restart_av(current_is_tv() ? 1 : 0);
    osd_no_signal_notice_show();
}

void live_tuner_locked()
{
    if (osd_get_no_signal_shown()) {
        drv_video_restart_av(current_is_tv() ? 1 : 0);
        osd_no_signal_notice_hide(1);
    } else if (osd_get_moving_popup_shown()) {
        drv_video_restart_av(current_is_tv() ? 1 : 0);
    }
}

void no_stream(uint32_t component)
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF || !drv_tmgr_is_locked(live_tuner()) ||
        !osd_stream_timeout_applies(component) || osd_get_scrambled_shown() ||
        osd_get_moving_popup_shown() || live.ci_countdown != CI_COUNTDOWN_IDLE)
        return;
    // The restart without the PIN check is only for a channel that needs none now.
    if (!livetv_may_skip_pin(current))
        return;
    livetv_change_channel_ex(current, 1);
    osd_scrambled_notice_show(0);
}

void handle_message(const ui_msg &message)
{
    switch (message.code) {
    case MSG_UI_KEY:
        key_path(message.p1 & 0xFF, true, message);
        break;
    case MSG_UI_REC_DURATION:
        livetv_rec_set_duration_override(static_cast<uint16_t>(message.p1 & 0xFFFF));
        ui_post_message(MSG_UI_KEY, RC_RECORD, 0, 0, 0);
        break;
    case MSG_UI_REC_REPLAY:
        ui_post_message(MSG_UI_KEY, RC_RECORD, 0, 0, 0);
        break;
    case MSG_UI_FORMAT_DONE:
    case MSG_UI_FORMAT_FAILED:
        if (db_is_factory_test_db())
            factory_format_result(message.code == MSG_UI_FORMAT_DONE);
        break;
    case MSG_UI_CI_KEY:
        key_path(message.p1 & 0xFF, false, message);
        break;
    case MSG_UI_REC_CHANGED:
    case MSG_UI_REC_STOPPED:
        livetv_rec_event(message);
        break;
    case MSG_UI_REC_STARTED:
        livetv_rec_started(static_cast<uint16_t>(message.p1));
        key_path(LIVE_NO_KEY, false, message);
        break;
    case MSG_UI_REC_FAILED:
        livetv_rec_failed(message.p1);
        break;
    case MSG_UI_POPUP_ANSWER:
        popup_answer(message);
        break;
    case MSG_UI_CI_INSERTED:
        osd_set_ca_message_shown(1);
        livetv_popup_message(LIVE_POPUP_CI_INIT, 0);
        break;
    case MSG_UI_CI_READY:
    case MSG_UI_CI_REMOVED:
        osd_set_ca_message_shown(0);
        livetv_popup_message(LIVE_POPUP_CI_CLOSE, 0);
        break;
    case MSG_UI_CI_MENU:
    case MSG_UI_CI_LIST:
    case MSG_UI_CI_ENQUIRY:
        live.ci_countdown = message.code == MSG_UI_CI_ENQUIRY ? 1 : CI_MENU_TICKS;
        live.ci_message = message;
        live.ci_slot = message.p1 & 0xFF;
        break;
    case MSG_UI_CI_MENU_CLOSED:
        live.ci_countdown = CI_COUNTDOWN_IDLE;
        break;
    case MSG_UI_TUNER_UNLOCKED:
        if (message.p1 == live_tuner())
            live_tuner_unlocked();
        break;
    case MSG_UI_TUNER_LOCKED:
        if (message.p1 == live_tuner())
            live_tuner_locked();
        break;
    case MSG_UI_SI_UPDATED:
    case MSG_UI_VIDEO_FIRST_PICTURE:
        if (osd_get_banner_shown())
            osd_banner_display(1);
        break;
    case MSG_UI_STREAM_TIME:
        if (osd_get_banner_shown() && get_gmt_usage())
            osd_banner_update_time();
        break;
    case MSG_UI_CHANNEL_UPDATED:
        osd_banner_display(1);
        break;
    case MSG_UI_TUNE_CHANNEL: {
        const uint16_t channel = static_cast<uint16_t>(message.p1);
        set_cur_ch_index_temp(channel);
        livetv_change_channel(channel);
        show_current_number();
        osd_tv_screen_restore();
        osd_banner_display(0);
        break;
    }
    case MSG_UI_TIME_UPDATE:
        if (osd_get_banner_shown())
            osd_banner_update_time();
        break;
    case MSG_UI_NO_STREAM:
        no_stream(message.p1);
        break;
    case MSG_UI_CHANNEL_LOCK_REQUEST:
        live.pending_pin_channel = static_cast<uint16_t>(message.p1);
        drv_video_blank(0);
        ui_popup_context = CONTEXT_CHANNEL_LOCK;
        livetv_popup_message(LIVE_POPUP_CHANNEL_LOCK, 0);
        break;
    case MSG_UI_CHANNEL_LINE_1:
    case MSG_UI_CHANNEL_LINE_2:
        if (osd_get_banner_shown())
            osd_banner_redraw_channel();
        break;
    case MSG_UI_VIDEO_SIZE_CHANGED:
        if (osd_get_banner_shown()) {
            osd_banner_hide(0);
            osd_banner_display(1);
        }
        break;
    case MSG_UI_SCRAMBLED:
        osd_scrambled_notice_show(0);
        break;
    case MSG_UI_NEW_SOFTWARE:
        if (!live.ota_announced) {
            live.ota_announced = 1;
            ota_set_return_value(0xAA);
            live.ota_pending = 1;
            livetv_ota_prompt_restart();
        }
        break;
    default:
        break;
    }
}

void periodic_work()
{
    livetv_digit_key(LIVE_NO_KEY);
    drv_ci_clear_menu_requested();
    osd_aspect_marker_update();
    livetv_zap_key(LIVE_NO_KEY);
    if (zel_channel_get_subtitle_resumed()) {
        if (osd_dvb_subtitle_is_running())
            osd_dvb_subtitle_show();
        if (osd_no_overlay_shown()) {
            if (osd_dvb_subtitle_is_running()) {
                if (drv_subt_is_shown())
                    STOSD_EnableDisplay(1);
            } else {
                osd_ttxt_process();
            }
        } else {
            STOSD_EnableDisplay(0);
        }
    } else {
        livetv_tick_av_check(0);
    }
    osd_volume_bar_process(VOLUME_DRAW, LIVE_NO_KEY);
    osd_scrambled_hide_if_running();
    livetv_banner_tick();
    livetv_tv_radio_key(LIVE_NO_KEY);
    rec_icon_tick();
    livetv_radio_saver_tick();
}

void empty_list_prompt()
{
    if (db_get_max_ch() == 0 && !live.prompt_shown && db_count_channels() == 0 &&
        !get_install_lock()) {
        live.prompt_shown = 1;
        livetv_popup_message(LIVE_POPUP_PRESS_MENU, 0);
    } else if (db_get_max_ch() != 0 && db_get_list_count() == 0 && !live.prompt_shown) {
        live.prompt_shown = 1;
        livetv_popup_message(LIVE_POPUP_PRESS_OK, 0);
    }
}

void refresh_request()
{
    if (!osd_get_tv_refresh())
        return;
    osd_set_tv_refresh(0);
    osd_tv_screen_restore();
    show_current_number();
    if (osd_get_no_signal_shown()) {
        osd_no_signal_region_reveal();
        if (drv_tmgr_is_locked(live_tuner()))
            osd_no_signal_notice_hide(1);
    }
    if (osd_get_scrambled_shown())
        osd_scrambled_region_reveal();
    banner_for_current();
}

void livetv_dispatch()
{
    if (!live.boot_shown) {
        live.boot_shown = 1;
        if (!db_is_factory_test_db())
            play_boot_picture();
    }
    if (!live.play_control)
        live.play_control = zel_dvr_get_play_control();
    if (!br_region_chain_ptr)
        return;
    if (live.first_entry_pending) {
        live.first_entry_pending = 0;
        livetv_first_entry_init();
    }
    if (live.ota_pending) {
        live.ota_pending = static_cast<uint32_t>(livetv_ota_prompt());
        return;
    }
    if (live.stb_lock_pending) {
        live.stb_lock_pending = static_cast<uint32_t>(livetv_stb_lock_check());
        return;
    }
    if (live.first_display_pending) {
        live.first_display_pending = 0;
        livetv_first_display();
    }
    periodic_work();
    empty_list_prompt();
    refresh_request();
    if (ui_ring_count() == 0) {
        if (osd_get_signal_bar_update() && osd_get_banner_shown()) {
            osd_banner_redraw_events();
            osd_info_box(INFO_BOX_SIGNAL, 0, 0xFFFF);
            Vela_OSD_Update_Screen(br_region_chain_ptr);
            osd_set_signal_bar_update(0);
        }
        ci_countdown_tick();
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    handle_message(message);
}

} // namespace

namespace live_tv
{

bool current_is_tv()
{
    const uint16_t current = get_cur_ch_index();
    return current != 0xFFFF && db_is_tv_channel(current);
}

void factory_disk_format(bool from_teletext)
{
    if (!zel_dvr_hdd_spin_up()) {
        if (from_teletext)
            return;
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler), 1500,
                       br_region_chain_ptr, 200, 1, ui_text_table(LTEXT_NO_HDD), nullptr, 0,
                       VELA_POPUP_CENTRED);
        factory_reset_and_language();
        return;
    }
    live.factory_format_return = from_teletext ? 1 : 0;
    live.factory_key_lock = 1;
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(livetv_handler), -1,
                   br_region_chain_ptr, 150, 2, ui_text_table(LTEXT_HDD_FORMAT),
                   ui_text_table(LTEXT_PLEASE_WAIT), 0, VELA_POPUP_CENTRED);
    hdd_format_execute();
}

void menu_key()
{
    if (livetv_dvr_key(RC_MENU))
        return;
    osd_clear_tv_overlays(0);
    if (get_install_lock()) {
        ui_popup_context = CONTEXT_INSTALL_LOCK;
        livetv_popup_message(LIVE_POPUP_INSTALL_LOCK, 0);
        return;
    }
    if (ui_get_state() == UI_STATE_FIRST_INSTALLATION) {
        open_language_setup();
        return;
    }
    open_main_menu();
    ui_post_message(MSG_UI_POPUP_LIST_ANSWER, 0, 0, 0, 0);
}

} // namespace live_tv

int livetv_channel_list_open(uint8_t key)
{
    if (key != RC_OK) {
        osd_aspect_marker_show(0);
        livetv_store_last_channel();
    }
    if (!chlist_open_from_live(key))
        return 0;
    // A list without rows shows every channel.
    if (key == RC_OK && chlist_page.list_fill_count == 0)
        ui_ring_put_key(RC_ALL);
    return 1;
}

int livetv_epg_open()
{
    osd_clear_tv_overlays(0);
    osd_tv_screen_restore();
    return epg_guide_open();
}

void livetv_handler()
{
    livetv_dispatch();
}

int video_show_still_picture(int picture)
{
    if (picture != 0 && picture != 1)
        return 0;
    uint32_t length = 0;
    const uint8_t *data = video_still_data(picture, &length);
    return drv_video_play_clip_on(data, length, 0);
}

void osd_tv_screen_restore()
{
    if (!br_region_chain_ptr)
        return;
    if (!osd_get_banner_shown() && !osd_get_no_signal_shown() && !osd_get_scrambled_shown()) {
        Vela_GR_Enable_Region_Chain(br_region_chain_ptr);
        main_menu_hide();
        set_tv_palette();
    }
    if (osd_get_no_signal_shown())
        Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
}

void osd_moving_popup_check()
{
    if (osd_get_moving_popup_shown() && drv_tmgr_is_locked(live_tuner())) {
        osd_popup_close();
        osd_set_moving_popup_shown(0);
    }
}

void osd_moving_popup_reset()
{
    osd_set_moving_popup_shown(0);
}

void osd_moving_popup_close()
{
    if (!osd_get_moving_popup_shown())
        return;
    osd_popup_close();
    osd_set_moving_popup_shown(0);
}

void livetv_tick_av_check(int skip)
{
    if (++live.av_check_ticks < AV_CHECK_TICKS)
        return;
    live.av_check_ticks = 0;
    if (!skip)
        zel_channel_resume_subtitle();
}

void livetv_reset_av_check()
{
    live.av_check_ticks = 0;
}

void osd_scrambled_hide_if_running()
{
    if (osd_get_scrambled_shown() && av_is_stream_running())
        osd_scrambled_notice_hide(1);
}

void livetv_radio_saver_tick()
{
    const uint16_t current = get_cur_ch_index();
    if (current == 0xFFFF || db_is_tv_channel(current) || !live.video_plane_on ||
        !av_is_stream_running())
        return;
    if (++live.radio_idle < RADIO_SAVER_TICKS)
        return;
    live.radio_idle = 0;
    drv_video_plane_off();
    drv_video_cursor_off();
    live.video_plane_on = 0;
}

int livetv_key_needs_list(uint8_t key)
{
    switch (key) {
    case RC_OK:
    case RC_MENU:
    case RC_BLUE:
    case RC_RED:
    case RC_GREEN:
    case RC_YELLOW:
    case RC_ALL:
        return 0;
    default:
        return 1;
    }
}

int livetv_key_filter_stub(uint8_t *)
{
    return 0;
}

void livetv_list_init_stub(ui_init_list *, uint8_t) {}

void menu_list_empty_hook() {}

void osd_aspect_marker_update()
{
    if (!get_aspect_tv_wide())
        return;
    const int wanted = get_aspect_ratio() == 1 && drv_video_get_aspect_ratio() != 0 ? 1 : 0;
    if (wanted != live.aspect_marker)
        osd_aspect_marker_show(wanted);
}

void osd_aspect_marker_show(int on)
{
    if (!br_region_chain_ptr)
        return;
    if (on) {
        if (!live.aspect_region)
            live.aspect_region = Vela_GR_Create_Region(0, 72, 400, 2, 0, 0, br_region_chain_ptr);
        if (live.aspect_region) {
            live.aspect_region->visible = 1;
            Vela_GR_Draw_Rectangle(live.aspect_region, 0, 0, 400, 2, 252);
        }
    } else if (live.aspect_region) {
        Vela_GR_Delete_Region(live.aspect_region, br_region_chain_ptr);
        live.aspect_region = nullptr;
    }
    live.aspect_marker = on ? 1 : 0;
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void livetv_popup_open(int number)
{
    livetv_popup_message(number, 0);
}

int osd_option_menu_origin()
{
    return get_option_menu_origin();
}

void osd_option_menu_origin_clear()
{
    set_option_menu_origin(0);
}

void osd_option_popup_handler()
{
    option_popup_handler();
}

const uint8_t *video_still_data(int picture, uint32_t *length)
{
    switch (picture) {
    case 0:
        *length = sizeof still_menu_background;
        return still_menu_background;
    case 1:
        *length = sizeof still_radio_background;
        return still_radio_background;
    default:
        *length = sizeof still_boot_picture;
        return still_boot_picture;
    }
}
