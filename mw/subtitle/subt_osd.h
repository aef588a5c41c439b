// The subtitle display service: decoded pages into regions of the OSD region layer (through
// subt_osd_layer), with the default palettes and the colour conversion.
//
// One service at a time. Its five operations (declared with the decoder) each hold the
// display-service semaphore from entry to exit.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_decoder.h"
#include "mw/subtitle/subt_osd_layer.h"

/// Made by the control layer's start-up.
extern subt_semaphore subt_display_semaphore;

/// The default palettes of 4, 16 and 256 entries, built by subt_init_default_cluts().
extern STOSD_Colour subt_default_clut_2bit[4];
extern STOSD_Colour subt_default_clut_4bit[16];
extern STOSD_Colour subt_default_clut_8bit[256];

void subt_init_default_cluts();
/// Y, Cr, Cb of the studio range to R, G, B.
void subt_ycrcb_to_rgb(uint8_t y, uint8_t cr, uint8_t cb, uint8_t *r, uint8_t *g, uint8_t *b);

// ---- The rings of a service, for tests that count what an epoch holds

struct subt_service_usage {
    uint32_t displays;
    uint32_t planned_regions;
    uint32_t display_items;
    uint32_t region_slots; ///< holding a region of the layer
    uint32_t palette_records;
};

/// What the current service holds now; all 0 without one.
subt_service_usage subt_service_usage_now();

constexpr uint32_t SUBT_SERVICE_DISPLAYS = 5;
constexpr uint32_t SUBT_SERVICE_PLANNED_REGIONS = 30;
constexpr uint32_t SUBT_SERVICE_DISPLAY_ITEMS = 100;
constexpr uint32_t SUBT_SERVICE_REGION_SLOTS = 30;
constexpr uint32_t SUBT_SERVICE_PALETTE_RECORDS = 30;
/// The OSD plane's height: a region is shown only above it.
constexpr uint32_t SUBT_SERVICE_LAST_LINE = 576;
