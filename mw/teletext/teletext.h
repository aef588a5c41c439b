// Teletext: what the rest of the receiver calls. Insertion into the VBI (ttx_insert.h), decoding
// and the page store (ttxt_decode.h), the shared display state and teletext subtitles
// (ttxt_state.h); the screen, its pump and the renderer live with the other screens
// (ui/teletext/ttxt_screen.h).
#pragma once

#include <cstdint>

/// Teletext insertion for the PID on demultiplexer 0 (`demux` is not used): 0 or an error; a start
/// while insertion runs changes nothing.
int drv_ttx_start(uint8_t demux, uint16_t pid);
/// 0, or the error of the tear-down; nothing when stopped.
int drv_ttx_stop();
/// 1 while the teletext screen is open.
int osd_ttxt_is_started();
/// Starts teletext subtitles of the page (magazine 0 means 8, page as two BCD digits) with the
/// language's national options (`language` is a row of the ISO 639 table). Refused, with nothing
/// changed, while teletext subtitles are on, while DVB subtitles run, and for a page byte with a
/// digit above 9. Callers that change the page stop first.
void osd_ttxt_subtitle_start(uint16_t language, uint8_t magazine, uint8_t page);
/// Leaves teletext-subtitle mode; safe when it is off.
void osd_ttxt_subtitle_stop();
/// 1 while teletext subtitles are on.
int osd_ttxt_subtitle_is_on();
