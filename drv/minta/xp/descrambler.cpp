// Descrambling by kind of stream.
#include "drv/minta/xp/descrambler.h"

#include <initializer_list>

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_key.h"
#include "platform/kernel/kernel.h"

namespace
{

struct stream_kind {
    const char *bind_name;    ///< for the console
    uint16_t live_channel;    ///< on demultiplexer 0; XP_NO_CHANNEL: the caller's
    int16_t slot;             ///< on demultiplexer 0, and the first on the others
    int16_t last_record_slot; ///< on demultiplexers 1 and 2
};

constexpr stream_kind VIDEO = {"demux_video_descrambler_set_key", XP_VIDEO_CHANNEL, 0, 0};
constexpr stream_kind AUDIO = {"demux_audio_descrambler_set_key", XP_AUDIO_CHANNEL, 1, 6};
constexpr stream_kind TELETEXT = {"demux_ttxt_descrambler_set_key", XP_NO_CHANNEL, 7, 7};

/// Of demultiplexers 1 and 2: the slot that each channel was last given, or why it got none.
int16_t bound_slots[XP_CORE_COUNT - 1][XP_CHANNEL_COUNT];

/// Null when there is no such channel on a recording demultiplexer.
int16_t *bound_slot(uint16_t demux, uint16_t channel)
{
    const bool exists = demux > 0 && demux < XP_CORE_COUNT && channel < XP_CHANNEL_COUNT;
    return exists ? &bound_slots[demux - 1][channel] : nullptr;
}

void bind(const stream_kind &kind, uint16_t demux, uint16_t channel)
{
    if (demux == XP_LIVE_CORE) {
        xp_channel_set_key(demux, kind.live_channel == XP_NO_CHANNEL ? channel : kind.live_channel,
                           XP_DESCRAMBLE_MODE_0, kind.slot);
        return;
    }

    const int slot = xp_key_slot_allocate(demux, channel);
    // A channel that is bound already keeps its entry, or its slot could never be freed.
    if (int16_t *entry = bound_slot(demux, channel); entry && slot != XP_ERR_REFUSED)
        *entry = static_cast<int16_t>(slot);
    if (slot < 0)
        kernel::printf("%s error![%d] : demux = %d, chid = %d\n", kind.bind_name, slot, demux,
                       channel);
    else
        xp_channel_set_key(demux, channel, XP_DESCRAMBLE_MODE_0, slot);
}

void load(const stream_kind &kind, uint32_t pair, const uint32_t key[XP_KEY_PAIR_WORDS],
          uint8_t demux)
{
    const int16_t last = demux == XP_LIVE_CORE ? kind.slot : kind.last_record_slot;
    for (int16_t slot = kind.slot; slot <= last; ++slot)
        xp_key_write(demux, slot, pair, key);
}

} // namespace

void demux_video_descrambler_set_key(uint16_t demux, uint16_t channel)
{
    bind(VIDEO, demux, channel);
}

void demux_audio_descrambler_set_key(uint16_t demux, uint16_t channel, uint8_t)
{
    bind(AUDIO, demux, channel);
}

void demux_ttxt_descrambler_set_key(uint16_t demux, uint16_t channel)
{
    bind(TELETEXT, demux, channel);
}

void demux_descrambler_free_key(uint16_t demux, uint16_t channel)
{
    if (demux == XP_LIVE_CORE)
        return;
    const int16_t *entry = bound_slot(demux, channel);
    const int slot = entry ? *entry : int{XP_ERR_BAD_CHANNEL};
    const int result = slot < 0 ? slot : xp_key_slot_free(demux, channel, slot);
    if (result < 0)
        kernel::printf("demux_descrambler_free_key error! [%d] : demux = %d, chid = %d\n", result,
                       demux, channel);
}

void demux_load_video_key1(const uint32_t key[2], uint8_t demux)
{
    load(VIDEO, 1, key, demux);
}

void demux_load_video_key2(const uint32_t key[2], uint8_t demux)
{
    load(VIDEO, 2, key, demux);
}

void demux_load_audio_key1(const uint32_t key[2], uint8_t demux)
{
    load(AUDIO, 1, key, demux);
}

void demux_load_audio_key2(const uint32_t key[2], uint8_t demux)
{
    load(AUDIO, 2, key, demux);
}

void demux_load_ttx_key1(const uint32_t key[2], uint8_t demux)
{
    load(TELETEXT, 1, key, demux);
}

void demux_load_ttx_key2(const uint32_t key[2], uint8_t demux)
{
    load(TELETEXT, 2, key, demux);
}

void demux_clear_descrambler_keys(uint8_t demux)
{
    constexpr uint32_t NO_KEY[XP_KEY_PAIR_WORDS] = {};
    for (const stream_kind &kind : {VIDEO, AUDIO, TELETEXT}) {
        for (uint32_t pair = 0; pair < XP_KEY_PAIR_COUNT; ++pair)
            load(kind, pair, NO_KEY, demux);
    }
}

// ---- Board-level names

void drv_demux_set_video_key(uint16_t demux, uint16_t channel)
{
    demux_video_descrambler_set_key(demux, channel);
}

void drv_demux_set_audio_key(uint16_t demux, uint16_t channel)
{
    demux_audio_descrambler_set_key(demux, channel, 0);
}

void drv_demux_set_ttxt_key(uint16_t demux, uint16_t channel)
{
    demux_ttxt_descrambler_set_key(demux, channel);
}

void drv_demux_free_key(uint16_t demux, uint16_t channel)
{
    demux_descrambler_free_key(demux, channel);
}

void drv_demux_set_video_key1(const uint32_t key[2], uint8_t demux)
{
    demux_load_video_key1(key, demux);
}

void drv_demux_set_video_key2(const uint32_t key[2], uint8_t demux)
{
    demux_load_video_key2(key, demux);
}

void drv_demux_set_audio_key1(const uint32_t key[2], uint8_t demux)
{
    demux_load_audio_key1(key, demux);
}

void drv_demux_set_audio_key2(const uint32_t key[2], uint8_t demux)
{
    demux_load_audio_key2(key, demux);
}

void drv_demux_set_ttx_key1(const uint32_t key[2], uint8_t demux)
{
    demux_load_ttx_key1(key, demux);
}

void drv_demux_set_ttx_key2(const uint32_t key[2], uint8_t demux)
{
    demux_load_ttx_key2(key, demux);
}

void drv_demux_clear_keys(uint8_t demux)
{
    demux_clear_descrambler_keys(demux);
}
