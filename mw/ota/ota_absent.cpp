// Not built yet: each call reports failure or does nothing.
#include "mw/ota/ota.h"

void ota_check_resume() {}

int ota_download_section(const uint8_t *, uint32_t)
{
    return -1;
}
