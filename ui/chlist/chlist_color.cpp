// The channel list's colour keys: the pop-up lists of the TV/radio list (red), the favourite
// group (green), the grouping (blue) and the edit functions (white), the display-mode changes
// they make, and the "all" key.
#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/display_mode.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "ui/chlist/chlist_internal.h"
#include "ui/chlist/chlist_text.h"
#include "ui/framework/popup_list.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/menu/init_list.h"
#include "ui/vela/vela_screen.h"

// Turns the list's colour keys into pop-ups and their answers into a new display mode. A key
// passes through chlist_color_key, which fills and opens the pop-up; chlist_popup_list_answer
// applies what was picked, and chlist_redraw_after_choice stores the mode, rebuilds the page and
// may zap. These steps share UI_global_display_mode, db_access_index and the two records below,
// which hold the values on offer and the current choice of each kind. chlist_display_mode_reset
// has to fill the choices before the grouping pop-up can list anything.
chlist_choice_record chlist_choices[CHLIST_KINDS];
// init_index holds the current value of each kind, not a row number; chlist_choice_position turns
// it into the row on which a pop-up opens. open_mode is the kind opened last, by which an answer
// is matched to its pop-up.
chlist_color_key_info color_key_info;

namespace
{

struct popup_place {
    int32_t x, y;
};
// Indexed by kind, so the entries must keep the order of the CHLIST_KIND values.
constexpr popup_place PLACES[CHLIST_KINDS] = {{123, 71}, {293, 71}, {0, 0}, {293, 116}, {438, 116}};

void update_screen()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

// No key leads to CHLIST_KIND_SAT. Whatever is not red, green or blue counts as the edit key.
uint8_t kind_of_key(uint8_t key)
{
    switch (key) {
    case RC_RED:
        return CHLIST_KIND_MODE;
    case RC_GREEN:
        return CHLIST_KIND_FAV;
    case RC_BLUE:
        return CHLIST_KIND_GROUP;
    default:
        return CHLIST_KIND_EDIT;
    }
}

// Replaces the whole record. The list must fit the values array, as nothing is checked here; the
// longest one set in this code is the favourites' nine.
void set_record(uint8_t kind, std::initializer_list<uint8_t> values)
{
    chlist_choice_record &r = chlist_choices[kind];
    r.count = 0;
    for (uint8_t v : values)
        r.values[r.count++] = v;
}

// The edit functions on offer depend on the favourite filter: one set for the full list, another
// inside a group. It reads init_index, so that has to be up to date before the call.
void set_edit_record()
{
    if (color_key_info.init_index[CHLIST_KIND_FAV] == DB_ANY)
        set_record(CHLIST_KIND_EDIT, {0, 1, 2, 3});
    else
        set_record(CHLIST_KIND_EDIT, {8, 9, 10, 11, 12});
}

// Items beyond the pop-up's capacity are dropped without notice, and long texts are cut to fit
// with their terminator.
void add_item(const char *text, uint32_t value)
{
    if (popup_list.count >= POPUP_LIST_ITEMS)
        return;
    std::snprintf(popup_list.text[popup_list.count], POPUP_LIST_ITEM_BYTES, "%s", text);
    popup_list.value[popup_list.count] = value;
    ++popup_list.count;
}

/// Stores the shown display mode as record `n`, with every name.
void store_display_mode(uint8_t n, const display_mode_rec &m)
{
    db_set_display_mode(n, m.mode, m.fav, m.cas, m.tp, m.sat, m.sort, m.tuner, m.digital, m.lock,
                        m.premier, "*", m.Hide);
}

// Points into the shown display mode, so a write takes effect there at once. Kinds without a case
// of their own get the sort field; callers should pass only favourite, satellite or grouping.
uint8_t *field_of(uint8_t kind)
{
    switch (kind) {
    case CHLIST_KIND_FAV:
        return &UI_global_display_mode.fav;
    case CHLIST_KIND_SAT:
        return &UI_global_display_mode.sat;
    default:
        return &UI_global_display_mode.sort;
    }
}

void zap_focus()
{
    const uint8_t focus = chlist_focus();
    if (focus != CHLIST_NO_FOCUS)
        chlist_zap_focused(chlist_row_channel(focus), CHLIST_KEY_NONE);
}

/// Applies a chosen value; 1 when the display mode changed.
} // namespace

// A mask of 4 gives group 2. Zero, 255 and masks with several bits give 0, the same answer as for
// group 0, so a caller that must tell them apart has to test the mask first.
uint8_t chlist_fav_mask_to_group(uint8_t mask)
{
    for (uint8_t bit = 0; bit < 8; ++bit)
        if (mask == (1u << bit))
            return bit;
    return 0;
}

