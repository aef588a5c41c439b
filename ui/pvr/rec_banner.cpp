// The mini record banner and the REC icon.
#include "ui/pvr/rec_banner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/list_view.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/livetv_dvr.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/instant_rec.h"
#include "ui/pvr/mini_menu.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_pictures.h"
#include "ui/pvr/rec_progress.h"
#include "ui/pvr/rec_slot.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int MAX_RECORDINGS = DVR_RECORD_SLOTS;
constexpr int EVENT_FILL = 132;
constexpr int EVENT_REFRESH = 130;
constexpr int REFRESH_PASSES = 50;
constexpr int ICON_PASSES = 49;
constexpr uint8_t PAUSED_BY_BANNER = 2;
constexpr uint8_t KEY_CLOSE = 112;

constexpr uint16_t TEXT_REC_INFORMATION = 658;
constexpr uint16_t TEXT_CHANGE = 117;
constexpr uint16_t TEXT_EDIT = 247;
constexpr uint16_t TEXT_CONTINUE = 160;
constexpr uint16_t TEXT_PAUSE = 593;
constexpr uint16_t TEXT_STOP = 822;
constexpr uint16_t TEXT_STOP_QUESTION = 224;

constexpr int32_t LEGEND_X = 68;
constexpr int32_t LEGEND_W = 380;
constexpr int32_t LEGEND_H = 30;
constexpr uint8_t LEGEND_BACKGROUND = 17;
constexpr uint8_t LEGEND_TEXT = 70;

struct banner_state {
    uint16_t files[MAX_RECORDINGS]; ///< table indexes of the running recordings, in slot order
    int count;
    uint8_t row_item[MAX_RECORDINGS + 1];
    int focus;
    uint8_t last_key;
    uint8_t passes;
    uint8_t paused[MAX_RECORDINGS]; ///< per record slot: PAUSED_BY_BANNER, or 0
    ui_screen_handler back;
    Vela_Region *legend;
    Vela_Region *icon;
    int icon_passes;
};
banner_state banner;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

/// The record slot that records the list's item, or DVR_RECORD_SLOTS.
int slot_of_item(int item)
{
    if (item < 0 || item >= banner.count)
        return DVR_RECORD_SLOTS;
    for (int s = 0; s < DVR_RECORD_SLOTS; ++s)
        if (dvr_get_record_file_index(static_cast<uint8_t>(s)) == banner.files[item])
            return s;
    return DVR_RECORD_SLOTS;
}

void build_list()
{
    banner.count = 0;
    for (int s = 0; s < DVR_RECORD_SLOTS; ++s) {
        const uint16_t file = dvr_get_record_file_index(static_cast<uint8_t>(s));
        if (dvr_get_record_state(static_cast<uint8_t>(s)) == 1 && file < 0xFFFF)
            banner.files[banner.count++] = file;
        // The pause flags start from the record manager's skip flags, which each start clears: a
        // new recording in a slot does not inherit "Continue" from the one before.
        const int b = rec_slot_bucket(static_cast<uint8_t>(s));
        banner.paused[s] =
            b >= 0 && zel_dvr_get_rec_skip(static_cast<uint8_t>(b)) ? PAUSED_BY_BANNER : 0;
    }
}

void draw_rows()
{
    const int rows = mini_menu_struct.count;
    for (int r = 0; r < rows; ++r) {
        const bool focused = r == banner.focus;
        mini_menu_draw_check_item(r, focused);
        mini_menu_draw_value(r, focused);
    }
}

void refresh_rows()
{
    for (int i = 0; i < banner.count; ++i)
        mini_rec_banner_set_row(i, i, EVENT_REFRESH);
}

void remove_drawing()
{
    mini_menu_close();
    mini_rec_banner_delete_legend();
    update();
    osd_set_mini_rec_banner_shown(0);
}

