// The serial dump's status words on the front display, and its log on the screen.
#pragma once

// The codes of serial_dl_fp_status().
constexpr int SERIAL_DL_STATUS_PROGRAM = 0; ///< "prog"
constexpr int SERIAL_DL_STATUS_DATA = 1;    ///< "data"
constexpr int SERIAL_DL_STATUS_FACTORY = 2; ///< "fact"
constexpr int SERIAL_DL_STATUS_READY = 3;   ///< "rdyz"
constexpr int SERIAL_DL_STATUS_DONE = 4;    ///< "done"
constexpr int SERIAL_DL_STATUS_ERROR = 5;   ///< "errz"
constexpr int SERIAL_DL_STATUS_PERCENT = 6; ///< "pr" and the number
constexpr int SERIAL_DL_STATUS_TIME = 8;    ///< "t" and the number
constexpr int SERIAL_DL_STATUS_OTA = 9;     ///< "OTA."
constexpr int SERIAL_DL_STATUS_ALL = 11;    ///< "all."

/// Shows the word of a code on the front display; an unknown code shows nothing new.
void serial_dl_fp_status(int code, int number);
/// Adds a text to the on-screen log of the dump (291 x 306 pixels at 171, 263), made on first use.
void serial_dl_log(const char *text);
