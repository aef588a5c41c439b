// Helpers for tests and benchmarks of menu lists.
#pragma once

#include <cstdio>
#include <cstring>

#include "ui/menu/init_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace init_list_testing
{

/// Opens an empty list and gives it `count` items with the values "On" and "Off", as an
/// initialiser would fill it, drawn by the generic callbacks.
inline void open_by_hand(int count)
{
    open_init_list(br_region_chain_ptr, WM_EMPTY, INIT_LIST_EVENT_INIT);
    close_init_list_items(br_region_chain_ptr);
    init_list.item_count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(init_list.item_title[i], INIT_LIST_TITLE_BYTES, "Item %d", i);
        init_list.value_count[i] = 2;
        std::strcpy(init_list.value[i][0], "On");
        std::strcpy(init_list.value[i][1], "Off");
        init_list_rows[i] =
            Vela_List_Create_Object(0, 0, 0, 0, init_list.item_title[i], nullptr, 0, 0);
    }
    init_list_row_count = count;
    create_init_list_object(WM_EMPTY, count, 0, 1, init_list_rows, br_region_chain_ptr);
}

} // namespace init_list_testing