// Writes `old_access` only when the TV/radio list changes, so the caller sets it beforehand. An
// edit choice leaves `changed` at 0, because it starts a function and alters no filter.
void chlist_apply_popup_choice(uint8_t kind, uint32_t value, uint8_t *old_access, uint8_t *changed)
{
    *changed = 0;
    const auto v = static_cast<uint8_t>(value);
    switch (kind) {
    case CHLIST_KIND_MODE:
        color_key_info.init_index[CHLIST_KIND_MODE] = v;
        // The list already shown is not stored and loaded again, nor its channel restarted.
        if (v == db_access_index)
            return;
        *old_access = db_access_index;
        // The previous index is saved first: chlist_redraw_after_choice stores the outgoing mode
        // under it.
        db_access_index = v;
        *changed = 1;
        return;
    case CHLIST_KIND_FAV:
    case CHLIST_KIND_SAT:
    case CHLIST_KIND_GROUP: {
        uint8_t *field = field_of(kind);
        if (*field == v)
            return;
        *field = v;
        color_key_info.init_index[kind] = v;
        *changed = 1;
        return;
    }
    case CHLIST_KIND_EDIT:
        color_key_info.init_index[CHLIST_KIND_EDIT] = v;
        // With the channel lock on, these three functions go to the PIN pop-up and return before
        // edit_function is set. The choice itself is already kept in init_index.
        if (get_channel_lock() &&
            (v == CHLIST_FN_LOCK || v == CHLIST_FN_DELETE || v == CHLIST_FN_GROUP_LOCK)) {
            chlist_state.popup_context = CHLIST_CONTEXT_EDIT_PIN;
            chlist_popup(CHLIST_POPUP_EDIT_PIN);
            return;
        }
        chlist_state.edit_function = static_cast<uint8_t>(CHLIST_EDITING | (v & 0x0F));
        chlist_edit_start();
        chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
        return;
    default:
        return;
    }
}

// Leaves the satellite kind a single choice, 255.
void chlist_sat_choices_reset()
{
    set_record(CHLIST_KIND_SAT, {255});
}

// The order of the values is the order of the pop-up rows: chlist_choice_position finds a row
// here, while chlist_fill_popup_list adds the items on its own. For TV/radio and favourites both
// must be changed together, and the grouping values must stay parallel to NAMES.
void chlist_display_mode_reset()
{
    set_record(CHLIST_KIND_MODE, {1, 0});
    set_record(CHLIST_KIND_FAV, {255, 1, 2, 4, 8, 16, 32, 64, 128});
    chlist_sat_choices_reset();
    set_record(CHLIST_KIND_GROUP, {0, 11, 13, 14, 15});
    set_record(CHLIST_KIND_EDIT, {0, 1, 2, 3});
    chlist_state.force_redraw = 1;
}

// Favourite mask 4 is found at row 3, after 255, 1 and 2. An unknown kind or value gives row 0, so
// the pop-up opens on its first item.
uint8_t chlist_choice_position(uint8_t kind, uint32_t value)
{
    if (kind >= CHLIST_KINDS)
        return 0;
    const chlist_choice_record &r = chlist_choices[kind];
    for (uint8_t i = 0; i < r.count; ++i)
        if (r.values[i] == value)
            return i;
    return 0;
}

// Starts from an empty list and returns 1 in every case, even for a kind that adds no items.
int chlist_fill_popup_list(uint8_t kind)
{
    popup_list.count = 0;
    switch (kind) {
    case CHLIST_KIND_MODE:
        add_item(chlist_text(CTEXT_TV), 1);
        add_item(chlist_text(CTEXT_RADIO), 0);
        break;
    case CHLIST_KIND_FAV: {
        add_item(chlist_text(CTEXT_ALL), 255);
        for (uint8_t group = 0; group < 8; ++group) {
            char name[20];
            chlist_fav_group_name(db_access_index, group, name, sizeof name);
            // The value is the group's bit, the same mask the favourite record and the `fav` field
            // hold.
            add_item(name, 1u << group);
        }
        break;
    }
    case CHLIST_KIND_GROUP: {
        static constexpr uint16_t NAMES[] = {CTEXT_NONE, CTEXT_TP, CTEXT_CAS, CTEXT_LOCK,
                                             CTEXT_A_TO_Z};
        for (uint8_t i = 0; i < chlist_choices[CHLIST_KIND_GROUP].count; ++i)
            add_item(chlist_text(NAMES[i]), chlist_choices[CHLIST_KIND_GROUP].values[i]);
        break;
    }
    case CHLIST_KIND_EDIT:
        // Refreshed on each opening, since the favourite filter may have changed since the last
        // one.
        set_edit_record();
        for (uint8_t i = 0; i < chlist_choices[CHLIST_KIND_EDIT].count; ++i) {
            const uint8_t fn = chlist_choices[CHLIST_KIND_EDIT].values[i];
            add_item(chlist_edit_title(fn), fn);
        }
        break;
    default:
        break;
    }
    return 1;
}

