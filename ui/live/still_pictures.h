// The still pictures of live TV, made at build time from stills.txt by tools/stillbuild: each an
// MPEG-2 video stream of one intra-coded 720 x 576 picture, padded to its exact length.
#pragma once

#include <cstdint>

extern const uint8_t still_boot_picture[19353];
extern const uint8_t still_menu_background[19836];
extern const uint8_t still_radio_background[26834];
