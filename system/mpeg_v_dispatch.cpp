// The video driver's calls into the layers above it: settings, channels and console levels.
#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/sys/dbg.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "ui/vela/vela_screen.h"

int32_t mpeg_v_debug_level()
{
    return wex_xp_debug;
}

// Returns 1 for TV, 0 for another kind of channel and -1 when there is no usable current channel.
int mpeg_v_current_channel_is_tv()
{
    const uint16_t channel = get_cur_ch_index();
    // 0xFFFF stands for no channel; an index at or above the maximum is turned away too, before
    // the database is asked about it.
    if (channel == 0xFFFF || channel >= db_get_max_ch())
        return -1;
    uint8_t tv = 0;
    // Only the TV flag is wanted, so null is passed for the other outputs.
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

uint8_t mpeg_v_play_mode()
{
    return zel_dvr_get_play_mode();
}

uint8_t mpeg_v_play_status()
{
    return zel_dvr_get_play_status();
}

// The speed is cut to 8 bits: 300 would arrive as 44 and -1 as 255. mpeg_v_hdd_rew does the same.
void mpeg_v_hdd_ff(int speed)
{
    hdd_ff(zel_dvr_get_play_control(), uint8_t(speed));
}

void mpeg_v_hdd_rew(int speed)
{
    hdd_rew(zel_dvr_get_play_control(), uint8_t(speed));
}

// Finds the program by the current channel's service id. Without a current channel the result is
// 0xFFFF and no lookup is made.
uint32_t mpeg_v_current_program_index()
{
    const uint16_t channel = get_cur_ch_index();
    if (channel == 0xFFFF)
        return 0xFFFF;
    return zel_channel_find_program(db_get_channel_service_id(channel));
}

void mpeg_v_restart_program(uint16_t index)
{
    zel_channel_restart_av(index);
}

void mpeg_v_tell_ui_size_changed()
{
    zel_send_msg_to_ui_manager(MSG_UI_VIDEO_SIZE_CHANGED, 0, 0, 0, 0, OS_WAIT_FOREVER);
}

void mpeg_v_update_main_screen()
{
    Vela_OSD_Update_Main_Screen();
}

uint16_t mpeg_v_channel_count()
{
    return db_count_channels();
}
