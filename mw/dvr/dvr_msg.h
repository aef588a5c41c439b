// The message codes of the DVR manager, the record manager and the play manager, and the DVR
// manager's notices to the UI.
#pragma once

#include <cstdint>

#include "mw/dvr/rec/channel_hdd.h"
#include "mw/rec_timer/rec_timer.h"

/// To the DVR manager (`manager_msg` p1-p4 as noted).
enum : uint32_t {
    /// p1 channel, p2 minutes, p3 lock flag, p4 record_kind (4 instant, 3 time-shift).
    MSG_DVR_REC_START = 0x1010101,
    MSG_DVR_REC_START_KEEP_CH = 0x1010102, ///< as MSG_DVR_REC_START, keeping the current channel
    MSG_DVR_REC_STOP = 0x1010103,          ///< p1 slot
    MSG_DVR_PLAY_START = 0x1010104,        ///< p1 table index, p3 start mode
    MSG_DVR_PLAY_STOP = 0x1010105,         ///< p1 table index
    MSG_DVR_TSHIFT_STOP = 0x1010106,       ///< p1 time-shift file, p2 nonzero: delete it too
    MSG_DVR_DESCREC_START = 0x1010107,     ///< p1 table index, p2 minutes
    MSG_DVR_DESCREC_STOP = 0x1010108,
    MSG_DVR_REC_START_SUCCESS = 0x1010201, ///< p1 channel, p2 bucket, p3 table index
    MSG_DVR_REC_START_FAIL = 0x1010202,    ///< p1 reason, p2 channel, p3 bucket
    MSG_DVR_REC_STOP_SUCCESS = 0x1010203,  ///< p1 channel, p2 bucket, p3 table index
    MSG_DVR_REC_STOP_FAIL = 0x1010204,
    MSG_DVR_DESCREC_START_SUCCESS = 0x1010205, ///< p1 bucket
    MSG_DVR_DESCREC_START_FAIL = 0x1010206,    ///< p1 reason, p2 bucket
    /// p1 channel, p2 bucket, p3 REC_COMPLETE_ value.
    MSG_DVR_REC_COMPLETE = 0x1010209,
    MSG_DVR_EDIT_DONE = 0x1010301,           ///< p1 bucket
    MSG_DVR_EDIT_FAIL = 0x1010302,           ///< p1 bucket
    MSG_DVR_CHANGE_PATH_SUCCESS = 0x1010303, ///< p1 slot, p2 new mask
    MSG_DVR_CHANGE_PATH_FAIL = 0x1010304,    ///< p1 reason
    MSG_DVR_PLAY_START_FAIL = 0x1010502,     ///< p1 1, p2 open result, p3 table index
    MSG_DVR_TSHIFT_DISCARD = 0x1010503,      ///< p1 time-shift file
    MSG_DVR_RESERVED_REC_DECLINED = 0x1010601,
    MSG_DVR_RESERVED_REC_ACCEPTED = 0x1010602,
};

/// p3 of MSG_DVR_REC_COMPLETE.
enum : uint32_t {
    REC_COMPLETE_DURATION = 0,
    REC_COMPLETE_DISK_FULL = 1,
    /// A piece of the stream could not be written: the recording ends where the disk failed.
    REC_COMPLETE_WRITE_ERROR = 2,
};

/// To the record manager.
enum : uint32_t {
    /// p1 the start block's address, p2 mask, p3 record_kind.
    MSG_RMGR_START_RECORD = 0x1020001,
    MSG_RMGR_START_DESCRAMBLE = 0x1020002, ///< p1 table index, p2 mask
    /// p1 mask, p2 returned in the answer's p3, p3 1: no answer, p4 1: from the descramble pass.
    MSG_RMGR_STOP_RECORD = 0x1020003,
    MSG_RMGR_EDIT_RECORD = 0x1020010,   ///< p1 bucket, p3 minutes, p4 name
    MSG_RMGR_SKIP_RECORD = 0x1020011,   ///< p1 bucket, p2 skip flag
    MSG_RMGR_CHANGE_PATH = 0x1020012,   ///< p1 slot, p2 old mask, p3 new mask
    MSG_RMGR_EDIT_DURATION = 0x1020013, ///< p1 bucket, p3 minutes
};

/// The record manager's start errors (p1 of the start and path answers).
enum : uint32_t {
    REC_ERR_ROUTING = 1,
    REC_ERR_REQUEST_PENDING = 2,
    REC_ERR_STARTING = 3,
    REC_ERR_RECORDING = 4,
    REC_ERR_TUNING = 5,
    REC_ERR_PSI = 6,
    REC_ERR_NO_BUCKET = 7,
    REC_ERR_DISK_FULL = 9,
    REC_ERR_FILE_OPEN = 10,
    REC_ERR_NO_FILE_INDEX = 11,
    REC_ERR_QUEUE = 12,
    REC_ERR_TASK = 13,
    REC_ERR_SEMAPHORE = 14,
    REC_ERR_DESCRAMBLER_BUSY = 15,
    REC_ERR_SAME_COMPONENT = 16,
    REC_ERR_NO_TUNER = 17,
    REC_ERR_NOT_SCRAMBLED = 21,
};

/// To the play manager.
enum : uint32_t {
    MSG_PMGR_START_PLAY = 0x1030001, ///< p1 table index, p2 start mode
    MSG_PMGR_STOP_PLAY = 0x1030002,  ///< p1 table index
    MSG_PMGR_SET_REPEAT_AB = 0x1030003,
    MSG_PMGR_TOGGLE_REPEAT = 0x1030004,
    MSG_PMGR_SET_ACTION = 0x1030005,
    MSG_PMGR_CUT_AB = 0x1030006,
};

/// The DVR manager's notices to the UI.
enum : uint32_t {
    MSG_UI_PLAY_STATUS = 0x50a01, ///< p1 play mode, p2 play status
    MSG_UI_DVR_HDD_FULL = 0x50a09,
    MSG_UI_DVR_RESERVED_REC_PROMPT = 0x50a10,
    MSG_UI_DVR_REC_START_SUCCESS = 0x50a11, ///< p1 table index
    MSG_UI_DVR_REC_START_FAIL = 0x50a12,    ///< p1 reason
    MSG_UI_DVR_REC_STOP_SUCCESS = 0x50a13,  ///< p1 channel or record index
};
