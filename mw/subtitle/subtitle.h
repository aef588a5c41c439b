// The DVB subtitle decoder.
#pragma once

#include <cstdint>

/// Once at start-up: the default palettes, the semaphores, the task DVB_subtM and the decoder.
void drv_subt_init();
/// Before the toolkit writes the OSD: 0 makes the subtitle region layer switch off and give the
/// plane back, 1 (drawing straight into the front buffer) leaves it. The shown flag stays.
/// `keep`, or 0.
uint8_t drv_subt_osd_hook(uint8_t keep);
/// Teletext insertion for the PID on demultiplexer 0 (`demux` is not used): 0 or an error.
int drv_ttx_start(uint8_t demux, uint16_t pid);
int drv_ttx_stop();
/// 1 while the teletext page display is active.
int osd_ttxt_is_started();
/// The teletext screen.
void osd_ttxt_handler();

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
/// Starts teletext subtitles when no DVB subtitle runs (magazine 0 means 8; page in BCD).
void osd_ttxt_subtitle_start(uint16_t language, uint8_t magazine, uint8_t page);
void osd_ttxt_subtitle_stop();

// ---- What the live-TV screens ask of subtitles and teletext

/// 1 while the DVB subtitles' display is on.
int drv_subt_is_shown();
/// Disables the display when it is enabled; decoding goes on. 0, or the low byte of the
/// decoder's error.
int drv_subt_hide();
/// The teletext pump of the live-TV, playback and teletext screens.
void osd_ttxt_process();
/// Opens the teletext display on page 100; 1 when it opened.
int osd_ttxt_start_page(int mode);
