// Reserving events from the programme guide: the record, menu and DVR keys' step, the item handed
// to the record-timer manager, its answers and the guide's pop-ups.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/rec_name.h"
#include "mw/epg/epg.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_text.h"
#include "ui/guide/guide_internal.h"
#include "ui/live/live_popup.h"
#include "ui/menu/init_list.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"

int epg_answer_delay_ms = 1000;

namespace
{

constexpr uint32_t MIN_FREE_MB = 100;
constexpr int32_t NO_TIMEOUT = 0;

struct popup_entry {
    uint8_t code;
    uint32_t kind;
    int32_t timeout_ms;
    uint16_t text1, text2; ///< UI text ids; 0 none
};

const popup_entry popups[] = {
    {EPG_POPUP_CHANNEL_PIN, OSD_POPUP_PIN, NO_TIMEOUT, 131, 270},
    {EPG_POPUP_INSTALL_PIN, OSD_POPUP_PIN, NO_TIMEOUT, 389, 270},
    {EPG_POPUP_WRONG_PIN, OSD_POPUP_MESSAGE, 1000, 956, 0},
    {EPG_POPUP_NO_MENU_WHILE_RECORDING, OSD_POPUP_ICON_MESSAGE, 3000, 101, 0},
    {EPG_POPUP_RECORDING_FAIL, OSD_POPUP_ICON_MESSAGE, 3000, 673, 0},
    {EPG_POPUP_NO_HDD, OSD_POPUP_ICON_MESSAGE, 3000, 355, 0},
    {EPG_POPUP_FORMAT_HDD, OSD_POPUP_ICON_MESSAGE, 3000, 611, 0},
    {EPG_POPUP_NO_CHANNEL_CHANGE, OSD_POPUP_ICON_MESSAGE, 3000, 97, 0},
    {EPG_POPUP_SET_TIMER, OSD_POPUP_MESSAGE, NO_TIMEOUT, 770, 0},
    {EPG_POPUP_CLEAR_TIMER, OSD_POPUP_MESSAGE, NO_TIMEOUT, 146, 0},
    {EPG_POPUP_TIMER_OVERLAPS, OSD_POPUP_MESSAGE, 2000, 870, 0},
    {EPG_POPUP_PAST_EVENT, OSD_POPUP_MESSAGE, 2000, 597, 94},
    {EPG_POPUP_CURRENT_EVENT, OSD_POPUP_MESSAGE, 2000, 168, 94},
};

epg_line_rec *current_line()
{
    epg_screen_ctx *ctx = epg_ctx;
    return ctx && ctx->current_line < EPG_LINES ? &ctx->lines[ctx->current_line] : nullptr;
}

/// The record key: reserves the focused event or cancels its reservation.
uint8_t reserve(uint8_t *redraw)
{
    uint32_t megabytes = 0;
    drv_fs_get_total_remain_space(&megabytes);
    if (megabytes < MIN_FREE_MB) {
        livetv_popup_message(LIVE_POPUP_HDD_FULL, 0);
        return 1;
    }
    epg_line_rec *line = current_line();
    const uint16_t channel = epg_ctx ? epg_line_channel(epg_ctx->current_line) : EPG_NO_CHANNEL;
    if (!line || line->count == 0 || line->focus < 0 || line->focus >= line->count ||
        channel == EPG_NO_CHANNEL)
        return 1;
    const uint32_t now = time_get_local_packed();
    if (now == 0)
        return 1;
    const auto at = static_cast<uint16_t>(line->focus);
    const uint32_t start = line->starts[at], end = line->ends[at];
    // The margins are added with the day carried, so that an event that ended at 23:59 is a past
    // one at 00:01.
    if (now >= epg_time_add(end, 2)) {
        epg_popup(EPG_POPUP_PAST_EVENT);
        return 1;
    }
    if (now >= epg_time_add(start, 2)) {
        epg_popup(EPG_POPUP_CURRENT_EVENT);
        return 1;
    }
    char title[EIT_TITLE_BYTES];
    if (epg_copy_event_title(line->store, line->events[at], title, sizeof title) <= 0 ||
        !title[0]) {
        const char *name = db_get_channel_name(channel);
        std::snprintf(title, sizeof title, "%s", name ? name : "");
    }
    char name[RR_NAME_BYTES];
    if (make_unique_rec_file_name(title, name, RR_NAME_BYTES, 1000) == 0) {
        // Without a unique name the title stands, cut to fit.
        std::strncpy(name, title, sizeof name - 1);
        name[sizeof name - 1] = 0;
    }
    auto *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
    if (!item)
        return 1;
    // A reservation of a locked channel records a locked recording, as the record key does.
    epg_make_reserved_item(item, channel, db_get_channel_lock(channel) ? 1 : 0, start, end, name);
    if (line->marks[at]) {
        uint8_t index = 0;
        const bool found = reserved_rec_find(item, &index) != 0;
        kernel::free(item);
        if (found && zel_send_msg_to_rec_timer_manager(MSG_RTM_DELETE_ITEM, index, 0, 0, 0) == 0)
            epg_popup(EPG_POPUP_CLEAR_TIMER);
        *redraw = EPG_REDRAW_LINE;
        return 0;
    }
    // The manager frees the block once it has copied it; a send that failed leaves it ours.
    if (zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM, reinterpret_cast<uint32_t>(item), 0, 0,
                                          0) != 0) {
        kernel::free(item);
        return 1;
    }
    epg_popup(EPG_POPUP_SET_TIMER);
    return 0;
}

