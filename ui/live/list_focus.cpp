// The focus rule of paged list screens.
#include "ui/live/list_focus.h"

#include "drv/minta/front/front_key.h"

namespace
{

// Works out where a key moves the focus in a paged list and how much must be redrawn. Each key
// proposes an index and a redraw code; the end of the function drops the code when the index stays
// the same.
constexpr uint8_t REDRAW_PAGE = 128;
constexpr uint8_t REDRAW_ROWS = 130;
constexpr uint8_t REDRAW_NONE = 255;

} // namespace

uint16_t list_move_focus(uint16_t index, uint16_t total, uint8_t page_rows, uint8_t key,
                         uint8_t *redraw)
{
    // Signed, so that stepping below 0 shows as negative; a page size of 0 counts as 1 to keep the
    // divisions valid.
    const int n = total, p = page_rows ? page_rows : 1;
    const bool pages = n > p;
    // First index of the last page: 12 rows by 5 give 12 - (11 % 5 + 1) = 10.
    const int last_page = n > 0 ? n - ((n - 1) % p + 1) : 0;
    int next = index;
    uint8_t code = REDRAW_NONE;
    switch (key) {
    case RC_UP: {
        const bool wrapped = index == 0;
        next = wrapped ? n - 1 : index - 1;
        code = pages && (next % p == p - 1 || wrapped) ? REDRAW_PAGE : REDRAW_ROWS;
        break;
    }
    case RC_DOWN: {
        const bool wrapped = index >= n - 1;
        next = wrapped ? 0 : index + 1;
        code = pages && (next % p == 0 || wrapped) ? REDRAW_PAGE : REDRAW_ROWS;
        break;
    }
    case RC_LEFT:
    case RC_CHANNEL_UP:
    case RC_PAGE_DOWN:
        if (pages) {
            next = index < p ? (last_page + index < n - 1 ? last_page + index : n - 1) : index - p;
            code = REDRAW_PAGE;
        }
        break;
    case RC_RIGHT:
    case RC_CHANNEL_DOWN:
    case RC_PAGE_UP:
        if (pages) {
            next = index >= last_page ? index % p : (index + p > n - 1 ? n - 1 : index + p);
            code = REDRAW_PAGE;
        }
        break;
    default:
        break;
    }
    // An empty list keeps its index.
    if (n <= 0 || next < 0)
        next = index;
    *redraw = next == index ? REDRAW_NONE : code;
    return static_cast<uint16_t>(next);
}
