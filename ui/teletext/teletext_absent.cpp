// Not built yet: the teletext screen, its pump and the renderer. Each call reports failure or does
// nothing.
#include "mw/teletext/teletext.h"

void osd_ttxt_handler() {}

void osd_ttxt_process() {}

int osd_ttxt_start_page(int)
{
    return 0;
}
