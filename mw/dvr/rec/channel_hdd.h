// The channel-HDD manager: tunes a record bucket's tuner and has its PAT and PMT captured, then
// watches the PMT's version, reporting each outcome to the record manager.
//
// One task, channelHdd, with its queue qid_dvr_ch_manager. The bucket states are written only by
// it; the recording-side SI tasks read them without a lock.
#pragma once

#include <cstdint>

// ---- Messages of channelHdd

/// p1 tuner (low byte, 1 or 2), p2 demultiplexer (low half, 1 or 2), p3 bucket (low byte, 0-3),
/// p4 channel index (low half).
constexpr uint32_t MSG_HDD_CHM_START_CHANNEL = 0x1040001;
/// p1 bucket (low byte). No answer.
constexpr uint32_t MSG_HDD_CHM_STOP_CHANNEL = 0x1040002;
// MSG_HDD_CHM_TUNNING_COMPLETE (0x1040101) comes from the tuner manager (mw/tuner/tuner.h).
/// From the recording-side SI manager: p1 0 captured / 1 failed, p2 bucket, p3 transponder.
constexpr uint32_t MSG_HDD_CHM_RESULT_PAT = 0x1040201;
/// From the recording-side SI manager: p1 0 parsed, 1 failed, 2 version changed (3 is taken as
/// parsed); p2 bucket; p3 transponder.
constexpr uint32_t MSG_HDD_CHM_RESULT_PMT = 0x1040202;

/// To the record manager: p1 a CHANNEL_HDD_ result, p2 bucket, p3 the address of the bucket's
/// program record (pid_table_rec) for CHANNEL_HDD_READY and CHANNEL_HDD_NEW_VERSION, else 0.
constexpr uint32_t MSG_RMGR_CHANNEL_RESULT = 0x1020101;

enum : uint32_t {
    CHANNEL_HDD_READY = 0,
    CHANNEL_HDD_NEW_VERSION = 1, ///< ready, with a PMT version other than the one reported before
    CHANNEL_HDD_BUSY = 2,
    CHANNEL_HDD_TUNE_FAILED = 3,
    CHANNEL_HDD_PAT_FAILED = 4,
    CHANNEL_HDD_PMT_FAILED = 5,
};

/// A bucket's status.
enum : uint8_t {
    CHANNEL_HDD_IDLE = 0,
    CHANNEL_HDD_TUNING = 1,
    CHANNEL_HDD_WAIT_PAT = 2,
    CHANNEL_HDD_WAIT_PMT = 3, ///< also while the PMT's version is watched (no countdown then)
};

constexpr int CHANNEL_HDD_BUCKETS = 4;

/// Passes of the task loop (a 20 ms receive, or a message) before a step fails.
constexpr uint16_t CHANNEL_HDD_TUNE_PASSES = 100;
constexpr uint16_t CHANNEL_HDD_PAT_PASSES = 300;
constexpr uint16_t CHANNEL_HDD_PMT_PASSES = 400;

/// Creates channelHdd (priority 18) with its queue and clears the four bucket states. 0, or -1
/// when the task could not be made. Once, from the start-up task.
int channel_hdd_manager_init();

/// Plain reads for the recording-side SI tasks; 255 (0xFFFF for the words) for a bucket above 3.
uint16_t channel_hdd_get_tp(uint8_t bucket);
uint16_t channel_hdd_get_service_id(uint8_t bucket);
uint8_t channel_hdd_get_state(uint8_t bucket);

/// The demultiplexer of a record bucket: 1 for buckets 0-1, 2 for buckets 2-3.
constexpr uint8_t rec_bucket_demux(uint8_t bucket)
{
    return bucket < 2 ? 1 : 2;
}

/// The trace level: above 0 every message received is printed, above 1 the steps too.
extern uint8_t channel_hdd_debug;
