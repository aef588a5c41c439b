// The restart of the receiver.
#include "drv/minta/sys/sys.h"

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "mw/db/settings.h"
#include "mw/dvr/dvr.h"
#include "platform/cpu/cpu.h"

namespace
{

constexpr int16_t DISK_IN_STANDBY = 1;
constexpr int DISK_SPIN_UP_MS = 300;

} // namespace

void sys_reboot()
{
    if (zel_dvr_get_ata_status() == DISK_IN_STANDBY) {
        zel_dvr_set_ata_status_idle(get_hdd_idle_count());
        os_delay(DISK_SPIN_UP_MS);
    }
    drv_demux_stop_video(0);
    drv_demux_stop_audio(0);
    drv_demux_stop_pcr(0);
    sysSprSet(SPR_DBCR0, sysSprGet(SPR_DBCR0) | DBCR0_SYSTEM_RESET);
    sys_halt();
}
