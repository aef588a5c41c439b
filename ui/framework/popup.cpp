// Pop-up message boxes: layout by kind, key handlers, PIN entry, closing and the time-out.
#include "ui/framework/popup.h"

#include <algorithm>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/master_code.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Colours.
constexpr uint8_t BOX = 254;
constexpr uint8_t FRAME = 42;
// Also the background of the PIN field, while FRAME doubles as the colour of a button without
// focus.
constexpr uint8_t FOCUSED = 127;
constexpr uint8_t TEXT = 70;
constexpr uint8_t BUTTON_TEXT = 252;

// All boxes share this left edge and width. Two buttons of 191 fill the width exactly, and three
// of 124 end 10 pixels short of it.
constexpr int32_t BOX_X = 171;
constexpr int32_t BOX_W = 382;
constexpr int32_t PIN_FIELD_H = 30;
constexpr int32_t RETRY_MS = 200; // a time-out that could not be told to UI_mgr tries again

constexpr const char *TIMER_NAME = "poup_time_out_notify";

// The digits typed so far, as a count and a decimal number. The count is needed beside the value
// because leading zeros vanish in it: after 0, 0, 4 the value is 4 but the count is 3.
struct pin_entry {
    uint8_t count; // 0-4
    uint16_t value;
};

// The one pop-up, its regions and the entry state kept between key presses.
struct popup_state {
    // The caller's chain, borrowed from opening to closing. It must outlive the pop-up, because
    // closing deletes the regions from it and updates the screen through it.
    Vela_Region_Chain *chain;
    uint32_t kind;
    uint32_t handler;
    int32_t timeout_ms;
    uint8_t answer_key;
    timer_handle timer; // 0: none
    uint32_t opening;   // counts the openings, so a late time-out finds its own
    Vela_Region *box;
    // The third stays null for the two-button kinds.
    Vela_Region *buttons[3];
    Vela_Region *pin_field;
    uint8_t yes_focus;    // 1 "Yes", 0 "No"
    uint8_t button_focus; // 0-2
    // One entry for each PIN kind, indexed by the kind's distance from OSD_POPUP_PIN.
    pin_entry pins[4];    // kinds 6-9
    // Outlives the closing of kind 7, since kind 8 is a separate opening that compares against it.
    uint16_t new_pin;     // entered in kind 7, checked by kind 8
    // Shared by kinds 6 and 9 and kept when a pop-up closes, so closing and reopening does not
    // give new tries. A correct entry or the end of a lockout clears it.
    uint8_t wrong_entries;
    bool locked_out;
    uint32_t locked_since; // kernel ticks
    bool stored_pin_only;  // this opening's PIN check ignores the master code
};

popup_state popup = {};

const Vela_Font *font()
{
    return VELA_DEFAULT_FONT;
}

int wrapped_lines(const char *text, int32_t width)
{
    // A null text counts as one line, which keeps the height formulas built on 30 * (n - 1) at
    // their one-line size.
    return text ? Vela_GR_Count_Lines(text, width, font()) : 1;
}

Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t blend)
{
    // Creates the region in popup.chain, so the chain must be set first. The result is null when
    // creation fails, and the builders and drawing functions test for that.
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, popup.chain);
    if (region) {
        region->visible = 1;
        region->blend = blend;
    }
    return region;
}

void refresh()
{
    Vela_OSD_Update_Screen(popup.chain);
}

void draw_frame(Vela_Region *box)
{
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        0, 0, box->w, box->h, BOX, box, &popup_corner_top_left, &popup_corner_top_right,
        &popup_corner_bottom_left, &popup_corner_bottom_right);
}

void draw_bitmap_frame(Vela_Region *box)
{
    Vela_GR_Draw_Bitmap_Rectangle(0, 0, box->w, box->h, box, &popup_frame_top_left,
                                  &popup_frame_top_right, &popup_frame_bottom_left,
                                  &popup_frame_bottom_right);
}

