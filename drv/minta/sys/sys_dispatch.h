// What the system driver asks of the disk recorder and the settings; system/sys_dispatch.cpp
// holds every such call.
#pragma once

#include <cstdint>

/// The disk recorder's calls that these make. A test may point them elsewhere.
struct sys_disk_ops {
    int16_t (*get_ata_status)();
    int (*set_ata_status_idle)(uint8_t idle_count);
};
extern sys_disk_ops sys_disk;

/// Whether the disk has spun down.
bool sys_disk_in_standby();
/// Spins the disk up, with the stored idle time before it spins down again.
void sys_wake_disk();
