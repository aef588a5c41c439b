// Live A/V's calls into the layers above it: settings, channels, the console level, teletext.
#include "drv/minta/av/av_internal.h"
#include "drv/minta/sys/dbg.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/subtitle/subtitle.h"

int32_t av_debug_level()
{
    return wex_xp_debug;
}

uint8_t av_stop_flag_setting()
{
    return get_av_stop_flag();
}

// Needs both a non-empty list and a non-zero channel maximum; either one at zero means no
// channels.
int av_channels_exist()
{
    return db_get_list_count() != 0 && db_get_max_ch() != 0;
}

// Gives 1 or 0 and has no value for "no channel", unlike mpeg_v_current_channel_is_tv, which
// checks the index first and can return -1.
int av_current_channel_is_tv()
{
    return db_is_tv_channel(get_cur_ch_index()) ? 1 : 0;
}

void av_audio_mode_changed(uint8_t mode)
{
    zel_channel_audio_mode_changed(mode);
}

int av_teletext_start(uint8_t demux, uint16_t pid)
{
    return drv_ttx_start(demux, pid);
}

int av_teletext_stop()
{
    return drv_ttx_stop();
}
