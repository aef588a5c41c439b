// The calendar pop-up: the day grid of a month, its drawing and its key handler.
#include "ui/framework/calendar.h"

#include <cstdio>
#include <cstring>

#include "drv/common/calendar/calendar.h"
#include "drv/minta/front/front_key.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Lets the user pick a date and posts it to the screen that opened the pop-up. The whole state is
// in `cal`: opening fills and draws it, the key handler changes year, month, day or focused field,
// and build_grid() then brings the date back into range and lays out the cells before anything is
// redrawn. The year is kept in full inside and passed in and out as an offset from 2000. On
// closing, the regions go first, then the opener becomes current, then the answer is posted.
constexpr int CELLS = 42;
// Indexed by leap year and then month; the zero in front lets months 1 to 12 index directly.
const uint8_t days_per_month[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
const uint16_t month_texts[13] = {0, 404, 308, 472, 46, 483, 409, 407, 61, 754, 577, 571, 190};
constexpr uint16_t TEXT_YEAR = 960;
constexpr uint16_t TEXT_CALENDAR = 91;
constexpr uint16_t TEXT_MONTH = 501;
constexpr uint16_t TEXT_DAY = 182;

constexpr uint8_t COLOUR_TEXT = 70;
constexpr uint8_t COLOUR_ON_FOCUS = 252; ///< on the focus bar
constexpr uint8_t COLOUR_FOCUS_BAR = 139;
constexpr uint8_t COLOUR_GROUND = 254;
// The grid keeps its dark ground when focused, so its label and the chosen day, unless the focus
// band lies under it, take the focused group's light orange instead of the dark text meant for
// the bar; and Sundays a light red of their own, since the darker red of index 107 is a ground
// under white text elsewhere. Both read at 4.5:1 or more on the ground.
constexpr uint8_t COLOUR_FOCUSED_ON_GROUND = 61;
constexpr uint8_t COLOUR_SUNDAY = 108;

// After build_grid() the date is a real one from 2000 on, `cells` holds day numbers or
// CALENDAR_EMPTY_CELL, and `chosen_cell` is the index of `day`. `last_key` is what a repeat code
// stands for. The handler takes a null `box` to mean that no calendar is up.
struct calendar_state {
    uint32_t year;
    uint8_t month, day, chosen_cell, field, last_key;
    uint8_t cells[CELLS];
    Vela_Region_Chain *chain;
    Vela_Region *box, *year_row, *month_row, *grid;
};

calendar_state cal;

bool leap(uint32_t year)
{
    // 2000 is a leap year by the last test, while 2100 fails both.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Clamps year and month before they are used for the weekday and the month's length, and the day
// after the length is known.
void build_grid()
{
    if (cal.year < 2000)
        cal.year = 2000;
    if (cal.month == 0)
        cal.month = 1;
    if (cal.month > 12)
        cal.month = 12;
    const int first = weekday_of_month_start(static_cast<int>(cal.year), cal.month);
    const int days = calendar_days_in_month(cal.year, cal.month);
    if (cal.day == 0)
        cal.day = 1;
    // Going from 31 January 2003 to February gives the 28th. The old day is not kept, so going on
    // to March stays on the 28th.
    if (cal.day > days)
        cal.day = static_cast<uint8_t>(days);
    std::memset(cal.cells, CALENDAR_EMPTY_CELL, sizeof cal.cells);
    // A month of 31 days starting on a Saturday (6) ends in cell 36, so six weeks of seven cells
    // are enough.
    for (int d = 1; d <= days && first + d - 1 < CELLS; ++d)
        cal.cells[first + d - 1] = static_cast<uint8_t>(d);
    // 15 February 2003: the month starts on a Saturday, so the cell is 6 + 15 - 1 = 20, which is
    // row 2, column 6.
    cal.chosen_cell = static_cast<uint8_t>(first + cal.day - 1);
}

// Uses cal.chain, which must therefore be set before the first region is made.
Vela_Region *make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t blend)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, cal.chain);
    if (region) {
        region->visible = 1;
        region->blend = blend;
    }
    return region;
}

const char *text_or(uint16_t id, const char *fallback)
{
    const char *text = ui_text_table(id);
    // An empty text counts as missing too, so a label is not left blank.
    return text && *text ? text : fallback;
}

