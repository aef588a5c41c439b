// The selection pop-up list: up to 100 short strings, five a page, dropped out of a menu item or
// centred. It answers its opener with MSG_UI_POPUP_LIST_ANSWER (p1 2 chosen, 3 colour key,
// 4 cancelled) and gives it back its key handling through the return slot. UI task only.
#pragma once

#include <cstdint>

#include "ui/framework/ui.h"

constexpr int POPUP_LIST_ITEMS = 100;
constexpr int POPUP_LIST_ITEM_BYTES = 30;
constexpr uint32_t MSG_UI_POPUP_LIST_CLOSED = 0x51102;

/// Values of p1 of MSG_UI_POPUP_LIST_ANSWER.
constexpr uint32_t POPUP_LIST_CHOSEN = 2;
constexpr uint32_t POPUP_LIST_COLOUR_KEY = 3;
constexpr uint32_t POPUP_LIST_CANCELLED = 4;

/// The items: count, strings and the value each answers with.
struct popup_list_items {
    uint32_t count;
    char text[POPUP_LIST_ITEMS][POPUP_LIST_ITEM_BYTES];
    uint32_t value[POPUP_LIST_ITEMS];
};
extern popup_list_items popup_list;

/// Copies the value strings of item `item` of the open menu list, with values 0, 1, 2 ...; 0 when
/// the index is past the item count or the item has no values.
int popup_list_fill_from_item(int item);
void popup_list_set_context(uint8_t where_menu, uint8_t colour_key);
/// Placement 0 below, 1 above, 2 left, 3 right of (x, y), 4 centred. The opener then freezes its
/// picture and switches to popup_list_handler().
void popup_list_open(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t placement, int initial,
                     uint8_t colour);
void popup_list_handler();
/// The focus of the list (for tests and the openers).
int popup_list_focus();

void help_push_process_function_ptr(ui_screen_handler handler);
ui_screen_handler help_pop_process_function_ptr();

void popup_list_answer_chosen(int index);
void popup_list_answer_colour_key(uint32_t colour_key, uint32_t key);
void popup_list_answer_cancelled();
