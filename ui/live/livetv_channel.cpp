// Live TV's channel change and the PIN request of a locked channel.
#include "ui/live/livetv_channel.h"
#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "mw/channel/channel.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/zapping.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"

uint16_t livetv_last_zap_channel = LIVETV_NO_ZAP_CHANNEL;
uint16_t livetv_prev_channel = 0xFFFF;

namespace
{

constexpr uint16_t NONE = 0xFFFF;
constexpr int RADIO_STILL = 1;

struct zap_state {
    uint16_t last_zap_tp = NONE;
    uint8_t lock_pending = 0;
    uint16_t unlocked_channel = NONE;
    uint8_t unlocked_state = 0;
    uint16_t current_started = NONE;
};

zap_state zap;

bool needs_pin(uint16_t channel)
{
    return db_get_channel_lock(channel) && get_channel_lock();
}

void ask_pin(uint16_t channel)
{
    // From UI_mgr the request takes the self-post path, which a full queue cannot lose: a lost
    // request would leave the channel unstarted and unasked.
    if (ui_is_ui_task())
        ui_post_message(MSG_UI_CHANNEL_LOCK_REQUEST, channel, 0, 0, 0);
    else
        zel_send_msg_to_ui_manager(MSG_UI_CHANNEL_LOCK_REQUEST, channel, 0, 0, 0, OS_NO_WAIT);
}

/// A radio channel shows its still picture instead of live video; a TV channel needs the video
/// plane back.
void prepare_video_plane(uint16_t channel)
{
    if (!db_is_tv_channel(channel)) {
        zel_channel_stop_av();
        if (!drv_video_is_clip_on())
            video_show_still_picture(RADIO_STILL);
    } else if (drv_video_is_clip_on()) {
        drv_video_play_clip_off();
    }
}

void start(uint16_t channel)
{
    zap.lock_pending = 0;
    livetv_last_zap_channel = channel;
    zap.last_zap_tp = db_get_channel_tp_index(channel);
    zel_channel_start_live(channel, 0);
}

} // namespace

int livetv_change_channel(uint16_t channel)
{
    if (!db_is_valid_channel(channel))
        return -1;
    if (!zap.lock_pending && channel == livetv_last_zap_channel)
        return -1;
    zap.lock_pending = 1;
    if (needs_pin(channel)) {
        ask_pin(channel);
        return 1;
    }
    prepare_video_plane(channel);
    start(channel);
    return 0;
}

void livetv_change_channel_ex(uint16_t channel, int skip_lock)
{
    if (!db_is_valid_channel(channel) || get_cur_ch_index() == NONE)
        return;
    zap.lock_pending = 1;
    prepare_video_plane(channel);
    if (!skip_lock && needs_pin(channel) && channel != livetv_last_zap_channel) {
        ask_pin(channel);
        return;
    }
    start(channel);
}

void livetv_note_channel_change(uint16_t channel)
{
    if (channel == zap.current_started)
        return;
    if (zap.current_started == NONE) {
        zap.current_started = channel;
        livetv_prev_channel = channel;
        return;
    }
    if (livetv_prev_channel != zap.current_started)
        livetv_prev_channel = zap.current_started;
    zap.current_started = channel;
}

int livetv_may_skip_pin(uint16_t channel)
{
    return !db_get_channel_lock(channel) || !get_channel_lock() ||
           (channel == livetv_last_zap_channel && livetv_get_lock_pending() == 0);
}

uint8_t livetv_get_lock_pending()
{
    return zap.lock_pending;
}

void livetv_set_lock_pending(uint8_t flag)
{
    zap.lock_pending = flag;
}

void livetv_set_channel_unlocked(uint8_t state, uint16_t channel)
{
    if (state == 1)
        zap.unlocked_channel = channel;
    else if (state == 0)
        zap.unlocked_channel = NONE;
    zap.unlocked_state = state;
}

uint8_t livetv_get_channel_unlocked(uint16_t channel)
{
    return channel == zap.unlocked_channel ? zap.unlocked_state : 0;
}

void livetv_reset_zap_channel()
{
    livetv_last_zap_channel = LIVETV_NO_ZAP_CHANNEL;
}

uint16_t livetv_get_current_started()
{
    return zap.current_started;
}
