// The on-screen keyboard: its regions, the telephone-keypad typing and its key handler.
#include "ui/framework/keyboard.h"

#include <cstring>

#include "drv/minta/front/front_key.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// What each digit key types, indexed by key and tap_index. A row starts with a character and ends
// with its own digit; the columns after that are 0, which digit() skips. Key 2 fills all eleven
// columns, so 10 is the highest index.
const uint8_t tap_rows[10][11] = {
    {' ', '0'},
    {'*', '?', '1'},
    {'A', 'B', 'C', 0xC3, 0xC8, 'a', 'b', 'c', 0xE3, 0xE8, '2'},
    {'D', 'E', 'F', 0xCF, 0xCC, 'd', 'e', 'f', 0xEC, '3'},
    {'G', 'H', 'I', 'g', 'h', 'i', '4'},
    {'J', 'K', 'L', 'j', 'k', 'l', '5'},
    {'M', 'N', 'O', 0xD2, 'm', 'n', 'o', 0xF2, '6'},
    {'P', 'Q', 'R', 'S', 0xD8, 'p', 'q', 'r', 's', 0xF8, '7'},
    {'T', 'U', 'V', 't', 'u', 'v', '8'},
    {'W', 'X', 'Y', 'Z', 0xAE, 'w', 'x', 'y', 'z', 0xBE, '9'},
};

// After an opening or an edit the text holds 1 to maximum - 1 characters, never none, and the
// cursor is the index of one of them.
struct keyboard_state {
    char text[OSD_KEYBOARD_TEXT_BYTES + 1];
    // The text as it was opened, filtered and cut, for RC_RECALL.
    char saved[OSD_KEYBOARD_TEXT_BYTES + 1];
    uint8_t maximum;
    uint8_t cursor;
    // 1 while the cursor is shown as a bar behind the text. `cursor` then stays on the last
    // character, so a new one goes to cursor + 1.
    uint8_t after_end;
    // Column of tap_rows last typed, and the digit key it belongs to.
    uint8_t tap_index;
    uint8_t tap_key;
    uint8_t last_key;
    Vela_Region *frame, *title, *input, *hint;
};

// The one keyboard. close() leaves the text in place, so the opener can fetch it after the answer
// has arrived. After a cancel it still holds the edited text, so only the answer tells whether to
// use it.
keyboard_state kb;

// Returns null when the region cannot be created. The drawing code tests for that, so the keyboard
// still takes keys without the region.
Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_TRANSPARENT;
    }
    return region;
}

int length()
{
    return static_cast<int>(std::strlen(kb.text));
}

void single_blank()
{
    kb.text[0] = ' ';
    kb.text[1] = 0;
}

// Width of the first `count` characters, measured on a cut copy. `count` must not pass
// OSD_KEYBOARD_TEXT_BYTES, the room in the copy; the caller passes the cursor, at most 36.
int32_t width_of(const char *text, int count)
{
    char part[OSD_KEYBOARD_TEXT_BYTES + 1];
    std::memcpy(part, text, static_cast<size_t>(count));
    part[count] = 0;
    return dvb_text_get_width(part);
}

void draw_input()
{
    Vela_Region *region = kb.input;
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, VELA_TRANSPARENT);
    // Centres the text: 100 pixels in the 380 wide region start at 140. The start shifts with
    // every edit, so the whole line is drawn anew.
    const int32_t start = (region->w - dvb_text_get_width(kb.text)) / 2;
    Vela_GR_Put_Str(start, 7, kb.text, 70, region, VELA_DEFAULT_FONT);
    if (kb.after_end) {
        Vela_GR_Draw_Rectangle(region, start + dvb_text_get_width(kb.text), 0, 2, region->h, 139);
    } else if (kb.cursor < length()) {
        const int32_t x = start + width_of(kb.text, kb.cursor);
        const char one[2] = {kb.text[kb.cursor], 0};
        // The bar covers the character drawn above, so that character is drawn again on top in
        // another colour.
        Vela_GR_Draw_Rectangle(region, x, 0, dvb_text_get_width(one), region->h, 139);
        Vela_GR_Put_Str(x, 7, one, 252, region, VELA_DEFAULT_FONT);
    }
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void draw_hints()
{
    Vela_Region *region = kb.hint;
    if (!region)
        return;
    // Two columns of 190 pixels each.
    const int32_t m = region->w / 2;
    Vela_GR_Put_Bitmap(7, 8, region, &keyboard_key_red);
    Vela_GR_Put_Str(27, 5, ui_text_table(195), 70, region, VELA_DEFAULT_FONT);
    Vela_GR_Put_Bitmap(m + 7, 8, region, &keyboard_key_green);
    Vela_GR_Put_Str(m + 27, 5, ui_text_table(71), 70, region, VELA_DEFAULT_FONT);
    Vela_GR_Put_Bitmap(7, 38, region, &keyboard_key_yellow);
    Vela_GR_Put_Str(27, 35, ui_text_table(388), 70, region, VELA_DEFAULT_FONT);
    Vela_GR_Put_Bitmap(m + 4, 36, region, &keyboard_key_ok);
    Vela_GR_Put_Str(m + 27, 35, ui_text_table(827), 70, region, VELA_DEFAULT_FONT);
}

