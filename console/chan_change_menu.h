// The console's A/V test menu ("c"): live video, audio and PCR on the current channel's PIDs, the
// still picture, the output standard and the channel-change trace level. Console task; it stores
// nothing but the trace level.
#pragma once

/// The text after "c". 0 when it matched a word, -1 after the unknown-command lines.
int chan_change_debug_menu(const char *text);