// Ignored while zap_done is 0 or a move function is running. Green and white are first offered to
// chlist_dvr_key, whose 255 ends the handling. During editing, white asks about saving and opens
// no pop-up.
void chlist_color_key(uint8_t key, uint8_t * /*action*/)
{
    if ((key == RC_GREEN || key == RC_WHITE) && chlist_dvr_key(key) == 255)
        return;
    if (chlist_state.zap_done == 0 || chlist_in_move_function())
        return;
    if (key == RC_WHITE && chlist_edit_active()) {
        chlist_ask_save(CHLIST_CONTEXT_SAVE);
        return;
    }
    const uint8_t kind = kind_of_key(key);
    // Has to come before popup_list_open: for the edit kind it also renews the record in which the
    // starting row is looked up.
    chlist_fill_popup_list(kind);
    if (color_key_info.open_mode < CHLIST_KINDS && color_key_info.open_mode != kind)
        chlist_draw_info_box(color_key_info.open_mode, 0);
    chlist_draw_info_box(kind, 1);
    update_screen();
    if (key == RC_GREEN) {
        const uint8_t focus = chlist_focus();
        // Remembers the channel focused before a favourite change, so that
        // chlist_redraw_after_choice zaps only if the focus ends on another one.
        chlist_state.last_zapped = focus == CHLIST_NO_FOCUS ? 0xFFFF : chlist_row_channel(focus);
    }
    popup_list_open(PLACES[kind].x, PLACES[kind].y, kind == CHLIST_KIND_EDIT ? 178 : 132, 150, 0,
                    chlist_choice_position(kind, color_key_info.init_index[kind]), 204);
    color_key_info.open_mode = kind;
    popup_list_set_context(CHLIST_WHERE_LIST, key);
    ui_switch_screen(popup_list_handler, 1);
}

// While recording, sideways movement passes over the green and white pop-ups: going right into
// green leads on to blue, going right into white leads round to red. Without a left or right
// direction the key stays as it is.
uint8_t chlist_popup_cycle_skip(uint8_t key, uint8_t direction)
{
    if (!zel_dvr_is_recording())
        return key;
    if (key == RC_GREEN) {
        if (direction == RC_RIGHT)
            return RC_BLUE;
        if (direction == RC_LEFT)
            return RC_RED;
    } else if (key == RC_WHITE) {
        if (direction == RC_LEFT)
            return RC_BLUE;
        if (direction == RC_RIGHT)
            return RC_RED;
    }
    return key;
}

// Returns 0 when nothing remains to be done, 1 when the caller should redraw, 2 when it should
// open the pop-up of `key`. `key` is set only with 2, the other outputs only with 1.
int chlist_popup_list_answer(const ui_msg &message, uint8_t *key, uint8_t *changed, uint8_t *kind,
                             uint8_t *old_access)
{
    // An open_mode out of range falls back to the edit kind, so that `open` is a valid kind.
    const uint8_t open = color_key_info.open_mode < CHLIST_KINDS
                             ? color_key_info.open_mode
                             : static_cast<uint8_t>(CHLIST_KIND_EDIT);
    switch (message.p1) {
    case POPUP_LIST_CHOSEN:
        color_key_info.index_value = message.p2;
        Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
        chlist_draw_info_box(open, 0);
        *kind = open;
        *old_access = db_access_index;
        chlist_apply_popup_choice(open, message.p2, old_access, changed);
        return 1;
    case POPUP_LIST_COLOUR_KEY:
        // The same colour key again just closes the pop-up.
        if (message.p2 == chlist_state.backup_key) {
            chlist_draw_info_box(open, 0);
            update_screen();
            return 0;
        }
        *key = chlist_popup_cycle_skip(static_cast<uint8_t>(message.p2),
                                       static_cast<uint8_t>(message.p3));
        return 2;
    case POPUP_LIST_CANCELLED:
        chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
        *changed = 0;
        *kind = open;
        *old_access = db_access_index;
        return 1;
    default:
        return 0;
    }
}

