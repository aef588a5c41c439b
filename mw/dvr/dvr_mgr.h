// The DVR manager's record slots, flags and record resources.
//
// Four record slots (0-3, the UI's record index) and one 16-bit resource mask per holder:
//   bits 12-13 tuner id (0x1000 tuner A, 0x2000 tuner B), bits 8-9 TS input (0x100 TSS-0,
//   0x200 TSS-1), bit n + 2 record bucket n (buckets 0-1 on demux 1, 2-3 on demux 2), bit 0
//   playback.
// The table, the masks and the flags have no lock: each field is one byte, halfword or word,
// written whole; readers in other tasks accept a value one step old. Everything here may be
// called from any task and never blocks, unless said otherwise.
#pragma once

#include <cstdint>

#include "mw/dvr/dvr.h"

constexpr uint8_t DVR_NO_SLOT = 255;
constexpr uint16_t DVR_NO_CHANNEL = 0xFFFF;
constexpr uint16_t DVR_DESCRAMBLE_CHANNEL = 0xFFFE;
constexpr uint16_t DVR_NO_FILE = 0xFFFF;
constexpr uint32_t DVR_NO_START = 0x0000FFFF;
constexpr int DVR_NAME_SIZE = 38;
constexpr int DVR_NAME_CHARS = 36;

/// Resource mask fields.
constexpr uint16_t DVR_RESO_TUNER_A = 0x1000;
constexpr uint16_t DVR_RESO_TUNER_B = 0x2000;
constexpr uint16_t DVR_RESO_TSS0 = 0x100;
constexpr uint16_t DVR_RESO_TSS1 = 0x200;
constexpr uint16_t DVR_RESO_DEMUX1 = 0x0C;
constexpr uint16_t DVR_RESO_DEMUX2 = 0x30;
constexpr uint16_t DVR_RESO_BUCKETS = 0x3C;
constexpr uint16_t DVR_RESO_PLAY = 0x1;

// ---- Slots

/// Frees every slot and sets the flags to 0.
void dvr_slots_init();
/// Frees one slot's fields (not its mask). Ignores a slot above 3.
void record_file_info_init(uint8_t slot);
/// Slots in use (state not 0), 0-4.
uint8_t dvr_get_record_count();
/// The five fields through the getters below; returns the name (null for a free slot).
const char *dvr_get_record_info(uint8_t slot, uint8_t *state, uint8_t *kind, uint16_t *table_index,
                                uint16_t *channel, uint16_t *duration);
/// Getters: a free slot (state 0) or a slot above 3 reads kind 0, channel DVR_NO_CHANNEL, start 0,
/// duration 0, file DVR_NO_FILE, name null. Setters ignore a slot above 3.
uint8_t dvr_get_record_state(uint8_t slot);
void dvr_set_record_state(uint8_t slot, uint8_t v);
uint8_t dvr_get_record_kind(uint8_t slot);
void dvr_set_record_kind(uint8_t slot, uint8_t v);
uint16_t dvr_get_record_channel(uint8_t slot);
void dvr_set_record_channel(uint8_t slot, uint16_t v);
uint32_t dvr_get_record_start_time(uint8_t slot);
void dvr_set_record_start_time(uint8_t slot, uint32_t v);
uint16_t dvr_get_record_duration(uint8_t slot);
void dvr_set_record_duration(uint8_t slot, uint16_t v);
uint16_t dvr_get_record_file_index(uint8_t slot);
void dvr_set_record_file_index(uint8_t slot, uint16_t v);
const char *dvr_get_record_name(uint8_t slot);
/// Copies at most 36 characters and terminates.
void dvr_set_record_name(uint8_t slot, const char *name);
/// The raw slot, also when it is free or only requested; null above 3. For the shells and the
/// DVR manager.
record_file_info *dvr_record_slot(uint8_t slot);
/// 1 when the slot's channel field is not DVR_NO_CHANNEL: requested or in use.
uint8_t dvr_is_slot_taken(uint8_t slot);

/// Slot lookups: DVR_NO_SLOT / DVR_NO_CHANNEL / DVR_NO_FILE / null / 0 when none matches.
uint8_t dvr_slot_of_file(uint16_t table_index);
uint8_t dvr_slot_of_file_in_use(uint16_t table_index);
uint8_t dvr_slot_of_channel(uint16_t channel);
uint8_t dvr_is_file_recording(uint16_t table_index);
uint8_t dvr_is_channel_recording(uint16_t channel);
uint16_t dvr_channel_of_file(uint16_t table_index);
uint16_t dvr_file_of_channel(uint16_t channel);
const char *dvr_name_of_file(uint16_t table_index);
uint16_t dvr_duration_of_file(uint16_t table_index);
void dvr_set_channel_of_file(uint16_t table_index, uint16_t channel);
void dvr_set_name_of_file(uint16_t table_index, const char *name);
void dvr_set_duration_of_file(uint16_t table_index, uint16_t minutes);
/// After the file `deleted` was removed: every slot's table index above it (and below
/// DVR_NO_FILE) goes down by one.
void record_file_shift_index(uint16_t deleted);

// ---- Flags

