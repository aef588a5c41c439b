// The console's A/V test menu.
#include "console/chan_change_menu.h"

#include <cstdint>
#include <cstdlib>

#include "drv/common/util/cmd_text.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/fields.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "platform/kernel/kernel.h"
#include "ui/live/live.h"

namespace
{

constexpr uint8_t LIVE_DEMUX = 0;
constexpr int BUILT_IN_STILL = 1;

// The defaults matter: they are what a start command passes to the demux and prints when there is
// no current channel.
struct channel_pids {
    uint16_t video = AV_PID_NONE;
    uint16_t audio = AV_PID_NONE;
    uint16_t pcr = AV_PID_NONE;
};

/// The PIDs of the current channel's record; none without a current channel.
channel_pids current_pids()
{
    channel_pids pids;
    const uint16_t channel = get_cur_ch_index();
    // The index is checked before the lookup because it can be a "no channel" value beyond the
    // table. The null arguments are record fields this menu has no use for.
    if (channel < db_get_max_ch())
        db_get_channel_info(channel, nullptr, nullptr, &pids.video, &pids.audio, &pids.pcr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
    return pids;
}

void set_debug(const char *number)
{
    char *end = nullptr;
    const long value = std::strtol(number, &end, 10);
    // strtol leaves `end` at the start when it finds no digits, and then the old level stays.
    // Otherwise it stops at the first character that is not a digit: "debug7" and "debug 7x" both
    // give 7.
    if (end == number) {
        kernel::printf(" wex_xp_debug value ??\n");
        return;
    }
    wex_xp_debug = int32_t(value);
    kernel::printf(" wex_xp_debug = %d\n", wex_xp_debug);
}

void start_video(const char *)
{
    // The PID is looked up afresh at each command, so a zap made in between is followed. The
    // running video is stopped before the start on the new PID.
    const uint16_t pid = current_pids().video;
    drv_demux_stop_video();
    drv_demux_start_video(LIVE_DEMUX, pid);
    kernel::printf(" start video = %x\n", pid);
}

void start_audio(const char *)
{
    // Same order as for video: look up, stop, start.
    const uint16_t pid = current_pids().audio;
    drv_demux_stop_audio();
    drv_demux_start_audio(LIVE_DEMUX, pid);
    kernel::printf(" start audio = %x\n", pid);
}

void start_pcr(const char *)
{
    const uint16_t pid = current_pids().pcr;
    drv_demux_start_pcr(LIVE_DEMUX, pid);
    kernel::printf(" start Pcr = %x\n", pid);
}

void stop_audio(const char *)
{
    drv_demux_stop_audio();
}

void restart_av(const char *)
{
    drv_video_restart_av(1);
    kernel::printf(" restart AV\n");
}

void clip_on(const char *)
{
    video_show_still_picture(BUILT_IN_STILL);
}

void clip_off(const char *)
{
    drv_video_play_clip_off();
}

void unblank(const char *)
{
    drv_video_unblank();
}

void clip_state(const char *)
{
    // Any state other than 1 is reported as off.
    kernel::printf(mpeg_v_is_clip_on() == 1 ? " clip on status\n" : " clip off status\n");
}

void ntsc(const char *)
{
    // The standard is chosen by its number of picture lines: 480 here, 576 for PAL.
    mpeg_v_set_output_standard(480);
    kernel::printf(" NTSC_mode\n");
}

void pal(const char *)
{
    mpeg_v_set_output_standard(576);
    kernel::printf(" PAL_mode\n");
}

/// The first match wins; "vstar", "astar", "pstar" and "initn" are enough, "isclip" ends the line.
constexpr shell_word WORDS[] = {
    {"debug", 5, set_debug},   {"vstart", 5, start_video}, {"astart", 5, start_audio},
    {"astop", 5, stop_audio},  {"pstart", 5, start_pcr},   {"restart", 7, restart_av},
    {"clipon", 6, clip_on},    {"clipoff", 7, clip_off},   {"venable", 7, unblank},
    {"isclip", 7, clip_state}, {"initn", 5, ntsc},         {"initp", 5, pal},
};

} // namespace

int chan_change_debug_menu(const char *text)
{
    // The handlers return nothing, so 0 means that a word matched, not that the command worked:
    // "debug" without a number prints its complaint and still gives 0.
    if (shell_run_word(WORDS, text))
        return 0;
    kernel::printf("Unknown Change Program Command.\r\n");
    kernel::printf("Type 'c help' for command options and format.\r\n");
    return -1;
}