// Kinds 4-8 and 13-15 fill the box under the text with the frame colour.
void fill_below_text(Vela_Region *box, int frame_lines)
{
    // With a box of 30 * (n - 1) + 104 the band comes out 44 high for each n. One line: box 104,
    // band from 52 to 96. Two lines: box 134, band from 82 to 126. The buttons or the PIN field
    // lie over it.
    const int32_t top = frame_lines == 1 ? box->h / 2 : 30 * frame_lines + 22;
    Vela_GR_Draw_Rectangle(box, 2, top, box->w - 4, box->h - 8 - top, FRAME);
}

// A text line of kinds 1, 3 and 10: at x 50 without alignment, else aligned across the box.
void put_line(Vela_Region *box, int32_t y, const char *text, uint8_t alignment)
{
    if (!text)
        return;
    if (alignment == 0)
        Vela_GR_Put_Str(50, y, text, TEXT, box, font());
    else
        Vela_GR_Put_Str_Width(0, y, text, TEXT, box, font(), alignment, box->w);
}

void put_centred(Vela_Region *box, int32_t y, const char *text)
{
    if (text)
        Vela_GR_Put_Str_Width(0, y, text, TEXT, box, font(), VELA_ALIGN_CENTRE, box->w);
}

void put_wrapped(Vela_Region *box, const char *text, int32_t x, int32_t y, int32_t width,
                 int32_t line_height, int lines)
{
    if (text)
        Vela_GR_Put_Multiline_Str(box, text, line_height, x, y, width, line_height * lines, TEXT, 0,
                                  font());
}

// ---- Buttons

const uint16_t *button_labels(uint32_t kind)
{
    // The order of the labels is the order of the buttons, and the handlers turn the button index
    // into an answer, so reordering a row changes what OK reports. YES_NO has two entries only;
    // callers must stop at button_count().
    static const uint16_t YES_NO[] = {TEXT_YES, TEXT_NO};
    static const uint16_t SAVE_DISCARD[] = {TEXT_SAVE, TEXT_DISCARD, TEXT_RESTART};
    static const uint16_t SAVE_CUT[] = {TEXT_SAVE, TEXT_CUT, TEXT_CANCEL};
    static const uint16_t NOW_LATER[] = {TEXT_NOW, TEXT_LATER, TEXT_REFUSE};
    switch (kind) {
    case OSD_POPUP_YES_NO:
    case OSD_POPUP_YES_NO_YES:
        return YES_NO;
    case OSD_POPUP_SAVE_DISCARD:
        return SAVE_DISCARD;
    case OSD_POPUP_SAVE_CUT:
        return SAVE_CUT;
    default:
        return NOW_LATER;
    }
}

bool two_buttons(uint32_t kind)
{
    return kind == OSD_POPUP_YES_NO || kind == OSD_POPUP_YES_NO_YES;
}

int button_count()
{
    return two_buttons(popup.kind) ? 2 : 3;
}

bool button_focused(int i)
{
    // With two buttons, button 0 is "Yes": it has the focus when yes_focus is 1, and button 1 when
    // it is 0. With three, the focus is a plain index.
    return two_buttons(popup.kind) ? (i == 0) == (popup.yes_focus == 1) : i == popup.button_focus;
}

void draw_buttons()
{
    const uint16_t *labels = button_labels(popup.kind);
    const int32_t label_y = two_buttons(popup.kind) ? 7 : 5;
    for (int i = 0; i < button_count(); ++i) {
        Vela_Region *button = popup.buttons[i];
        if (!button)
            continue;
        Vela_GR_Draw_Rectangle(button, 0, 0, button->w, button->h,
                               button_focused(i) ? FOCUSED : FRAME);
        Vela_GR_Put_Str_Width(0, label_y, ui_text_table(labels[i]), BUTTON_TEXT, button, font(),
                              VELA_ALIGN_CENTRE, button->w);
    }
}

// ---- The PIN field

bool pin_kind(uint32_t kind)
{
    // Depends on the four PIN kinds having consecutive codes, as does the index in entry().
    return kind >= OSD_POPUP_PIN && kind <= OSD_POPUP_PIN_TEXT;
}

pin_entry &entry()
{
    // Valid only while popup.kind is a PIN kind. osd_popup_close() resets the kind, so the entry
    // must be read and cleared before finish() is called.
    return popup.pins[popup.kind - OSD_POPUP_PIN];
}

