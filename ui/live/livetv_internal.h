// What the live-TV screen's two files share: its state and the steps that the key path takes.
// The UI task only.
#pragma once

#include <cstdint>

#include "mw/dvr/play/play.h"
#include "ui/framework/ui.h"
#include "ui/vela/vela_screen.h"

namespace live_tv
{

constexpr uint16_t CI_COUNTDOWN_IDLE = 0xFFFF;

struct live_state {
    uint8_t boot_shown = 0;
    dvr_play_ctrl *play_control = nullptr;
    uint32_t first_entry_pending = 1;
    uint32_t ota_pending = 1;
    uint32_t stb_lock_pending = 1;
    uint32_t first_display_pending = 1;
    uint32_t prompt_shown = 0;
    uint8_t last_key = 0;
    uint32_t exit_count = 0;
    uint16_t ci_countdown = CI_COUNTDOWN_IDLE;
    ui_msg ci_message{};
    uint8_t ci_slot = 0;
    uint8_t video_plane_on = 1;
    uint16_t radio_idle = 0;
    uint16_t pending_pin_channel = 0;
    uint8_t ota_announced = 0;
    uint8_t factory_key_lock = 0;
    uint8_t factory_format_return = 0;
    uint32_t av_check_ticks = 0;
    int aspect_marker = 0;
    Vela_Region *aspect_region = nullptr;
};

extern live_state live;

/// The current channel is a TV channel.
bool current_is_tv();
/// MENU on live TV: the main menu, or the language set-up during the first installation, or the
/// installation lock's PIN question.
void menu_key();
/// The factory-test disk format: formats the disk behind a wait pop-up with the keys locked (from
/// the teletext key, teletext comes back when it is done); without a disk, a "no HDD" pop-up and
/// the factory reset, or nothing from the teletext key.
void factory_disk_format(bool from_teletext);

/// A key on live TV (livetv_keys.cpp), from a key message or from the key ring.
void key_path(uint8_t key, bool from_key_message, const ui_msg &message);

} // namespace live_tv