void open_banner()
{
    mini_menu_close();
    build_list();
    mini_rec_banner_delete_legend();
    banner.legend =
        Vela_GR_Create_Region(LEGEND_X, LEGEND_H * (banner.count + 1) + 76, LEGEND_W, LEGEND_H,
                              Vela_GR_Get_Top_Depth(br_region_chain_ptr), 3, br_region_chain_ptr);
    if (banner.legend) {
        banner.legend->visible = 1;
        banner.legend->blend = VELA_BLEND_TRANSPARENT;
    }
    banner.focus = 0;
    osd_set_mini_rec_banner_shown(1);
    if (!mini_rec_banner_fill_rows(banner.count)) {
        kernel::printf("mini_menu_struct FAIL!!\n");
        return;
    }
    mini_menu_open(MINI_MENU_STYLE_CHECK, 255, 60, 255, 60, 230, 150, 1, TEXT_REC_INFORMATION);
    mini_rec_banner_draw_legend();
    update();
    ui_switch_screen(mini_rec_banner_handler, 1);
    ui_get_prev_screen(&banner.back);
}

void move_focus(uint8_t key)
{
    if (mini_menu_struct.count <= 1 || dvr_get_record_count() <= 1)
        return;
    int row = mini_menu_move_focus_check(banner.focus, key);
    const int last = mini_menu_struct.count - 1;
    if (row >= last)
        row = key == RC_UP ? last - 1 : 0;
    banner.focus = row;
    mini_menu_struct.focus = static_cast<uint8_t>(row);
    draw_rows();
    mini_rec_banner_draw_legend();
    update();
}

void pause_key()
{
    const int slot = slot_of_item(banner.focus);
    if (slot >= DVR_RECORD_SLOTS) {
        kernel::printf("Error1, file table index dismatch!!\n");
        return;
    }
    uint32_t bucket = (dvr_get_rec_resource_status(static_cast<uint8_t>(slot)) >> 2) & 15;
    switch (bucket) {
    case 1:
        bucket = 0;
        break;
    case 2:
        bucket = 1;
        break;
    case 4:
        bucket = 2;
        break;
    case 8:
        bucket = 3;
        break;
    default:
        break;
    }
    const bool paused = banner.paused[slot] == PAUSED_BY_BANNER;
    banner.paused[slot] = paused ? 0 : PAUSED_BY_BANNER;
    zel_send_msg_to_rec_manager(MSG_RMGR_SKIP_RECORD, bucket, paused ? 0 : 1, 0, 0);
    refresh_rows();
    mini_menu_draw_check_item(banner.focus, 1);
    mini_rec_banner_draw_legend();
    update();
    draw_rows();
    mini_rec_banner_draw_legend();
}

void edit_key()
{
    const uint16_t file = banner.focus < banner.count ? banner.files[banner.focus] : 0xFFFF;
    mini_rec_banner_create(2);
    if (file != 0xFFFF && instant_rec_banner_open(file) == 1) {
        osd_clear_tv_overlays(0);
        ui_switch_screen(instant_rec_handler, 0);
        return;
    }
    // The instant banner did not open: live TV is current again.
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 0);
}

void stop_answer()
{
    const int slot = slot_of_item(banner.focus);
    if (slot >= DVR_RECORD_SLOTS) {
        kernel::printf("Error0, file table index dismatch!!\n");
        return;
    }
    zel_send_msg_to_dvr_manager(MSG_DVR_REC_STOP, static_cast<uint32_t>(slot), 0, 0, 0);
}

void key_message(uint8_t key)
{
    if (key == RC_REPEAT)
        key = banner.last_key;
    else
        banner.last_key = key;
    switch (key) {
    case RC_BLUE:
        edit_key();
        break;
    case RC_UP:
    case RC_DOWN:
        move_focus(key);
        break;
    case RC_STOP:
        osd_popup_open(OSD_POPUP_YES_NO, reinterpret_cast<uint32_t>(mini_rec_banner_handler), 10000,
                       br_region_chain_ptr, 200, 1, ui_text_table(TEXT_STOP_QUESTION), nullptr, 0,
                       VELA_POPUP_CENTRED);
        break;
    case RC_PAUSE:
        pause_key();
        break;
    case RC_EXIT:
    case RC_OPTION:
    case KEY_CLOSE:
    case RC_CLOSE_ALL:
        mini_rec_banner_close();
        break;
    default:
        break;
    }
}

} // namespace