void draw_pin_cells()
{
    Vela_Region *field = popup.pin_field;
    if (!field)
        return;
    // Repainting the whole field removes the old markers, which lets a deleted digit turn back
    // into a free cell. With two digits entered, the markers stand at x 149 and 169 and the free
    // ones at 191 and 211.
    Vela_GR_Draw_Rectangle(field, 0, 0, field->w, field->h, FOCUSED);
    for (int i = 0; i < 4; ++i) {
        if (i < entry().count)
            Vela_GR_Put_Bitmap(149 + 20 * i, 8, field, &pin_marker_entered);
        else
            Vela_GR_Put_Bitmap(151 + 20 * i, 10, field, &pin_marker_free);
    }
}

// ---- Opening, by kind

void build_message(uint32_t lines, const char *text1, const char *text2, uint8_t alignment,
                   int32_t depth)
{
    popup.box = make_region(BOX_X, 275, BOX_W, lines > 1 ? 95 : 65, depth + 1, 1);
    if (!popup.box)
        return;
    draw_frame(popup.box);
    put_line(popup.box, 20, text1, alignment);
    if (lines > 1)
        put_line(popup.box, 55, text2, alignment);
}

void build_text(const char *text1, int32_t depth)
{
    // Two spare lines are added, up to ten in all. A text of three lines gets n = 5 and a box 153
    // high; from eight lines on the box stays at 278.
    const int n = std::min(wrapped_lines(text1, 342) + 2, 10);
    popup.box = make_region(BOX_X, 225, BOX_W, 25 * n + 28, depth + 1, 1);
    if (!popup.box)
        return;
    draw_bitmap_frame(popup.box);
    put_wrapped(popup.box, text1, 20, 20, 342, 25, n);
}

void build_buttons(const char *text1, int32_t depth)
{
    const int n = wrapped_lines(text1, 322);
    popup.box = make_region(BOX_X, 205, BOX_W, 30 * (n - 1) + 104, depth + 1, 1);
    if (!popup.box)
        return;
    draw_frame(popup.box);
    // For two buttons the band starts below the last text line; for three it starts at half the
    // box height. With a text of two lines the box is 134 high and the band starts at 82 or at 67.
    fill_below_text(popup.box, two_buttons(popup.kind) ? n : 1);
    if (n == 1)
        put_centred(popup.box, 20, text1);
    else
        put_wrapped(popup.box, text1, 30, 20, 322, 30, n);
    const int count = button_count();
    const int32_t width = count == 2 ? 191 : 124;
    // The buttons move down 30 pixels per extra text line, in step with the box height. For two
    // buttons and one line, y 265 is 60 below the box top at 205, inside the band that starts at
    // 52.
    const int32_t y = 30 * (n - 1) + (count == 2 ? 265 : 263);
    for (int i = 0; i < count; ++i)
        popup.buttons[i] = make_region(BOX_X + width * i, y, width, 34, depth + 2, 2);
    // The focus at opening decides what a bare OK answers: "No" for OSD_POPUP_YES_NO, "Yes" for
    // OSD_POPUP_YES_NO_YES, the first button for OSD_POPUP_NOW_LATER and the middle one for the
    // other two kinds.
    popup.yes_focus = popup.kind == OSD_POPUP_YES_NO_YES ? 1 : 0;
    popup.button_focus = popup.kind == OSD_POPUP_NOW_LATER ? 0 : 1;
    draw_buttons();
}

void build_pin(uint32_t lines, const char *text1, const char *text2, int32_t depth)
{
    // A second line makes the box start 30 higher and grow by 30, so its bottom stays at 309 (205
    // + 104 or 175 + 134) and the PIN field can keep its fixed y of 263.
    const bool two = lines > 1 && text2;
    popup.box = make_region(BOX_X, two ? 175 : 205, BOX_W, two ? 134 : 104, depth + 1, 1);
    if (!popup.box)
        return;
    draw_frame(popup.box);
    fill_below_text(popup.box, static_cast<int>(lines));
    put_centred(popup.box, 20, text1);
    if (two)
        put_centred(popup.box, 50, text2);
    popup.pin_field = make_region(BOX_X, 263, BOX_W, PIN_FIELD_H, depth + 2, 1);
    draw_pin_cells();
}

