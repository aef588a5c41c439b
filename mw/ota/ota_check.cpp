// The over-the-air update check: its candidate PIDs, its timer and the stored version.
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "mw/ota/ota.h"

namespace
{

constexpr uint16_t NO_CHECK_DATE = 0xFFFF;

} // namespace

void ota_version_clear()
{
    ota_set_sw_version(0);
    ota_set_sw_version2(0);
    set_last_ota_check_date(NO_CHECK_DATE);
}
