// The CA menu screen: not built yet. Nothing is shown, so the calling screen stays as it was.
#include "mw/ci/ci.h"

int ci_mmi_menu_open(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t)
{
    return 0;
}

void ci_mmi_menu_handler() {}

void ci_mmi_list_init_stub(ui_init_list *, uint8_t) {}
