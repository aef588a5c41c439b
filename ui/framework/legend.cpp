// The key legend: icon slots, legend codes and the drawing of a help line.
#include "ui/framework/legend.h"

#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela_text.h"

namespace
{

// One slot for each bit of the 32-bit icon set.
constexpr int SLOTS = 32;
// Labels a row can hold; icons beyond the tenth get "/" instead of a label.
constexpr int MAX_LABELS = 10;
constexpr int32_t TEXT_Y = 6;
constexpr int32_t LABEL_GAP = 15;

using icon_draw = int32_t (*)(int32_t x, uint8_t colour, Vela_Region *region,
                              const Vela_Font *font);

// The functions that draw the icons, one for each slot. `filled` is false until
// init_Text_Info_icons() has run, and write_Text_Info_icons() runs it when needed, so no slot is
// called while still null.
struct legend_icons {
    bool filled;
    icon_draw slots[SLOTS];
};
legend_icons icons = {};

// Draws `text` and returns the x just behind it. The pieces of a line are chained this way, each
// starting where the one before ended.
int32_t text_piece(int32_t x, const char *text, uint8_t colour, Vela_Region *region,
                   const Vela_Font *font)
{
    Vela_GR_Put_Str(x, TEXT_Y, text, colour, region, font);
    return x + dvb_text_get_width(text);
}

// Fills the slots without an icon. It returns x unchanged, so a set bit for such a slot draws its
// label alone and does not call a null pointer.
int32_t empty_icon(int32_t x, uint8_t, Vela_Region *, const Vela_Font *)
{
    return x;
}

// The returned x includes the gap behind the arrows, as for the other picture icons: the second
// arrow starts at 12 and the next piece at 32.
int32_t up_down(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x, 12, region, &legend_arrow_up);
    Vela_GR_Put_Bitmap(x + 12, 12, region, &legend_arrow_down);
    return x + 32;
}

int32_t left_right(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x, 10, region, &legend_arrow_left);
    Vela_GR_Put_Bitmap(x + 15, 10, region, &legend_arrow_right);
    return x + 30;
}

// The two arrow pairs side by side. The second starts at 32, where up_down() ends, and adds the 30
// of left_right(), which makes 62.
int32_t four_arrows(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x, 12, region, &legend_arrow_up);
    Vela_GR_Put_Bitmap(x + 12, 12, region, &legend_arrow_down);
    Vela_GR_Put_Bitmap(x + 32, 10, region, &legend_arrow_left);
    Vela_GR_Put_Bitmap(x + 47, 10, region, &legend_arrow_right);
    return x + 62;
}

int32_t ok_text(int32_t x, uint8_t colour, Vela_Region *region, const Vela_Font *font)
{
    return text_piece(x, "OK", colour, region, font);
}

int32_t info_text(int32_t x, uint8_t colour, Vela_Region *region, const Vela_Font *font)
{
    return text_piece(x, "i", colour, region, font);
}

int32_t menu_text(int32_t x, uint8_t colour, Vela_Region *region, const Vela_Font *font)
{
    return text_piece(x, "MENU", colour, region, font);
}

int32_t exit_text(int32_t x, uint8_t colour, Vela_Region *region, const Vela_Font *font)
{
    return text_piece(x, "EXIT", colour, region, font);
}

int32_t key_button(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x, 8, region, &legend_key_button);
    return x + 22;
}

// The bitmap is a template argument so that each colour becomes a function of its own with the
// signature the slot table needs.
template <const Vela_Bitmap *KEY>
int32_t colour_key(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x, 12, region, KEY);
    return x + 18;
}

int32_t white_key(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x + 3, 12, region, &legend_key_white);
    return x + 20;
}

int32_t record_key(int32_t x, uint8_t, Vela_Region *region, const Vela_Font *)
{
    Vela_GR_Put_Bitmap(x + 2, 12, region, &legend_key_record);
    return x + 20;
}

// A label is a UI text id of the menu language; NONE is no label ("/").
using label = uint16_t;
// Being 0, it also fills the places of `labels` that a row does not name.
constexpr label NONE = 0;

constexpr label NAVIGATE = 526, CHANGE = 117, SELECT = 748, QUIT = 649, CANCEL = 95,
                NAVIGATE_SEARCHED_TP = 530, NAVIGATE_SEARCHED_CH = 529, NAVIGATE_TP = 531,
                NAVIGATE_CH = 528, MORE_CH = 504, VIEW_MODE = 940, DELETE = 195, PREVIEW = 631,
                EPG_DATA = 273, CHANGE_DATE = 120, ZOOM = 964, RESERVE_CANCEL_REC = 688, BACK = 72,
                PLAY = 608;
