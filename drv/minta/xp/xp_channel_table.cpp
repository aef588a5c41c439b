// The table of each demultiplexer core's channel slots.
#include "drv/minta/xp/xp_channel_table.h"

#include "drv/minta/xp/xp_lock.h"

// Holds the channel records that all layers share, and the getters for callers that do not hold
// the lock themselves: each goes through read_record(), which locks the core, checks the channel
// and copies one field out.
xp_channel_record xp_channel_records[XP_CORE_COUNT][XP_CHANNEL_COUNT];

namespace
{

/// Reads the record of an allocated channel under the driver lock.
template <typename Read>
int read_record(uint16_t xp, uint16_t channel, Read read)
{
    const xp_lock_guard lock(xp);
    const int error = xp_channel_valid(xp, channel);
    // On an error the caller's variable is left untouched, so the result has to be checked before
    // the value is used.
    if (!error)
        read(xp_channel_at(xp, channel));
    return error;
}

} // namespace

int xp_channel_get_status(uint16_t xp, uint16_t channel, uint32_t *status)
{
    return read_record(xp, channel,
                       [&](const xp_channel_record &record) { *status = record.status; });
}

int xp_channel_get_pid(uint16_t xp, uint16_t channel, uint16_t *pid)
{
    return read_record(xp, channel, [&](const xp_channel_record &record) { *pid = record.pid; });
}

int xp_queue_get_state(uint16_t xp, uint16_t channel, uint32_t *state)
{
    return read_record(xp, channel,
                       [&](const xp_channel_record &record) { *state = record.queue_state; });
}
