// The channel manager.
#pragma once

#include <cstdint>

/// Stops live video, audio, PCR, teletext and subtitles.
void zel_channel_stop_av();
/// The audio decoder's frame header shows a new mode (0-3); any level, also interrupt level.
void zel_channel_audio_mode_changed(uint32_t mode);
/// The SI store's record index of the program when that program is parsed, else 0xFFFF.
uint16_t zel_channel_find_program(uint16_t program_number);
/// Restarts the live service of that program record (the video task's stall repair).
void zel_channel_restart_av(uint16_t index);
/// Starts the channel manager; 0 on success.
int zel_channel_init();

// ---- Table results, as the SI manager relays them

constexpr uint32_t MSG_CHM_RESULT_PAT = 0x40201;
constexpr uint32_t MSG_CHM_RESULT_PMT = 0x40202;
constexpr uint32_t MSG_CHM_RESULT_CAT = 0x40203;
constexpr uint32_t MSG_CHM_RESULT_NIT = 0x40204;
constexpr uint32_t MSG_CHM_RESULT_SDT = 0x40205;
constexpr uint32_t MSG_CHM_RESULT_TDT = 0x40206;
constexpr uint32_t MSG_CHM_RESULT_EIT = 0x40207;
constexpr uint32_t MSG_CHM_RESULT_BAT = 0x40208;
constexpr uint32_t MSG_CHM_RESTART_PAT = 0x40209;

/// The PMT result codes (p1 of MSG_CHM_RESULT_PMT).
constexpr uint32_t CHM_PMT_ALL_CAPTURED = 0;
constexpr uint32_t CHM_PMT_NOT_CAPTURED = 1;
constexpr uint32_t CHM_PMT_VERSION_CHANGED = 2;
constexpr uint32_t CHM_PMT_LIVE_PARSED = 3;

/// How long a result waits for room in the channel manager's queue before it is dropped.
constexpr int CHM_RESULT_WAIT_TICKS = 100;

// Each posts its result (0 captured, 1 not) to the channel manager's queue, nothing when `quiet`
// is non-zero; 0, or -1 after a line on the console when the queue had no room in time. Task
// level.
int zel_channel_notify_pat(int quiet, uint32_t status);
int zel_channel_notify_pmt(int quiet, uint32_t status);
int zel_channel_notify_nit(int quiet, uint32_t status, uint16_t tp);
int zel_channel_notify_sdt(int quiet, uint32_t status, uint16_t tp);
int zel_channel_notify_tdt(int quiet, uint32_t status);
int zel_channel_notify_eit(int quiet, uint32_t status);
int zel_channel_notify_bat(int quiet, uint32_t status);
int zel_channel_notify_cat(int quiet, uint32_t result);
int zel_channel_notify_restart_pat();

/// Stops EIT reception.
void zel_channel_stop_eit();
/// Starts EIT reception for the live transponder.
void zel_channel_start_eit_live(int mode, uint16_t service);
