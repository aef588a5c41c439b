// The list scroll bar and the OSD scroll region.
#include "ui/framework/scroll_bar.h"

#include <algorithm>

#include "platform/kernel/kernel.h"
#include "ui/framework/ui_pictures.h"
#include "ui/vela/vela.h"

namespace
{

// Draws two independent scroll indicators into the common region chain, each with its own static
// state. The list bar has a track with arrows and a thumb that moves by whole pages: its init call
// works out the thumb's size and travel, and updates redraw it when the page changes. The scroll
// region maps a position straight to pixels and redraws on each update. Each must be initialised
// before an update has any effect, and deleted to remove its regions.
constexpr uint8_t TRACK = 127;
constexpr uint8_t THUMB_BACK = 30;
constexpr uint8_t THUMB = 218;
constexpr uint8_t SCROLL_BACK = 174;
constexpr uint8_t SCROLL_MARK = 151;
constexpr uint8_t SCROLL_INNER = 216;
// Marks that no page has been drawn.
constexpr int32_t NO_PAGE = 0xFFFF;

// Geometry of the list bar in pixels. travel is the distance the thumb can move, and thumb_top its
// present offset within the thumb region.
struct list_bar {
    Vela_Region *track;
    Vela_Region *thumb;
    int32_t rows_per_page;
    int32_t pages;
    int32_t thumb_height;
    int32_t travel;
    int32_t page;
    int32_t thumb_region_height;
    int32_t thumb_top;
};
// One row per page and one page, so that the division in an update is valid even before the first
// init call.
list_bar bar = {nullptr, nullptr, 1, 1, 0, 0, NO_PAGE, 0, 0};

struct row_scroll {
    Vela_Region *region;
    int32_t total;
    int32_t height;
    int32_t width;
    uint8_t thumb_length;
    uint8_t page_size;
};
row_scroll scroll = {};

Vela_Region *visible_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                            int32_t blend)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, 0, br_region_chain_ptr);
    if (region) {
        region->visible = 1;
        region->blend = blend;
    }
    return region;
}

} // namespace

void init_osd_scroll_bar(int32_t x, int32_t y, int32_t height, int32_t rows_per_page,
                         int32_t total_rows, int32_t depth, int32_t)
{
    // Removes an earlier bar first, so a repeated init call replaces it.
    delete_osd_scroll_bar();
    bar.track = visible_region(x, y, 10, height, depth, VELA_BLEND_OPAQUE);
    if (bar.track) {
        Vela_GR_Draw_Rectangle(bar.track, 0, 0, 10, height, TRACK);
        const auto arrow_x = static_cast<int32_t>((10 - scroll_arrow_up.width) / 2);
        Vela_GR_Put_Bitmap(arrow_x, 4, bar.track, &scroll_arrow_up);
        Vela_GR_Put_Bitmap(arrow_x, height - 4 - static_cast<int32_t>(scroll_arrow_down.height),
                           bar.track, &scroll_arrow_down);
    }
    // Leaves 20 pixels at each end of the track for the arrows.
    bar.thumb_region_height = height - 40;
    bar.thumb = visible_region(x + 3, y + 20, 4, bar.thumb_region_height, depth + 1,
                               VELA_BLEND_TRANSPARENT);
    if (bar.thumb)
        Vela_GR_Draw_Rectangle(bar.thumb, 0, 0, 4, bar.thumb_region_height, THUMB_BACK);
    bar.rows_per_page = std::max(rows_per_page, 1);
    // Rounds up to whole pages, at least one: 12 rows at 5 a page give (12 - 1) / 5 + 1 = 3.
    bar.pages = (std::max(total_rows, bar.rows_per_page) - 1) / bar.rows_per_page + 1;
    // The thumb gets one page's share but at least 20 pixels, so that it stays visible in long
    // lists. With a region of 132, 3 pages give a thumb of 44 and a travel of 88; 10 pages would
    // give 13, so 20 is used.
    bar.thumb_height = std::max(bar.thumb_region_height / bar.pages, 20);
    bar.travel = bar.thumb_region_height - bar.thumb_height;
    Vela_GR_Draw_Rectangle(bar.thumb, 0, 0, 4, bar.thumb_height, THUMB);
    bar.page = 0;
    bar.thumb_top = 0;
}

