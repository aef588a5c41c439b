// The cable front-end driver: a QAM demodulator (G060D in the traces) at I2C address 0x18/0x19 and
// a tuner PLL at 0xC2/0xC3 behind the demodulator's I2C gate, in two demodulator variants.
//
// Tuner 1 (A) and 2 (B); any other number is taken as 2. Tuning runs in the tuner's own task;
// lock, level and quality may be asked from any task. Each register access holds the tuner's bus
// lock for its own transfers only. The variant is read from register 26 at the first tuning.
#pragma once

#include <cstdint>

#include "drv/minta/i2c/i2c.h"
#include "mw/tuner/tuner.h"

/// What the tuner manager gives the driver: the bus of the tuner and its test whether the tuning
/// still goes on (a sequence gives up between its steps when it answers 0).
void drv_qam_bind(uint8_t tuner, const i2c_bus_ops *bus, int (*is_tuning)(uint8_t tuner));

/// Drives the tuner's reset line 1, 0, 1 with 1 ms between. Busy-waits.
void drv_qam_reset(uint8_t tuner);
/// Programs the front end for `params` (kHz, ksymbol/s, modulation code) and waits for its
/// acquisition (0.5-2 s). Returns at once while a sequence of the tuner runs, and when the
/// identification register cannot be read. The caller tests lock afterwards.
void drv_qam_tune(uint8_t tuner, const tuner_tp_params *params);

/// 1 locked, 0 not, during a tuning sequence, or when the status cannot be read.
int drv_qam_is_locked(uint8_t tuner);
/// 0-99; 0 ("unknown") unless `valid` is 1, the tuner is locked and its registers read.
int drv_qam_get_signal_level(uint8_t tuner, int valid);
/// 1-99 with a small jitter; 0 ("unknown") as for the level.
int drv_qam_get_signal_quality(uint8_t tuner, int valid);

// ---- Register access, each tried up to 5 times. 0 on success, -1 when every try failed.

int drv_qam_write(uint8_t tuner, uint8_t reg, uint8_t value);
int drv_qam_read(uint8_t tuner, uint8_t reg, uint8_t *value);
/// Writes (old & ~mask) | (value & mask); -1 also when the old value cannot be read.
int drv_qam_modify(uint8_t tuner, uint8_t reg, uint8_t mask, uint8_t value);
/// `count` bytes to the PLL; the gate must be open.
int drv_qam_pll_write(uint8_t tuner, const uint8_t *bytes, uint8_t count);
/// 1 when the PLL's status byte shows it settled, 0 when not or when it cannot be read.
int drv_qam_pll_locked(uint8_t tuner);
