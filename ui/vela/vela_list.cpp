// The Vela list: its regions, the drawing of its rows, the focus moves and the value cycling.
#include "ui/vela/vela_list.h"

#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"

namespace
{

// Builds a list as one frame region plus item and value regions per row, and leaves the painting
// to the owner's callbacks. Creation makes the regions, stores the callbacks and then draws the
// frame and the rows once; later focus moves and value changes redraw only the cells they touch.
// The row objects are shared with the owner: the list reads titles and skip flags from them and
// writes the chosen value index back. Deletion must get the chain used at creation, since the
// regions are linked into it.
const char *value_text(const Vela_List_Object *object)
{
    // An index past the end gives an empty text instead of reading beyond the table, which also
    // covers a value count of 0.
    if (!object || !object->values || object->current >= object->value_count)
        return "";
    return object->values[object->current];
}

const char *title_text(const Vela_List_Object *object)
{
    return object && object->title ? object->title : "";
}

// Also takes down a half-built list: the zeroed allocation leaves unmade regions null, and those
// are skipped. The chain must be the one the regions were created in, otherwise its first pointer
// could keep a freed region. The row table and its objects are left alone, as they belong to the
// owner.
void release(Vela_List *list, Vela_Region_Chain *chain)
{
    for (int32_t i = 0; i < list->row_count; ++i) {
        if (list->items && list->items[i])
            Vela_GR_Delete_Region(list->items[i], chain);
        if (list->values && list->values[i])
            Vela_GR_Delete_Region(list->values[i], chain);
    }
    kernel::free(list->items);
    kernel::free(list->values);
    if (list->frame)
        Vela_GR_Delete_Region(list->frame, chain);
    kernel::free(list);
}

// New regions start invisible and transparent. Opaque blending makes the composition copy the
// whole rectangle, background pixels included.
Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                         Vela_Region_Chain *chain)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, chain);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
    }
    return region;
}

// Draws a row with a focus state: value cell first, then item cell.
void draw_both(Vela_List *list, int32_t row, int32_t focus)
{
    Vela_List_Draw_Row(list, row, focus);
}

// The next row from `from` in direction `step` whose skip flag is 0; `from` itself when none.
int32_t next_row(const Vela_List *list, int32_t from, int32_t step)
{
    int32_t row = from;
    // After row_count steps the search is back at its start, so the loop ends even when all rows
    // are skipped.
    for (int32_t n = 0; n < list->row_count; ++n) {
        // Adding row_count keeps the dividend from going negative: from row 0 upwards in 5 rows,
        // (0 - 1 + 5) % 5 = 4.
        row = (row + step + list->row_count) % list->row_count;
        if (!list->rows[row] || list->rows[row]->skip == 0)
            return row;
    }
    return from;
}

// The old row is drawn unfocused while list->focus still names it, and the new one after the
// change, so a callback that reads the field sees the matching row. If no other row qualifies, the
// same row is drawn twice and ends focused.
void move_focus(Vela_List *list, int32_t step)
{
    if (!list || list->row_count <= 0)
        return;
    draw_both(list, list->focus, 0);
    list->focus = next_row(list, list->focus, step);
    draw_both(list, list->focus, 1);
}

void cycle_value(Vela_List *list, int32_t step)
{
    if (!list || !list->has_values || list->focus < 0 || list->focus >= list->row_count)
        return;
    Vela_List_Object *object = list->rows[list->focus];
    if (!object || object->value_count == 0)
        return;
    // A step of -1 becomes the largest uint32_t and the sum wraps. With 3 values at index 0, 0 + 3
    // - 1 = 2, and 2 % 3 = 2. Without the added count, the wrapped 4294967295 % 3 would give 0 and
    // the value would stick.
    object->current =
        (object->current + object->value_count + static_cast<uint32_t>(step)) % object->value_count;
    // The index has changed even if there is no callback to show it. Only the value cell is
    // redrawn, as focused.
    if (list->value_draw)
        list->value_draw(list, list->focus, 1, value_text(object), 0, 0, nullptr, nullptr);
}

} // namespace

