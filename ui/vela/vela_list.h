// The Vela list: a frame region with a column of equally tall rows, each an item region and, when
// the list has values, a value region. Three callbacks of the owner draw the frame and the cells;
// the list moves the focus and cycles values. Row objects belong to the owner. UI task only.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

/// The content of one row.
struct Vela_List_Object {
    uint32_t skip;       ///< non-zero: the focus passes over the row
    uint32_t value_kind; ///< decoration of the focused value, for the draw callbacks
    uint32_t word_a;     ///< kept for the screen's handler
    uint32_t word_b;
    const char *title;
    char *const *values; ///< value_count value texts
    uint32_t value_count;
    uint32_t current; ///< index of the value shown
};

struct Vela_List;

/// Draws an item or value cell: (list, row, focus state 1 focused / 0 not, text, extra1, extra2,
/// row object, rows). Only Vela_List_Draw_Item passes the last four.
using Vela_List_Cell_Draw = void (*)(Vela_List *list, int32_t row, int32_t focus, const char *text,
                                     uint32_t extra1, uint32_t extra2, Vela_List_Object *object,
                                     Vela_List_Object **rows);
/// Draws the frame: (list, rows, frame height, item x, value x, item width, value width).
using Vela_List_Frame_Draw = void (*)(Vela_List *list, int32_t rows, int32_t h, int32_t item_x,
                                      int32_t value_x, int32_t item_w, int32_t value_w);

struct Vela_List {
    int32_t x, y, h, w;
    int32_t row_count;
    int32_t row_height;
    int32_t item_w, value_w;
    int32_t item_x, value_x; ///< relative to the frame
    int32_t focus;
    uint8_t has_values;
    Vela_List_Object **rows;
    Vela_Region *frame;
    Vela_Region **items;
    Vela_Region **values; ///< null when the list has no values
    Vela_List_Cell_Draw item_draw;
    Vela_List_Cell_Draw value_draw;
    Vela_List_Frame_Draw frame_draw;
};

/// Value mode 0: no value regions, 3 pixels between rows; 1: value regions, no gap; 2..255: value
/// regions and that gap. Null when memory or a region runs out (everything made is released).
Vela_List *Vela_List_Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t row_count,
                            int32_t row_height, int32_t item_w, int32_t value_w, int32_t item_x,
                            int32_t value_x, int32_t first_row, int32_t focus,
                            Vela_List_Object **rows, Vela_List_Cell_Draw item_draw,
                            Vela_List_Cell_Draw value_draw, Vela_List_Frame_Draw frame_draw,
                            Vela_Region_Chain *chain, int32_t depth, uint8_t value_mode);
void Vela_List_Delete(Vela_List *list, Vela_Region_Chain *chain);
void Vela_List_Draw_Row(Vela_List *list, int32_t row, int32_t focus);
void Vela_List_Draw_Item(Vela_List *list, int32_t row, int32_t focus, uint32_t extra1,
                         uint32_t extra2);
void Vela_List_Draw_Value(Vela_List *list, int32_t row, int32_t focus);
/// Move the focus to the previous / next row whose skip flag is 0, wrapping. With every row
/// skipped the focus stays where it is.
void Vela_List_Focus_Up(Vela_List *list);
void Vela_List_Focus_Down(Vela_List *list);
/// Cycle the focused row's value; nothing without values or with a value count of 0.
void Vela_List_Value_Left(Vela_List *list);
void Vela_List_Value_Right(Vela_List *list);

Vela_List_Object *Vela_List_Create_Object(uint32_t skip, uint32_t value_kind, uint32_t word_a,
                                          uint32_t word_b, const char *title, char *const *values,
                                          uint32_t value_count, uint32_t current);
/// Overwrites the row object in entry `row` of the open menu list's row table. 1, or 0 with a
/// console line when that entry holds none.
int Vela_List_Update_Object(int32_t row, uint32_t skip, uint32_t value_kind, uint32_t word_a,
                            uint32_t word_b, const char *title, char *const *values,
                            uint32_t value_count, uint32_t current);
void Vela_List_Delete_Object(Vela_List_Object *object);
