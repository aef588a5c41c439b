// The software update: checks for a download announced on the network.
#pragma once

#include <cstdint>

/// Lets a software-update check that the SI manager interrupted go on.
void ota_check_resume();
/// One download step for a received section of the download carousel, in the order received.
int ota_download_section(const uint8_t *section, uint32_t length);

/// Software version 0 in both copies and no last check date: the next check takes any carousel
/// version as newer.
void ota_version_clear();
/// The check's 500 ms timer callback (timer task): the section, progress and block countdowns.
void ota_check_tick();
/// The DSI's GroupInfoIndication: whether a group for this receiver is found; sets the chosen
/// group, its new software version and whether it is newer.
bool ota_group_match(const uint8_t *private_data, uint32_t length);
/// Whether every module of the DII has all its blocks; true with no modules.
bool ota_modules_complete();
/// 1 when the image's signature holds for model "10.0.1" and version "20020101", else 0.
int ota_image_verify(const uint8_t *image, uint32_t length);
/// Starts the software-update check on the tuned transponder: mode 0x55 automatic, 0xAA manual.
void ota_check_start(uint16_t tp, uint8_t mode);
