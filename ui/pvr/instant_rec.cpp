// The instant-record banner: duration and name of a running recording.
#include "ui/pvr/instant_rec.h"

#include <cstdio>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec_name.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/keyboard.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/rec_slot.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int ROWS = 4;
constexpr int ROW_DURATION = 0;
constexpr int ROW_REMAINING = 1;
constexpr int ROW_NAME = 2;
constexpr int ROW_STORE = 3;
constexpr int32_t ROW_W = 330;
constexpr int32_t ROW_H = 30;
constexpr int REFRESH_PASSES = 49;
constexpr uint16_t MAX_MINUTES = 1000;
constexpr uint8_t NON_KEY = 176;

constexpr uint16_t TEXT_TITLE = 171;
constexpr uint16_t TEXT_EDIT = 247;
constexpr uint16_t ROW_TEXTS[ROWS] = {234, 679, 309, 827};

struct instant_state {
    uint8_t focus = 0;
    uint8_t mode = 1;
    uint16_t file;
    uint16_t channel;
    uint16_t duration;
    uint16_t saved_duration;
    char name[REC_NAME_BYTES];
    uint8_t digits_active, digit_count;
    uint16_t entered;
    int32_t shown_minutes;
    uint8_t last_key, passes;
    Vela_Region *frame;
    Vela_Region **rows; ///< ROWS regions, from the heap
};
instant_state banner;

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *r = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (r) {
        r->visible = 1;
        r->blend = VELA_BLEND_OPAQUE;
    }
    return r;
}

/// The recording's bucket: the lowest of the bits 2 to 5 of its slot's resource mask; 255 with a
/// line when none is set.
uint8_t bucket()
{
    const uint8_t slot = dvr_slot_of_file(banner.file);
    const int b = rec_slot_bucket(slot);
    if (b >= 0)
        return static_cast<uint8_t>(b);
    kernel::printf("Instance rec bucket ERROR!!(reso:0x%04x)\n", dvr_get_rec_resource_status(slot));
    return 255;
}

/// The recorded minutes; false when the recording has no bucket.
bool recorded_minutes(uint16_t *minutes)
{
    const uint8_t b = bucket();
    uint16_t seconds = 0;
    *minutes = 0;
    return b != 255 && zel_dvr_get_rec_time(b, minutes, &seconds) == 1;
}

void draw_row(int row, bool focused)
{
    if (!banner.rows || !banner.rows[row])
        return;
    Vela_Region *r = banner.rows[row];
    Vela_GR_Draw_Rectangle(r, 0, 0, ROW_W, ROW_H, focused ? 248 : 254);
    const uint8_t colour = row == ROW_REMAINING ? 150 : focused ? 252 : 70;
    const char *label = ui_text_table(ROW_TEXTS[row]);
    Vela_GR_Put_Str(0, 5, label, colour, r, VELA_DEFAULT_FONT);
    const int32_t w = dvb_text_get_width(label);
    char value[48];
    switch (row) {
    case ROW_DURATION:
        std::snprintf(value, sizeof value, "%d min ",
                      banner.digits_active ? banner.entered : banner.duration);
        break;
    case ROW_REMAINING: {
        uint16_t minutes = 0;
        recorded_minutes(&minutes);
        std::snprintf(value, sizeof value, "%d min ",
                      minutes <= banner.duration ? banner.duration - minutes : 0);
        break;
    }
    case ROW_NAME:
        std::snprintf(value, sizeof value, "%s ", banner.name);
        break;
    default:
        std::snprintf(value, sizeof value, " %s", "");
        break;
    }
    Vela_GR_Put_Str_Width(w + 15, 5, value, colour, r, VELA_DEFAULT_FONT, VELA_ALIGN_RIGHT,
                          315 - w);
}

void draw_all()
{
    for (int row = 0; row < ROWS; ++row)
        draw_row(row, row == banner.focus);
}

void end_digits()
{
    banner.digits_active = 0;
    banner.digit_count = 0;
    banner.entered = 0;
}

void close_to_live()
{
    if (banner.rows) {
        for (int row = 0; row < ROWS; ++row)
            if (banner.rows[row])
                Vela_GR_Delete_Region(banner.rows[row], br_region_chain_ptr);
        kernel::free(banner.rows);
        banner.rows = nullptr;
    }
    if (banner.frame)
        Vela_GR_Delete_Region(banner.frame, br_region_chain_ptr);
    banner.frame = nullptr;
    end_digits();
    osd_set_instant_rec_shown(0);
    update();
    osd_set_tv_refresh(1);
    ui_switch_screen(livetv_handler, 0);
}

void store()
{
    banner.saved_duration = banner.duration;
    dvr_set_duration_of_file(banner.file, banner.duration);
    dvr_set_channel_of_file(banner.file, banner.channel);
    dvr_set_name_of_file(banner.file, banner.name);
    // The record manager copies the name before the next message is taken from its queue; the
    // banner's buffer stays until the banner opens again.
    zel_send_msg_to_rec_manager(MSG_RMGR_EDIT_RECORD, bucket(), 0, banner.duration,
                                reinterpret_cast<uint32_t>(banner.name));
    close_to_live();
}

void digit(uint8_t key)
{
    if (!banner.digits_active || banner.digit_count >= 2) {
        banner.digits_active = 1;
        banner.digit_count = 0;
        banner.entered = key;
    } else {
        banner.entered = static_cast<uint16_t>(banner.entered * 10 + key);
        ++banner.digit_count;
    }
    draw_row(ROW_DURATION, true);
    update();
}

