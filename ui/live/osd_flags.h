// The overlay flags of live TV: one bit per overlay that is on screen, and the two operations
// built on them. Every reader and writer runs in UI_mgr; the word is neither saved nor locked.
//
// Each setter stores only bit 0 of its argument (2 clears the flag); each getter returns 0 or 1.
#pragma once

#include <cstdint>

/// Bits of osd_display_flags (declared in ui/live/live.h).
enum : uint32_t {
    OSD_FLAG_PLAY_ICON = 1u << 3,
    OSD_FLAG_SUBTITLE_CHANGED = 1u << 5,
    OSD_FLAG_POPUP = 1u << 7,
    OSD_FLAG_REC_ICON = 1u << 10,
    OSD_FLAG_MOVING_POPUP = 1u << 11,
    OSD_FLAG_INSTANT_REC = 1u << 12,
    OSD_FLAG_REC_MARK = 1u << 13,
    OSD_FLAG_CA_MESSAGE = 1u << 14,
    OSD_FLAG_OPTION_MENU = 1u << 15,
    OSD_FLAG_MESSAGE_LINE = 1u << 16,
    OSD_FLAG_PLAY_BANNER = 1u << 17,
    OSD_FLAG_MINI_REC_BANNER = 1u << 18,
    OSD_FLAG_VOLUME_OFFSET = 1u << 19,
    OSD_FLAG_INFO_BOX = 1u << 21,
    OSD_FLAG_SIGNAL_BAR_UPDATE = 1u << 22,
    OSD_FLAG_MULTI_VIDEO = 1u << 23,
    OSD_FLAG_SUBTITLE_LIST = 1u << 24,
    OSD_FLAG_MULTI_AUDIO = 1u << 25,
    OSD_FLAG_DIGIT_ENTRY = 1u << 26,
    OSD_FLAG_VOLUME_BAR = 1u << 30,
    OSD_FLAG_BANNER = 1u << 31,
};

/// Setters and getters of the bits, by the bit's name.
void osd_set_banner_shown(uint8_t value);
uint8_t osd_get_banner_shown();
void osd_set_volume_bar_shown(uint8_t value);
uint8_t osd_get_volume_bar_shown();
void osd_set_no_signal_shown(uint8_t value);
uint8_t osd_get_no_signal_shown();
void osd_set_scrambled_shown(uint8_t value);
uint8_t osd_get_scrambled_shown();
void osd_set_tv_refresh(uint8_t value = 1);
uint8_t osd_get_tv_refresh();
void osd_set_digit_entry(uint8_t value);
uint8_t osd_get_digit_entry();
void osd_set_multi_audio_shown(uint8_t value);
uint8_t osd_get_multi_audio_shown();
void osd_set_subtitle_list_shown(uint8_t value);
uint8_t osd_get_subtitle_list_shown();
void osd_set_multi_video_shown(uint8_t value);
uint8_t osd_get_multi_video_shown();
void osd_set_signal_bar_update(uint8_t value);
uint8_t osd_get_signal_bar_update();
void osd_set_info_box_shown(uint8_t value);
uint8_t osd_get_info_box_shown();
void osd_set_aspect_popup_shown(uint8_t value);
uint8_t osd_get_aspect_popup_shown();
void osd_set_volume_offset_shown(uint8_t value);
uint8_t osd_get_volume_offset_shown();
void osd_set_mini_rec_banner_shown(uint8_t value);
uint8_t osd_get_mini_rec_banner_shown();
void osd_set_play_banner_shown(uint8_t value);
uint8_t osd_get_play_banner_shown();
void osd_set_message_line_shown(uint8_t value);
uint8_t osd_get_message_line_shown();
void osd_set_option_menu_shown(uint8_t value);
uint8_t osd_get_option_menu_shown();
void osd_set_ca_message_shown(uint8_t value);
uint8_t osd_get_ca_message_shown();
void osd_set_rec_mark_shown(uint8_t value);
uint8_t osd_get_rec_mark_shown();
void osd_set_instant_rec_shown(uint8_t value);
uint8_t osd_get_instant_rec_shown();
void osd_set_moving_popup_shown(uint8_t value);
uint8_t osd_get_moving_popup_shown();
void osd_set_rec_icon_shown(uint8_t value);
uint8_t osd_get_rec_icon_shown();
void osd_set_popup_shown(uint8_t value);
uint8_t osd_get_popup_shown();
void osd_set_help_popup_shown(uint8_t value);
uint8_t osd_get_help_popup_shown();
void osd_set_subtitle_changed(uint8_t value);
uint8_t osd_get_subtitle_changed();
void osd_set_play_icon_shown(uint8_t value);
uint8_t osd_get_play_icon_shown();

/// 1 when bit 7 is clear and none of the bits of the live overlays, the request and the
/// playback's icon and banner is set.
int osd_no_overlay_shown();
