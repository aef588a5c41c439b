// The driver of the on-screen-display planes.
#pragma once

#include <cstdint>

/// Plane 3 is the cursor plane. 0 on success.
int hal_osd_driver_init(uint32_t size2, uint32_t size1, uint32_t size3, uint32_t address2,
                        uint32_t address1, uint32_t address3, int reserved);