void move_focus(uint8_t key)
{
    const int before = banner.focus;
    int row = key == RC_UP ? (before + ROWS - 1) % ROWS : (before + 1) % ROWS;
    if (row == ROW_REMAINING)
        row = key == RC_UP ? ROW_DURATION : ROW_NAME;
    banner.focus = static_cast<uint8_t>(row);
    draw_row(before, false);
    draw_row(row, true);
    update();
}

void step_duration(uint8_t key)
{
    uint16_t minutes = 0;
    if (key == RC_LEFT) {
        recorded_minutes(&minutes);
        const uint16_t floor = static_cast<uint16_t>(minutes + 2);
        banner.duration = banner.duration > floor ? banner.duration - 1 : floor;
    } else {
        // Past 1000 it wraps to the left key's floor, never to a duration below what is recorded.
        recorded_minutes(&minutes);
        banner.duration = banner.duration < MAX_MINUTES ? banner.duration + 1
                                                        : static_cast<uint16_t>(minutes + 2);
    }
    draw_row(ROW_DURATION, true);
    draw_row(ROW_REMAINING, false);
    update();
}

/// The entered digits take effect before any other key; false when the recorded minutes cannot
/// be read (the key is then dropped and the entry stays).
bool take_digits()
{
    uint16_t minutes = 0;
    if (!recorded_minutes(&minutes))
        return false;
    const uint16_t floor = static_cast<uint16_t>(minutes + 2);
    banner.duration = banner.entered > floor ? banner.entered : floor;
    end_digits();
    draw_row(ROW_REMAINING, false);
    update();
    return true;
}

void key_message(uint8_t key)
{
    if (key == RC_REPEAT)
        key = banner.last_key;
    else
        banner.last_key = key;
    if (key > 9 && key != RC_EXIT && banner.digits_active && !take_digits())
        return;
    if (key <= 9) {
        if (banner.focus == ROW_DURATION)
            digit(key);
        return;
    }
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (banner.focus == ROW_DURATION)
            step_duration(key);
        break;
    case RC_UP:
    case RC_DOWN:
        move_focus(key);
        break;
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_OK:
        if (banner.focus == ROW_NAME)
            osd_keyboard_open(200, 210, banner.name, REC_NAME_BYTES, ui_text_table(TEXT_EDIT));
        else if (banner.focus == ROW_STORE)
            store();
        break;
    case RC_EXIT:
    case RC_RECORD:
    case RC_CLOSE_ALL:
        banner.duration = banner.saved_duration;
        close_to_live();
        break;
    default:
        break;
    }
}

} // namespace

int instant_rec_banner_open(uint16_t file)
{
    static const remote_key_code repeat[] = {RC_UP, RC_DOWN, RC_LEFT, RC_RIGHT};
    drv_front_register_repeat_keys(repeat, 4);
    banner.frame = make(60, 60, 350, 170, 5);
    banner.rows = static_cast<Vela_Region **>(kernel::malloc(ROWS * sizeof(Vela_Region *)));
    if (!banner.rows) {
        kernel::printf("malloc error in Instance_Rec_Item_Region_ptr\n");
        if (banner.frame)
            Vela_GR_Delete_Region(banner.frame, br_region_chain_ptr);
        banner.frame = nullptr;
        update();
        // Without its rows the banner cannot work: it does not open, and live TV stays current.
        return 0;
    }
    for (int row = 0; row < ROWS; ++row)
        banner.rows[row] = make(70, 100 + ROW_H * row, ROW_W, ROW_H, 6);
    osd_set_instant_rec_shown(1);
    if (banner.frame) {
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, 350, 170, banner.frame, &popup_corner_top_left,
                                      &popup_corner_top_right, &popup_corner_bottom_left,
                                      &popup_corner_bottom_right);
        // The mini menu's title gold (61), legible on the frame's dark inside.
        Vela_GR_Put_Str_Width(0, 8, ui_text_table(TEXT_TITLE), 61, banner.frame, VELA_DEFAULT_FONT,
                              VELA_ALIGN_CENTRE, 350);
    }
    banner.file = file;
    banner.channel = dvr_channel_of_file(file);
    banner.duration = dvr_duration_of_file(file);
    std::memset(banner.name, 0, sizeof banner.name);
    if (const char *name = dvr_name_of_file(file))
        std::strncpy(banner.name, name, sizeof banner.name - 1);
    banner.saved_duration = banner.duration;
    uint16_t minutes = 0;
    recorded_minutes(&minutes);
    banner.shown_minutes = minutes;
    banner.passes = 0;
    draw_all();
    update();
    return 1;
}

void instant_rec_handler()
{
    if (ui_ring_count() == 0) {
        if (++banner.passes > REFRESH_PASSES) {
            banner.passes = 0;
            uint16_t minutes = 0;
            recorded_minutes(&minutes);
            if (minutes != banner.shown_minutes) {
                banner.shown_minutes = minutes;
                draw_row(ROW_REMAINING, false);
                update();
            }
        }
        return;
    }
    ui_msg message;
    ui_ring_get(&message);
    if (message.code == MSG_UI_TEXT_ENTRY_ANSWER) {
        if (message.p1 == 0) {
            osd_keyboard_get_text(banner.name, sizeof banner.name);
            draw_row(banner.focus, true);
            update();
        }
        key_message(NON_KEY);
        return;
    }
    if (message.code == MSG_UI_KEY)
        key_message(static_cast<uint8_t>(message.p1 & 0xFF));
}

void instant_rec_set_banner_mode(int mode)
{
    banner.mode = static_cast<uint8_t>(mode);
}
