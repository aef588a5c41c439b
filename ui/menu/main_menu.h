// The main menu: the tree of setup, installation, edit and recorder items, shown as a group column
// and an item column that slides out to its right. UI task only.
#pragma once

#include <cstdint>

/// A row of the menu table (and of any tree the tree operations walk).
struct main_menu_row {
    uint8_t id;       ///< the row's where_menu id
    uint32_t text_id; ///< 0xFFFF once the label was set directly (a module's name)
    void (*handler)();
    const char *text; ///< the label in the menu language
    uint8_t level;    ///< 0 group, 1 item, 255 end of table
    uint8_t flag;
};

constexpr int MAIN_MENU_ROWS = 25;
constexpr int MAIN_MENU_GROUPS = 6;
constexpr uint8_t MAIN_MENU_LEVEL_END = 255;

extern main_menu_row main_menu_table[MAIN_MENU_ROWS];
/// 1 once the menu has been entered, until it is left for live TV.
extern uint8_t main_menu_active;

/// The main menu's screen.
void main_menu_handler();
/// Creates the menu's regions in the main chain, hidden. Part of ui_init().
void main_menu_create();
/// The Common Interface row shows "No CI Module". At the end of ui_init().
void main_menu_set_ci_label();
/// Common Interface status 0x50501-0x50531 (p1 slot, p2 module).
void main_menu_ci_status(uint32_t code, uint32_t p1, uint32_t p2);
void main_menu_show();
void main_menu_hide();
/// Stops EIT and live A/V and shows the menu over still picture 0.
void main_menu_enter();
/// Hides the menu; `how` 2 returns to live TV and restarts the channel.
void main_menu_exit(int how);
/// Exit (28) leaves the menu for live TV; returns the key.
uint8_t main_menu_check_exit_key(uint8_t key);
/// Focuses a group and an item, with the item column open.
void main_menu_set_focus(int group, int item);
void main_menu_redraw();
/// The labels follow the menu language; a module name in the Common Interface row stays.
void ui_set_menu_language_texts();
/// Does nothing; the menu screens call it.
void menu_idle_hook();

/// Focus state, for tests and the screens that return to the menu.
int main_menu_focused_group();
int main_menu_focused_item();
/// 0 the group column has the focus, 1 the items.
int main_menu_focus_column();

// Tree operations on a table of main_menu_row.
int Vela_GR_Tree_Count_Siblings(int row, const main_menu_row *table);
int Vela_GR_Tree_List_Siblings(int row, int *output, const main_menu_row *table);
int Vela_GR_Tree_Parent(int row, const main_menu_row *table);
int Vela_GR_Tree_Nth_Child(int row, int n, const main_menu_row *table);
