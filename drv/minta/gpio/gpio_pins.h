// What the board has on each pin of GPIO bank 0; private to the GPIO driver.
#pragma once

constexpr int PIN_USB_INTR = 3;
constexpr int PIN_TSS0_SELECT_A = 4; ///< low selects tuner A
constexpr int PIN_USB_A0 = 6;
constexpr int PIN_CI_DETECT = 9; ///< low while a module is inserted
constexpr int PIN_LED = 10;
constexpr int PIN_TUNER1_RESET = 12;
constexpr int PIN_TUNER2_RESET = 13;
constexpr int PIN_HDS_RST = 17;
constexpr int PIN_TSS0_SELECT_B = 20; ///< low selects tuner B; both selects high, the FIFO
constexpr int PIN_CPLD_CTL = 21;      ///< on when low
constexpr int PIN_TS1_CTL0 = 22;      ///< high selects tuner A, low tuner B
constexpr int PIN_CI_TS_AROUND = 23;
constexpr int PIN_CI_TS_THROUGH = 24;
constexpr int PIN_CI_READY = 29;
constexpr int PIN_CI_RESET = 31;
