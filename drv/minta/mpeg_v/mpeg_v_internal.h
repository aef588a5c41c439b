// The video driver's own state, shared by its files.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"

struct mpeg_v_area {
    uint32_t address; ///< physical
    uint32_t size;    ///< bytes
};

struct mpeg_v_state {
    static constexpr int INT_LEVEL = 3;
    static constexpr unsigned NOTIFY_ROWS = 16;

    int32_t playing = 0;
    int32_t first_enable = 0;
    int32_t stop_done = 0;
    int32_t release_count = -1;
    uint32_t vertical_size = 576;
    uint32_t announced_size = 576;
    uint8_t stream_16_9 = 0;
    uint8_t aspect_changed = 0;
    int32_t sync = 0;
    uint8_t wide_flag = 0;
    const uint16_t *microcode = nullptr;
    uint32_t microcode_words = 0;
    mpeg_v_area frame_parts[6] = {}; ///< buffer 0 luma, chroma, buffer 1 ..., buffer 2 ...
    mpeg_v_area anti_flicker = {};   ///< decoder address and size
    mpeg_v_area rate_buffer = {};
    os_sem_id command_lock = 0;
    mpeg_dec_config *config = nullptr; ///< the record of the last initialisation
    mpeg_v_notify_row rows[NOTIFY_ROWS] = {};
    uint32_t row_count = 0;
};

extern mpeg_v_state mpeg_v;

/// A read-modify-write of a register with external interrupts masked.
void mpeg_v_change_bits(uint32_t number, uint32_t clear, uint32_t set);
/// The decoder's microcode: VID_MICROCODE_WORDS words; word 0 is its version.
const uint16_t *mpeg_v_microcode_image();

// What the driver asks of the layers above it (system/mpeg_v_dispatch.cpp).
/// The transport menu's debug level.
int32_t mpeg_v_debug_level();
/// 1 when the current channel is a TV service, 0 for radio; -1 without a current channel.
int mpeg_v_current_channel_is_tv();
uint8_t mpeg_v_display_format_setting();
uint8_t mpeg_v_tv_is_wide();
/// The recording engine's play mode (0 none, 1 file, 2 time shift) and play status.
uint8_t mpeg_v_play_mode();
uint8_t mpeg_v_play_status();
/// Restart the running fast forward / rewind at speed 1-4.
void mpeg_v_hdd_ff(int speed);
void mpeg_v_hdd_rew(int speed);
/// The SI store's program record of the current channel's service; 0xFFFF when it has none.
uint32_t mpeg_v_current_program_index();
/// The channel manager restarts the service of that program record.
void mpeg_v_restart_program(uint16_t index);
/// Tells the UI of a new output standard (0x50103); waits for room in its queue.
void mpeg_v_tell_ui_size_changed();
/// The number of channels the database holds.
uint16_t mpeg_v_channel_count();
/// Redraws the main OSD screen after a change of output standard.
void mpeg_v_update_main_screen();
