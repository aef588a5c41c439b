// The restart of the receiver.
#include "drv/minta/sys/sys.h"

#include "drv/common/os/os.h"
#include "drv/minta/av/av.h"
#include "drv/minta/sys/sys_dispatch.h"
#include "platform/cpu/cpu.h"

namespace
{

// Restarts the receiver: a disk in standby is woken and given 300 ms, live video, audio and PCR
// are stopped, and only then is the reset requested.
constexpr int DISK_SPIN_UP_MS = 300;

} // namespace

void sys_reboot()
{
    if (sys_disk_in_standby()) {
        sys_wake_disk();
        os_delay(DISK_SPIN_UP_MS);
    }
    drv_demux_stop_video(0);
    drv_demux_stop_audio(0);
    drv_demux_stop_pcr(0);
    sysSprSet(SPR_DBCR0, sysSprGet(SPR_DBCR0) | DBCR0_SYSTEM_RESET);
    // Keeps the function from returning after the reset request.
    sys_halt();
}