void build_pin_text(uint32_t lines, const char *text1, const char *text2, int32_t depth)
{
    const bool two = lines > 1 && text2;
    const int m = two ? std::min(wrapped_lines(text2, 362), 5) : 1;
    // The height and the field position below grow together, leaving 16 pixels under the PIN
    // field. For m = 3 the box is 134 + 46 + 16 = 196 high from y 175, and the field at 46 * 3 +
    // 187 = 325 ends at 355, with the box ending at 371.
    int32_t height = two ? 134 : 104;
    if (m > 1)
        height += 46 * (m - 2) + 16;
    popup.box = make_region(BOX_X, two ? 175 : 205, BOX_W, height, depth + 1, 1);
    if (!popup.box)
        return;
    draw_bitmap_frame(popup.box);
    put_centred(popup.box, 20, text1);
    if (two && m > 1)
        put_wrapped(popup.box, text2, 23, 60, 352, 30, m);
    else if (two)
        put_centred(popup.box, 50, text2);
    popup.pin_field =
        make_region(BOX_X, m > 1 ? 46 * m + 187 : 263, BOX_W, PIN_FIELD_H, depth + 2, 1);
    draw_pin_cells();
}

void build_key_text(uint32_t lines, const char *text1, const char *text2, uint8_t alignment,
                    int32_t depth)
{
    // Only the second text wraps, to five lines at most, and each line past the first adds 30 to
    // the box: three lines make it 95 + 60 = 155 high.
    const int m = lines > 1 && text2 ? std::min(wrapped_lines(text2, 342), 5) : 1;
    int32_t height = lines > 1 ? 95 : 65;
    if (m > 1)
        height += 30 * (m - 1);
    popup.box = make_region(BOX_X, 205, BOX_W, height, depth + 1, 1);
    if (!popup.box)
        return;
    draw_bitmap_frame(popup.box);
    put_line(popup.box, 20, text1, alignment);
    if (lines > 1 && m > 1)
        put_wrapped(popup.box, text2, 30, 55, 342, 35, m);
    else if (lines > 1)
        put_line(popup.box, 55, text2, alignment);
}

void build_icon_message(uint32_t lines, const char *text1, const char *text2, uint8_t alignment,
                        int32_t depth)
{
    // The wrapped line count matters only for a single text, where the box grows with it: two
    // lines give 80. With two texts the height is fixed and each takes one row to the right of the
    // icon.
    const int n = wrapped_lines(text1, 322);
    popup.box = make_region(BOX_X, 275, BOX_W, lines > 1 ? 80 : 30 * n + 20, depth + 1, 1);
    if (!popup.box)
        return;
    draw_frame(popup.box);
    Vela_GR_Put_Bitmap(10, 12, popup.box, &popup_icon_notice);
    if (lines > 1) {
        Vela_GR_Put_Str_Align(50, 15, text1, TEXT, popup.box, font(), alignment, 322, 20);
        Vela_GR_Put_Str_Align(50, 45, text2, TEXT, popup.box, font(), alignment, 322, 20);
    } else {
        put_wrapped(popup.box, text1, 50, 15, 322, 30, n);
    }
}

void delete_regions()
{
    // The pointers are cleared as well as the regions deleted, because a later opening of another
    // kind creates only some of them, and the drawing and key code takes a non-null pointer as a
    // live region.
    for (Vela_Region *&button : popup.buttons) {
        Vela_GR_Delete_Region(button, popup.chain);
        button = nullptr;
    }
    Vela_GR_Delete_Region(popup.pin_field, popup.chain);
    popup.pin_field = nullptr;
    Vela_GR_Delete_Region(popup.box, popup.chain);
    popup.box = nullptr;
}

bool has_key_handler(uint32_t kind)
{
    // Opening switches to a key handler and closing goes back from it on the strength of this same
    // test, so both must get the same result for a kind or the screens get out of step. The ranges
    // rest on the order of the kind codes. For other kinds the keys stay with the screen below.
    return (kind >= OSD_POPUP_KEY && kind <= OSD_POPUP_KEY_TEXT) ||
           (kind >= OSD_POPUP_SAVE_DISCARD && kind <= OSD_POPUP_NOW_LATER);
}

