// The board's control lines on the chip's GPIO pins, and the routing of the transport streams.
//
// Each pin write is atomic and nothing here blocks. What prints is for task level, the rest for
// any level. A source, path or level that a setter does not name changes nothing.
#pragma once

#include <cstdint>

/// Where a transport-stream input of the chip gets its stream from.
using tss_source = uint8_t;
constexpr tss_source TSS_SOURCE_TUNER_A = 1;
constexpr tss_source TSS_SOURCE_TUNER_B = 2;
constexpr tss_source TSS_SOURCE_FIFO = 3; ///< TSS0 only

/// Configures every pin. Once, before any other driver. Both tuners and the playback FIFO are left
/// in reset; TSS1's routing is unsettled until gpio_set_tss1_source() is called.
void gpio_init();

// ---- Transport-stream routing. The setters print the input's source, changed or not.

void gpio_set_tss0_source(tss_source source);
void gpio_set_tss1_source(tss_source source);
tss_source gpio_get_tss0_source();
tss_source gpio_get_tss1_source();

// ---- Single pins, 0-31

/// Sets an output's level, 0 or 1; any other value prints an error.
void set_gpio_pin(int pin, int value);
/// 1 when the pin is high, else 0.
int gpio_get_pin(int pin);

// ---- USB device controller

/// The level of its interrupt line.
int gpio_get_usb_intr();
/// Its A0 line: 1 command, 0 data. As set_gpio_pin().
void gpio_set_usb_a0(int level);

// ---- Common Interface slot

/// 1 when a module is inserted, else 0.
int gpio_get_ci_detect();
/// The level of the module's ready line.
int gpio_get_ci_ready();
/// 1 asserts the slot's reset. As set_gpio_pin().
void gpio_set_ci_reset(int level);
/// Leads the transport stream around (0) or through (1) the module.
void gpio_set_ci_ts_path(uint8_t path);

// ---- Tuners and playback FIFO

/// Drives the active-low reset of tuner 1, or of tuner 2 for any other number. As set_gpio_pin().
void gpio_set_tuner_reset(uint8_t tuner, uint8_t level);
/// Drives the FIFO's active-low reset, HDS_RST, to 0 or 1.
void gpio_set_fifo_reset(uint8_t level);
/// Switches CPLD_CTL, which lets the FIFO's contents flow out, on (1) or off (0).
void gpio_set_cpld_ctl(uint8_t state);

// ---- Lines that this board does not have

inline void gpio_set_mute(uint8_t /*on*/) {}
inline void gpio_set_standby_led(uint8_t /*on*/) {}
inline void gpio_set_cable_mode0() {}
inline void gpio_set_cable_mode1() {}

/// The console's "gpio" command; `arguments` is the text after that word and its blanks. Returns 0.
int gpio_test_cmd(const char *arguments);
