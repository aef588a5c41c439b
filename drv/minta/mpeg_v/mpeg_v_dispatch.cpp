// The video driver's calls into the layers above it: settings, channels and console levels.
#include "console/xp_debug.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"

// Forwards the driver's questions to the settings and the channel database; nothing is cached, so
// each call gives the value of that moment.
int32_t mpeg_v_debug_level()
{
    return wex_xp_debug;
}

int mpeg_v_current_channel_is_tv()
{
    const uint16_t channel = get_cur_ch_index();
    // 0xFFFF and any index past the table have no record: with 5 channels, 4 is looked up and 5
    // gives -1.
    if (channel == 0xFFFF || channel >= db_get_max_ch())
        return -1;
    uint8_t tv = 0;
    db_get_channel_info(channel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &tv, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return tv ? 1 : 0;
}

uint8_t mpeg_v_display_format_setting()
{
    return get_aspect_ratio();
}

uint8_t mpeg_v_tv_is_wide()
{
    return get_aspect_tv_wide();
}
