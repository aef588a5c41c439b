// The USB device driver.
#pragma once

/// 0 on success.
int drv_usb_init();
