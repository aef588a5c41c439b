// The DVB subtitle decoder.
#pragma once

/// 0 on success.
int drv_subt_init();
