// The table results that reach the channel manager's queue.
#include "drv/common/msg/msg.h"
#include "mw/channel/channel.h"
#include "platform/kernel/kernel.h"

namespace
{

/// Waits a bounded time for room, so that a stalled channel manager cannot hold the SI tasks.
int post(int quiet, uint32_t code, uint32_t p1, uint32_t p2 = 0)
{
    // A quiet result counts as delivered: the caller gets 0 although no message was sent.
    if (quiet)
        return 0;
    const manager_msg message = {code, p1, p2, 0, 0, 0};
    // The message is copied from the stack by its size, so both ends of the queue must agree on
    // manager_msg. When the wait runs out, the result is given up with a console line and -1;
    // nothing here sends it again, so a caller that depends on it has to look at the return value.
    if (os_send_msg(qid_ch_manager, &message, sizeof message, CHM_RESULT_WAIT_TICKS, 0) != 0) {
        kernel::printf("zel_channel_notify: result 0x%05x (%u) dropped\n",
                       static_cast<unsigned>(code), static_cast<unsigned>(p1));
        return -1;
    }
    return 0;
}

} // namespace

int zel_channel_notify_pat(int quiet, uint32_t status)
{
    return post(quiet, MSG_CHM_RESULT_PAT, status);
}

int zel_channel_notify_pmt(int quiet, uint32_t status)
{
    return post(quiet, MSG_CHM_RESULT_PMT, status);
}

int zel_channel_notify_nit(int quiet, uint32_t status, uint16_t tp)
{
    return post(quiet, MSG_CHM_RESULT_NIT, status, tp);
}

int zel_channel_notify_sdt(int quiet, uint32_t status, uint16_t tp)
{
    return post(quiet, MSG_CHM_RESULT_SDT, status, tp);
}

int zel_channel_notify_tdt(int quiet, uint32_t status)
{
    return post(quiet, MSG_CHM_RESULT_TDT, status);
}

int zel_channel_notify_eit(int quiet, uint32_t status)
{
    return post(quiet, MSG_CHM_RESULT_EIT, status);
}

int zel_channel_notify_bat(int quiet, uint32_t status)
{
    return post(quiet, MSG_CHM_RESULT_BAT, status);
}

int zel_channel_notify_cat(int quiet, uint32_t result)
{
    return post(quiet, MSG_CHM_RESULT_CAT, result);
}

// A request rather than a table result, but it takes the same bounded wait. It is never quiet, so
// 0 here means that it was queued.
int zel_channel_notify_restart_pat()
{
    return post(0, MSG_CHM_RESTART_PAT, 0);
}
