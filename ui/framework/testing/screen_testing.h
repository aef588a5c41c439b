// Helpers for tests of screens without UI_mgr: the OSD and the main chain as start-up makes
// them, keys fed to the current screen, and what the screens posted to themselves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/osd/hal_osd.h"
#include "ui/framework/ui.h"
#include "ui/vela/vela_screen.h"

namespace screen_testing
{

/// The OSD driver, the software timers, the ring and the main chain. 0, or -1 when the OSD
/// driver would not start.
inline int start_main_chain()
{
    denc_setstat(DENC_PAL);
    if (hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0) != 0)
        return -1;
    os_timer_init();
    ui_ring_init();
    vela_create_main_chain();
    return br_region_chain_ptr ? 0 : -1;
}

/// Each key into the ring, then one call of the current screen.
inline void keys(std::initializer_list<uint8_t> codes)
{
    for (uint8_t key : codes) {
        ui_ring_put_key(key);
        ui_current_screen()();
    }
}

/// Empties the ring; the messages of `code` (all of them for 0).
inline std::vector<ui_msg> drain(uint32_t code = 0)
{
    std::vector<ui_msg> out;
    while (ui_ring_count() > 0) {
        ui_msg m;
        ui_ring_get(&m);
        if (code == 0 || m.code == code)
            out.push_back(m);
    }
    return out;
}

} // namespace screen_testing