void draw_row(Vela_Region *region, bool focused, const char *label, const char *value,
              int32_t value_x)
{
    if (!region)
        return;
    const uint8_t colour = focused ? COLOUR_ON_FOCUS : COLOUR_TEXT;
    // Repainting the whole row also wipes the arrows when the focus leaves it.
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h,
                           focused ? COLOUR_FOCUS_BAR : COLOUR_GROUND);
    Vela_GR_Put_Str(30, 7, label, colour, region, VELA_DEFAULT_FONT);
    Vela_GR_Put_Str(value_x, 7, value, colour, region, VELA_DEFAULT_FONT);
    if (focused) {
        Vela_GR_Put_Bitmap(200, 12, region, &list_arrow_left);
        Vela_GR_Put_Bitmap(295, 12, region, &list_arrow_right);
    }
}

void draw_year(bool focused)
{
    char year[12];
    std::snprintf(year, sizeof year, "%u", static_cast<unsigned>(cal.year));
    draw_row(cal.year_row, focused, text_or(TEXT_YEAR, "Year"), year, 230);
}

void draw_month(bool focused)
{
    draw_row(cal.month_row, focused, text_or(TEXT_MONTH, "Month"),
             text_or(month_texts[cal.month], ""), 238);
}

void draw_grid(bool focused)
{
    Vela_Region *region = cal.grid;
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, COLOUR_GROUND);
    Vela_GR_Put_Str(30, 7, text_or(TEXT_DAY, "Day"),
                    focused ? COLOUR_FOCUSED_ON_GROUND : COLOUR_TEXT, region, VELA_DEFAULT_FONT);
    for (int cell = 0; cell < CELLS; ++cell) {
        if (cal.cells[cell] == CALENDAR_EMPTY_CELL)
            continue;
        const int column = cell % 7, row = cell / 7;
        // Room for two digits and the terminator; the largest day is 31.
        char text[4];
        std::snprintf(text, sizeof text, "%2d", cal.cells[cell]);
        uint8_t colour = column == 0 ? COLOUR_SUNDAY : COLOUR_TEXT;
        // The chosen day's colour replaces the Sunday red as well.
        if (cell == cal.chosen_cell) {
            colour = focused ? COLOUR_ON_FOCUS : COLOUR_FOCUSED_ON_GROUND;
            // The bar starts 3 pixels left of the digits and 6 above them. In the last cell,
            // column 6 and row 5, it reaches x 348 and y 147, inside the 374 by 150 region.
            if (focused)
                Vela_GR_Draw_Rectangle(region, 127 + 32 * column, 1 + 24 * row, 29, 26,
                                       COLOUR_FOCUS_BAR);
        }
        Vela_GR_Put_Str(130 + 32 * column, 7 + 24 * row, text, colour, region, VELA_DEFAULT_FONT);
    }
}

void draw_all()
{
    draw_year(cal.field == CALENDAR_YEAR);
    draw_month(cal.field == CALENDAR_MONTH);
    draw_grid(cal.field == CALENDAR_DAY);
}

void delete_regions()
{
    // Pointers to the fields, so that the loop can set each one to null; the handler relies on
    // that for `box`.
    Vela_Region **regions[] = {&cal.box, &cal.year_row, &cal.month_row, &cal.grid};
    for (Vela_Region **region : regions) {
        if (*region)
            Vela_GR_Delete_Region(*region, cal.chain);
        *region = nullptr;
    }
    // Undoes the Vela_GR_Set_Back_Flag() of the opening.
    Vela_GR_Clear_Back_Flag(cal.chain);
    Vela_OSD_Update_Screen(cal.chain);
}

void previous_day()
{
    if (cal.day > 1) {
        --cal.day;
        return;
    }
    if (cal.month > 1) {
        --cal.month;
    } else {
        cal.month = 12;
        // The year does not go below 2000, so 1 January 2000 steps to 31 December 2000.
        if (cal.year > 2000)
            --cal.year;
    }
    // Read after month and year have moved: 1 March 2004 steps back to 29 February.
    cal.day = static_cast<uint8_t>(calendar_days_in_month(cal.year, cal.month));
}