// The help texts of the channel list's edit functions.
constexpr label WATCH_CHANNEL = 877, CHOOSE_FAV_CHANNELS = 145, ACT_EDIT_MODE = 20,
                TOGGLE_LOCK = 878, ADJUST_VOLUME_OFFSET = 26, PICK_UP_CHANNEL = 606,
                SELECT_FOR_DELETE = 749, SELECT_FOR_RENAME = 750, HIDE_SHOW_CHANNEL = 367,
                RENAME_FAV_GROUP = 684;

// One help line. The row is found by its code; its icons are drawn in order of their bits and each
// takes the next label. 0x8001 has bits 0, 2 and 31, so the arrows get NAVIGATE, OK gets SELECT
// and EXIT gets QUIT. A new row therefore needs one label for each set bit, with NONE where two
// icons share the label that follows.
struct legend_row {
    legend_code code;
    uint32_t icons; // bit n: slot n
    label labels[MAX_LABELS];
};

// `slot` must be 0 to 31. The unsigned 1 matters for slot 31, which would reach the sign bit of an
// int.
constexpr uint32_t bit(int slot)
{
    return 1u << slot;
}

// Labels follow the set bits in ascending order.
constexpr legend_row LEGENDS[] = {
    {0x8000, bit(0) | bit(1) | bit(2) | bit(31), {NAVIGATE, CHANGE, SELECT, QUIT}},
    {0x8001, bit(0) | bit(2) | bit(31), {NAVIGATE, SELECT, QUIT}},
    {0x8002, bit(0) | bit(1) | bit(31), {NAVIGATE, CHANGE, QUIT}},
    {0x8003, bit(0) | bit(30) | bit(31), {NAVIGATE_SEARCHED_TP, NONE, CANCEL}},
    {0x8004, bit(0) | bit(30) | bit(31), {NAVIGATE_SEARCHED_CH, NONE, CANCEL}},
    {0x8005, bit(30) | bit(31), {NONE, CANCEL}},
    {0x8006, bit(0) | bit(1) | bit(31), {NAVIGATE_TP, MORE_CH, VIEW_MODE}},
    {0x8007, bit(0) | bit(1) | bit(31), {NAVIGATE_CH, MORE_CH, VIEW_MODE}},
    {0x8008, bit(0) | bit(2) | bit(19) | bit(31), {NAVIGATE, SELECT, DELETE, QUIT}},
    {0x800A, bit(0) | bit(1) | bit(2) | bit(9), {NAVIGATE, CHANGE, PREVIEW, EPG_DATA}},
    {0x800F, bit(0) | bit(1) | bit(2), {NAVIGATE, CHANGE, SELECT}},
    {0x8010, bit(0) | bit(2), {NAVIGATE, SELECT}},
    {0x8015, bit(0) | bit(1) | bit(2), {NAVIGATE, CHANGE, SELECT}},
    {0x801B, bit(17) | bit(18) | bit(19) | bit(21), {NONE, CHANGE_DATE, ZOOM, RESERVE_CANCEL_REC}},
    {0x801C, bit(2), {WATCH_CHANNEL}},
    {0x801D, bit(2), {CHOOSE_FAV_CHANNELS}},
    {0x8026, bit(2), {CHOOSE_FAV_CHANNELS}},
    {0x801E, bit(2), {ACT_EDIT_MODE}},
    {0x8023, bit(2), {ACT_EDIT_MODE}},
    {0x801F, bit(2), {TOGGLE_LOCK}},
    {0x8027, bit(2), {TOGGLE_LOCK}},
    {0x8020, bit(1), {ADJUST_VOLUME_OFFSET}},
    {0x8028, bit(1), {ADJUST_VOLUME_OFFSET}},
    {0x8021, bit(2), {PICK_UP_CHANNEL}},
    {0x8029, bit(2), {PICK_UP_CHANNEL}},
    {0x8022, bit(2), {SELECT_FOR_DELETE}},
    {0x8024, bit(2), {SELECT_FOR_RENAME}},
    {0x8025, bit(2), {HIDE_SHOW_CHANNEL}},
    {0x802A, bit(2), {RENAME_FAV_GROUP}},
    {0x802B, 0, {}},
    {0x802C, bit(31), {QUIT}},
    {0x802D, bit(0) | bit(30) | bit(31), {NAVIGATE, BACK, QUIT}},
    {0x802E, bit(2) | bit(3) | bit(9), {PREVIEW, NAVIGATE, EPG_DATA}},
    {0x8030, bit(0) | bit(2) | bit(31), {NAVIGATE, PLAY, QUIT}},
    {0x8031, bit(1) | bit(2) | bit(31), {CHANGE, SELECT, QUIT}},
};

