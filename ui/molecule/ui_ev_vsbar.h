// The vertical scroll bar widget: where a view range lies in a total range, as colour bands, a
// bitmap thumb, or arrows with a plain thumb. It draws into the caller's region.
#pragma once

#include "ui/molecule/ui_ev_util.h"

struct ui_ev_vsbar_object {
    ui_ev_header header;
    int16_t set_w, set_h;
    uint32_t auto_hide;
    int16_t at, ac, vt, vc;
    uint16_t background, colour1, colour2, colour3;
    uint16_t style; ///< 0 bands, 1 bitmap thumb, 2 arrows and thumb
    uint16_t mode;  ///< 0 proportional, 1 one-page marker
    int16_t margin_left, margin_right, margin_top, margin_bottom;
    const Vela_Bitmap *top, *middle, *bottom;
};

ui_ev_vsbar_object *ui_ev_vsbar_create(int16_t x, int16_t y, int16_t w, int16_t h, int16_t at,
                                       int16_t ac, int16_t vt, int16_t vc, uint16_t background,
                                       uint16_t colour1, uint16_t colour2, uint16_t colour3,
                                       uint16_t id);
int ui_ev_vsbar_destroy(ui_ev_vsbar_object *bar);
int ui_ev_vsbar_set_position(ui_ev_vsbar_object *bar, int16_t x, int16_t y);
int ui_ev_vsbar_set_size(ui_ev_vsbar_object *bar, int16_t w, int16_t h);
int ui_ev_vsbar_show(ui_ev_vsbar_object *bar);
int ui_ev_vsbar_hide(ui_ev_vsbar_object *bar);
int ui_ev_vsbar_set_total(ui_ev_vsbar_object *bar, int16_t at, int16_t ac);
int ui_ev_vsbar_set_view(ui_ev_vsbar_object *bar, int16_t vt, int16_t vc);
int ui_ev_vsbar_set_margins(ui_ev_vsbar_object *bar, int16_t left, int16_t right, int16_t top,
                            int16_t bottom);
int ui_ev_vsbar_set_style(ui_ev_vsbar_object *bar, uint16_t style, const Vela_Bitmap *top,
                          const Vela_Bitmap *middle, const Vela_Bitmap *bottom);
int ui_ev_vsbar_set_mode(ui_ev_vsbar_object *bar, uint16_t mode);
int ui_ev_vsbar_set_auto_hide(ui_ev_vsbar_object *bar, uint32_t on);
int ui_ev_vsbar_draw(ui_ev_vsbar_object *bar, Vela_Region *region);
