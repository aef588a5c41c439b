// The console's channel menu ("ch"): zap to a channel, print a channel record field by field, and
// store the services of the stream being received as channels.
#pragma once

#include <cstdint>

/// One command on the text after "ch" and its blanks; 0 in every case. Console task only.
int dbg_ch_menu(const char *text);
void dbg_ch_help();
/// Prints record `index` of the channel table; an index beyond the table prints one line.
void dbg_ch_info(long index);
/// Stores the services of the current stream's SI store as channels of transponder `tp`.
void dbg_ch_store(long tp);