void end_timer()
{
    // May run twice for one pop-up: osd_popup_time_out() ends the timer and then osd_popup_close()
    // comes here again, finding the handle already 0.
    if (popup.timer) {
        os_timer_stop(popup.timer);
        os_timer_delete(&popup.timer);
        popup.timer = 0;
    }
}

void answer(uint32_t p1, uint32_t p2 = 0)
{
    // The opening number goes along so that a receiver can compare it with osd_popup_opening().
    // Closing leaves that number unchanged, so finish() can still send it afterwards.
    ui_post_message(MSG_UI_POPUP_ANSWER, p1, p2, 0, popup.opening);
}

// Ends a pop-up from its key handler: close, then answer, so the screen below reads it.
void finish(uint32_t p1, uint32_t p2 = 0)
{
    osd_popup_close();
    answer(p1, p2);
}

// One key message from the ring, or none.
bool take_key(uint8_t *key, ui_msg *message)
{
    if (ui_ring_count() == 0)
        return false;
    // The message is taken out before its code is looked at, so anything other than a key is
    // consumed here and dropped.
    ui_ring_get(message);
    if (message->code != MSG_UI_KEY)
        return false;
    *key = static_cast<uint8_t>(message->p1 & 0xFF);
    return true;
}

bool regions_missing(bool need_buttons, bool need_pin, const char *line)
{
    // Covers regions whose creation failed: the key handlers print the line and ignore the key.
    // Buttons are checked up to button_count() only, as a null third button is normal for
    // two-button kinds.
    bool missing = !popup.box || (need_pin && !popup.pin_field);
    for (int i = 0; need_buttons && i < button_count(); ++i)
        missing = missing || !popup.buttons[i];
    if (missing)
        kernel::printf("%s", line);
    return missing;
}

constexpr const char *NO_REGION = "\r\n dialog region don't exist";
constexpr const char *NO_PIN_REGION = "dialog region don't exist\n";

bool is_digit(uint8_t key)
{
    return key <= 9; // the digit keys are their own codes
}

// ---- Key handlers

void key_popup_handler()
{
    uint8_t key;
    ui_msg message;
    if (!take_key(&key, &message) || regions_missing(false, false, NO_REGION))
        return;
    const uint32_t kind = popup.kind;
    // The two kinds treat other keys in opposite ways. Kind 3 ignores them all except Menu and
    // Exit, which cancel. Kind 10 is cancelled by any key outside its short list of exceptions and
    // passes that key on as the second parameter.
    if (kind == OSD_POPUP_KEY) {
        if (key == popup.answer_key)
            finish(OSD_ANSWER_KEY);
        else if (key == RC_MENU || key == RC_EXIT)
            finish(OSD_ANSWER_CANCEL);
        return;
    }
    // Kind 10.
    if (key == popup.answer_key)
        finish(OSD_ANSWER_KEY, 0);
    else if (key != RC_LEFT && key != RC_RIGHT && key != RC_MUTE && key != RC_OPTION &&
             key != RC_SLEEP && key != RC_ASPECT)
        finish(OSD_ANSWER_CANCEL, key);
}

void yes_no_handler()
{
    uint8_t key;
    ui_msg message;
    if (!take_key(&key, &message) || regions_missing(true, false, NO_REGION))
        return;
    // With two buttons any arrow simply moves the focus to the other one. The range test needs the
    // arrow codes to be consecutive from RC_LEFT to RC_DOWN.
    if (key >= RC_LEFT && key <= RC_DOWN) {
        popup.yes_focus ^= 1;
        draw_buttons();
        refresh();
    } else if (key == RC_OK) {
        finish(popup.yes_focus ? OSD_ANSWER_YES : OSD_ANSWER_NO);
    } else if (key == RC_MENU || key == RC_EXIT) {
        finish(OSD_ANSWER_CANCEL);
    }
}

