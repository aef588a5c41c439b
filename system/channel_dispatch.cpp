// The channel manager's calls into the user interface: the mute state, live TV's channel change
// and the subtitle list.
#include "mw/channel/channel_dispatch.h"

#include "ui/live/live.h"
#include "ui/live/livetv_channel.h"
#include "ui/setup/setup.h"

int chm_ui_muted()
{
    return get_mute_flag();
}

uint8_t chm_ui_lock_pending()
{
    return livetv_get_lock_pending();
}

void chm_ui_set_lock_pending(uint8_t flag)
{
    livetv_set_lock_pending(flag);
}

void chm_ui_note_channel_change(uint16_t channel)
{
    livetv_note_channel_change(channel);
}

int chm_ui_dvb_subtitle_is_running()
{
    return osd_dvb_subtitle_is_running();
}
