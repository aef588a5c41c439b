// What the channel list's files share: the screen state, the edit and move state, the colour-key
// records and the operations each file offers the others. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/chlist/chlist.h"

struct ui_msg;

/// Redraw decisions of a handler pass.
constexpr uint8_t CHLIST_ACTION_ALL = 0x80;
constexpr uint8_t CHLIST_ACTION_STEP = 0x82;
constexpr uint8_t CHLIST_ACTION_NONE = 255;
/// The internal refresh key and "no key".
constexpr uint8_t CHLIST_KEY_REFRESH = 176;
constexpr uint8_t CHLIST_KEY_NONE = 255;

/// Pop-up contexts (answers of 0x60001).
enum : uint8_t {
    CHLIST_CONTEXT_NONE = 0,
    CHLIST_CONTEXT_SAVE = 4,
    CHLIST_CONTEXT_EDIT_PIN = 129,
    CHLIST_CONTEXT_INSTALL_PIN = 131,
    CHLIST_CONTEXT_CHANNEL_PIN = 132,
    CHLIST_CONTEXT_SAVE_GUIDE = 143,
    CHLIST_CONTEXT_STOP_RECORDING = 150,
};

/// The numbered pop-ups.
enum : int {
    CHLIST_POPUP_SAVE = 128,
    CHLIST_POPUP_EDIT_PIN = 129,
    CHLIST_POPUP_INSTALL_PIN = 131,
    CHLIST_POPUP_CHANNEL_PIN = 132,
    CHLIST_POPUP_SAVING = 133,
    CHLIST_POPUP_CLOSE = 134,
    CHLIST_POPUP_WRONG_PIN = 135,
    CHLIST_POPUP_FAV_FULL = 140,
    CHLIST_POPUP_FORMAT_HDD = 144,
    CHLIST_POPUP_DVR_BUSY = 146,
    CHLIST_POPUP_RECORDING_FAIL = 149,
    CHLIST_POPUP_STOP_RECORDING = 150,
    CHLIST_POPUP_NO_HDD = 151,
    CHLIST_POPUP_NO_EDIT = 152,
    CHLIST_POPUP_NO_CHANNEL_CHANGE = 153,
    CHLIST_POPUP_NO_MENU = 154,
};

/// Edit functions (low nibble of the edit byte).
enum : uint8_t {
    CHLIST_FN_FAV = 0,
    CHLIST_FN_LOCK = 1,
    CHLIST_FN_VOLUME = 2,
    CHLIST_FN_MOVE = 3,
    CHLIST_FN_DELETE = 4,
    CHLIST_FN_RENAME = 5,
    CHLIST_FN_SKIP = 6,
    CHLIST_FN_GROUP_FAV = 8,
    CHLIST_FN_GROUP_LOCK = 9,
    CHLIST_FN_GROUP_VOLUME = 10,
    CHLIST_FN_GROUP_MOVE = 11,
    CHLIST_FN_GROUP_NAME = 12,
};
constexpr uint8_t CHLIST_EDITING = 0xF0;

/// Pop-up kinds of the colour keys (the info boxes share the numbers).
enum : uint8_t {
    CHLIST_KIND_MODE = 0,
    CHLIST_KIND_FAV = 1,
    CHLIST_KIND_SAT = 2,
    CHLIST_KIND_GROUP = 3,
    CHLIST_KIND_EDIT = 4,
};
constexpr int CHLIST_KINDS = 5;

struct chlist_screen_state {
    uint8_t edit_function; ///< 0 browsing, else CHLIST_EDITING | function
    uint8_t main_menu_edit;
    uint8_t popup_context;
    uint8_t zap_done;
    uint16_t last_zapped;
    uint32_t zap_idle;
    uint8_t digit_active;
    uint16_t digit_number;
    uint16_t digit_found;
    uint16_t digit_idle;
    uint8_t last_key;
    uint8_t backup_key;
    uint8_t info_box_shown;
    uint8_t force_redraw;
    uint16_t locked_channel;
    /// The record key's duration override (from the conflict screen).
    uint8_t rec_override;
    uint16_t rec_override_minutes; ///< up to 260
};

struct chlist_move_state {
    uint32_t fav_pointer;
    uint16_t from_ch_index;
    chlist_row from_row;
    uint16_t from_ch_position;
    uint16_t to_ch_index;
    uint8_t f_move_to_last_channel;
    uint8_t page_loaded;
    chlist_row buffer[CHLIST_ROWS + 1];
    uint16_t recall_channel;
    uint8_t after_deletion;
};

struct chlist_choice_record {
    uint8_t count;
    uint8_t values[9];
};

