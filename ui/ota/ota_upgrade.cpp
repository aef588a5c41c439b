// The Software Upgrade screen: its rows, keys, digit entry, pop-ups and the check's notices.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/sys/sys.h"
#include "mw/channel/channel.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/search.h"
#include "mw/db/settings.h"
#include "mw/teletext/ttxt_state.h"
#include "mw/time/time_manager.h"
#include "mw/tuner/tuner.h"
#include "ui/framework/popup.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/menu/main_menu.h"
#include "ui/ota/upgrade.h"
#include "ui/setup/search.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int ROWS = 5;
constexpr int ROW_SETTINGS = 0, ROW_FREQUENCY = 1, ROW_MODULATION = 2, ROW_RATE = 3, ROW_START = 4;
constexpr uint8_t SLOT_USER = 2;
constexpr uint8_t SLOTS = 3;
constexpr uint8_t MODULATIONS = 5;
constexpr uint8_t FREQUENCY_DIGITS = 3;
constexpr uint8_t RATE_DIGITS = 4;
constexpr uint32_t MHZ = 1000; ///< kHz
constexpr unsigned LAST_CHANNEL = 95;
constexpr int SIGNAL_BOTH = 2;
constexpr int32_t DEPTH = 200;
constexpr int32_t WAIT_DEPTH = 250;
constexpr int32_t NO_TIME_OUT = -1;
constexpr uint32_t NO_PERCENT = 0xFFFF;
/// The transponder index of the check requests: the screen tunes the manual transponder.
constexpr uint16_t CHECK_TP = 0;

// The check's notices.
constexpr uint32_t NOTICE_FIRST = 0x51301;
constexpr uint32_t NOTICE_WRITTEN = 0x51302;
constexpr uint32_t NOTICE_NOT_NEWER = 0x51303;
constexpr uint32_t NOTICE_NOTHING_FOUND = 0x51304;
constexpr uint32_t NOTICE_NEWER_MANUAL = 0x51305;
constexpr uint32_t NOTICE_NOT_NEWER_MANUAL = 0x51306;
constexpr uint32_t NOTICE_NOTHING_FOUND_MANUAL = 0x51307;
constexpr uint32_t NOTICE_PROGRESS = 0x51308;
constexpr uint32_t NOTICE_WRITE_DONE = 0x51309;
constexpr uint32_t NOTICE_IMAGE_INVALID = 0x5130B;

// States beside the two notices it follows.
constexpr uint32_t STATE_IDLE = 0;
constexpr uint32_t STATE_LOOKING = 1;
constexpr uint32_t STATE_QUESTION = 2;

// Texts.
constexpr uint16_t TEXT_SYSTEM_INFORMATION = 844;
constexpr uint16_t TEXT_SOFTWARE_UPGRADE = 799;
constexpr uint16_t TEXT_UPGRADE_NOW = 227;
constexpr uint16_t TEXT_DOWNLOAD_FAIL = 231;
constexpr uint16_t TEXT_INVALID_SOFTWARE = 398;
constexpr uint16_t TEXT_NO_NEW_SOFTWARE = 557;
constexpr uint16_t TEXT_PLEASE_WAIT = 615;
constexpr uint16_t TEXT_RECEIVING = 660;
constexpr uint16_t TEXT_SAVING = 723;
constexpr uint16_t TEXT_UPGRADE_COMPLETED = 914;
constexpr uint16_t TEXT_LOOKING = 993;
constexpr uint16_t ROW_TITLES[ROWS] = {588, 330, 497, 842, 810};
/// "Factory 1", "Factory 2", "User": the OTA transponder slots 0-2.
constexpr uint16_t SLOT_NAMES[SLOTS] = {285, 286, 924};

struct upgrade_screen {
    uint8_t selection;
    uint8_t satellite;
    uint32_t frequency; ///< kHz
    uint32_t if_frequency;
    uint16_t rate; ///< kS/s
    uint8_t polarisation;
    uint8_t modulation; ///< 0-4
    uint32_t state;
    uint32_t percent;
    uint32_t video_off;
    uint32_t idle_passes;
    uint16_t entry; ///< digits typed so far as a number
    uint8_t count;  ///< digits typed so far
};

upgrade_screen screen;