void mini_rec_banner_create(int mode)
{
    switch (mode) {
    case 0:
        open_banner();
        break;
    case 1:
        break;
    case 2:
        if (osd_get_mini_rec_banner_shown())
            remove_drawing();
        break;
    default:
        kernel::printf("draw record banner error\n");
        break;
    }
}

int mini_rec_banner_fill_rows(int n)
{
    if (n < 0 || n > MAX_RECORDINGS)
        return 0;
    mini_menu_struct.count = static_cast<uint8_t>(n + 1);
    mini_menu_struct.focus = 0;
    for (int i = 0; i < n; ++i) {
        banner.row_item[i] = static_cast<uint8_t>(i);
        mini_rec_banner_set_row(i, i, EVENT_FILL);
    }
    banner.row_item[n] = static_cast<uint8_t>(n);
    mini_menu_struct.mini_menu_row_flag[n] = 0;
    mini_menu_struct.value_count[n] = 0;
    mini_menu_struct.value_index[n] = 0;
    mini_menu_struct.value_id[n][0] = 0;
    mini_menu_struct.check[n] = 0;
    mini_menu_struct.title[n][0] = 0;
    mini_menu_struct.value_text[n][0][0] = 0;
    return 1;
}

void mini_rec_banner_set_row(int item, int row, int event)
{
    if (row < 0 || row >= MINI_MENU_ROWS)
        return;
    const int slot = slot_of_item(item);
    if (slot >= DVR_RECORD_SLOTS)
        return;
    const int b = rec_slot_bucket(static_cast<uint8_t>(slot));
    if (b < 0)
        return;
    uint16_t minutes = 0, seconds = 0;
    zel_dvr_get_rec_time(static_cast<uint8_t>(b), &minutes, &seconds);
    const uint32_t elapsed = 60u * minutes + seconds;
    const uint16_t planned = dvr_get_record_duration(static_cast<uint8_t>(slot));
    const uint16_t file = banner.files[item];
    if (event == EVENT_FILL) {
        mini_menu_struct.mini_menu_row_flag[row] = 0;
        mini_menu_struct.value_count[row] = 0;
        mini_menu_struct.value_index[row] = 0;
        mini_menu_struct.value_id[row][0] = 0;
        char name[37] = {};
        if (const char *full = dvr_name_of_file(file))
            std::strncpy(name, full, 36);
        std::snprintf(mini_menu_struct.title[row], MINI_MENU_TITLE_BYTES, "%d %s",
                      db_get_channel_number(dvr_channel_of_file(file)), name);
    }
    mini_menu_struct.check[row] = zel_dvr_get_rec_skip(static_cast<uint8_t>(b));
    std::snprintf(mini_menu_struct.value_text[row][0], MINI_MENU_VALUE_BYTES,
                  "%02u:%02u:%02u(%d%%)", static_cast<unsigned>(minutes / 60),
                  static_cast<unsigned>(minutes % 60), static_cast<unsigned>(seconds),
                  rec_progress_percent(elapsed, planned));
}