/// 1 while a record start, stop or path change is carried out.
void dvr_set_busy(uint8_t v);
uint8_t dvr_is_busy();
/// 1 while the reserved-record prompt is open or its recording is being started.
void dvr_set_reserved_rec_prompt(uint8_t v);
/// The DVR manager's trace lines ("debug") while not 0.
extern uint8_t dvrmgr_debug;

// ---- Record resources

/// Slot masks 0, live/play and main masks to their defaults (0x1100, or 0x2100 when the stored live
/// tuner is tuner B).
void dvr_resource_init();
/// Bit n of `mask`; the two bits at n.
uint8_t dvr_reso_bit(uint16_t mask, int n);
uint8_t dvr_reso_field2(uint16_t mask, int n);
uint16_t dvr_get_main_resource_status();
void dvr_set_main_resource_status(uint16_t mask);
/// 0 for a slot above 3; the setter ignores it.
uint16_t dvr_get_rec_resource_status(uint8_t slot);
void dvr_set_rec_resource_status(uint8_t slot, uint16_t mask);
uint16_t dvr_get_live_resource_status();
void dvr_set_live_resource_status(uint16_t mask);
/// Main := OR of the slot masks (a freed slot's is 0) and the live/play mask.
void dvr_update_main_resource();
/// The TS-used flag of input 0/1 (1 while it feeds a recording); the record manager's setter.
void dvr_set_ts_used_by_rec(uint8_t input, uint8_t v);
/// The lowest bucket of the slot's mask; 255 when none or for slot 255.
uint8_t dvr_get_rec_bucket(uint8_t slot);
/// The first slot whose channel field is DVR_NO_CHANNEL: 1 and `slot`, or 0 with "rec start fail,
/// record index is full\n". `kind` does not change the choice.
uint8_t dvr_alloc_record_slot(uint8_t kind, uint8_t *slot);
enum : uint8_t { DVR_ALLOC_RECORD = 1, DVR_ALLOC_DESCRAMBLE = 3, DVR_ALLOC_PLAY = 4 };
/// A mask for a recording of transponder `tp`, a descramble recording or a playback; 1 when one
/// was produced, else 0 with the cause printed. Nothing is reserved (the descramble allocation may
/// move live TV to TSS-1). From the DVR manager's task.
uint8_t dvr_alloc_resource(uint8_t action, uint16_t tp, uint16_t *mask);
uint8_t dvr_alloc_rec_resource(uint16_t tp, uint16_t *mask);
uint8_t dvr_alloc_descramble_resource(uint16_t *mask);
uint8_t dvr_alloc_play_resource(uint16_t *mask);
/// Whether a recording of `channel` can start beside the running ones: 0 yes, 1 when the
/// recordings of `tp` must give way (DVR_NO_CHANNEL: none, live TV moves), 2 when three
/// transponders are recorded.
uint8_t dvr_check_tp_overlap(uint16_t channel, uint16_t *tp);
/// With exactly two slots taken on one transponder that do not share a demultiplexer: the second
/// one's slot, with its mask `old` and the mask `fresh` that moves it next to the first one; else
/// 255 (old and fresh 0).
uint8_t dvr_realloc_rec_resource(uint16_t *old, uint16_t *fresh);
/// Feeds `demux` from TS input `input`.
void dvr_change_ts_to_demux(uint8_t input, uint8_t demux);

// ---- The DVR manager's operations; from its task unless said otherwise

/// Asks the record manager to record `channel` for `minutes` into a free slot: 1 when the request
/// went out (the slot waits for the answer), 0 when the channel is already recorded, no slot or
/// no resources are free or there is no record manager (nothing is left taken then).
uint8_t dvr_start_av_record(uint16_t channel, uint16_t minutes, const char *name, uint8_t lock,
                            uint8_t kind);
/// Asks the record manager to stop the slot's recording (`flag` 1: no answer wanted). 1 when
/// sent; 0 for a slot not in use or when the send failed.
uint8_t dvr_stop_record_slot(uint8_t slot, uint8_t flag);
/// Takes the playback resource and asks the play manager to play; 1 when sent.
uint8_t dvr_start_av_play(uint16_t table_index, uint8_t start_mode);
/// While a file or time-shift plays: gives the playback resource back and asks the play manager
/// to stop; 1 when sent.
uint8_t dvr_stop_av_play(uint16_t table_index);
/// Takes a slot and the descramble resources and asks the record manager to descramble the file.
uint8_t dvr_start_descramble_record(uint16_t table_index, uint16_t minutes);
/// Whole minutes from now to `end` (MJD << 16 | minute); 1 when `end` is not later.
uint16_t dvr_minutes_until(uint32_t end);
/// Record buckets that use the descrambler of demultiplexer 1 or 2.
uint8_t zel_dvr_get_descrambler_users(uint8_t demux);

// ---- Console shells, in the console task until "exit"; the text after the word is ignored

/// "dvr>": record slots and resource masks. Returns 0.
int dvr_test_shell(const char *text);
/// "record>": the record manager's trace level. Returns 0.
int record_shell(const char *text);
/// The record manager's trace level (0 none).
extern uint8_t rec_mgr_debug;
