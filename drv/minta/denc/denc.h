// The video encoder driver.
#pragma once

#include <cstdint>

void denc_init();
/// Sets the output standard; 0 on success.
int denc_setstat(int mode);
/// Switches both encoders on (1) or off (0).
void denc_set_power(uint8_t on);
/// Sets the picture level from the contrast setting.
void drv_denc_picture_control(uint8_t level);
