// The information banner at the bottom of the live picture, the no-signal and scrambled notices,
// the one-line message and the event-details panel. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

/// Draws or redraws the banner for the banner channel (see live.h); `icons` 1 adds the row of
/// feature icons, which needs the service's PMT. Nothing without a current channel or with an
/// empty list view; "Banner_Title_Region or Banner_Body_Region Creation error\n" when a region
/// cannot be made.
void osd_banner_display(int icons);
/// Deletes the banner's regions; `update` 1 also composes the chain.
void osd_banner_hide(int update);
/// Redraws the clock and the sleep timer and composes the chain.
void osd_banner_update_time();
/// Redraws the event lines without composing.
void osd_banner_redraw_events();
/// Clears and redraws the channel line.
void osd_banner_redraw_channel();
/// The banner's time-out and the event-line refresh: once per live-TV tick.
void livetv_banner_tick();
/// Clears the banner's time-out count.
void livetv_banner_reset_timeout();

void osd_no_signal_notice_show();
void osd_no_signal_notice_hide(int update);
/// `mode` 1 opens only the pop-up; other values also the region and the banner with icons.
void osd_scrambled_notice_show(int mode);
void osd_scrambled_notice_hide(int update);
/// 1 when the scrambled region is not shown and the time-out of `component` (0 video, 1 audio)
/// concerns the current service's main stream.
int osd_stream_timeout_applies(uint32_t component);
/// Set the region's visible flag without drawing; 0 when the region does not exist, else 1.
int osd_no_signal_region_reveal();
int osd_no_signal_region_conceal();
int osd_scrambled_region_reveal();
int osd_scrambled_region_conceal();

/// A one-line message of `characters` x 10 by `height` pixels at (x, y).
void osd_message_line_show(int32_t x, int32_t y, int32_t characters, int32_t height,
                           const char *text, int ignored);
void osd_message_line_hide(int update);

/// The event-details panel: mode 0 live TV (key 25 opens and closes), 1 playback (key 24
/// opens); 12/13 page, 10 the current event, 11 the next one.
void osd_rec_mark_key(int mode, uint8_t key);
void osd_rec_mark_hide();
/// 1 when the banner channel has a first EPG event.
int osd_banner_has_event();

/// The progress bar's filled width 0..50 of an event (MJD << 16 | minute) at `now`.
int banner_progress_width(uint32_t start, uint32_t end, uint32_t now);