// The text is looked up at each drawing and not stored in the table, so a line follows the menu
// language chosen at that moment.
const char *label_text(label id)
{
    return id == NONE ? nullptr : ui_text_table(id);
}

} // namespace

// Gives every slot a function first and then sets the real icons. A number here is the bit that
// rows and callers use, so moving an icon to another slot means changing those too.
void init_Text_Info_icons()
{
    for (icon_draw &slot : icons.slots)
        slot = empty_icon;
    icons.slots[0] = up_down;
    icons.slots[1] = left_right;
    icons.slots[2] = ok_text;
    icons.slots[3] = four_arrows;
    icons.slots[9] = info_text;
    icons.slots[12] = key_button;
    icons.slots[16] = colour_key<&legend_key_red>;
    icons.slots[17] = colour_key<&legend_key_green>;
    icons.slots[18] = colour_key<&legend_key_yellow>;
    icons.slots[19] = colour_key<&legend_key_blue>;
    icons.slots[20] = white_key;
    icons.slots[21] = record_key;
    icons.slots[28] = info_text;
    icons.slots[30] = menu_text;
    icons.slots[31] = exit_text;
    icons.filled = true;
}

// Draws an icon and its label for each bit in `set`, from bit 0 up. `labels` must have an entry
// for each set bit, up to MAX_LABELS; a null entry draws "/". For bits 30 and 31 with the labels
// null and CANCEL the line reads MENU/EXIT- and the CANCEL text. A null region draws nothing.
void write_Text_Info_icons(int32_t x, uint32_t set, const char *const *labels, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font)
{
    if (!icons.filled)
        init_Text_Info_icons();
    if (!region)
        return;
    int k = 0;
    for (int b = 0; b < SLOTS; ++b) {
        if (!(set & bit(b)))
            continue;
        x = icons.slots[b](x, colour, region, font);
        // Ends the line once x has passed the right edge. The test comes after each piece, so the
        // last piece may itself run over the edge.
        if (x > region->w)
            return;
        const char *label = k < MAX_LABELS ? labels[k] : nullptr;
        // Counts set bits, not slots, and moves on for a null label too, so the later labels stay
        // with their icons.
        ++k;
        if (!label) {
            // No gap follows, so the next icon stands directly behind the slash and the two read
            // as one group.
            x = text_piece(x, "/", colour, region, font);
            if (x > region->w)
                return;
            continue;
        }
        x = text_piece(x, "-", colour, region, font);
        if (x > region->w)
            return;
        // Only a finished label is followed by the gap that parts it from the next icon.
        x = text_piece(x, label, colour, region, font) + LABEL_GAP;
        if (x > region->w)
            return;
    }
}

// Draws the line of a legend code. A code without a row draws nothing and is reported on the
// console, while 0x802B has a row with no icons and so gives an empty line without a report.
void write_Text_Info_real(int32_t x, legend_code code, uint8_t colour, Vela_Region *region,
                          const Vela_Font *font)
{
    for (const legend_row &row : LEGENDS) {
        if (row.code != code)
            continue;
        const char *labels[MAX_LABELS] = {};
        // Resolves all ten places; those the row leaves at NONE become null and are not read, as
        // the row has no icons for them.
        for (int i = 0; i < MAX_LABELS; ++i)
            labels[i] = label_text(row.labels[i]);
        write_Text_Info_icons(x, row.icons, labels, colour, region, font);
        return;
    }
    kernel::printf("Error - write_Text_Info_real(0x%x)\n", code);
}

// Draws either a plain text or a key legend, depending on the range of `code`: below LEGEND_FIRST
// it is an id of the text table, from there on it selects a row of LEGENDS.
void write_Text_Info(int32_t x, legend_code code, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font)
{
    // Has to come first, as one of the two branches below would otherwise take this code as a text
    // id or as a legend.
    if (code == LEGEND_NONE)
        return;
    if (code < LEGEND_FIRST) {
        // Only ids of the text table draw: an id past its end (1146 on) draws nothing.
        if (const char *text = ui_text_table(code))
            Vela_GR_Put_Str(x, TEXT_Y, text, colour, region, font);
        return;
    }
    write_Text_Info_real(x, code, colour, region, font);
}