void update_osd_scroll_bar(int32_t index)
{
    const int32_t page = index / bar.rows_per_page;
    if (page == bar.page || !bar.thumb)
        return;
    if (bar.page != NO_PAGE)
        Vela_GR_Draw_Rectangle(bar.thumb, 0, 0, 4, bar.thumb_region_height, THUMB_BACK);
    // Spreads the pages evenly over the travel, the last one ending at the bottom: with 3 pages
    // and a travel of 88 the tops are 0, 44 and 88. A single page is handled apart, as it would
    // divide by zero.
    bar.thumb_top = bar.pages == 1 ? 0 : page * bar.travel / (bar.pages - 1);
    Vela_GR_Draw_Rectangle(bar.thumb, 0, bar.thumb_top, 4, bar.thumb_height, THUMB);
    bar.page = page;
}

void delete_osd_scroll_bar()
{
    Vela_GR_Delete_Region(bar.track, br_region_chain_ptr);
    Vela_GR_Delete_Region(bar.thumb, br_region_chain_ptr);
    bar.track = bar.thumb = nullptr;
    bar.page = NO_PAGE;
}

osd_scroll_bar_geometry osd_scroll_bar_get_geometry()
{
    return {bar.thumb_region_height, bar.thumb_height, bar.travel, bar.page, bar.thumb_top};
}

int init_osd_scroll(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth, int32_t total,
                    int32_t page_size)
{
    // Unlike the list bar, an existing region is kept and the call refused with 0;
    // delete_osd_scroll() must come first.
    if (scroll.region) {
        kernel::printf(" Error. OSD Scroll Region is already Exist!!!");
        return 0;
    }
    scroll.region = visible_region(x, y, w, h, depth, VELA_BLEND_OPAQUE);
    if (!scroll.region) {
        kernel::printf("&init_osd_scroll, Vela_GR_Create_Region Fail\n");
        return 0;
    }
    // A total of at least one page keeps the thumb within the region, and the minimum of 1 avoids
    // a division by zero here and in the update.
    scroll.total = std::max(std::max(total, page_size), 1);
    scroll.height = h;
    scroll.width = w;
    // The thumb's share of the height: 200 pixels with 10 of 50 entries shown give 40.
    scroll.thumb_length = static_cast<uint8_t>(h * page_size / scroll.total);
    scroll.page_size = static_cast<uint8_t>(page_size);
    return 1;
}

void update_osd_scroll(uint8_t position)
{
    if (!scroll.region)
        return;
    const int32_t top = scroll.height * position / scroll.total;
    int32_t length = scroll.thumb_length;
    // Cuts the thumb at the lower end: in the same example position 45 gives top 180, and 180 + 40
    // passes 200, so 20 remain.
    if (top + length > scroll.height)
        length = scroll.height - top;
    Vela_GR_Draw_Rectangle(scroll.region, 0, 0, scroll.width, scroll.height, SCROLL_BACK);
    // The inner rectangle is 8 pixels shorter than the thumb, so below 9 nothing would be left of
    // it; a plain mark of 4 pixels is drawn instead.
    if (length < 9) {
        Vela_GR_Draw_Rectangle(scroll.region, 2, top + 2, 8, 4, SCROLL_MARK);
    } else {
        Vela_GR_Draw_Rectangle(scroll.region, 2, top + 2, 8, length - 4, SCROLL_MARK);
        Vela_GR_Draw_Rectangle(scroll.region, 4, top + 4, 4, length - 8, SCROLL_INNER);
    }
}

void delete_osd_scroll()
{
    Vela_GR_Delete_Region(scroll.region, br_region_chain_ptr);
    // The null pointer lets init_osd_scroll() create a region again and makes updates do nothing
    // until then.
    scroll.region = nullptr;
}
