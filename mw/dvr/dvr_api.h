// The DVR's flat operations for screens, live TV and the other managers. Any task; none blocks
// except the play requests, which wait for room in the play manager's queue.
#pragma once

#include <cstdint>

// ---- Requests to the play manager: -1 while the recording volume is not mounted, else 0

int zel_dvr_set_play_action(uint32_t action, uint32_t a, uint32_t b);
/// A jump of `seconds` forward or backward in the recording played.
int zel_dvr_jump_forward(uint32_t seconds);
int zel_dvr_jump_backward(uint32_t seconds);
int zel_dvr_toggle_repeat();
/// `mode` 0-2.
int zel_dvr_set_repeat_ab(uint8_t mode);
/// `mode` 0 cuts the A-B section out of the played file, 1 copies it into a new file.
int zel_dvr_cut_ab_section(uint8_t mode);

// ---- Record-state views (the slot getters)

uint8_t zel_dvr_get_record_count();
uint8_t zel_dvr_get_record_state(uint8_t slot);
uint8_t zel_dvr_get_record_kind(uint8_t slot);
uint16_t zel_dvr_get_record_channel(uint8_t slot);
uint32_t zel_dvr_get_record_start_time(uint8_t slot);
uint16_t zel_dvr_get_record_duration(uint8_t slot);

// ---- Per bucket 0-3 (others read 0 and are not stored)

/// 1 while the bucket's recording is paused.
void zel_dvr_set_rec_skip(uint8_t bucket, uint8_t v);
uint8_t zel_dvr_get_rec_skip(uint8_t bucket);
/// 1 while the recording running in the bucket is locked. The setter returns 0.
int zel_dvr_set_bucket_lock_state(uint8_t bucket, uint8_t v);
uint8_t zel_dvr_get_bucket_lock_state(uint8_t bucket);

// ---- Time counters

/// The slot's recorded seconds as minutes and seconds: 1, or 0 for a slot above 3 (nothing
/// written).
int zel_dvr_get_rec_time(uint8_t slot, uint16_t *minutes, uint16_t *seconds);
/// Written by the record manager while it records; a slot above 3 is ignored.
void zel_dvr_set_rec_time(uint8_t slot, uint32_t seconds);
/// The play position (the play manager's dvr_play_seconds) as minutes and seconds; 0.
int zel_dvr_get_play_time(uint32_t *minutes, uint32_t *seconds);
