// The DVR manager's and playback's calls into the screens and the front panel.
#include "mw/dvr/dvr_dispatch.h"
#include "mw/db/list_view.h"
#include "mw/db/zapping.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/livetv_channel.h"
#include "ui/pvr/pvr.h"

// Slots count from 0 and the panel's numbers from 1, so slot 0 is shown as 1.
void dvr_ui_show_record_number(uint8_t slot)
{
    fp_show_record_number(slot + 1);
}

void dvr_ui_show_current_channel()
{
    fp_show_channel(db_get_channel_number(get_cur_ch_index()));
}

void dvr_ui_clear_overlays()
{
    osd_clear_tv_overlays(0);
}

// The current index is set first, so whatever the screen, banner and channel-change calls read
// through get_cur_ch_index is already the new channel. The panel gets the channel's number from
// the database, not its index.
void dvr_ui_move_live(uint16_t channel)
{
    set_cur_ch_index(channel);
    osd_tv_screen_restore();
    osd_banner_display(1);
    livetv_change_channel(channel);
    fp_show_channel(db_get_channel_number(channel));
}

uint8_t dvr_ui_screen_class()
{
    return ui_get_screen_class();
}

int dvr_ui_muted()
{
    return get_mute_flag();
}

void dvr_ui_audio_mute(int on)
{
    ui_audio_mute(on);
}

void dvr_ui_compose_name_with_suffix(char *name, const char *suffix, uint8_t mode)
{
    compose_name_with_suffix(name, suffix, mode);
}

int dvr_ui_show_still_picture(int picture)
{
    return video_show_still_picture(picture);
}