struct chlist_color_key_info {
    uint32_t index_value;
    uint8_t open_mode;
    uint8_t init_index[CHLIST_KINDS];
};

extern chlist_screen_state chlist_state;
extern chlist_move_state chlist_move;
extern chlist_choice_record chlist_choices[CHLIST_KINDS];
extern chlist_color_key_info color_key_info;

// ---- chlist_model.cpp

/// Creates the channel list's scroll bar again at the current page.
void chlist_renew_scroll_bar();

// ---- chlist_screen.cpp

void chlist_zap_focused(uint16_t channel, uint8_t key);
void chlist_zap_idle_check();
uint8_t chlist_tenkey_input(uint8_t key);
/// Marks the skip flag of the filled rows by whether their channels can be watched, then draws
/// every row (the focus focused).
void chlist_draw_all_rows(bool refresh_skip);
/// Leaves the list for live TV (with the redraw request when `refresh`).
void chlist_back_to_live(bool refresh);
/// Leaves the list for the main menu.
void chlist_enter_main_menu();

// ---- chlist_edit.cpp

int chlist_popup_answer(uint32_t answer, uint32_t p2, uint8_t rows, uint8_t *action, uint8_t *key);
void chlist_popup(int code);
void chlist_edit_start();
void chlist_edit_left_right(uint8_t key, uint8_t row);
/// OK while editing; the redraw decision.
uint8_t chlist_edit_mark(uint8_t key, uint8_t row);
uint8_t chlist_move_execute();
void chlist_build_move_view(ui_init_list *list, uint8_t unused, uint8_t rows, uint8_t fav);
int chlist_move_preview(ui_init_list *list, uint8_t direction, uint8_t rows, uint8_t repage);
void chlist_move_reset(uint8_t code);
/// The save question (context 4 or 143).
void chlist_ask_save(uint8_t context);
/// The keyboard's answer (0x60003).
void chlist_keyboard_answer(uint32_t p1);
/// Key 44 while moving.
void chlist_recall_key();
/// After a digit entry in a move function.
void chlist_move_after_digits(uint16_t channel);
bool chlist_in_move_function();
const char *chlist_edit_title(uint8_t function);
/// The channel list's PIN and save answers for a main-menu edit item.
void chlist_open_keyboard_for_group();

// ---- chlist_record.cpp

uint8_t chlist_dvr_key(uint8_t key);
void chlist_dvr_popup(int code);
/// Message 0x51407 of the conflict screen.
void chlist_set_rec_override(uint16_t minutes);
/// The answer of the stop-recording question.
void chlist_stop_recording_answer(uint32_t answer);

// ---- chlist_color.cpp

void chlist_color_key(uint8_t key, uint8_t *action);
/// A pop-up-list answer; returns 1 when step 4 of the pass (redraw after a choice) follows, with
/// `changed`, `kind` and `old_access` for it. A colour key to handle is left in *key.
int chlist_popup_list_answer(const ui_msg &message, uint8_t *key, uint8_t *changed, uint8_t *kind,
                             uint8_t *old_access);
/// Applies a value chosen in the pop-up of `kind`: the TV/radio list, a favourite group, satellite
/// or sort, or an edit function. `changed` 1 when the display mode changed; `old_access` then holds
/// the list shown before a TV/radio switch.
void chlist_apply_popup_choice(uint8_t kind, uint32_t value, uint8_t *old_access, uint8_t *changed);
void chlist_redraw_after_choice(uint8_t changed, uint8_t kind, uint8_t old_access, uint8_t rows);
/// The satellite choices: only "All".
void chlist_sat_choices_reset();
void chlist_all_key(uint8_t *action);
int chlist_fill_popup_list(uint8_t kind);
uint8_t chlist_choice_position(uint8_t kind, uint32_t value);
uint8_t chlist_popup_cycle_skip(uint8_t key, uint8_t direction);
/// The group number 0-7 of a favourite mask (one bit set); 0 for another value.
uint8_t chlist_fav_mask_to_group(uint8_t mask);

// ---- chlist_draw.cpp

/// The list title (a text id in init_list.title) in the header.
void chlist_draw_title();
/// The text of a UI text id; "" for none.
const char *chlist_text(uint16_t id);
/// The stored volume offset of a channel (0-15), without making it the one in force.
uint8_t chlist_stored_vol_offset(uint16_t channel);
/// The name of favourite group `group` (0-7) of a kind, terminated.
void chlist_fav_group_name(uint8_t kind, uint8_t group, char *out, size_t size);

void chlist_draw_edit_marks(struct Vela_Region *region, uint8_t row, int focused);
