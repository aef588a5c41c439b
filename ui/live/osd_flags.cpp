// The overlay flags of live TV and the removal of every live overlay.
#include "ui/live/osd_flags.h"

#include "ui/framework/popup.h"
#include "ui/live/banner.h"
#include "ui/live/info_box.h"
#include "ui/live/live.h"
#include "ui/live/live_popup.h"
#include "ui/live/volume.h"
#include "ui/pvr/pvr.h"
#include "ui/vela/vela_screen.h"

// Records which live TV overlays and states are active, one bit each in a single word, and takes
// the overlays down on request. The setters and getters only change or read a bit; drawing and
// removing is done by the code that owns the overlay, which must keep its bit in step.
// osd_no_overlay_shown() tests a chosen group of bits at once, and osd_clear_tv_overlays() uses
// the bits to decide what to hide.
uint32_t osd_display_flags;

namespace
{

// Only the lowest bit of value counts, so 1 and 3 set the flag while 0 and 2 clear it. The other
// flags in the word are kept.
void put_flag(uint32_t bit, uint8_t value)
{
    if (value & 1)
        osd_display_flags |= bit;
    else
        osd_display_flags &= ~bit;
}

// Reduces the test to 0 or 1. The masked word itself would not survive the uint8_t return type:
// bit 27 alone, for example, would be cut to 0.
uint8_t flag(uint32_t bit)
{
    return (osd_display_flags & bit) ? 1 : 0;
}

} // namespace

void osd_set_banner_shown(uint8_t value)
{
    // The unsigned 1u matters for this bit, as it is the top one of the 32-bit word.
    put_flag(1u << 31, value);
}

uint8_t osd_get_banner_shown()
{
    return flag(1u << 31);
}

void osd_set_volume_bar_shown(uint8_t value)
{
    put_flag(1u << 30, value);
}

uint8_t osd_get_volume_bar_shown()
{
    return flag(1u << 30);
}

void osd_set_no_signal_shown(uint8_t value)
{
    put_flag(1u << 29, value);
}

uint8_t osd_get_no_signal_shown()
{
    return flag(1u << 29);
}

void osd_set_scrambled_shown(uint8_t value)
{
    put_flag(1u << 28, value);
}

uint8_t osd_get_scrambled_shown()
{
    return flag(1u << 28);
}

// A request rather than an overlay: the selectors set it just before they switch to
// livetv_handler. It still counts in osd_no_overlay_shown() while it is set.
void osd_set_tv_refresh(uint8_t value)
{
    put_flag(1u << 27, value);
}

uint8_t osd_get_tv_refresh()
{
    return flag(1u << 27);
}

void osd_set_digit_entry(uint8_t value)
{
    put_flag(1u << 26, value);
}

uint8_t osd_get_digit_entry()
{
    return flag(1u << 26);
}

// Read by option_menu_item_action() so that the audio selector is not opened a second time over
// itself.
void osd_set_multi_audio_shown(uint8_t value)
{
    put_flag(1u << 25, value);
}

uint8_t osd_get_multi_audio_shown()
{
    return flag(1u << 25);
}

void osd_set_subtitle_list_shown(uint8_t value)
{
    put_flag(1u << 24, value);
}

uint8_t osd_get_subtitle_list_shown()
{
    return flag(1u << 24);
}

// Set at the end of a successful multi_video_open() and cleared by multi_video_close(). The option
// pop-up refuses to open the list while it is 1.
void osd_set_multi_video_shown(uint8_t value)
{
    put_flag(1u << 23, value);
}

uint8_t osd_get_multi_video_shown()
{
    return flag(1u << 23);
}

void osd_set_signal_bar_update(uint8_t value)
{
    put_flag(1u << 22, value);
}

uint8_t osd_get_signal_bar_update()
{
    return flag(1u << 22);
}

void osd_set_info_box_shown(uint8_t value)
{
    put_flag(1u << 21, value);
}

uint8_t osd_get_info_box_shown()
{
    return flag(1u << 21);
}

void osd_set_aspect_popup_shown(uint8_t value)
{
    put_flag(1u << 20, value);
}

uint8_t osd_get_aspect_popup_shown()
{
    return flag(1u << 20);
}

void osd_set_volume_offset_shown(uint8_t value)
{
    put_flag(1u << 19, value);
}

uint8_t osd_get_volume_offset_shown()
{
    return flag(1u << 19);
}

void osd_set_mini_rec_banner_shown(uint8_t value)
{
    put_flag(1u << 18, value);
}

uint8_t osd_get_mini_rec_banner_shown()
{
    return flag(1u << 18);
}

void osd_set_play_banner_shown(uint8_t value)
{
    put_flag(1u << 17, value);
}

uint8_t osd_get_play_banner_shown()
{
    return flag(1u << 17);
}

void osd_set_message_line_shown(uint8_t value)
{
    put_flag(1u << 16, value);
}

uint8_t osd_get_message_line_shown()
{
    return flag(1u << 16);
}

