// The start-up task, which initialises the receiver and then becomes its console.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"

/// Creates the task "stbmain"; returns its id, 0 on failure.
/// The steps of start-up whose components a test of its order replaces: the disk, the audio
/// decoder, the OSD, USB, the record timer, the disk's standby and the console. Start-up calls
/// them through this table.
struct stbmain_ops {
    int (*disk_init)();
    int (*audio_init)(const decoder_memory *map);
    int (*osd_init)(uint32_t size2, uint32_t size1, uint32_t size3, uint32_t address2,
                    uint32_t address1, uint32_t address3, int reserved);
    int (*usb_init)();
    void (*recordings_enable)();
    int (*disk_standby)(uint8_t idle_count);
    void (*console_loop)();
};
extern stbmain_ops stbmain_calls;

os_task_id stbmain_start();

/// Runs every start-up step; one that fails is reported and its component is simply missing.
/// Returns 0 when the console loop has given its port away.
int stbmain_task();

/// 1 once every component has had its turn, whether it started or not; 0 before.
uint8_t stbmain_init_done();
