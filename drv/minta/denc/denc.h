// The driver of the chip's two video encoders, DENC0 and DENC1: output standard, colour bars,
// output power and picture levels.
#pragma once

#include <cstdint>

/// Output standards and test signals of denc_setstat().
enum denc_mode : int {
    DENC_COLOR_BAR_ON = 1,
    DENC_COLOR_BAR_OFF = 2,
    DENC_NTSC = 3,
    DENC_PAL = 4,
    DENC_SECAM = 5,
};

/// An empty hook; callers call it before every denc_setstat().
void denc_init();
/// Programs both encoders for a mode 1-9 (denc_mode names 1-5). Returns 0, or -1 for an unknown
/// mode, which writes nothing. Any task; masks external interrupts around its register writes.
int denc_setstat(int mode);
/// The same as denc_setstat().
int denc_set_mode(int mode);
/// 0 switches the outputs of both encoders off ("Control 1" bits 8-13 set), non-zero on. Setting
/// a standard also switches them on.
void denc_set_power(uint8_t on);
/// Sets the picture level of both encoders from the 'Contrast' setting 0-10.
void drv_denc_picture_control(uint8_t level);
/// The same with the caller's four offsets; prints the level word.
void drv_denc_contrast_control(uint8_t level, int o0, int o1, int o2, int o3);

// Operations that nothing in the system calls yet.
/// DENC0 "Control 1" bits 18-19 = `value` (0 or 1; larger values do nothing).
void denc_set_control1_bits_18_19(uint8_t value);
/// Sets (non-zero) or clears DENC0 "Control 1" bit 20.
void denc_set_control1_bit20(uint8_t on);
/// Sets the last mode again; -1 when none was set.
int denc_reapply_mode();
