// The volume state, the volume bar in the cursor region and the volume-offset pop-up.
#include "ui/live/volume.h"

#include <cstdio>

#include "drv/minta/avsw/avsw.h"
#include "drv/minta/front/front_key.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/live_draw.h"
#include "ui/live/live_text.h"
#include "ui/live/option_popup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr int MAX_STEP = 32;
constexpr uint32_t BAR_IDLE_CALLS = 74;
constexpr uint8_t NO_OFFSET = 7;
constexpr uint8_t MAX_OFFSET = 15;

// The level and its step change together in the key handling. Before the first show_bar() the step
// is a plain 0, so show_bar() has to run before a key may change it.
struct volume_state {
    uint8_t level = 64;
    uint8_t step = 0;
    uint8_t redraw = 0;
    uint32_t idle = 0;
    uint8_t popup_byte = 0;
};
volume_state vol;
// A single aligned word: the channel manager and the audio driver read it from their tasks.
volatile uint32_t mute_word = 0;

// offset is what the user sees and hears, stored is what the database held at opening. The
// difference between them decides at closing whether anything is saved.
struct offset_popup {
    uint16_t channel = 0xFFFF;
    uint8_t offset = NO_OFFSET;
    uint8_t stored = NO_OFFSET;
    uint8_t last_key = RC_NONE;
    Vela_Region *frame = nullptr;
    Vela_Region *value = nullptr;
};
offset_popup offset;

void draw_bar()
{
    cur_region_draw_volume(mute_word ? 1 : 0, vol.level);
}

// Reloads the master volume and derives the step from it. The redraw flag gets a newly shown bar
// drawn even if the key itself changes nothing.
void show_bar()
{
    osd_set_volume_bar_shown(1);
    vol.level = get_volume();
    vol.step = static_cast<uint8_t>(volume_level_to_step(vol.level));
    vol.redraw = 1;
}

void unmute()
{
    if (mute_word) {
        mute_word = 0;
        ui_audio_mute(0);
    }
}

void draw_offset_value()
{
    Vela_Region *r = offset.value;
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, 248);
    char text[8];
    volume_offset_text(offset.offset, text);
    Vela_GR_Put_Str_Width(0, 5, text, 252, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, r->w);
    Vela_GR_Put_Bitmap(10, 10, r, &list_arrow_left);
    Vela_GR_Put_Bitmap(170, 10, r, &list_arrow_right);
}

void close_offset_popup()
{
    // Flash is written only for a changed offset on a real channel; 0xFFFF stands for no channel.
    // The message is opened before the save and closed after it, so it covers the writing.
    if (offset.offset != offset.stored && offset.channel != 0xFFFF) {
        osd_popup_open(OSD_POPUP_MESSAGE, 0, -1, br_region_chain_ptr, 200, 2,
                       ui_text_table(LTEXT_SAVING_INFORMATION),
                       ui_text_table(LTEXT_WAIT_FOR_A_MOMENT), 0, VELA_POPUP_CENTRED);
        db_set_channel_vol_offset(offset.channel, offset.offset);
        db_save_to_flash();
        osd_popup_close();
    }
    if (offset.value)
        Vela_GR_Delete_Region(offset.value, br_region_chain_ptr);
    if (offset.frame)
        Vela_GR_Delete_Region(offset.frame, br_region_chain_ptr);
    offset.value = offset.frame = nullptr;
    osd_set_volume_offset_shown(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    // The origin is cleared as it is used, so that it does not decide where a later pop-up returns
    // to.
    if (get_option_menu_origin()) {
        set_option_menu_origin(0);
        ui_switch_screen(option_popup_handler, 0);
    } else {
        osd_set_tv_refresh(1);
        ui_switch_screen(livetv_handler, 0);
    }
}

} // namespace

void volume_offset_text(uint8_t value, char out[8])
{
    // Values are biased by 7: 15 gives "+ 8", 7 gives "+ 0" and 0 gives "- 7". The remainder holds
    // the positive side to one digit.
    if (value >= NO_OFFSET)
        std::snprintf(out, 8, "+ %d", (value - NO_OFFSET) % 10);
    else
        std::snprintf(out, 8, "- %d", NO_OFFSET - value);
}

// Levels pair up into steps: 1 and 2 give step 1, 63 and 64 give step 32, and 0 or less gives step
// 0.
int volume_level_to_step(int level)
{
    return level <= 0 ? 0 : (level - 1) / 2 + 1;
}

// Step 32 gives level 64. Step 0 gives level 1 rather than 0.
int volume_step_to_level(int step)
{
    return step <= 0 ? 1 : 2 * step;
}

void volume_apply_level(int level)
{
    // Level 40 with a stored offset of 9 sends 42. A stored 7 leaves the level unchanged.
    mpeg_a_set_volume(level + get_cur_vol_offset() - NO_OFFSET);
}

void set_mute_flag(int on)
{
    mute_word = static_cast<uint32_t>(on);
}

int get_mute_flag()
{
    return static_cast<int>(mute_word);
}

// The GPIO mute is set before the AK4702 call when muting and released after it when unmuting, so
// that call happens under the GPIO mute both ways. mute_word is left to the caller.
void ui_audio_mute(int on)
{
    if (on) {
        gpio_set_mute(1);
        AK4702_ApplyVolume(1);
    } else {
        AK4702_ApplyVolume(0);
        gpio_set_mute(0);
    }
}

void set_volume_popup_byte(uint8_t value)
{
    vol.popup_byte = value;
}

