// The tuner manager: which tuner serves which request, the live stream's routing, and lock keeping.
//
// Three tasks: tuner_mgr takes the requests of the channel manager (MSG_TMGR_TUNE) and of the
// channel-HDD manager (MSG_TMGR_TUNE_BUCKET) and answers them; a_tuner and b_tuner each own one
// front end, tune it on order, poll its lock every 100 ms, retune it after 2 s without lock and
// report lock changes.
#pragma once

#include <cstddef>
#include <cstdint>

/// The transponder of a tuning. Laid out as the database's tuning area, which fills the same
/// fields from a transponder record.
struct tuner_tp_params {
    uint32_t frequency; ///< kHz
    uint8_t unused_4[4];
    uint16_t symbolate; ///< ksymbol/s
    uint16_t tp_word6;  ///< the transponder record's word 6, carried unchanged
    uint8_t polarisation;
    uint8_t satellite;
    uint8_t tp_byte8; ///< carried unchanged
    uint8_t tp_bit5;  ///< carried unchanged
    uint8_t unused_16[2];
    uint8_t modulation; ///< 0 16-QAM, 1 32, 2 64, 3 128, 4 256-QAM
    uint8_t status;     ///< TUNER_PARAMS_NOT_SET or TUNER_PARAMS_SET
};
static_assert(sizeof(tuner_tp_params) == 20 && offsetof(tuner_tp_params, symbolate) == 8 &&
              offsetof(tuner_tp_params, modulation) == 18);

constexpr uint8_t TUNER_PARAMS_NOT_SET = 0;
constexpr uint8_t TUNER_PARAMS_SET = 2;

/// Tuner ids.
constexpr uint8_t TUNER_ANY = 0; ///< a live request: the manager chooses
constexpr uint8_t TUNER_A = 1;
constexpr uint8_t TUNER_B = 2;

/// Requesters, the bits of `Caller`.
constexpr uint8_t TUNER_CALLER_CHANNEL = 0x01;
constexpr uint8_t TUNER_CALLER_CHANNEL_HDD = 0x10;

constexpr uint8_t TUNER_NO_BUCKET = 255;
constexpr uint16_t TUNER_NO_INDEX = 0x1FFF;

/// One request, and the job that a tuner serves.
struct tune_request {
    uint8_t TUNER_ID; ///< TUNER_ANY, TUNER_A or TUNER_B
    uint8_t Bucket;   ///< record bucket of a recording request, TUNER_NO_BUCKET for none
    uint8_t Caller;   ///< requesters waiting for the result
    uint8_t Search;   ///< 1: two tuning attempts and no lock polling
    uint8_t Manual;   ///< 1: the parameters are the manual transponder
    uint16_t TP_index;
    uint16_t Channel_index;
    uint32_t Tune_mode; ///< the channel manager's start code, returned with the result
    tuner_tp_params parameters;
};
static_assert(sizeof(tune_request) == 36);

/// The status byte of a tuner.
enum : uint8_t {
    TUNER_STATUS_ORDERED = 0,
    TUNER_STATUS_TUNING = 1,
    TUNER_STATUS_LOCKED = 2,
    TUNER_STATUS_FAILED = 3, ///< failed or lost; also at start
};

// Messages of tuner_mgr.
enum : uint32_t {
    /// p1: the address of a tune_request from drv_tmgr_post_request().
    MSG_TMGR_TUNE = 0x10001,
    /// p1: tuner (bits 16-23) and Caller (bits 0-7); p2: Bucket; p3: Channel_index; p4: the
    /// address of a tuner_tp_params, which the sender keeps until the result.
    MSG_TMGR_TUNE_BUCKET = 0x10002,
    MSG_TMGR_TUNE_RESULT = 0x10101, ///< from a tuner task: p1 tuner, p2 1 locked or 0 failed
    MSG_TMGR_LOCK_STATUS = 0x10102, ///< from a tuner task: p1 tuner, p2 status 2 or 3
};

