// The system driver's calls into the disk recorder and the settings.
#include "drv/minta/sys/sys_dispatch.h"

#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"

namespace
{

constexpr int16_t DISK_IN_STANDBY = 1;

} // namespace

sys_disk_ops sys_disk = {zel_dvr_get_ata_status, zel_dvr_set_ata_status_idle};

bool sys_disk_in_standby()
{
    return sys_disk.get_ata_status() == DISK_IN_STANDBY;
}

void sys_wake_disk()
{
    sys_disk.set_ata_status_idle(get_hdd_idle_count());
}