// option_popup_close() returns at once while this is 0, so clearing it before the pop-up's regions
// are deleted would leave them in the chain.
void osd_set_option_menu_shown(uint8_t value)
{
    put_flag(1u << 15, value);
}

uint8_t osd_get_option_menu_shown()
{
    return flag(1u << 15);
}

void osd_set_ca_message_shown(uint8_t value)
{
    put_flag(1u << 14, value);
}

uint8_t osd_get_ca_message_shown()
{
    return flag(1u << 14);
}

void osd_set_rec_mark_shown(uint8_t value)
{
    put_flag(1u << 13, value);
}

uint8_t osd_get_rec_mark_shown()
{
    return flag(1u << 13);
}

void osd_set_instant_rec_shown(uint8_t value)
{
    put_flag(1u << 12, value);
}

uint8_t osd_get_instant_rec_shown()
{
    return flag(1u << 12);
}

// osd_clear_tv_overlays() clears this itself after closing the pop-up.
void osd_set_moving_popup_shown(uint8_t value)
{
    put_flag(1u << 11, value);
}

uint8_t osd_get_moving_popup_shown()
{
    return flag(1u << 11);
}

void osd_set_rec_icon_shown(uint8_t value)
{
    put_flag(1u << 10, value);
}

uint8_t osd_get_rec_icon_shown()
{
    return flag(1u << 10);
}

void osd_set_popup_shown(uint8_t value)
{
    put_flag(1u << 7, value);
}

uint8_t osd_get_popup_shown()
{
    return flag(1u << 7);
}

void osd_set_help_popup_shown(uint8_t value)
{
    put_flag(1u << 6, value);
}

uint8_t osd_get_help_popup_shown()
{
    return flag(1u << 6);
}

void osd_set_subtitle_changed(uint8_t value)
{
    put_flag(1u << 5, value);
}

uint8_t osd_get_subtitle_changed()
{
    return flag(1u << 5);
}

void osd_set_play_icon_shown(uint8_t value)
{
    put_flag(1u << 3, value);
}

uint8_t osd_get_play_icon_shown()
{
    return flag(1u << 3);
}

// Returns 1 when none of the listed bits is set. The volume bar, digit entry, the option pop-up
// and the audio, video and subtitle selectors are not in the mask, so the result can be 1 while
// one of them is on screen.
int osd_no_overlay_shown()
{
    constexpr uint32_t shown = OSD_FLAG_TV_REFRESH | OSD_FLAG_BANNER | OSD_FLAG_NO_SIGNAL |
                               OSD_FLAG_SCRAMBLED | OSD_FLAG_CA_MESSAGE | OSD_FLAG_INFO_BOX |
                               OSD_FLAG_REC_MARK | OSD_FLAG_MOVING_POPUP | OSD_FLAG_MESSAGE_LINE |
                               OSD_FLAG_REC_ICON | OSD_FLAG_PLAY_BANNER | OSD_FLAG_PLAY_ICON |
                               OSD_FLAG_HELP_POPUP | OSD_FLAG_POPUP;
    return (osd_display_flags & shown) ? 0 : 1;
}

// Hides each overlay whose flag is set, then composes the screen once for all of them. The option
// pop-up and the selectors are not touched, which lets option_menu_item_action() call this while
// they are up. The argument is ignored.
void osd_clear_tv_overlays(int)
{
    int removed = 0;
    if (osd_get_banner_shown()) {
        osd_banner_hide(0);
        removed = 1;
    }
    if (osd_get_volume_bar_shown()) {
        osd_volume_bar_hide(0);
        removed = 1;
    }
    if (osd_get_no_signal_shown()) {
        osd_no_signal_notice_hide(0);
        removed = 1;
    }
    if (osd_get_scrambled_shown()) {
        osd_scrambled_notice_hide(0);
        removed = 1;
    }
    if (osd_get_message_line_shown()) {
        osd_message_line_hide(0);
        removed = 1;
    }
    if (osd_get_ca_message_shown()) {
        // Closing the module's pop-up alone needs no composition.
        livetv_popup_message(LIVE_POPUP_CLOSE, 0);
        // The flag is reset here, next to the close request, so a second call does not close the
        // message again.
        osd_set_ca_message_shown(0);
    }
    if (osd_get_info_box_shown()) {
        osd_info_box(INFO_BOX_HIDE, 0, 0xFFFF);
        removed = 1;
    }
    if (osd_get_rec_mark_shown()) {
        osd_rec_mark_hide();
        removed = 1;
    }
    if (osd_get_moving_popup_shown()) {
        // The moving pop-up goes through the general pop-up close, and its own flag is cleared
        // separately afterwards.
        osd_popup_close();
        osd_set_moving_popup_shown(0);
        removed = 1;
    }
    if (osd_get_rec_icon_shown()) {
        rec_icon_hide(0);
        removed = 1;
    }
    // With no overlay removed there is nothing new to show, so the composition is skipped.
    if (removed)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}