void tune()
{
    drv_tmgr_set_manual_tp(screen.satellite, screen.frequency, screen.rate, screen.polarisation,
                           screen.modulation);
    zel_channel_request_tune(0, 0x1FFF, 0, 1);
}

void load_slot(uint8_t slot)
{
    if (slot >= SLOTS)
        slot = 0;
    ota_get_tp_info(slot, &screen.satellite, &screen.frequency, &screen.if_frequency, &screen.rate,
                    &screen.polarisation, &screen.modulation);
    if (screen.modulation >= MODULATIONS)
        screen.modulation = 0;
}

uint32_t lowest_frequency()
{
    return get_cable_channel_freq(0);
}

uint32_t highest_frequency()
{
    return get_cable_channel_freq(LAST_CHANNEL);
}

void show_frequency(ui_init_list *list)
{
    std::snprintf(list->value[ROW_FREQUENCY][0], INIT_LIST_VALUE_BYTES, "%d MHz",
                  static_cast<int>(screen.frequency / MHZ));
}

void show_rate(ui_init_list *list)
{
    std::snprintf(list->value[ROW_RATE][0], INIT_LIST_VALUE_BYTES, "%d", screen.rate);
}

void redraw(int rows)
{
    if (rows < 0)
        return;
    if (rows == INIT_LIST_UPDATE_ALL)
        setup_list::draw_all_rows();
    else
        setup_list::draw_row(rows);
    setup_list::update();
}

/// The rows again from the record, each into the open list, drawn.
void refresh_rows(int rows)
{
    if (rows == INIT_LIST_UPDATE_ALL) {
        for (int row = 0; row < ROWS; ++row)
            ota_upgrade_item(&init_list, row, INIT_LIST_EVENT_REFRESH2);
    } else if (rows >= 0) {
        ota_upgrade_item(&init_list, rows, INIT_LIST_EVENT_REFRESH2);
    }
    update_init_list(rows);
}

void drop_entry()
{
    screen.count = 0;
    screen.entry = 0;
    show_frequency(&init_list);
    show_rate(&init_list);
    tune();
    setup_list::draw_row(ROW_FREQUENCY);
    setup_list::draw_row(ROW_RATE);
}

void digit(uint8_t d, int row)
{
    if (row != ROW_FREQUENCY && row != ROW_RATE)
        return;
    ++screen.count;
    screen.entry = static_cast<uint16_t>(screen.entry * 10 + d);
    if (row == ROW_FREQUENCY) {
        std::snprintf(init_list.value[row][0], INIT_LIST_VALUE_BYTES, "%3d MHz", screen.entry);
        if (screen.count == FREQUENCY_DIGITS) {
            if (screen.entry >= lowest_frequency() / MHZ &&
                screen.entry <= highest_frequency() / MHZ) {
                screen.frequency = screen.entry * MHZ;
                tune();
            }
            screen.count = 0;
            screen.entry = 0;
            show_frequency(&init_list);
        }
    } else {
        std::snprintf(init_list.value[row][0], INIT_LIST_VALUE_BYTES, "%d", screen.entry);
        if (screen.count == RATE_DIGITS) {
            if (screen.entry >= SEARCH_RATE_MIN && screen.entry <= SEARCH_RATE_MAX) {
                screen.rate = screen.entry;
                tune();
            }
            screen.count = 0;
            screen.entry = 0;
            show_rate(&init_list);
        }
    }
    setup_list::draw_row(row);
    setup_list::update();
}

void today_checked()
{
    uint16_t mjd = 0;
    if (time_get_local_date_time(&mjd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) == 0)
        set_last_ota_check_date(mjd);
}

/// The state back to idle; a new download starts its percent afresh.
void idle()
{
    screen.state = STATE_IDLE;
    screen.percent = NO_PERCENT;
}

void restore_video()
{
    if (!screen.video_off)
        return;
    video_show_still_picture(0);
    drv_video_plane_on();
    set_video_background_color(0);
    screen.video_off = 0;
}

void leave(uint8_t key)
{
    restore_video();
    osd_signal_box_delete(br_region_chain_ptr);
    setup_list::leave(key);
}

