// The DVR's flat operations for the rest of the system: play requests, record-state views, skip
// and lock bytes of the buckets, the recorded and played time counters.
#include "mw/dvr/dvr_api.h"
#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"

namespace
{

constexpr int BUCKETS = 4;

// Static storage starts at zero, so skip, lock and recorded seconds read 0 until somebody sets
// them.
struct dvr_api_state {
    uint8_t skip[BUCKETS];
    uint8_t lock[BUCKETS];
    uint32_t rec_seconds[DVR_RECORD_SLOTS];
};

dvr_api_state api;

// Common path of the play requests. The mount check comes first, so nothing is queued while the
// volume is absent. A result of 0 means the request was handed over, not that the play manager has
// carried it out.
int play_request(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    if (!zel_dvr_is_ready())
        return -1;
    zel_send_msg_to_play_manager(code, p1, p2, p3, 0);
    return 0;
}

} // namespace

int zel_dvr_set_play_action(uint32_t action, uint32_t a, uint32_t b)
{
    return play_request(MSG_PMGR_SET_ACTION, action, a, b);
}

// The play manager gets milliseconds, with the direction in the last parameter: 1 forward, 0
// backward. The product is 32 bits wide, so it holds up to 4,294,967 seconds.
int zel_dvr_jump_forward(uint32_t seconds)
{
    return play_request(MSG_PMGR_SET_ACTION, PLAY_ACTION_JUMP, seconds * 1000, 1);
}

int zel_dvr_jump_backward(uint32_t seconds)
{
    return play_request(MSG_PMGR_SET_ACTION, PLAY_ACTION_JUMP, seconds * 1000, 0);
}

int zel_dvr_toggle_repeat()
{
    return play_request(MSG_PMGR_TOGGLE_REPEAT, 0, 0, 0);
}

int zel_dvr_set_repeat_ab(uint8_t mode)
{
    return play_request(MSG_PMGR_SET_REPEAT_AB, mode, 0, 0);
}

int zel_dvr_cut_ab_section(uint8_t mode)
{
    return play_request(MSG_PMGR_CUT_AB, mode, 0, 0);
}

// This and the slot getters that follow forward to the DVR manager's table; no copy is kept here
// that could fall behind it.
uint8_t zel_dvr_get_record_count()
{
    return dvr_get_record_count();
}

uint8_t zel_dvr_get_record_state(uint8_t slot)
{
    return dvr_get_record_state(slot);
}

uint8_t zel_dvr_get_record_kind(uint8_t slot)
{
    return dvr_get_record_kind(slot);
}

uint16_t zel_dvr_get_record_channel(uint8_t slot)
{
    return dvr_get_record_channel(slot);
}

uint32_t zel_dvr_get_record_start_time(uint8_t slot)
{
    return dvr_get_record_start_time(slot);
}

uint16_t zel_dvr_get_record_duration(uint8_t slot)
{
    return dvr_get_record_duration(slot);
}

void zel_dvr_set_rec_skip(uint8_t bucket, uint8_t v)
{
    // The check guards the four-entry array; a larger bucket number is dropped silently.
    if (bucket < BUCKETS)
        api.skip[bucket] = v;
}

uint8_t zel_dvr_get_rec_skip(uint8_t bucket)
{
    return bucket < BUCKETS ? api.skip[bucket] : 0;
}

// The result is 0 for an ignored bucket as well, so it can't be used to detect a wrong number.
int zel_dvr_set_bucket_lock_state(uint8_t bucket, uint8_t v)
{
    if (bucket < BUCKETS)
        api.lock[bucket] = v;
    return 0;
}

uint8_t zel_dvr_get_bucket_lock_state(uint8_t bucket)
{
    return bucket < BUCKETS ? api.lock[bucket] : 0;
}

// 125 seconds come out as 2 and 5. For a slot out of range the outputs keep their old values, so
// check the result before using them.
int zel_dvr_get_rec_time(uint8_t slot, uint16_t *minutes, uint16_t *seconds)
{
    if (slot >= DVR_RECORD_SLOTS)
        return 0;
    *minutes = static_cast<uint16_t>(api.rec_seconds[slot] / 60);
    *seconds = static_cast<uint16_t>(api.rec_seconds[slot] % 60);
    return 1;
}

void zel_dvr_set_rec_time(uint8_t slot, uint32_t seconds)
{
    if (slot < DVR_RECORD_SLOTS)
        api.rec_seconds[slot] = seconds;
}

// The position is read once into a local, so minutes and seconds belong to the same moment even if
// the play control task moves on in between. Minutes aren't folded into hours: 3725 seconds give
// 62 and 5.
int zel_dvr_get_play_time(uint32_t *minutes, uint32_t *seconds)
{
    // The play control task keeps the position; this is its only copy.
    const uint32_t played = dvr_play_seconds;
    *minutes = played / 60;
    *seconds = played % 60;
    return 0;
}
