// The delivery of queue data.
#include "drv/minta/xp/xp_delivery.h"

#include "drv/minta/xp/xp_channel_table.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_lock.h"
#include "drv/minta/xp/xp_queue.h"
#include "drv/minta/xp/xp_section.h"

namespace
{

/// One delivery: where it comes from and where it goes.
struct delivery {
    uint16_t xp;
    uint8_t tag;
    uint16_t channel;
    xp_data_notify_fn notify;
    xp_ring ring;
};

} // namespace

int xp_section_unload(uint16_t xp, xp_data_notify_fn notify, uint8_t tag, uint16_t channel,
                      uint32_t from, uint32_t to, uint32_t queue_start, uint32_t queue_end,
                      bool check)
{
    const xp_ring ring = {queue_start, queue_end};
    const xp_lock_guard lock(xp);
    if (const int error = xp_channel_valid(xp, channel))
        return error;
    if (!ring.contains(from) || !ring.contains(to))
        return XP_ERR_QUEUE_POSITION;

    uint32_t position = from;
    while (position != to && !xp_queue_delivery_cancelled(xp, channel)) {
        xp_queue_data_record section = {xp, tag, channel, 0, 0, 0};
        const uint32_t size =
            xp_section_read(ring, position, ring.distance(position, to), &section);
        if (size == 0) {
            // Beyond `to` lies stale data, and without a true length there is no next record.
            xp_queue_drop_bad_section(xp, channel, position, to);
            break;
        }
        position = ring.advance(position, size);

        if (check)
            section.match_word = xp_filter_check_match(&section, ring.start, ring.end);
        const bool wanted = !check || section.match_word != 0;
        const int error =
            xp_queue_lock_region(xp, channel, wanted ? XP_REGION_HOLD : XP_REGION_SKIP,
                                 section.address, ring.advance(section.address, section.length));
        if (wanted && !error) {
            xp_unlock(xp);
            notify(&section);
            xp_lock(xp);
        }
    }
    xp_filter_process_pending(xp, channel);
    return 0;
}

namespace
{

/// Hands on the data in [from, to). The caller holds the lock, once.
int deliver(const delivery &to_whom, uint32_t unload_type, uint32_t from, uint32_t to)
{
    const uint16_t xp = to_whom.xp;
    const uint16_t channel = to_whom.channel;
    const bool sections = unload_type >= XP_UNLOAD_FIRST_SECTION_TYPE;

    xp_queue_begin_delivery(xp, channel);
    int error = sections ? 0 : xp_queue_lock_region(xp, channel, XP_REGION_HOLD, from, to);
    xp_unlock(xp);
    if (sections) {
        error = xp_section_unload(xp, to_whom.notify, to_whom.tag, channel, from, to,
                                  to_whom.ring.start, to_whom.ring.end, unload_type & 1);
    } else if (!error) { // data that is not held could be overwritten under the consumer
        const xp_queue_data_record data = {xp, to_whom.tag, channel,
                                           0,  from,        to_whom.ring.distance(from, to)};
        to_whom.notify(&data);
    }
    xp_lock(xp);
    xp_queue_end_delivery(xp, channel, to);
    return error;
}

} // namespace

int xp_queue_data_notify(uint16_t xp, uint8_t tag, uint16_t channel, uint32_t unload_type,
                         xp_data_notify_fn notify)
{
    const xp_lock_guard lock(xp);
    delivery to_whom = {xp, tag, channel, notify, {}};
    uint32_t from = 0;
    uint32_t to = 0;
    if (const int error = xp_queue_new_data(xp, channel, &to_whom.ring, &from, &to))
        return error;
    return from != to && notify ? deliver(to_whom, unload_type, from, to) : 0;
}
