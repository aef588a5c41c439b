// The photo album banner: a 580 x 120 strip over the full picture and the slide show with a pad of
// four icons, the picture's title and the clock, a slide progress marker and six indicator slots.
// A molecule of the widget set: it draws into a region of its own in the album's chain, only
// while shown, and keeps no timers. Operations return 1, or 0 after an EXCEPTION line. UI task.
#pragma once

#include <cstdint>

struct Vela_Font;
struct Vela_Region;
struct Vela_Region_Chain;

struct ui_mc_pho_abm_banner_object {
    uint16_t id;
    int16_t x, y;
    int16_t width, height;
    int32_t shown;
    const Vela_Font *font;
    Vela_Region *region;
    Vela_Region_Chain *chain;
    char *title;
    int16_t progress;
    int16_t icons[4];      ///< icons 1, 2, 4 and 6
    int16_t indicators[6]; ///< 1 on, 2 pressed (slots 3-6), else off
};

/// Null without a font (code 0), a chain (3) or memory (6).
ui_mc_pho_abm_banner_object *ui_mc_pho_abm_banner_create(int16_t x, int16_t y,
                                                         const Vela_Font *font,
                                                         Vela_Region_Chain *chain, uint16_t id);
int ui_mc_pho_abm_banner_destroy(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_show(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_hide(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_draw(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_refresh_title(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_refresh_progress(ui_mc_pho_abm_banner_object *banner);
int ui_mc_pho_abm_banner_set_title(ui_mc_pho_abm_banner_object *banner, const char *text);
int ui_mc_pho_abm_banner_set_progress(ui_mc_pho_abm_banner_object *banner, int16_t percentage);
int ui_mc_pho_abm_banner_set_icon(ui_mc_pho_abm_banner_object *banner, int16_t item, int16_t value);
int ui_mc_pho_abm_banner_set_indicator(ui_mc_pho_abm_banner_object *banner, int16_t item,
                                       int16_t value);
/// The x of the progress marker's first square.
int32_t ui_mc_pho_abm_banner_marker_x(int16_t progress);