void next_day()
{
    if (cal.day < calendar_days_in_month(cal.year, cal.month)) {
        ++cal.day;
        return;
    }
    // The day restarts at 1 before the month moves on; 31 December 2003 becomes 1 January 2004.
    cal.day = 1;
    if (cal.month < 12) {
        ++cal.month;
    } else {
        cal.month = 1;
        ++cal.year;
    }
}

} // namespace

int calendar_days_in_month(uint32_t year, uint8_t month)
{
    // Keeps the table index in range; a month outside 1 to 12 has 0 days.
    if (month < 1 || month > 12)
        return 0;
    return days_per_month[leap(year) ? 1 : 0][month];
}

void calendar_popup_open(Vela_Region_Chain *chain, int32_t depth, uint8_t year, uint8_t month,
                         uint8_t day)
{
    static const remote_key_code repeating[] = {RC_LEFT, RC_RIGHT, RC_UP, RC_DOWN};
    // The four arrow keys are registered to repeat, so holding one down keeps moving.
    drv_front_register_repeat_keys(repeating, 4);
    cal.chain = chain;
    cal.year = 2000u + year;
    cal.month = month;
    cal.day = day;
    cal.field = CALENDAR_DAY;
    // Brings the caller's date into range before it is drawn: month 0 becomes 1, and day 31 in a
    // 30-day month becomes 30.
    build_grid();
    Vela_GR_Set_Back_Flag(chain);
    cal.box = make(171, 135, 382, 285, depth + 1, VELA_BLEND_TRANSPARENT);
    if (cal.box) {
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, 382, 285, cal.box, &popup_frame_top_left,
                                      &popup_frame_top_right, &popup_frame_bottom_left,
                                      &popup_frame_bottom_right);
        Vela_GR_Draw_Rectangle(cal.box, 2, 18, 374, 30, COLOUR_FOCUS_BAR);
        Vela_GR_Put_Str_Width(0, 25, text_or(TEXT_CALENDAR, "Calendar"), COLOUR_ON_FOCUS, cal.box,
                              VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, cal.box->w);
        // The two lines fill the gaps between the rows: the box starts at 135, so y 82 is 217,
        // where the year row ends, and the month row starts at 219. The second line does the same
        // at 249.
        Vela_GR_Draw_Rectangle(cal.box, 2, 82, 374, 2, 75);
        Vela_GR_Draw_Rectangle(cal.box, 2, 114, 374, 2, 75);
    }
    cal.year_row = make(175, 187, 374, 30, depth + 2, VELA_BLEND_OPAQUE);
    cal.month_row = make(175, 219, 374, 30, depth + 2, VELA_BLEND_OPAQUE);
    cal.grid = make(175, 251, 374, 150, depth + 2, VELA_BLEND_OPAQUE);
    draw_all();
    Vela_OSD_Update_Screen(chain);
    // Unlike the switches that close the aspect pop-up, this passes 1, so that ui_back_screen()
    // can later return to the opener.
    ui_switch_screen(calendar_handler, 1);
}

void calendar_popup_delete()
{
    delete_regions();
}

