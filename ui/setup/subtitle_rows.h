// What the DVB and teletext subtitle lists share: their row regions and how a row is drawn, the
// names of the languages, the saving of a changed choice and the way back to live TV. UI task.
#pragma once

#include <cstdint>

struct Vela_Region;

/// The play engine's play-state notice.
constexpr uint32_t MSG_UI_PLAY_STATE = 0x50a01;

/// The window of a subtitle list: its framed region, the regions of its shown rows (an array of
/// the kernel heap) and whether it has a scroll bar.
struct subtitle_window {
    Vela_Region *frame = nullptr;
    Vela_Region **rows = nullptr;
    int shown_rows = 0;
    bool scroll = false;
};

/// Creates the window at (60, 60), `width` wide, titled `title`, with `shown_rows` rows of a list
/// of `list_rows` (a scroll bar above 5, at `first`), and sets the list-shown flag. When the row
/// array cannot be had, prints `malloc_error` and deletes the window again: false.
bool subtitle_window_create(subtitle_window &w, int32_t width, uint16_t title, int list_rows,
                            int shown_rows, int first, const char *malloc_error);
/// Deletes the rows, the scroll bar and the window; the list-shown flag stays.
void subtitle_window_delete(subtitle_window &w);

/// Takes one message from the UI ring: MSG_UI_PLAY_STATE for the play engine's notice, MSG_UI_KEY
/// with the key, 0 for none or any other.
uint32_t subtitle_list_take(uint8_t *key);
/// Fills the row with its box (248 focused, else 17) and its text centred 2 from the top (252
/// focused, else 70). Nothing for a null row.
void subtitle_row_draw(Vela_Region *row, const char *text, bool focused);
/// Fills the row with the transparent colour.
void subtitle_row_clear(Vela_Region *row);

/// The text of a broadcast three-letter code: its language's name in the menu language, or the
/// three letters as they came when the code table does not hold it. `letters` holds at least 4.
const char *subtitle_code_text(const char code[3], char *letters);
/// The name of a language row that a recording keeps; "unknown" for a row outside the table.
const char *subtitle_row_text(uint16_t row);

/// Shows "Saving Information" while the service database is written to flash. When the write
/// fails the failure is printed and "Error" stays for a second; the choice stays in RAM. 0 when
/// saved.
int subtitle_save_choice();
/// Back to live TV: asks it to redraw, closes the option menu when it is shown, updates the screen
/// and makes livetv_handler current.
void subtitle_list_return_live();
