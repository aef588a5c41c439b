// The names of new recordings: the default name of an instant recording and the first free
// numbered form of a name.
#pragma once

#include <cstdint>

/// Longest name with its terminator, as in a record slot and the recorded-file list.
constexpr int REC_NAME_BYTES = 38;

/// Writes into `out` (at least `max_length` bytes) `name` with the first free suffix "-%03d"
/// (max_number 1000), "-%02d" (100) or "-%d" (10; any other maximum adds no room for it) that no
/// recording of the volume, no record slot, no reserved recording and no name handed out a moment
/// ago carries. `max_length` is at most 38; the name is cut so that name and suffix stay below it.
/// 1 when a name was written; 0 when `name` is null (out made empty) or none of the numbers 1 to
/// max_number is free (out kept). Any task may call it; callers are serialised by the module's own
/// semaphore, which is held while the names are gathered and compared (it never blocks on another
/// manager's queue).
int make_unique_rec_file_name(const char *name, char *out, uint8_t max_length, uint16_t max_number);
/// Gives back a name that make_unique_rec_file_name() handed out and its caller will not use (a
/// form that names its recording again, or closes without storing it): the number is free for the
/// next name. A name not handed out, or null, changes nothing.
void rec_name_release(const char *name);

/// Fills `out` (at least 38 bytes) with the unique form of the title of the event now on air on
/// the current channel, or of the channel's name when no such event is known. 1 when a name was
/// written, 0 when none (out kept). Any task.
int make_instant_rec_name(char *out);
