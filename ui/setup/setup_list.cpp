// What the set-up screens share: item texts, the focused row and the ways out.
#include "ui/setup/setup_list.h"

#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "ui/framework/popup_list.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace setup_list
{

namespace
{

// The pop-up keeps one x and drops POPUP_ROW per list row: for row 0 it opens at y 139, for row 3
// at 139 + 3 * 30 = 229.
constexpr int32_t POPUP_X = 397;
constexpr int32_t POPUP_Y = 139;
constexpr int32_t POPUP_ROW = 30;
constexpr int32_t POPUP_W = 232;
constexpr int32_t POPUP_H = 150;
constexpr uint8_t POPUP_BELOW = 0;
constexpr uint8_t POPUP_COLOUR = 204;

// Null unless a list is open, its row array exists and the focus lies within 0 to row_count - 1,
// so callers test one pointer instead of repeating these checks.
Vela_List_Object *focused_object()
{
    Vela_List *list = init_list_object;
    if (!list || !list->rows || list->focus < 0 || list->focus >= list->row_count)
        return nullptr;
    return list->rows[list->focus];
}

} // namespace

void copy_text(char *out, int size, uint16_t id)
{
    const char *text = ui_text_table(id);
    // Going through "%s" keeps a percent sign in a text from being read as a conversion, and
    // snprintf ends the copy with a zero even where it cuts the text.
    std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

void set_title(ui_init_list *list, int item, uint16_t id)
{
    copy_text(list->item_title[item], INIT_LIST_TITLE_BYTES, id);
}

void set_value(ui_init_list *list, int item, int value, uint16_t id)
{
    copy_text(list->value[item][value], INIT_LIST_VALUE_BYTES, id);
}

void set_values(ui_init_list *list, int item, const uint16_t *ids, int count)
{
    for (int n = 0; n < count; ++n)
        set_value(list, item, n, ids[n]);
}

void fill_choice(ui_init_list *list, int item, const uint16_t *ids, int count, uint8_t current)
{
    set_values(list, item, ids, count);
    // The count is narrowed to a byte here and set_values() has already written that many texts,
    // so the caller's count must fit both a byte and the item's value table.
    list->value_count[item] = static_cast<uint8_t>(count);
    list->value_kind[item] = INIT_LIST_ARROWS;
    list->current[item] = current;
}

void fill_names(ui_init_list *list, int item, const char *const *names, int count, uint8_t current)
{
    for (int n = 0; n < count; ++n)
        std::snprintf(list->value[item][n], INIT_LIST_VALUE_BYTES, "%s", names[n]);
    list->value_count[item] = static_cast<uint8_t>(count);
    list->value_kind[item] = INIT_LIST_ARROWS;
    list->current[item] = current;
}

int focused_row()
{
    return init_list_object ? init_list_object->focus : 0;
}

uint32_t focused_value()
{
    const Vela_List_Object *object = focused_object();
    return object ? object->current : 0;
}

// With 3 choices the values 0 to 2 are taken as they are and 3 or more becomes 0; a row whose
// value_count is 0 has no upper limit.
void set_focused_value(uint32_t value)
{
    Vela_List_Object *object = focused_object();
    if (!object)
        return;
    // A value from outside the row's choices is not taken.
    if (object->value_count != 0 && value >= object->value_count)
        value = 0;
    object->current = value;
    // init_list holds its own copy of the current value, one byte wide; it is written together
    // with the object so that the two do not drift apart.
    init_list.current[focused_row()] = static_cast<uint8_t>(value);
}

bool take_message(ui_msg *message)
{
    // The ring is asked for its count first; on false `message` is left unwritten and must not be
    // read.
    if (ui_ring_count() == 0)
        return false;
    ui_ring_get(message);
    return true;
}

uint8_t key_of(const ui_msg &message)
{
    // Only the low byte of p1 is the key: 0x010A gives 0x0A. A low byte of 0xFF equals NO_KEY and
    // so counts as no key.
    if (message.code == MSG_UI_KEY)
        return static_cast<uint8_t>(message.p1 & 0xFF);
    if (message.code == MSG_UI_POPUP_ANSWER && message.p1 == 0)
        return RC_EXIT;
    return NO_KEY;
}

bool ends_digit_entry(uint8_t key)
{
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
    case RC_UP:
    case RC_DOWN:
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
        return true;
    default:
        return false;
    }
}

void move_focus(uint8_t key)
{
    if (init_list_object) {
        // Every key but Up moves down, so callers must filter first, as list_key() does.
        if (key == RC_UP)
            Vela_List_Focus_Up(init_list_object);
        else
            Vela_List_Focus_Down(init_list_object);
    }
    update();
}

uint32_t step_value(uint8_t key)
{
    if (!init_list_object)
        return 0;
    if (key == RC_LEFT)
        Vela_List_Value_Left(init_list_object);
    else
        Vela_List_Value_Right(init_list_object);
    // The new value is read back from the row's object after the step, because wrapping is decided
    // there and not here.
    init_list.current[focused_row()] = static_cast<uint8_t>(focused_value());
    return focused_value();
}

bool take_chosen_value(const ui_msg &message)
{
    if (message.p1 != POPUP_LIST_CHOSEN)
        return false;
    Vela_GR_Clear_Back_Flag(br_region_chain_ptr);
    // This has to come before the callers read focused_value(): that is how the chosen value
    // reaches `chosen` in next_key() and `store` in value_list_pass().
    set_focused_value(message.p2);
    return true;
}

bool next_key(const screen_calls &calls, uint8_t *key)
{
    ui_msg message;
    if (!take_message(&message))
        return false;
    if (calls.own) {
        const int own = calls.own(message);
        // COMMON (-2) falls through to the handling below. NOTHING (-1) narrows to 255, the value
        // of NO_KEY, and returns false, so a caller sees no key either way.
        if (own != COMMON) {
            *key = static_cast<uint8_t>(own);
            return own != NOTHING;
        }
    }
    if (message.code == MSG_UI_POPUP_LIST_ANSWER) {
        // `chosen` is called without a null test, unlike `own` and `answered`, so a screen that
        // opens the value pop-up has to supply it.
        if (take_chosen_value(message))
            calls.chosen(focused_row(), focused_value());
        if (calls.answered)
            calls.answered();
        return false;
    }
    *key = key_of(message);
    return *key != NO_KEY;
}

void value_list_pass(void (*store)(int row, uint32_t value), void (*on_key)(uint8_t key),
                     void (*idle)())
{
    ui_msg message;
    if (!take_message(&message)) {
        if (idle)
            idle();
        return;
    }
    if (message.code == MSG_UI_POPUP_LIST_ANSWER) {
        if (take_chosen_value(message)) {
            // Storing comes before drawing, so whatever `store` changes in the row is already in
            // place when the row is redrawn.
            store(focused_row(), focused_value());
            draw_row(focused_row());
            update();
        }
        return;
    }
    const uint8_t k = key_of(message);
    if (k != NO_KEY)
        on_key(k);
}

bool list_key(uint8_t key, void (*changed)(int row, uint32_t value), void (*leave)(uint8_t key))
{
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        // Without an open list `changed` is not called, yet the key still counts as handled and
        // the function returns true.
        if (init_list_object)
            changed(focused_row(), step_value(key));
        update();
        return true;
    case RC_UP:
    case RC_DOWN:
        move_focus(key);
        return true;
    case RC_OK:
        open_value_popup();
        return true;
    case RC_MENU:
    case RC_EXIT:
        // The parameter hides the function of the same name, hence the qualified call in the other
        // branch.
        if (leave)
            leave(key);
        else
            setup_list::leave(key);
        return true;
    default:
        return false;
    }
}

