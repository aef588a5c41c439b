// What the set-up screens share: filling list items from the UI texts, the focused row of the open
// menu list, the selection pop-up list dropped out of it, and the ways out to the main menu and
// to live TV. UI task only.
#pragma once

#include <cstdint>

#include "ui/framework/ui.h"
#include "ui/menu/init_list.h"

namespace setup_list
{

/// Legend codes of the set-up screens' help line.
constexpr uint16_t HELP_MENU = 0x8000;         ///< "Navigate", "Change", "Select", "Quit"
constexpr uint16_t HELP_NO_SELECT = 0x8002;    ///< "Navigate", "Change", "Quit"
constexpr uint16_t HELP_INSTALLATION = 0x8015; ///< "Navigate", "Change", "Select"

/// UI states that chain the first installation: each screen tests the one left by the one before.
constexpr uint8_t STATE_AFTER_RESET = 35;     ///< Language Settings
constexpr uint8_t STATE_AFTER_LANGUAGE = 51;  ///< TV Output
constexpr uint8_t STATE_AFTER_TV_OUTPUT = 92; ///< Local Time Setup
constexpr uint8_t STATE_AFTER_TIME = 55;      ///< Manual Search

/// The text of `id` in the current column into `out` (INIT_LIST_TITLE_BYTES or
/// INIT_LIST_VALUE_BYTES, given as `size`), cut to fit; empty for an unknown id.
void copy_text(char *out, int size, uint16_t id);
/// Item title and value texts by id.
void set_title(ui_init_list *list, int item, uint16_t id);
void set_value(ui_init_list *list, int item, int value, uint16_t id);
/// The texts of `ids` as the item's values 0 to count - 1.
void set_values(ui_init_list *list, int item, const uint16_t *ids, int count);
/// An item of `count` choices, the texts of `ids`, stepped with the arrows, at `current`.
void fill_choice(ui_init_list *list, int item, const uint16_t *ids, int count, uint8_t current);
/// The same with texts of their own.
void fill_names(ui_init_list *list, int item, const char *const *names, int count, uint8_t current);
/// The choices "No", "Yes" and "Off", "On".
inline constexpr uint16_t NO_YES[] = {547, 961};
inline constexpr uint16_t OFF_ON[] = {578, 582};

/// The focused row of the open list, 0 when none is open.
int focused_row();
/// The current value of the focused row's object, 0 when none.
uint32_t focused_value();
/// Makes `value` the focused row's current value, in its object and in the list structure.
void set_focused_value(uint32_t value);

/// Takes the next message of the ring; false when it is empty.
bool take_message(ui_msg *message);
/// The key a message stands for: the key of MSG_UI_KEY, Exit (28) for the "Yes" or time-out
/// (p1 0) of a pop-up answer, which the screens leave by as for the reserved-record prompt;
/// NO_KEY for anything else.
constexpr uint8_t NO_KEY = 255;
uint8_t key_of(const ui_msg &message);
/// Whether a key ends a digit entry still pending: the arrows, OK, Menu and Exit.
bool ends_digit_entry(uint8_t key);
/// Up (12) or down (13): the focus moves, wrapping and passing over skipped rows, and the screen
/// is updated.
void move_focus(uint8_t key);
/// Left (10) or right (11): the focused row's previous or next value, wrapping, also into the
/// list structure. The new value.
uint32_t step_value(uint8_t key);

/// For a MSG_UI_POPUP_LIST_ANSWER: when a value was chosen (p1 2), the picture below is no longer
/// held and the value becomes the focused row's current one; true then.
bool take_chosen_value(const ui_msg &message);

/// What a screen's own look at a message (screen_calls::own) says besides a key (0-255): the
/// screen has done with the message, or leaves it to the common handling.
constexpr int NOTHING = -1;
constexpr int COMMON = -2;

/// What a set-up screen hands the opening of its call.
struct screen_calls {
    /// A value chosen in the value pop-up: the focused row and the value, its current one now.
    void (*chosen)(int row, uint32_t value);
    /// After every answer of the value pop-up, a value chosen or not; null: nothing.
    void (*answered)() = nullptr;
    /// The first look at every message; null: all go to the common handling.
    int (*own)(const ui_msg &message) = nullptr;
};

/// The opening of a set-up screen's call: takes the next message. One that `own` has done with
/// ends there; an answer of the value pop-up goes to `chosen` (a value chosen) and `answered`; any
/// other message stands for a key as key_of() says. True with `*key` when there is a key to act
/// on.
bool next_key(const screen_calls &calls, uint8_t *key);

/// One call of a screen whose rows take their values with the keys and the value pop-up: the
/// pop-up's chosen value goes to `store` with its row, which is drawn again; a key goes to
/// `on_key`; without a message `idle` runs, when there is one.
void value_list_pass(void (*store)(int row, uint32_t value), void (*on_key)(uint8_t key),
                     void (*idle)() = nullptr);

/// The keys that the list screens take alike: left and right step the focused row's value and
/// hand the row and its new value to `changed` (then the screen is updated), up and down move the
/// focus, OK opens the value pop-up, Menu and Exit go to `leave` (null: leave()). Returns false
/// for any other key.
bool list_key(uint8_t key, void (*changed)(int row, uint32_t value),
              void (*leave)(uint8_t key) = nullptr);

/// Redraws one row (focused or not) / every row with the focused one highlighted / the rows from
/// the focused one to the last, then the focused one highlighted.
void draw_row(int row);
void draw_all_rows();
void draw_rows_from_focus();
void update();

/// The selection pop-up list of the focused row's values below the row, its current value
/// focused; nothing when the row has no values. The answer comes back as
/// MSG_UI_POPUP_LIST_ANSWER.
void open_value_popup();

/// Empties the programme guide's store.
void clear_epg();

/// Back to the main menu after a leaf screen (the list already closed).
void back_to_main_menu();
/// Closes the list, updates the screen, then Menu (16) returns to the main menu and Exit (28)
/// leaves for live TV.
void leave(uint8_t key);

} // namespace setup_list
