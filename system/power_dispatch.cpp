// The power manager's and the power timer's calls into the other layers: start-up, the recorder,
// the drivers they switch and the live-TV and recording screens.
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/channel/channel.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_manager.h"
#include "mw/power/power_timer.h"
#include "mw/rec_timer/rec_timer.h"
#include "system/stbmain.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"

power_manager_ops pm_ops = {
    stbmain_init_done,   zel_dvr_is_recording, zel_dvr_get_play_mode, rec_timer_minutes_to_next,
    gpt_get_ms,          denc_set_power,       set_mute_flag,         ui_audio_mute,
    fp_show_channel,     pvr_popup_message,    zel_channel_stop_av,   drv_demux_stop_eit,
    drv_video_plane_off, drv_video_cursor_off, AK4702_Init,           AK4702_SetStandby,
};

power_timer_ops pt_ops = {zel_dvr_get_play_mode, pvr_popup_message, osd_banner_display};