// Results.
enum : uint32_t {
    /// To the channel manager: p1 1 locked or 0 failed; p2 the address of a copy of the tuner's
    /// job, which the receiver copies and gives back with drv_tmgr_release_result().
    MSG_CHM_TUNNING_COMPLETE = 0x40101,
    /// To the channel-HDD manager: p1 result; p2 1 the tuner was already there, 0 it tuned;
    /// p3 Bucket.
    MSG_HDD_CHM_TUNNING_COMPLETE = 0x1040101,
};
/// To the UI, for the live tuner.
enum : uint32_t {
    MSG_UI_TUNER_UNLOCKED = 0x50001, ///< p1: tuner
    MSG_UI_TUNER_LOCKED = 0x50002,   ///< p1: tuner
};

/// Creates tuner_mgr, a_tuner and b_tuner, resets both front ends and routes TSS0 from tuner A
/// and TSS1 from tuner B. 1 ready, 0 failed (with a line naming the task). Once, at start-up.
int drv_tuner_manager_init();

/// Copies `request` into a free slot and posts MSG_TMGR_TUNE with its address; the slot is free
/// again once tuner_mgr has copied it. 0, or -1 when every slot is taken or the send failed.
/// Task level; waits at most 100 ms for room in the queue.
int drv_tmgr_post_request(const tune_request *request);
/// Gives back the copy that MSG_CHM_TUNNING_COMPLETE pointed to.
void drv_tmgr_release_result(const tune_request *result);

// ---- Parameters

/// Stores the manual transponder: those five fields and nothing else.
void drv_tmgr_set_manual_tp(uint8_t satellite, uint32_t frequency_khz, uint16_t symbol_rate,
                            uint8_t polarisation, uint8_t modulation);
void drv_tmgr_get_manual_tp(tuner_tp_params *out);
/// Marks the parameters set; nothing for null.
void drv_tmgr_set_tp_valid(tuner_tp_params *params);
/// 1 when set, 1000-7500 ksymbol/s, 40000-870000 kHz and a modulation of at most 4; else 0.
int drv_tmgr_params_valid(const tuner_tp_params *params);
/// 1 when `b` is set and has a's frequency, symbol rate and modulation; else 0.
int drv_tmgr_is_same_tp(const tuner_tp_params *a, const tuner_tp_params *b);

// ---- Queries of a tuner (1 or 2), from any task

/// A copy of its parameters; another id prints an error and copies tuner A's.
void drv_tmgr_get_current_tp(tuner_tp_params *out, uint8_t tuner);
/// TP_index of its job; 0xFFFF for another id.
uint16_t drv_tmgr_get_current_tp_index(uint8_t tuner);
/// 1 locked, 0 not or another id. Takes the tuner's bus lock.
int drv_tmgr_get_lock_status(uint8_t tuner);
int drv_tmgr_is_locked(uint8_t tuner);
/// 0-99, 0 for unknown: invalid parameters, no lock, a tuning under way or a failed read.
int drv_tmgr_get_signal_level(uint8_t tuner);
int drv_tmgr_get_signal_quality(uint8_t tuner);
/// The status byte; 255 and a line for another id.
uint8_t drv_tmgr_get_tuner_status(uint8_t tuner);
void drv_tmgr_set_tuner_status(uint8_t tuner, uint8_t status);
/// 1 while its status is TUNER_STATUS_TUNING.
int drv_tmgr_is_tuning(uint8_t tuner);

/// The console's "tuner" word: does nothing. Its traces follow the "tuner" debug switch.
void drv_tmgr_debug_command();

// ---- With no caller in this system

/// Feeds demux 0 from TS input 0 and orders tuner A to tune `params`.
void drv_tmgr_tune_direct(const tuner_tp_params *params);
/// Prints the request field by field.
void drv_tmgr_print_request(const tune_request *request);
