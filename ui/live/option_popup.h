// The option pop-up of the WHITE key and the hot-key router, and the small selectors it opens:
// the multi-video list and the sleep timer. UI task.
#pragma once

#include <cstdint>

struct Vela_Region_Chain;

/// Item codes of the option pop-up.
enum : uint8_t {
    OPTION_AUDIO = 0,
    OPTION_VIDEO = 1,
    OPTION_VOLUME_OFFSET = 2,
    OPTION_ASPECT_RATIO = 3,
    OPTION_SLEEP_TIMER = 4,
    OPTION_TELETEXT = 6,
    OPTION_NVOD = 7,
    OPTION_MULTIFEED = 8,
    OPTION_SUBTITLE = 9,
};

/// Builds the item list, draws the pop-up and sets bit 15; 1.
int option_popup_open(uint8_t key);
void option_popup_handler();
void option_popup_close(int update);
uint8_t option_popup_is_shown();
void option_menu_item_action(uint8_t code);
void set_option_menu_origin(uint8_t flag);
uint8_t get_option_menu_origin();
/// The items the pop-up lists, and their number.
int option_popup_items(uint8_t *codes);

/// Multi-video: 1 when the selector can open (modes 0 and 3 video; 1 NVOD, 2 Multifeed never).
int multi_video_prepare(int mode);
int multi_video_open();
void multi_video_handler();
void multi_video_close();

void sleep_timer_popup_open(Vela_Region_Chain *chain, int32_t depth);
void sleep_timer_popup_handler();
void sleep_timer_popup_draw();
void sleep_timer_popup_close();
/// The minutes the pop-up shows; 0 off.
uint32_t sleep_timer_popup_minutes();