void osd_volume_bar_hide(int)
{
    if (!osd_get_volume_bar_shown())
        return;
    osd_set_volume_bar_shown(0);
    cur_region_clear_volume();
    // While sound is on, key presses change just vol.level; hiding the bar is what stores it as
    // the master volume.
    set_volume(vol.level);
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
}

void osd_volume_mute_toggle()
{
    osd_volume_bar_process(VOLUME_MUTE_ONLY, RC_MUTE);
}

// Meant to be called on every pass, with or without a key, because the calls themselves are the
// clock that hides the bar.
void osd_volume_bar_process(int mode, uint8_t key)
{
    ++vol.idle;
    if (mode == VOLUME_MUTE_ONLY) {
        if (mute_word) {
            mute_word = 0;
            ui_audio_mute(0);
        } else {
            mute_word = 1;
            ui_audio_mute(1);
        }
        return;
    }
    const bool volume_key = key == RC_LEFT || key == RC_RIGHT || key == RC_MUTE ||
                            key == RC_VOLUME_UP || key == RC_VOLUME_DOWN;
    if (!volume_key) {
        if (mute_word) {
            // The mute indication stays on screen.
            vol.idle = 0;
            if (mode == VOLUME_DRAW && !osd_get_volume_bar_shown()) {
                show_bar();
                draw_bar();
                vol.redraw = 0;
            }
        } else if (mode == VOLUME_DRAW && vol.idle > BAR_IDLE_CALLS && osd_get_volume_bar_shown()) {
            osd_volume_bar_hide(0);
        }
        return;
    }
    vol.idle = 0;
    // The first key on a hidden bar loads the stored volume here and then takes its step below, so
    // that one press both shows and changes.
    if ((mode == VOLUME_DRAW || mode == VOLUME_NO_DRAW) && !osd_get_volume_bar_shown()) {
        show_bar();
        if (!mute_word)
            volume_apply_level(vol.level);
    }
    switch (key) {
    case RC_LEFT:
    case RC_VOLUME_DOWN:
        // At the bottom the key neither unmutes nor applies a level. A bar that was just shown is
        // still drawn through the redraw flag below.
        if (vol.step == 0)
            break;
        --vol.step;
        vol.level = static_cast<uint8_t>(volume_step_to_level(vol.step));
        unmute();
        if (mode == VOLUME_DRAW)
            draw_bar();
        volume_apply_level(vol.level);
        break;
    case RC_RIGHT:
    case RC_VOLUME_UP:
        // At the top the level stays, but the key still unmutes and sends the level again.
        if (vol.step < MAX_STEP) {
            ++vol.step;
            vol.level = static_cast<uint8_t>(volume_step_to_level(vol.step));
        }
        unmute();
        if (mode == VOLUME_DRAW)
            draw_bar();
        volume_apply_level(vol.level);
        break;
    default: // mute
        if (mute_word) {
            // Unmuting at step 0 goes up to step 1, level 2.
            if (vol.step == 0) {
                vol.step = 1;
                vol.level = static_cast<uint8_t>(volume_step_to_level(vol.step));
                volume_apply_level(vol.level);
            }
            mute_word = 0;
            ui_audio_mute(0);
        } else {
            mute_word = 1;
            ui_audio_mute(1);
        }
        if (mode == VOLUME_DRAW)
            draw_bar();
        break;
    }
    if (vol.redraw && mode == VOLUME_DRAW)
        draw_bar();
    vol.redraw = 0;
    // A muted bar is not hidden by the idle count, and hiding is where the level is otherwise
    // stored, so it is stored here.
    if (mute_word)
        set_volume(vol.level);
}

void volume_offset_popup_open()
{
    offset.channel = get_cur_ch_index();
    offset.stored =
        offset.channel == 0xFFFF ? NO_OFFSET : db_apply_channel_vol_offset(offset.channel);
    // A stored value outside 0..15 counts as no offset. Since stored is replaced too, closing
    // without a change writes nothing.
    if (offset.stored > MAX_OFFSET)
        offset.stored = NO_OFFSET;
    offset.offset = offset.stored;
    offset.last_key = RC_NONE;
    osd_set_volume_offset_shown(1);
    offset.frame = live_framed_region(60, 60, 200, 75, 5, LTEXT_VOLUME_OFFSET, 100);
    offset.value = Vela_GR_Create_Region(65, 94, 190, 30, 6, 0, br_region_chain_ptr);
    if (offset.value) {
        offset.value->visible = 1;
        offset.value->blend = VELA_BLEND_OPAQUE;
    }
    draw_offset_value();
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void volume_offset_popup_handler()
{
    uint8_t key;
    if (!live_take_key(&key))
        return;
    if (key == RC_REPEAT) {
        // Holding a key repeats just left and right; a repeat after another key is dropped.
        if (offset.last_key != RC_LEFT && offset.last_key != RC_RIGHT)
            return;
        key = offset.last_key;
    }
    offset.last_key = key;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (key == RC_LEFT && offset.offset > 0)
            --offset.offset;
        else if (key == RC_RIGHT && offset.offset < MAX_OFFSET)
            ++offset.offset;
        draw_offset_value();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        set_mute_flag(0);
        // Must come before volume_apply_level(), which reads the current offset, so that the user
        // hears the new value at once.
        set_cur_vol_offset(offset.offset);
        volume_apply_level(get_volume());
        break;
    case RC_MUTE:
        osd_volume_mute_toggle();
        break;
    case RC_OK:
    case RC_MENU:
    case RC_AUDIO_MODE:
    case RC_EXIT:
        close_offset_popup();
        break;
    default:
        break;
    }
}
