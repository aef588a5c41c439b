// The message codes of the record-timer manager, for the tasks that post to it.
#pragma once

#include <cstdint>

/// To the record-timer manager.
enum : uint32_t {
    /// p1: a 64-byte reserved_rec_item in a heap block, which the manager frees.
    MSG_RTM_ADD_ITEM = 0x80101,
    /// p1: the new item in a heap block (freed by the manager); p2: the list index (low half);
    /// p3: the old item, by whose channel, start and end the entry is found, or 0 for the index.
    MSG_RTM_EDIT_ITEM = 0x80102,
    /// p1: 128 flag bytes; every index whose byte is 0 is deleted. p2: the 128 items the flags
    /// refer to, found again by channel, start and end, or 0 for the manager's own list. The sender
    /// keeps both blocks.
    MSG_RTM_DELETE_MARKED = 0x80103,
    /// p1: the list index (low half).
    MSG_RTM_DELETE_ITEM = 0x80104,
    /// p1: the list index (low half); p4: an item whose channel, start and end find the entry, or
    /// 0 for the index. The sender keeps the item.
    MSG_RTM_DELETE_ITEM_2 = 0x80105,
    /// p1: list index 0-127; p2, p3: the new start and end; p4: an item whose channel, start and
    /// end find the entry, or 0 for the index. The sender keeps the item.
    MSG_RTM_SET_ITEM_TIME = 0x80106,
    /// p1: RTM_START_ code; p2: the DVR manager's 64-byte copy of the item, cleared here.
    MSG_RTM_START_RESULT = 0x80201,
    MSG_RTM_REC_ENDED = 0x80202,   ///< p1: the channel of a reserved recording that ran out
    MSG_RTM_REC_STOPPED = 0x80203, ///< p1: the channel of a reserved recording that was stopped
    MSG_RTM_REC_DONE = 0x80204,    ///< p1: the channel
    MSG_RTM_TIME_SET = 0x80301,    ///< the clock has become valid
    /// The front panel's alarm has expired. p1: the alarm kind; p2: the pre-power byte.
    MSG_TIMER_TIMEOUT_NOTIFY_FROM_FRONT = 0x80401,
    MSG_RTM_FRONT_TIMER_NOTIFY = MSG_TIMER_TIMEOUT_NOTIFY_FROM_FRONT,
};