void start_check()
{
    for (uint8_t slot : {screen.selection, SLOT_USER})
        ota_set_tp_info(slot, screen.satellite, screen.frequency, screen.rate, screen.polarisation,
                        screen.modulation, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ota_upgrade_popup(OTA_POPUP_LOOKING);
    screen.state = STATE_LOOKING;
    zel_channel_ota_check_manual(CHECK_TP);
}

void start_download()
{
    osd_popup_open(OSD_POPUP_MESSAGE, 0, NO_TIME_OUT, br_region_chain_ptr, WAIT_DEPTH, 1,
                   ui_text_table(TEXT_PLEASE_WAIT), nullptr, 0, VELA_POPUP_CENTRED);
    // The download collects the image in the decoders' memory.
    if (drv_video_is_clip_on())
        drv_video_play_clip_off();
    set_video_background_color(1);
    drv_video_plane_off();
    screen.video_off = 1;
    zel_channel_ota_check(CHECK_TP);
    today_checked();
}

void key(uint8_t k)
{
    if (screen.state != STATE_IDLE) {
        if ((k == RC_MENU || k == RC_EXIT) && screen.state != NOTICE_WRITE_DONE) {
            osd_popup_close();
            idle();
            zel_channel_ota_resume();
        }
        return;
    }
    const int row = setup_list::focused_row();
    if (k <= 9) {
        digit(k, row);
        return;
    }
    if (!setup_list::ends_digit_entry(k))
        return;
    if (screen.count != 0)
        drop_entry();
    switch (k) {
    case RC_LEFT:
    case RC_RIGHT:
        redraw(ota_upgrade_value_changed(row, setup_list::step_value(k), k));
        break;
    case RC_UP:
    case RC_DOWN:
        setup_list::move_focus(k);
        osd_ttxt_release(uint32_t(setup_list::focused_row()));
        break;
    case RC_OK:
        if (row == ROW_START)
            start_check();
        else if (row == ROW_MODULATION)
            setup_list::open_value_popup();
        break;
    default:
        leave(k);
        break;
    }
}

void popup_answer(const ui_msg &message)
{
    if (screen.state != STATE_QUESTION)
        return;
    if (message.p1 == OSD_ANSWER_YES) {
        if (ui_popup_question == UI_QUESTION_RESERVED_RECORD)
            key(RC_EXIT);
        else
            start_download();
    } else if (message.p1 == OSD_ANSWER_NO || message.p1 == OSD_ANSWER_CANCEL) {
        idle();
    }
}

void notice(const ui_msg &message)
{
    const uint32_t code = message.code;
    const bool following = screen.state == NOTICE_PROGRESS || screen.state == NOTICE_WRITE_DONE;
    if (!following)
        osd_popup_close();
    switch (code) {
    case NOTICE_WRITTEN:
        ota_upgrade_popup(OTA_POPUP_COMPLETED);
        ota_set_return_value(0);
        sys_reboot();
    case NOTICE_NOT_NEWER:
    case NOTICE_NOT_NEWER_MANUAL:
    case NOTICE_NOTHING_FOUND_MANUAL:
        ota_upgrade_popup(OTA_POPUP_NOT_FOUND);
        ota_set_return_value(0);
        if (code != NOTICE_NOTHING_FOUND_MANUAL)
            today_checked();
        idle();
        break;
    case NOTICE_NOTHING_FOUND:
        if (screen.state == STATE_IDLE)
            osd_popup_close();
        else
            ota_upgrade_popup(OTA_POPUP_DOWNLOAD_FAIL);
        ota_set_return_value(0);
        idle();
        break;
    case NOTICE_NEWER_MANUAL:
        ota_upgrade_popup(OTA_POPUP_QUESTION);
        ota_set_return_value(0);
        screen.state = STATE_QUESTION;
        break;
    case NOTICE_PROGRESS:
        // The first notice of a download opens the box, whatever its percent; later ones update
        // it when the percent has changed.
        if (screen.state != NOTICE_PROGRESS) {
            screen.percent = message.p1;
            ota_upgrade_popup(OTA_POPUP_RECEIVING);
        } else if (message.p1 != screen.percent) {
            screen.percent = message.p1;
            ota_upgrade_popup(OTA_POPUP_RECEIVING_UPDATE);
        }
        screen.state = NOTICE_PROGRESS;
        break;
    case NOTICE_WRITE_DONE:
        if (!following) {
            screen.percent = message.p1;
            ota_upgrade_popup(OTA_POPUP_SAVING);
        } else if (message.p1 != screen.percent || screen.state != NOTICE_WRITE_DONE) {
            screen.percent = message.p1;
            ota_upgrade_popup(OTA_POPUP_SAVING_UPDATE);
        }
        screen.state = NOTICE_WRITE_DONE;
        break;
    case NOTICE_IMAGE_INVALID:
        ota_upgrade_popup(OTA_POPUP_INVALID);
        ota_set_return_value(0);
        idle();
        break;
    default:
        break;
    }
}

void idle_pass()
{
    if (screen.state == STATE_IDLE && screen.idle_passes % SEARCH_SIGNAL_BOX_PASSES == 0) {
        const uint8_t tuner = DB_GET_LIVE_TUNER_ID();
        osd_signal_box_draw(br_region_chain_ptr, drv_tmgr_get_signal_level(tuner),
                            drv_tmgr_get_signal_quality(tuner), SIGNAL_BOTH);
    }
    ++screen.idle_passes;
}

void open_popup(uint32_t kind, uint32_t lines, uint16_t text1, const char *text2,
                uint8_t answer_key = 0)
{
    osd_popup_open(kind, 0, NO_TIME_OUT, br_region_chain_ptr, DEPTH, lines, ui_text_table(text1),
                   text2, answer_key, VELA_POPUP_CENTRED);
}

} // namespace