void mini_rec_banner_draw_legend()
{
    Vela_Region *r = banner.legend;
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, LEGEND_BACKGROUND);
    Vela_GR_Put_Bitmap(0, 11, r, &legend_arrow_up);
    Vela_GR_Put_Bitmap(12, 11, r, &legend_arrow_down);
    const int slot = slot_of_item(banner.focus);
    const bool paused = slot < DVR_RECORD_SLOTS && banner.paused[slot] == PAUSED_BY_BANNER;
    const char *change = ui_text_table(TEXT_CHANGE);
    const char *edit = ui_text_table(TEXT_EDIT);
    const char *pause = ui_text_table(paused ? TEXT_CONTINUE : TEXT_PAUSE);
    const char *stop = ui_text_table(TEXT_STOP);
    // Every word in every language: the 10 pixels between a word and the next symbol shrink as
    // far as the line needs.
    const int32_t words = 30 + dvb_text_get_width(change) + 20 + dvb_text_get_width(edit) + 21 +
                          dvb_text_get_width(pause) + 21 + dvb_text_get_width(stop);
    const int32_t gap = std::clamp((r->w - words) / 3, int32_t{0}, int32_t{10});
    Vela_GR_Put_Str(30, 5, change, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
    int32_t x = 30 + dvb_text_get_width(change) + gap;
    Vela_GR_Put_Bitmap(x, 9, r, &rec_legend_edit);
    Vela_GR_Put_Str(x + 20, 5, edit, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
    x += 20 + dvb_text_get_width(edit) + gap;
    Vela_GR_Put_Bitmap(x, 8, r, &rec_legend_pause);
    Vela_GR_Put_Str(x + 21, 5, pause, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
    x += 21 + dvb_text_get_width(pause) + gap;
    Vela_GR_Put_Bitmap(x, 8, r, &rec_legend_stop);
    Vela_GR_Put_Str(x + 21, 5, stop, LEGEND_TEXT, r, VELA_DEFAULT_FONT);
}

void mini_rec_banner_delete_legend()
{
    if (!banner.legend)
        return;
    Vela_GR_Delete_Region(banner.legend, br_region_chain_ptr);
    banner.legend = nullptr;
    update();
}

void mini_rec_banner_handler()
{
    if (ui_ring_count() == 0) {
        if (++banner.passes % REFRESH_PASSES == REFRESH_PASSES - 1) {
            refresh_rows();
            draw_rows();
            mini_rec_banner_draw_legend();
            update();
            banner.passes = 0;
        }
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    switch (message.code) {
    case MSG_UI_KEY:
        key_message(static_cast<uint8_t>(message.p1 & 0xFF));
        break;
    case MSG_UI_DVR_REC_START_SUCCESS:
        mini_rec_banner_close();
        break;
    case MSG_UI_DVR_REC_STOP_SUCCESS:
        osd_record_state_refresh();
        osd_clear_tv_overlays(0);
        ui_switch_screen(livetv_handler, 0);
        break;
    case MSG_UI_POPUP_ANSWER:
        if (message.p1 == OSD_ANSWER_YES)
            stop_answer();
        break;
    default:
        break;
    }
}

void mini_rec_banner_close()
{
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    mini_menu_close();
    mini_rec_banner_delete_legend();
    update();
    mini_rec_banner_create(2);
    update();
    ui_switch_screen(banner.back ? banner.back : livetv_handler, 1);
}

void rec_icon_show(int update_screen)
{
    if (dvr_get_record_count() == 0)
        return;
    if (!banner.icon) {
        banner.icon = Vela_GR_Create_Region(600, 70, 68, 64, 0, 0, br_region_chain_ptr);
        if (!banner.icon)
            return;
        banner.icon->visible = 1;
        banner.icon->blend = VELA_BLEND_OPAQUE;
        osd_set_rec_icon_shown(1);
    }
    Vela_GR_Put_Bitmap(0, 0, banner.icon, &rec_icon_frame);
    Vela_GR_Put_Bitmap(7, 23, banner.icon, &rec_icon_symbol);
    Vela_GR_Put_Bitmap(44, 23, banner.icon, &rec_icon_text);
    if (update_screen == 1)
        update();
}

void rec_icon_hide(int update_screen)
{
    if (!banner.icon)
        return;
    Vela_GR_Delete_Region(banner.icon, br_region_chain_ptr);
    banner.icon = nullptr;
    osd_set_rec_icon_shown(0);
    if (update_screen == 1)
        update();
}

void rec_icon_tick()
{
    if (!banner.icon) {
        banner.icon_passes = 0;
        return;
    }
    if (++banner.icon_passes > ICON_PASSES) {
        banner.icon_passes = 0;
        if (osd_get_volume_bar_shown())
            Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
        rec_icon_hide(1);
    }
}