void three_button_handler()
{
    uint8_t key;
    ui_msg message;
    if (!take_key(&key, &message) || regions_missing(true, false, NO_REGION))
        return;
    if (key == RC_LEFT || key == RC_RIGHT) {
        // Adding 2 modulo 3 is a step to the left without going negative: from button 0, Left
        // gives 2, and from button 2, Right gives 0.
        popup.button_focus =
            static_cast<uint8_t>((popup.button_focus + (key == RC_LEFT ? 2 : 1)) % 3);
        draw_buttons();
        refresh();
    } else if (key == RC_OK) {
        const uint32_t first =
            popup.kind == OSD_POPUP_NOW_LATER ? OSD_ANSWER_NOW : OSD_ANSWER_FIRST;
        // The second button's answer is the first one's plus 1, so those answer codes must stay
        // adjacent. The third button answers the same as Menu and Exit.
        finish(popup.button_focus == 2 ? OSD_ANSWER_CANCEL : first + popup.button_focus);
    } else if (key == RC_MENU || key == RC_EXIT) {
        finish(OSD_ANSWER_CANCEL);
    }
}

// The parental PIN check of kinds 6 and 9, with its count of wrong entries.
bool pin_correct(uint16_t value)
{
    if (popup.locked_out) {
        // During the lockout even the right PIN is refused, and the attempt is neither counted nor
        // does it extend the wait. The unsigned difference stays correct when the tick counter
        // wraps: from 0xFFFFFFF0 to 0x10 is 0x20 ticks.
        if (tickGet() - popup.locked_since < OSD_PIN_LOCKOUT_MS / OS_TICK_MS)
            return false; // refused unchecked
        popup.locked_out = false;
        popup.wrong_entries = 0;
    }
    // The master code counts only if the build setting allows it and this opening has not been
    // limited to the stored PIN.
    const bool correct =
        value == get_pin_code() ||
        (ui_pin_accepts_master_code && !popup.stored_pin_only && value == ui_master_code);
    if (correct) {
        popup.wrong_entries = 0;
    } else if (++popup.wrong_entries >= OSD_PIN_TRIES) {
        // The entry that reaches OSD_PIN_TRIES is itself answered as wrong and starts the lockout.
        // The count is left as it is until the lockout has run out.
        popup.locked_out = true;
        popup.locked_since = tickGet();
    }
    return correct;
}

void complete_pin()
{
    const uint32_t kind = popup.kind;
    const uint16_t value = entry().value;
    // Cleared while popup.kind still selects this entry; finish() resets the kind.
    entry() = {};
    uint32_t result = OSD_ANSWER_YES;
    if (kind == OSD_POPUP_PIN || kind == OSD_POPUP_PIN_TEXT) {
        result = pin_correct(value) ? OSD_ANSWER_YES : OSD_ANSWER_NO;
    } else if (kind == OSD_POPUP_NEW_PIN) {
        // Kind 7 stores nothing permanently and answers "Yes". Only a matching kind 8 entry calls
        // set_pin_code(): 1234 followed by 1234 is saved, 1234 followed by 1243 answers "No" and
        // leaves the stored PIN alone.
        popup.new_pin = value;
    } else if (value == popup.new_pin) {
        set_pin_code(value);
    } else {
        result = OSD_ANSWER_NO;
    }
    finish(result);
}

bool ends_pin_entry(uint32_t kind, uint8_t key)
{
    switch (kind) {
    case OSD_POPUP_PIN:
        return key == RC_UP || key == RC_DOWN || key == RC_OK || key == RC_MENU || key == RC_EXIT ||
               key == RC_RECALL || key == RC_DVR;
    case OSD_POPUP_NEW_PIN:
    case OSD_POPUP_CONFIRM_PIN:
        return key == RC_UP || key == RC_DOWN || key == RC_OK || key == RC_MENU || key == RC_EXIT;
    default: // kind 9: every key but these
        // RC_LEFT and the digits need no exception here, because pin_handler() deals with them
        // before it asks.
        return key != RC_RIGHT && key != RC_MUTE && key != RC_OPTION && key != RC_SLEEP &&
               key != RC_ASPECT;
    }
}

