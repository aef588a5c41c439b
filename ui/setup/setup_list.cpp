// What the set-up screens share: item texts, the focused row and the ways out.
#include "ui/setup/setup_list.h"

#include <cstdio>

#include "ui/framework/popup_list.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace setup_list
{

namespace
{

constexpr int32_t POPUP_X = 397;
constexpr int32_t POPUP_Y = 139;
constexpr int32_t POPUP_ROW = 30;
constexpr int32_t POPUP_W = 232;
constexpr int32_t POPUP_H = 150;
constexpr uint8_t POPUP_BELOW = 0;
constexpr uint8_t POPUP_COLOUR = 204;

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

int focused_row()
{
    return init_list_object ? init_list_object->focus : 0;
}

uint32_t focused_value()
{
    const Vela_List_Object *object = focused_object();
    return object ? object->current : 0;
}

void set_focused_value(uint32_t value)
{
    Vela_List_Object *object = focused_object();
    if (!object)
        return;
    // A value from outside the row's choices is not taken.
    if (object->value_count != 0 && value >= object->value_count)
        value = 0;
    object->current = value;
    init_list.current[focused_row()] = static_cast<uint8_t>(value);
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
    for (int row = 0; row < init_list_object->row_count; ++row)
        if (row != focused_row())
            Vela_List_Draw_Row(init_list_object, row, 0);
    Vela_List_Draw_Row(init_list_object, focused_row(), 1);
}

void draw_rows_from_focus()
{
    if (!init_list_object)
        return;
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
    if (key == 16)
        back_to_main_menu();
    else
        main_menu_check_exit_key(28);
}

} // namespace setup_list