void ota_upgrade_popup(uint32_t kind)
{
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(screen.percent));
    switch (kind) {
    case OTA_POPUP_LOOKING:
        open_popup(OSD_POPUP_MESSAGE, 1, TEXT_LOOKING, nullptr);
        break;
    case OTA_POPUP_QUESTION:
        open_popup(OSD_POPUP_YES_NO_YES, 1, TEXT_UPGRADE_NOW, nullptr);
        break;
    case OTA_POPUP_COMPLETED:
        open_popup(OSD_POPUP_KEY, 2, TEXT_UPGRADE_COMPLETED, ui_text_table(TEXT_PRESS_OK), RC_OK);
        break;
    case OTA_POPUP_NOT_FOUND:
        open_popup(OSD_POPUP_KEY, 2, TEXT_NO_NEW_SOFTWARE, ui_text_table(TEXT_PRESS_OK), RC_OK);
        break;
    case OTA_POPUP_RECEIVING:
        open_popup(OSD_POPUP_MESSAGE, 2, TEXT_RECEIVING, percent);
        break;
    case OTA_POPUP_SAVING:
        open_popup(OSD_POPUP_MESSAGE, 2, TEXT_SAVING, percent);
        break;
    case OTA_POPUP_RECEIVING_UPDATE:
        osd_popup_update_text(2, ui_text_table(TEXT_RECEIVING), percent, VELA_POPUP_CENTRED);
        break;
    case OTA_POPUP_SAVING_UPDATE:
        osd_popup_update_text(2, ui_text_table(TEXT_SAVING), percent, VELA_POPUP_CENTRED);
        break;
    case OTA_POPUP_DOWNLOAD_FAIL:
        open_popup(OSD_POPUP_KEY, 2, TEXT_DOWNLOAD_FAIL, ui_text_table(TEXT_PRESS_OK), RC_OK);
        break;
    case OTA_POPUP_CLOSE:
        osd_popup_close();
        break;
    case OTA_POPUP_INVALID:
        open_popup(OSD_POPUP_KEY, 2, TEXT_INVALID_SOFTWARE, ui_text_table(TEXT_PRESS_OK), RC_OK);
        break;
    default:
        break;
    }
    setup_list::update();
}

