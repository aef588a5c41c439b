// What the board connects to the chip's GPIO pins.
//
// Open point: the board's resistors are taken to pull the lines of PULLED_UP high and all others
// low. Until the pins are driven, TSS0 therefore carries tuner A and TSS1 tuner B, the tuners and
// the playback FIFO are in reset, and the Common Interface slot is empty.
#pragma once

namespace sim::pin
{

constexpr unsigned USB_INTERRUPT = 3;
constexpr unsigned TSS0_SELECT_A = 4;
constexpr unsigned USB_A0 = 6;
constexpr unsigned CI_DETECT = 9; ///< low while a module is inserted
constexpr unsigned LED = 10;
constexpr unsigned TUNER_A_RESET = 12; ///< active low
constexpr unsigned TUNER_B_RESET = 13; ///< active low
constexpr unsigned HDS_RST = 17;       ///< the playback FIFO's reset, active low
constexpr unsigned TSS0_SELECT_B = 20;
constexpr unsigned CPLD_CTL = 21; ///< low lets the playback FIFO drain
constexpr unsigned TS1_CTL0 = 22;
constexpr unsigned CI_TS_AROUND = 23;
constexpr unsigned CI_TS_THROUGH = 24;
constexpr unsigned CI_READY = 29;
constexpr unsigned CI_RESET = 31;

constexpr unsigned PULLED_UP[] = {CI_DETECT, TSS0_SELECT_B, CPLD_CTL, CI_TS_AROUND};

} // namespace sim::pin