void chlist_redraw_after_choice(uint8_t changed, uint8_t kind, uint8_t old_access, uint8_t rows)
{
    if (!changed) {
        chlist_draw_info_box(kind, 0);
        // Choosing to rename a group arrives here as an unchanged mode, and the keyboard opens
        // once the box is redrawn.
        if (chlist_edit_active() && chlist_edit_index() == CHLIST_FN_GROUP_NAME)
            chlist_open_keyboard_for_group();
        chlist_renew_scroll_bar();
        return;
    }
    if (kind == CHLIST_KIND_MODE) {
        display_mode_rec shown = UI_global_display_mode;
        if (shown.mode != old_access)
            shown.mode = old_access;
        // UI_global_display_mode still describes the list being left, while db_access_index
        // already names the new one. Going from TV to radio, this saves record 1 before record 0
        // is loaded over it; the other order would lose the TV filters.
        store_display_mode(old_access, shown);
        db_get_display_mode(db_access_index, &UI_global_display_mode);
        UI_global_display_mode.premier = 0;
        // The loaded record may name another tuner, so the live one is put in before it is stored
        // again.
        UI_global_display_mode.tuner = DB_GET_LIVE_TUNER_ID();
        store_display_mode(db_access_index, UI_global_display_mode);
        db_get_display_mode(db_access_index, &UI_global_display_mode);
        // Brings the current choices in line with the loaded record; otherwise the pop-ups would
        // open on the other list's filters and the edit functions would follow the wrong favourite
        // group.
        color_key_info.init_index[CHLIST_KIND_FAV] = UI_global_display_mode.fav;
        color_key_info.init_index[CHLIST_KIND_SAT] = UI_global_display_mode.sat;
        color_key_info.init_index[CHLIST_KIND_GROUP] = UI_global_display_mode.sort;
        for (int box = 0; box < CHLIST_KINDS; ++box)
            chlist_draw_info_box(box, 0);
        chlist_rebuild_view(&init_list, 0, rows);
        zap_focus();
    } else {
        store_display_mode(db_access_index, UI_global_display_mode);
        chlist_draw_info_box(kind, 0);
        // The edit functions depend on the favourite filter, so their box is redrawn too.
        if (kind == CHLIST_KIND_FAV)
            chlist_draw_info_box(CHLIST_KIND_EDIT, 0);
        chlist_rebuild_view(&init_list, kind, rows);
        const uint8_t focus = chlist_focus();
        const uint16_t focused = focus == CHLIST_NO_FOCUS ? 0xFFFF : chlist_row_channel(focus);
        // A satellite change zaps to the focused channel, a favourite change only if that channel
        // differs from the one remembered at the green key, and a new grouping leaves the running
        // channel alone.
        if (kind == CHLIST_KIND_SAT ||
            (kind == CHLIST_KIND_FAV && focused != chlist_state.last_zapped))
            zap_focus();
    }
    update_init_list(INIT_LIST_UPDATE_ALL);
}

// Clears the filters and the grouping of the shown list but keeps its mode, premier and Hide. The
// record is written first and read back into UI_global_display_mode, from which the view is then
// rebuilt.
void chlist_all_key(uint8_t *action)
{
    const display_mode_rec &m = UI_global_display_mode;
    db_set_display_mode(db_access_index, m.mode, DB_ANY, DB_NONE, DB_NONE, DB_ANY, 0, DB_ANY,
                        DB_ANY, DB_ANY, m.premier, "*", m.Hide);
    db_get_display_mode(db_access_index, &UI_global_display_mode);
    chlist_rebuild_view(&init_list, 0, CHLIST_ROWS);
    update_init_list(INIT_LIST_UPDATE_ALL);
    *action = CHLIST_ACTION_ALL;
    set_edit_record();
    // The first value of each record is its neutral one: 255 for favourites and satellite, 0 for
    // grouping.
    for (int kind = CHLIST_KIND_FAV; kind < CHLIST_KINDS; ++kind)
        color_key_info.init_index[kind] = chlist_choices[kind].values[0];
    // The edit choices follow the favourite filter, which is now "all".
    set_edit_record();
    // Replaces a function the loop may have taken from a favourite group's record, such as 8, with
    // the first one of the full list, 0.
    color_key_info.init_index[CHLIST_KIND_EDIT] = chlist_choices[CHLIST_KIND_EDIT].values[0];
    for (int box = CHLIST_KIND_FAV; box < CHLIST_KINDS; ++box)
        chlist_draw_info_box(box, 0);
}