// Makes the next digit start at the first character of its row, even if it is the same key as
// before.
void end_tap()
{
    kb.tap_index = 0;
    kb.tap_key = RC_NONE;
}

// Types `key`, which must be 0 to 9, at the cursor. Tapping the same key replaces the character
// with the next of its row: 2, 2, 2 gives A, B, C in one place.
void digit(uint8_t key)
{
    if (kb.after_end) {
        kb.after_end = 0;
        // Index maximum - 2 is the last a character may take; the NUL needs the one after it.
        if (kb.cursor == kb.maximum - 2)
            return;
        ++kb.cursor;
        // Appends a blank and a new end first; the tap below then overwrites the blank.
        kb.text[kb.cursor] = ' ';
        kb.text[kb.cursor + 1] = 0;
    }
    if (kb.tap_index == 10) {
        kb.tap_index = 0;
    } else if (key != kb.tap_key) {
        kb.tap_index = 0;
        kb.tap_key = key;
    } else {
        ++kb.tap_index;
    }
    // Skips the zero columns and wraps. A third tap on key 0 comes to column 2, runs on to 10 and
    // ends at column 0, the blank. It ends because every row has a character in column 0.
    while (tap_rows[key][kb.tap_index] == 0)
        kb.tap_index = kb.tap_index == 10 ? 0 : kb.tap_index + 1;
    kb.text[kb.cursor] = static_cast<char>(tap_rows[key][kb.tap_index]);
}

void remove_at(int at)
{
    // The count takes the NUL along: for "ABC" and index 1 it moves two bytes, C and the NUL.
    std::memmove(kb.text + at, kb.text + at + 1, static_cast<size_t>(length() - at));
}

// Takes the pop-up down and returns to the opener, which is current again before the answer is
// posted.
void close(uint32_t answer)
{
    Vela_Region **regions[] = {&kb.frame, &kb.title, &kb.input, &kb.hint};
    for (Vela_Region **region : regions) {
        if (*region)
            Vela_GR_Delete_Region(*region, br_region_chain_ptr);
        *region = nullptr;
    }
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    kb.cursor = 0;
    kb.after_end = 0;
    end_tap();
    ui_back_screen();
    ui_post_message(MSG_UI_TEXT_ENTRY_ANSWER, answer, 0, 0, 0);
}

} // namespace

// Call it only while the keyboard is closed, since the region pointers are overwritten without
// deleting what they point to. `text` may be null and then counts as empty; a null `title` leaves
// out the title line and its 40 pixels.
void osd_keyboard_open(int32_t y, int32_t depth, const char *text, uint8_t maximum,
                       const char *title)
{
    static const remote_key_code repeating[] = {RC_LEFT, RC_RIGHT, RC_RED, RC_GREEN, RC_YELLOW};
    drv_front_register_repeat_keys(repeating, 5);
    kb.maximum = maximum == 38 ? 38 : (maximum > 27 ? 27 : maximum);
    // With less than 2 there would be no room for a character and maximum - 2 would be negative.
    if (kb.maximum < 2)
        kb.maximum = 2;
    std::memset(kb.text, 0, sizeof kb.text);
    // Without selectors and control codes, cut to maximum - 1 characters.
    int n = 0;
    for (const char *p = text; p && *p && n < kb.maximum - 1; ++p)
        if ((static_cast<uint8_t>(*p) & 0x7F) > 0x0F)
            kb.text[n++] = *p;
    kb.text[n] = 0;
    if (kb.text[0] == 0)
        single_blank();
    std::memcpy(kb.saved, kb.text, sizeof kb.saved);
    kb.cursor = 0;
    kb.after_end = 0;
    end_tap();

    Vela_GR_Set_Back_Flag(br_region_chain_ptr);
    const int32_t h = title ? 160 : 120;
    // Reaches two pixels beyond the 400 x h panel on each side, for the border.
    kb.frame = make(158, y - 2, 404, h + 4, depth);
    if (kb.frame) {
        Vela_GR_Draw_Rectangle(kb.frame, 0, 0, 404, h + 4, 254);
        Vela_GR_Draw_Rectangle(kb.frame, 0, 0, 404, 2, 48);
        Vela_GR_Draw_Rectangle(kb.frame, 0, h + 2, 404, 2, 48);
        Vela_GR_Draw_Rectangle(kb.frame, 0, 0, 2, h + 4, 48);
        Vela_GR_Draw_Rectangle(kb.frame, 402, 0, 2, h + 4, 48);
    }
    int32_t y2 = y;
    if (title) {
        kb.title = make(160, y + 10, 400, 30, depth + 1);
        if (kb.title) {
            Vela_GR_Draw_Rectangle(kb.title, 0, 0, 400, 30, 17);
            Vela_GR_Put_Str_Width(0, 5, title, 100, kb.title, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                                  400);
        }
        y2 = y + 40;
    }
    // With y 200 and a title, the title covers 210 to 240, the input 250 to 280 and the hints 290
    // to 350, and the panel ends at 360. Without one, input and hints move up by 40.
    kb.input = make(170, y2 + 10, 380, 30, depth + 1);
    kb.hint = make(170, y2 + 50, 380, 60, depth + 1);
    draw_input();
    draw_hints();
    ui_switch_screen(osd_keyboard_handler, 1);
}

