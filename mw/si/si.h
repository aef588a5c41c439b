// The SI manager and the store of the live transport's tables.
#pragma once

#include <cstdint>

/// Asks for the TDT; the result comes back through time_send_tdt_result().
void si_request_start_tdt(int demux);
/// The GMT of the last TDT or TOT; -1 when there was none or a field is out of range.
int si_get_tdt_time(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second);
/// One transponder of the live NIT; -1 when `index` is out of range.
int si_get_nit_tp_info(int index, uint32_t *frequency_khz, uint8_t *polarisation,
                       uint16_t *symbol_rate, uint8_t *fec_inner, uint8_t *modulation);
/// The index of a program's record; 0xFFFF when there is none.
uint16_t si_get_program_index(uint16_t program_number);
/// 0 for an invalid index.
int si_get_video_count(uint16_t index);
int si_get_audio_count(uint16_t index);
/// 0x1FFF when there is none.
uint16_t si_get_video_pid(uint16_t index, int i);
uint16_t si_get_audio_pid(uint16_t index, int i);
/// 1 while the programme guide is open, else 0.
uint8_t si_get_eit_capture_mode();
/// Starts the SI manager and its parser; returns the SI semaphore, 0 on failure.
uint32_t si_manager_init();