void pin_handler()
{
    // Reads the ring itself instead of using take_key(), which would drop the time updates that
    // keep the banner clock running behind kind 6.
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    const uint32_t kind = popup.kind;
    const bool new_pin_kind = kind == OSD_POPUP_NEW_PIN || kind == OSD_POPUP_CONFIRM_PIN;
    if (message.code == MSG_UI_TIME_UPDATE && kind == OSD_POPUP_PIN) {
        if (osd_get_banner_shown())
            osd_banner_update_time();
        return;
    }
    if (message.code != MSG_UI_KEY ||
        regions_missing(false, true, new_pin_kind ? NO_PIN_REGION : NO_REGION))
        return;
    const auto key = static_cast<uint8_t>(message.p1 & 0xFF);
    if (is_digit(key)) {
        if (entry().count >= 4)
            return;
        entry().count++;
        // Digits shift in from the right: 1, 2, 3, 4 gives 1, 12, 123, 1234. Four digits reach
        // 9999 at most, which fits 16 bits. Left undoes one step by dividing by 10, so 123 becomes
        // 12.
        entry().value = static_cast<uint16_t>(entry().value * 10 + key);
        if (entry().count == 4) {
            // Closes the pop-up, so nothing after it may use the entry or the regions.
            complete_pin();
            return;
        }
        draw_pin_cells();
        refresh();
    } else if (key == RC_LEFT) {
        if (entry().count > 0) {
            entry().count--;
            entry().value = static_cast<uint16_t>(entry().value / 10);
            draw_pin_cells();
            refresh();
        }
    } else if (ends_pin_entry(kind, key)) {
        entry() = {};
        // Kinds 6 and 9 report which key ended the entry, so that the screen below can act on it;
        // kinds 7 and 8 report 0.
        finish(OSD_ANSWER_CANCEL, new_pin_kind ? 0 : key);
    }
}

ui_screen_handler handler_of(uint32_t kind)
{
    // Called only for kinds that pass has_key_handler(). A new kind with keys must be added there
    // too, and without its own case here it gets the three-button handler.
    switch (kind) {
    case OSD_POPUP_KEY:
    case OSD_POPUP_KEY_TEXT:
        return key_popup_handler;
    case OSD_POPUP_YES_NO:
    case OSD_POPUP_YES_NO_YES:
        return yes_no_handler;
    case OSD_POPUP_PIN:
    case OSD_POPUP_NEW_PIN:
    case OSD_POPUP_CONFIRM_PIN:
    case OSD_POPUP_PIN_TEXT:
        return pin_handler;
    default:
        return three_button_handler;
    }
}

} // namespace

int osd_popup_open(uint32_t kind, uint32_t handler, int32_t timeout_ms, Vela_Region_Chain *chain,
                   int32_t depth, uint32_t lines, const char *text1, const char *text2,
                   uint8_t answer_key, uint8_t alignment)
{
    // There is state for one pop-up only, so an open one is closed first, while popup.chain still
    // names its chain. The replaced pop-up posts no answer.
    if (popup.kind != OSD_POPUP_NONE)
        osd_popup_close();
    popup.chain = chain;
    popup.kind = kind;
    popup.handler = handler;
    popup.timeout_ms = timeout_ms;
    popup.answer_key = answer_key;
    // Reset at each opening, so osd_popup_pin_stored_only() has effect only when called after this
    // function.
    popup.stored_pin_only = false;
    // From here on a time-out message still queued for an earlier pop-up no longer matches and is
    // ignored.
    popup.opening++;

    // Over live TV these two kinds first drop a half-typed channel number and bring up the banner.
    // The screen is recognised by comparing the handler's address, passed as a 32-bit number.
    if ((kind == OSD_POPUP_PIN_TEXT || kind == OSD_POPUP_KEY_TEXT) &&
        handler == reinterpret_cast<uint32_t>(livetv_handler)) {
        livetv_digit_entry_reset();
        osd_banner_display(1);
    }
    switch (kind) {
    case OSD_POPUP_MESSAGE:
    case OSD_POPUP_KEY:
        build_message(lines, text1, text2, alignment, depth);
        break;
    case OSD_POPUP_TEXT:
        build_text(text1, depth);
        break;
    case OSD_POPUP_YES_NO:
    case OSD_POPUP_YES_NO_YES:
    case OSD_POPUP_SAVE_DISCARD:
    case OSD_POPUP_SAVE_CUT:
    case OSD_POPUP_NOW_LATER:
        build_buttons(text1, depth);
        break;
    case OSD_POPUP_PIN:
    case OSD_POPUP_NEW_PIN:
    case OSD_POPUP_CONFIRM_PIN:
        build_pin(lines, text1, text2, depth);
        break;
    case OSD_POPUP_PIN_TEXT:
        build_pin_text(lines, text1, text2, depth);
        break;
    case OSD_POPUP_KEY_TEXT:
        build_key_text(lines, text1, text2, alignment, depth);
        break;
    case OSD_POPUP_ICON_MESSAGE:
        build_icon_message(lines, text1, text2, alignment, depth);
        break;
    default: // kind 12 and unknown kinds draw nothing
        break;
    }
    if (pin_kind(kind))
        entry() = {};
    refresh();
    if (has_key_handler(kind))
        ui_switch_screen(handler_of(kind), 1);
    // Both 0 and -1 mean no time-out. The shown flag is set only once a timer is running, so a
    // pop-up without one leaves it unset. If the timer cannot be created, the pop-up stays until
    // it is answered or closed.
    if (timeout_ms != 0 && timeout_ms != -1) {
        if (os_timer_create(&popup.timer, TIMER_ONE_SHOT, poup_time_out_notify, TIMER_NAME) != 0) {
            kernel::printf("pop up timer_create fail\r\n");
            popup.timer = 0;
        } else {
            os_timer_start(popup.timer, static_cast<uint32_t>(timeout_ms));
            osd_set_popup_shown(1);
        }
    }
    return 0;
}

