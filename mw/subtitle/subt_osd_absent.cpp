// The subtitle display service on the OSD, not built yet: each operation reports failure.
#include "mw/subtitle/subt_decoder.h"

void *STSUBT_OSD_InitializeService()
{
    return nullptr;
}

uint32_t STSUBT_OSD_PrepareDisplay(const PageRecord *, void *, void **display)
{
    if (display)
        *display = nullptr;
    return 1;
}

uint32_t STSUBT_OSD_ShowDisplay(void *, void *)
{
    return 1;
}

uint32_t STSUBT_OSD_HideDisplay(void *, void *)
{
    return 1;
}

uint32_t STSUBT_OSD_TerminateService(void *)
{
    return 1;
}
