// The console's audio menu ("a"): decoder registers and clocks, decoding modes, the audio fields of
// the decoder record and re-initialisation, beeps and melodies, synchronisation, channel mode,
// error recovery and the MP3 player's test commands.
#pragma once

/// Runs one command on the argument text (the line after "a" and its blanks); words are matched
/// case-sensitively as prefixes. 0 in every case. Console task only: it calls the audio driver
/// beside live TV and the MP3 engine; a beep or melody blocks until its tones are queued (up to
/// 3.1 s a tone).
int audio_debug_menu(const char *argument);

void audio_menu_help();
/// The decoder registers two to a line; STC and PTS through the driver's clock reads, left out
/// when a read fails.
void audio_dump_regs();