void draw_row(int row)
{
    if (init_list_object)
        Vela_List_Draw_Row(init_list_object, row, row == focused_row() ? 1 : 0);
}

void draw_all_rows()
{
    if (!init_list_object)
        return;
    // The loop leaves out the focused row, which is drawn once, highlighted, after the others.
    // Nothing reaches the screen until the caller runs update().
    for (int row = 0; row < init_list_object->row_count; ++row)
        if (row != focused_row())
            Vela_List_Draw_Row(init_list_object, row, 0);
    Vela_List_Draw_Row(init_list_object, focused_row(), 1);
}

void draw_rows_from_focus()
{
    if (!init_list_object)
        return;
    // The focused row is drawn twice: with focus 3 of 6 rows, rows 3, 4 and 5 are drawn plain,
    // then row 3 highlighted.
    for (int row = focused_row(); row < init_list_object->row_count; ++row)
        Vela_List_Draw_Row(init_list_object, row, 0);
    Vela_List_Draw_Row(init_list_object, focused_row(), 1);
}

void update()
{
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void open_value_popup()
{
    const int row = focused_row();
    // A row without values ends here, before the back flag is set, so no flag is left waiting for
    // an answer that would not come.
    if (!popup_list_fill_from_item(row))
        return;
    Vela_GR_Set_Back_Flag(br_region_chain_ptr);
    popup_list_open(POPUP_X, POPUP_Y + POPUP_ROW * row, POPUP_W, POPUP_H, POPUP_BELOW,
                    static_cast<int>(focused_value()), POPUP_COLOUR);
    ui_switch_screen(popup_list_handler, 1);
}

void back_to_main_menu()
{
    menu_idle_hook();
    set_menu_palette();
    main_menu_show();
    ui_switch_screen(main_menu_handler, 1);
}

void leave(uint8_t key)
{
    close_init_list(br_region_chain_ptr);
    update();
    // Any key but Menu takes the Exit way; RC_EXIT is passed on instead of the key received.
    if (key == RC_MENU)
        back_to_main_menu();
    else
        main_menu_check_exit_key(RC_EXIT);
}

} // namespace setup_list
