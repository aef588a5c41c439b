// The software update: checks for a download announced on the network.
#pragma once

#include <cstdint>

/// Lets a software-update check that the SI manager interrupted go on.
void ota_check_resume();
/// One download step for a received section of the download carousel, in the order received.
int ota_download_section(const uint8_t *section, uint32_t length);
