// Where the recorded-file list stands between its openings.
#include "ui/pvr/pvr.h"

namespace
{

uint8_t focus_row;
uint32_t page_start;

} // namespace

void pvr_list_set_focus_row(int row)
{
    focus_row = static_cast<uint8_t>(row);
}

void pvr_list_set_page_start(int start)
{
    page_start = static_cast<uint8_t>(start);
}
