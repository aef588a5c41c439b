// The DVB subtitle decoder.
#pragma once

#include <cstdint>

/// 0 on success.
int drv_subt_init();
/// Before the toolkit writes the OSD: 0 makes the subtitle layer give up the OSD and its regions,
/// 1 (drawing straight into the front buffer) leaves it.
void drv_subt_osd_hook(int keep);
/// Teletext insertion for the PID on demultiplexer 0 (`demux` is not used): 0 or an error.
int drv_ttx_start(uint8_t demux, uint16_t pid);
int drv_ttx_stop();
/// 1 while the teletext page display is active.
int osd_ttxt_is_started();
/// The teletext screen.
void osd_ttxt_handler();

/// Stops teletext subtitles and starts DVB subtitle decoding of that stream.
void drv_subt_start(uint16_t pid, uint16_t composition_page, uint16_t ancillary_page);
/// Hides and stops DVB subtitles.
void drv_subt_stop();
/// 1 while DVB subtitle decoding runs.
int drv_subt_is_running();
/// Starts teletext subtitles when no DVB subtitle runs (magazine 0 means 8; page in BCD).
void osd_ttxt_subtitle_start(uint16_t language, uint8_t magazine, uint8_t page);
void osd_ttxt_subtitle_stop();

// ---- What the live-TV screens ask of subtitles and teletext

/// Enables (1) or disables the subtitle layer.
void STOSD_EnableDisplay(int on);
/// 1 while the DVB subtitles' display is on.
int drv_subt_is_shown();
/// Shows DVB subtitles when they are not shown; hides their display.
void osd_dvb_subtitle_show();
void drv_subt_hide();
/// The teletext pump of the live-TV, playback and teletext screens.
void osd_ttxt_process();
/// Opens the teletext display on page 100; 1 when it opened.
int osd_ttxt_start_page(int mode);
/// Loads the subtitle entries of the current service (mode 0 live); 1 when there are some.
int dvb_subtitle_info_load(int mode);
int subtitle_info_load(int mode);
/// The subtitle lists.
void dvb_subtitle_list_open();
void dvb_subtitle_language_handler();
void osd_subtitle_language_initialize(int mode);
void osd_subtitle_language_handler();
