// What the DVB and teletext subtitle lists share: their row regions and how a row is drawn, the
// names of the languages, the saving of a changed choice and the way back to live TV. UI task.
#pragma once

#include <cstdint>

struct Vela_Region;

/// A row of a subtitle list: 26 high in the main chain, depth 6, visible; null when it cannot be
/// made.
Vela_Region *subtitle_row_create(int32_t x, int32_t y, int32_t w);
/// Fills the row with its box (248 focused, else 17) and its text centred 2 from the top (252
/// focused, else 70). Nothing for a null row.
void subtitle_row_draw(Vela_Region *row, const char *text, bool focused);
/// Fills the row with the transparent colour.
void subtitle_row_clear(Vela_Region *row);
/// Deletes the rows of the array, then the array (kernel heap); both may be null.
void subtitle_rows_delete(Vela_Region **rows, int count);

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