void osd_popup_close()
{
    // Makes a repeated call harmless to the screens: without it, ui_back_screen() could leave a
    // screen that no pop-up had put there.
    if (popup.kind == OSD_POPUP_NONE)
        return;
    const uint32_t kind = popup.kind;
    delete_regions();
    refresh();
    if (has_key_handler(kind))
        ui_back_screen();
    popup.kind = OSD_POPUP_NONE;
    end_timer();
    osd_set_popup_shown(0);
}

void osd_popup_update_text(uint32_t lines, const char *text1, const char *text2, uint8_t alignment)
{
    if (!popup.box)
        return;
    // Clears the inside of a box laid out by build_message(), leaving 14 pixels at the sides and 8
    // above and below: 79 of 95 for two lines, 49 of 65 for one. The box is not resized, so the
    // line count should be the one it was opened with.
    Vela_GR_Draw_Rectangle(popup.box, 14, 8, 354, lines > 1 ? 79 : 49, BOX);
    put_line(popup.box, 20, text1, alignment);
    if (lines > 1)
        put_line(popup.box, 55, text2, alignment);
    refresh();
}

void osd_popup_pin_stored_only()
{
    popup.stored_pin_only = true;
}

uint32_t osd_popup_opening()
{
    return popup.opening;
}

uint32_t osd_popup_get_kind()
{
    return popup.kind;
}

// Null when no pop-up is open or its kind draws nothing. The region belongs to the pop-up and is
// gone after osd_popup_close().
Vela_Region *osd_popup_get_box()
{
    return popup.box;
}

// The timer's callback. It sends without waiting, so a full queue cannot block it, and since the
// timer is one-shot a retry has to start it again.
void poup_time_out_notify()
{
    // The timer only tells UI_mgr, which owns the pop-up and the chain. A full queue is tried
    // again.
    if (zel_send_msg_to_ui_manager(MSG_UI_POPUP_TIMEOUT, popup.opening, 0, 0, 0, OS_NO_WAIT) != 0)
        os_timer_start(popup.timer, RETRY_MS);
}

void osd_popup_time_out(uint32_t opening)
{
    // Drops a time-out that was overtaken: if opening 5 expires while its answer is being handled
    // and opening 6 is already up, 5 does not match and the new pop-up stays.
    if (popup.kind == OSD_POPUP_NONE || opening != popup.opening)
        return;
    end_timer();
    const uint32_t kind = popup.kind;
    // The two yes/no kinds answer with their initial choice, even if the user has moved the focus
    // since.
    answer(kind == OSD_POPUP_YES_NO_YES ? OSD_ANSWER_YES
           : kind == OSD_POPUP_YES_NO   ? OSD_ANSWER_NO
                                        : OSD_ANSWER_TIMEOUT);
    osd_popup_close();
    if (osd_get_moving_popup_shown())
        osd_moving_popup_reset();
}