void calendar_handler()
{
    if (ui_ring_count() == 0)
        return;
    ui_msg message;
    ui_ring_get(&message);
    if (message.code != MSG_UI_KEY)
        return;
    // Reached when calendar_popup_delete() has removed the regions while this handler is still
    // current. The key is already taken from the ring and is dropped.
    if (!cal.box) {
        kernel::printf("\r\n calendar region don't exist");
        return;
    }
    uint8_t key = static_cast<uint8_t>(message.p1 & 0xFF);
    // A repeat code acts as the last real key and does not replace it.
    if (key == RC_REPEAT)
        key = cal.last_key;
    else
        cal.last_key = key;
    // Kept to find out, after the change, how much has to be redrawn.
    const uint32_t year = cal.year;
    const uint8_t month = cal.month, day = cal.day, field = cal.field;
    switch (key) {
    // A step in the month field wraps within the same year, whereas a step by days carries over
    // into the neighbouring month and year.
    case RC_LEFT:
        if (cal.field == CALENDAR_YEAR && cal.year > 2000)
            --cal.year;
        else if (cal.field == CALENDAR_MONTH)
            cal.month = cal.month == 1 ? 12 : cal.month - 1;
        else if (cal.field == CALENDAR_DAY)
            previous_day();
        break;
    case RC_RIGHT:
        if (cal.field == CALENDAR_YEAR)
            ++cal.year;
        else if (cal.field == CALENDAR_MONTH)
            cal.month = cal.month == 12 ? 1 : cal.month + 1;
        else
            next_day();
        break;
    // Up moves a week back. From days 1 to 7 that would leave the month, so the focus goes to the
    // month row; day 8 goes to day 1.
    case RC_UP:
        if (cal.field == CALENDAR_YEAR)
            cal.field = CALENDAR_DAY;
        else if (cal.field == CALENDAR_MONTH)
            cal.field = CALENDAR_YEAR;
        else if (cal.day < 8)
            cal.field = CALENDAR_MONTH;
        else
            cal.day = static_cast<uint8_t>(cal.day - 7);
        break;
    // Down moves a week on while the month has such a day. With 28 days, 21 goes to 28, but 22 + 7
    // = 29 is too many and the focus goes round to the year row.
    case RC_DOWN:
        if (cal.field == CALENDAR_YEAR)
            cal.field = CALENDAR_MONTH;
        else if (cal.field == CALENDAR_MONTH)
            cal.field = CALENDAR_DAY;
        else if (cal.day + 7 > calendar_days_in_month(cal.year, cal.month))
            cal.field = CALENDAR_YEAR;
        else
            cal.day = static_cast<uint8_t>(cal.day + 7);
        break;
    case RC_PAGE_DOWN:
        cal.field = static_cast<uint8_t>((cal.field + 1) % 3);
        break;
    case RC_PAGE_UP:
        // Adding 2 modulo 3 is one field back without a negative number: year (0) goes to day (2).
        cal.field = static_cast<uint8_t>((cal.field + 2) % 3);
        break;
    case RC_OK:
    case RC_MENU:
    case RC_EXIT:
        // OK counts just in the day grid. Menu and exit close from any field, and they post the
        // date shown as well.
        if (key == RC_OK && cal.field != CALENDAR_DAY)
            return;
        delete_regions();
        ui_back_screen();
        ui_post_message(MSG_UI_CALENDAR_ANSWER, cal.year - 2000, cal.month, cal.day, 0);
        return;
    default:
        return;
    }
    // Must come before the drawing: a new month or year moves the cells and may shorten the day.
    build_grid();
    // A new year, month or field changes the rows too; a move within the month needs the grid
    // alone.
    if (cal.year != year || cal.month != month || cal.field != field)
        draw_all();
    else if (cal.day != day)
        draw_grid(cal.field == CALENDAR_DAY);
    Vela_OSD_Update_Screen(cal.chain);
}

void calendar_test(const char *word)
{
    if (!word)
        return;
    if (std::strcmp(word, "on") == 0) {
        // Opens on 15 February 2003; the year is given as an offset from 2000.
        calendar_popup_open(br_region_chain_ptr, 110, 3, 2, 15);
        kernel::printf("calendar displar\n\r");
    } else if (std::strcmp(word, "off") == 0) {
        calendar_popup_delete();
        kernel::printf("calendar delete\n\r");
    } else if (std::strcmp(word, "time") == 0) {
        kernel::printf("Year %d, Month %d, Date %d\n\r", static_cast<int>(cal.year), cal.month,
                       cal.day);
    } else if (std::strcmp(word, "up_y") == 0) {
        // Paints the row as focused without touching cal.field, so keys still act on the field
        // they acted on before.
        draw_year(true);
        Vela_OSD_Update_Screen(cal.chain);
    } else if (std::strcmp(word, "up_m") == 0) {
        draw_month(true);
        Vela_OSD_Update_Screen(cal.chain);
    } else if (std::strcmp(word, "up_d") == 0) {
        draw_grid(true);
        Vela_OSD_Update_Screen(cal.chain);
    }
}

calendar_view calendar_get_view()
{
    // `cells` points into the live state and not to a copy, so its contents change with the next
    // build_grid().
    return {cal.year, cal.month, cal.day, cal.field, cal.chosen_cell, cal.cells};
}