Vela_List *Vela_List_Create(int32_t x, int32_t y, int32_t w, int32_t h, int32_t row_count,
                            int32_t row_height, int32_t item_w, int32_t value_w, int32_t item_x,
                            int32_t value_x, int32_t first_row, int32_t focus,
                            Vela_List_Object **rows, Vela_List_Cell_Draw item_draw,
                            Vela_List_Cell_Draw value_draw, Vela_List_Frame_Draw frame_draw,
                            Vela_Region_Chain *chain, int32_t depth, uint8_t value_mode)
{
    auto *list = static_cast<Vela_List *>(kernel::calloc(1, sizeof(Vela_List)));
    if (!list)
        return nullptr;
    list->x = x;
    list->y = y;
    list->h = h;
    list->w = w;
    list->frame = make_region(x, y, w, h, depth, chain);
    if (!list->frame) {
        // Nothing but the list itself exists yet, so a plain free is enough.
        kernel::free(list);
        return nullptr;
    }
    list->row_height = row_height;
    const int32_t count = row_count > 0 ? row_count : 0;
    // The extra entry keeps the request above zero bytes for a list without rows.
    list->items = static_cast<Vela_Region **>(kernel::calloc(count + 1, sizeof(Vela_Region *)));
    if (!list->items) {
        release(list, chain);
        return nullptr;
    }
    list->item_w = item_w;
    list->item_x = item_x;
    if (value_mode != 0) {
        list->values =
            static_cast<Vela_Region **>(kernel::calloc(count + 1, sizeof(Vela_Region *)));
        if (!list->values) {
            release(list, chain);
            return nullptr;
        }
        list->value_w = value_w;
        list->value_x = value_x;
    }
    // Set only once the region tables exist; until then a failure makes release skip its row loop.
    list->row_count = count;
    // With a row height of 24, mode 0 places rows 27 pixels apart, mode 1 24 and mode 5 29.
    const int32_t gap = value_mode == 0 ? 3 : (value_mode == 1 ? 0 : value_mode);
    // Read once, so a later state change does not restack the cells. Greater depths are composed
    // later: in the live state values lie over items, otherwise items lie over values.
    const bool live = ui_get_state() == UI_STATE_LIVE;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t top = y + first_row + i * (row_height + gap);
        list->items[i] =
            make_region(x + item_x, top, item_w, row_height, depth + (live ? 10 : 11), chain);
        if (!list->items[i]) {
            release(list, chain);
            return nullptr;
        }
        if (list->values) {
            list->values[i] =
                make_region(x + value_x, top, value_w, row_height, depth + (live ? 11 : 10), chain);
            if (!list->values[i]) {
                release(list, chain);
                return nullptr;
            }
        }
    }
    list->item_draw = item_draw;
    list->value_draw = value_draw;
    list->frame_draw = frame_draw;
    // The table is kept by pointer, so it must stay valid while the list draws or moves its focus.
    list->rows = rows;
    list->focus = focus;
    list->has_values = value_mode != 0;
    // The callbacks run before the caller has the returned pointer, so they must use the list
    // passed to them.
    if (frame_draw)
        frame_draw(list, count, h, item_x, value_x, item_w, value_w);
    // The focus is not range-checked: an index outside the rows simply leaves every row drawn
    // unfocused.
    for (int32_t i = 0; i < count; ++i)
        Vela_List_Draw_Row(list, i, i == focus ? 1 : 0);
    return list;
}

void Vela_List_Delete(Vela_List *list, Vela_Region_Chain *chain)
{
    if (list)
        release(list, chain);
}

// Draws with the given focus state without changing list->focus.
void Vela_List_Draw_Row(Vela_List *list, int32_t row, int32_t focus)
{
    if (!list || row < 0 || row >= list->row_count)
        return;
    Vela_List_Object *object = list->rows ? list->rows[row] : nullptr;
    if (list->has_values && list->value_draw)
        list->value_draw(list, row, focus, value_text(object), 0, 0, nullptr, nullptr);
    if (list->item_draw)
        list->item_draw(list, row, focus, title_text(object), 0, 0, nullptr, nullptr);
}

// Redraws the item cell alone and hands the callback the row object, which may be null, together
// with the row table.
void Vela_List_Draw_Item(Vela_List *list, int32_t row, int32_t focus, uint32_t extra1,
                         uint32_t extra2)
{
    if (!list || row < 0 || row >= list->row_count || !list->item_draw)
        return;
    Vela_List_Object *object = list->rows ? list->rows[row] : nullptr;
    list->item_draw(list, row, focus, title_text(object), extra1, extra2, object, list->rows);
}

void Vela_List_Draw_Value(Vela_List *list, int32_t row, int32_t focus)
{
    if (!list || !list->has_values || row < 0 || row >= list->row_count || !list->value_draw)
        return;
    list->value_draw(list, row, focus, value_text(list->rows ? list->rows[row] : nullptr), 0, 0,
                     nullptr, nullptr);
}

void Vela_List_Focus_Up(Vela_List *list)
{
    move_focus(list, -1);
}

void Vela_List_Focus_Down(Vela_List *list)
{
    move_focus(list, 1);
}

void Vela_List_Value_Left(Vela_List *list)
{
    cycle_value(list, -1);
}

void Vela_List_Value_Right(Vela_List *list)
{
    cycle_value(list, 1);
}

// Title and value table are stored as pointers and must outlive the object. The index is not
// checked: 7 of 3 values shows an empty text until cycling right brings it to (7 + 3 + 1) % 3 = 2.
Vela_List_Object *Vela_List_Create_Object(uint32_t skip, uint32_t value_kind, uint32_t word_a,
                                          uint32_t word_b, const char *title, char *const *values,
                                          uint32_t value_count, uint32_t current)
{
    auto *object = static_cast<Vela_List_Object *>(kernel::calloc(1, sizeof(Vela_List_Object)));
    if (!object) {
        kernel::printf("Vela_List_Create_Object() error1\n");
        return nullptr;
    }
    *object = {skip, value_kind, word_a, word_b, title, values, value_count, current};
    return object;
}

// Frees the object only, not its texts. A list whose table still holds it must not be drawn or
// moved afterwards.
void Vela_List_Delete_Object(Vela_List_Object *object)
{
    kernel::free(object);
}
