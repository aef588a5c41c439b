// What the system driver asks of the disk recorder and the settings; sys_dispatch.cpp holds every
// such call.
#pragma once

/// Whether the disk has spun down.
bool sys_disk_in_standby();
/// Spins the disk up, with the stored idle time before it spins down again.
void sys_wake_disk();
