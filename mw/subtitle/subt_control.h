// The control layer of DVB subtitles beneath the driver operations of subtitle.h: the message of
// the task DVB_subtM and the show and hide beneath drv_subt_show() and drv_subt_hide().
#pragma once

#include <cstdint>

constexpr int SUBT_CTRL_WORDS = 6;

/// Codes of a subt_ctrl_msg; any other is ignored.
constexpr uint32_t SUBT_CTRL_STOP = 0;
constexpr uint32_t SUBT_CTRL_START = 1; ///< words 1-3: PID, composition and ancillary page id
constexpr uint32_t SUBT_CTRL_RESTART = 2;

/// Six 32-bit words, big-endian.
struct subt_ctrl_msg {
    uint8_t bytes[4 * SUBT_CTRL_WORDS];
};
static_assert(sizeof(subt_ctrl_msg) == 24);

subt_ctrl_msg subt_ctrl_msg_make(uint32_t code, uint32_t word_1, uint32_t word_2, uint32_t word_3,
                                 uint32_t word_4, uint32_t word_5);
uint32_t subt_ctrl_msg_word(const subt_ctrl_msg &message, int word);

/// Under the control mutex: when decoding and not shown, the decoder's display enabled; shown
/// either way. The decoder's result, 0 when nothing was done.
uint32_t subt_main_show();
/// Under the control mutex: when decoding and shown, the region layer off, not shown, and the
/// decoder's display disabled. The decoder's result, 0 when nothing was done.
uint32_t subt_main_hide();
/// Waits for a message of DVB_subtM's queue: the bytes received.
int subt_main_receive(subt_ctrl_msg *message);
/// What DVB_subtM does with one message.
void subt_ctrl_handle(const subt_ctrl_msg &message);
/// The body of DVB_subtM.
void dvb_subt_task(uint32_t argument);