// Takes one message per call. A message that is not a key is removed from the ring and dropped.
void osd_keyboard_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code != MSG_UI_KEY)
        return;
    uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
    // A held key arrives as RC_REPEAT and acts as the key before it, so a held digit goes on
    // through its row.
    if (key == RC_REPEAT)
        key = kb.last_key;
    else
        kb.last_key = key;
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_UP:
    case RC_DOWN:
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
    case RC_BLUE:
    case RC_RECALL:
    case RC_RED:
    case RC_GREEN:
    case RC_YELLOW:
    case RC_WHITE:
        // These keys end the tap even where they do nothing else: 2, up, 2 types A again. Mute is
        // not among them, so 2, mute, 2 gives B.
        end_tap();
        break;
    default:
        break;
    }
    const int last = kb.maximum - 2;
    if (key <= 9) {
        digit(key);
    } else if (key == RC_RIGHT) {
        // The text is full here, so the cursor may not go behind it.
        if (kb.cursor == last)
            return;
        if (kb.text[kb.cursor + 1] == 0)
            kb.after_end = 1;
        else
            ++kb.cursor;
    } else if (key == RC_LEFT) {
        if (kb.after_end)
            kb.after_end = 0;
        else if (kb.cursor > 0)
            --kb.cursor;
    } else if (key == RC_RED) {
        if (kb.after_end)
            return;
        remove_at(kb.cursor);
        // The last character was removed, so the cursor goes behind the new last one, or onto a
        // blank if none is left.
        if (kb.text[kb.cursor] == 0) {
            if (kb.cursor > 0) {
                --kb.cursor;
                kb.after_end = 1;
            } else {
                single_blank();
            }
        }
    } else if (key == RC_GREEN) {
        if (kb.after_end) {
            if (kb.cursor == 0) {
                single_blank();
                kb.after_end = 0;
            } else {
                // Behind the text, this removes the last character and stays behind the text: "AB"
                // becomes "A" with the cursor at 0.
                kb.text[length() - 1] = 0;
                --kb.cursor;
            }
        } else if (kb.cursor > 0) {
            --kb.cursor;
            remove_at(kb.cursor);
        }
    } else if (key == RC_YELLOW) {
        if (kb.after_end)
            return;
        // Everything from the cursor moves one right; what passes index maximum - 2 is lost.
        const int len = length();
        const int new_len = len + 1 < last + 1 ? len + 1 : last + 1;
        // Copies from the end down, so no character is overwritten before it has moved.
        for (int i = new_len - 1; i > kb.cursor; --i)
            kb.text[i] = kb.text[i - 1];
        kb.text[new_len] = 0;
        kb.text[kb.cursor] = ' ';
    } else if (key == RC_RECALL) {
        std::memcpy(kb.text, kb.saved, sizeof kb.text);
        kb.cursor = 0;
        kb.after_end = 0;
    } else if (key == RC_MUTE) {
        osd_volume_mute_toggle();
        // The text has not changed, so it is not drawn again.
        return;
    } else if (key == RC_OK) {
        close(0);
        return;
    } else if (key == RC_MENU || key == RC_EXIT) {
        close(1);
        return;
    } else {
        return;
    }
    draw_input();
}

// A size of 1 or 2 writes only a NUL and returns 0. A size of 3 holds the two leading bytes and
// the NUL, with no text.
int osd_keyboard_get_text(char *out, int size)
{
    if (!out || size < 3) {
        if (out && size > 0)
            out[0] = 0;
        return 0;
    }
    out[0] = 0x06;
    out[1] = ' ';
    int n = length();
    if (n > kb.maximum)
        n = kb.maximum;
    if (n > size - 3)
        n = size - 3;
    std::memcpy(out + 2, kb.text, static_cast<size_t>(n));
    out[2 + n] = 0;
    return n + 3;
}
