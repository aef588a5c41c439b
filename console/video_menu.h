// The console's video menu ("v"): decoder registers, clocks, decoding modes, the video fields of
// the decoder record and re-initialisation, display mode and background, the cursor plane and its
// region, memory, and the video encoders' contrast.
#pragma once

/// Runs one command on the argument text (the line after "v" and its blanks). 0 when a word
/// matched, whatever the command's outcome; -1 after "Unknown video command\r\n". Console task
/// only: it calls the video, OSD and encoder drivers directly, beside the video task and the UI.
int video_debug_menu(const char *argument);

void video_menu_help();
/// The 46 decoder registers, two to a line; the STC through the driver's clock read.
void video_dump_regs();