void ota_upgrade_item(ui_init_list *list, int row, uint8_t)
{
    if (row < 0 || row >= ROWS)
        return;
    list->item_count = ROWS;
    list->initial_focus = 0;
    setup_list::set_title(list, row, ROW_TITLES[row]);
    // The transponder is typed in only for the user's slot.
    list->skip[row] =
        (row != ROW_SETTINGS && row != ROW_START && screen.selection != SLOT_USER) ? 1 : 0;
    list->word_a[row] = 0;
    list->word_b[row] = 0;
    switch (row) {
    case ROW_SETTINGS:
        setup_list::fill_choice(list, row, SLOT_NAMES, SLOTS, screen.selection);
        break;
    case ROW_FREQUENCY:
    case ROW_RATE:
        list->value_count[row] = 1;
        list->value_kind[row] = INIT_LIST_DIGITS;
        list->current[row] = 0;
        if (row == ROW_FREQUENCY)
            show_frequency(list);
        else
            show_rate(list);
        break;
    case ROW_MODULATION:
        setup_list::fill_names(list, row, SEARCH_QAM_NAMES, MODULATIONS, screen.modulation);
        break;
    default:
        search_fill_action_row(list, row);
        break;
    }
}

int ota_upgrade_value_changed(int row, uint32_t value, uint8_t key)
{
    const uint32_t low = lowest_frequency();
    const uint32_t high = highest_frequency();
    switch (row) {
    case ROW_SETTINGS:
        screen.selection = static_cast<uint8_t>(value < SLOTS ? value : 0);
        load_slot(screen.selection);
        tune();
        refresh_rows(INIT_LIST_UPDATE_ALL);
        return INIT_LIST_UPDATE_ALL;
    case ROW_FREQUENCY:
        if (key == RC_RIGHT) {
            if (screen.frequency > low && screen.frequency < high)
                screen.frequency += MHZ;
            else if (screen.frequency >= high)
                screen.frequency = low;
        } else {
            if (screen.frequency > low && screen.frequency < high)
                screen.frequency -= MHZ;
            else if (screen.frequency <= low)
                screen.frequency = high;
        }
        tune();
        refresh_rows(ROW_FREQUENCY);
        return ROW_FREQUENCY;
    case ROW_MODULATION:
        screen.modulation = static_cast<uint8_t>(value < MODULATIONS ? value : 0);
        tune();
        return ROW_MODULATION;
    case ROW_RATE:
        if (key == RC_RIGHT) {
            if (screen.rate >= SEARCH_RATE_MIN + 1 && screen.rate <= SEARCH_RATE_MAX - 1)
                ++screen.rate;
            else if (screen.rate > SEARCH_RATE_MAX - 1)
                screen.rate = SEARCH_RATE_MIN;
        } else {
            if (screen.rate >= SEARCH_RATE_MIN + 1 && screen.rate <= SEARCH_RATE_MAX - 1)
                --screen.rate;
            else if (screen.rate <= SEARCH_RATE_MIN)
                screen.rate = SEARCH_RATE_MAX;
        }
        tune();
        refresh_rows(ROW_RATE);
        return ROW_RATE;
    default:
        return -1;
    }
}

void ota_upgrade_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT && event != INIT_LIST_EVENT_REFRESH2)
        return;
    zel_channel_ota_resume();
    list->group_title = TEXT_SYSTEM_INFORMATION;
    list->title = TEXT_SOFTWARE_UPGRADE;
    list->help1 = setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    screen.selection = 0;
    screen.count = 0;
    screen.entry = 0;
    screen.idle_passes = 0;
    screen.video_off = 0;
    idle();
    load_slot(0);
    tune();
    for (int row = 0; row < ROWS; ++row)
        ota_upgrade_item(list, row, event);
}

void ota_upgrade_handler()
{
    ui_msg message;
    if (!setup_list::take_message(&message)) {
        idle_pass();
        return;
    }
    if (message.code == MSG_UI_POPUP_LIST_ANSWER) {
        if (setup_list::take_chosen_value(message))
            redraw(ota_upgrade_value_changed(setup_list::focused_row(), setup_list::focused_value(),
                                             RC_OK));
        else
            redraw(setup_list::focused_row());
        return;
    }
    if (message.code == MSG_UI_POPUP_ANSWER) {
        popup_answer(message);
        return;
    }
    if (message.code >= NOTICE_FIRST && message.code <= NOTICE_IMAGE_INVALID) {
        notice(message);
        return;
    }
    if (message.code == MSG_UI_KEY)
        key(static_cast<uint8_t>(message.p1 & 0xFF));
}

uint32_t ota_upgrade_state()
{
    return screen.state;
}