void dvr_key()
{
    if (!zel_dvr_hdd_spin_up()) {
        epg_popup(EPG_POPUP_NO_HDD);
        return;
    }
    if (!zel_dvr_is_ready()) {
        epg_popup(EPG_POPUP_FORMAT_HDD);
        return;
    }
    epg_close_all();
    drv_video_window_off(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    open_init_list(br_region_chain_ptr, WM_PVR_LIST, INIT_LIST_EVENT_INIT);
    ui_switch_screen(pvr_list_handler, 1);
}

void set_focused_mark(uint8_t value)
{
    epg_line_rec *line = current_line();
    if (line && line->focus >= 0 && line->focus < line->count)
        line->marks[line->focus] = value;
}

} // namespace

void epg_popup(uint8_t code)
{
    if (code == EPG_POPUP_CLOSE) {
        osd_popup_close();
        return;
    }
    for (const popup_entry &p : popups) {
        if (p.code != code)
            continue;
        osd_popup_open(p.kind, reinterpret_cast<uint32_t>(epg_handler), p.timeout_ms,
                       br_region_chain_ptr, 200, p.text2 ? 2 : 1, ui_text_table(p.text1),
                       p.text2 ? ui_text_table(p.text2) : nullptr, 0, VELA_POPUP_CENTRED);
        return;
    }
}

int epg_popup_message(uint8_t code)
{
    if (code < EPG_POPUP_NO_MENU_WHILE_RECORDING || code > EPG_POPUP_CURRENT_EVENT)
        return 0;
    for (const popup_entry &p : popups)
        if (p.code == code) {
            epg_popup(code);
            return 1;
        }
    return 0;
}

void epg_make_reserved_item(uint8_t *item, uint16_t channel, uint8_t lock, uint32_t start,
                            uint32_t end, const char *title)
{
    std::memset(item, 0, RR_ITEM_BYTES);
    rr_set_lock(item, lock);
    rr_set_update_type(item, RR_ONCE);
    rr_set_channel(item, channel);
    rr_set_start(item, start);
    rr_set_end(item, end);
    rr_set_name(item, title ? title : "");
}

uint8_t epg_record_key(uint8_t key, uint8_t *redraw)
{
    switch (key) {
    case RC_MENU:
        if (zel_dvr_is_recording()) {
            epg_popup(EPG_POPUP_NO_MENU_WHILE_RECORDING);
            return 1;
        }
        return 0;
    case RC_SLEEP:
    case RC_RECORD:
        return reserve(redraw);
    case RC_DVR:
        dvr_key();
        return 1;
    default:
        return 0;
    }
}

void epg_reserve_answer(uint32_t code, uint8_t *redraw)
{
    os_delay(epg_answer_delay_ms);
    switch (code) {
    case MSG_UI_RTM_ADDED:
        osd_popup_close();
        set_focused_mark(1);
        *redraw = EPG_REDRAW_LINE;
        break;
    case MSG_UI_RTM_ADD_REFUSED:
        osd_popup_close();
        epg_popup(EPG_POPUP_TIMER_OVERLAPS);
        break;
    case MSG_UI_RTM_LIST_FULL:
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(epg_handler), 1000,
                       br_region_chain_ptr, 150, 1, ui_text_table(TEXT_RESERVED_LIST_FULL), nullptr,
                       0, VELA_POPUP_CENTRED);
        break;
    case MSG_UI_RTM_DELETED:
        osd_popup_close();
        set_focused_mark(0);
        *redraw = EPG_REDRAW_ALL;
        break;
    default:
        break;
    }
}
