// The DVB subtitle decoder.
#pragma once

#include <cstdint>

#include "mw/teletext/teletext.h"

/// Once at start-up: the default palettes, the semaphores, the task DVB_subtM and the decoder.
void drv_subt_init();
/// Before the toolkit writes the OSD: 0 makes the subtitle region layer switch off and give the
/// plane back, 1 (drawing straight into the front buffer) leaves it. The shown flag stays.
/// `keep`, or 0.
uint8_t drv_subt_osd_hook(uint8_t keep);

/// Stops teletext subtitles, remembers the stream and starts decoding it unless decoding runs
/// (a start while decoding changes only the remembered stream).
void drv_subt_start(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page);
/// Hides and stops DVB subtitles; safe when nothing runs.
void drv_subt_stop();
/// Stops teletext subtitles and decodes the remembered stream unless decoding runs.
void drv_subt_restart();
/// Enables the display when decoding runs and it is not enabled: 0, or the low byte of the
/// decoder's error.
int drv_subt_show();
void drv_subt_set_shown(uint8_t shown);
/// Posts a message to DVB_subtM (0 stop, 1 start with PID and page ids, 2 restart), waiting for
/// room: the result of the send.
int drv_subt_send_msg(uint32_t code, uint32_t word_1, uint32_t word_2, uint32_t word_3,
                      uint32_t word_4, uint32_t word_5);
/// Hides; when decoding runs, stops it to be resumed.
void drv_subt_suspend();
/// After a suspend that stopped decoding, decodes the remembered stream again (not shown).
void drv_subt_resume();
/// Of the program's DVB subtitling entry (from 1): 0 normal, 1 for the hard of hearing, 2 else.
int drv_subt_get_kind(uint16_t program, uint16_t entry);
/// 1 while DVB subtitle decoding runs.
int drv_subt_is_running();
/// 1 while decoding runs and its stream is this PID with these pages.
int drv_subt_is_decoding(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page);

// ---- What the live-TV screens ask of subtitles and teletext

/// 1 while the DVB subtitles' display is on.
int drv_subt_is_shown();
/// Disables the display when it is enabled; decoding goes on. 0, or the low byte of the
/// decoder's error.
int drv_subt_hide();
