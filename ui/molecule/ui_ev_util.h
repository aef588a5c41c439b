// The widget set's shared services: the failure report, debug prints, and the fitting, paging and
// drawing of texts in a field. Widget operations return 1 for success and 0 for a fault; codes
// from 500 up are harmless range conditions that return 1. UI task only.
#pragma once

#include <cstdint>

#include "ui/fonts/vela_font.h"
#include "ui/vela/vela.h"

/// The header every widget object starts with.
struct ui_ev_header {
    uint16_t id;
    int16_t x, y, w, h;
    uint32_t shown;
};

/// Codes from this one up are not faults.
constexpr int UI_EV_RANGE = 500;

/// Prints "EXCEPTION %d at %s:%d\n" at level 2, or at level 1 for codes below 500.
void EXCEPTION(int level, int code, const char *source, int line);
void ui_ev_trace(int on, const char *source, int line);
void ui_ev_debug_message(int on, const char *source, int line, const char *text, int a, int b,
                         int c, int d, int e);
void ui_ev_debug_printf(int on, const char *format, int a = 0, int b = 0, int c = 0, int d = 0,
                        int e = 0, int f = 0);

/// The bytes of the text's first display line within `width` (+ 40 pixels), into `count`.
int ui_ev_text_line_length(const char *text, int length, int width, const Vela_Font *font,
                           int *count, int wrap);
/// The pages the text needs in a box of `box_height` at `line_height` a line.
int ui_ev_text_layout(const char *text, int length, int width, int box_height, int line_height,
                      const Vela_Font *font, int *pages, int wrap);
/// One line, cut with "." to fit; alignment 1 centre, 2 right, else left.
int ui_ev_draw_text_in_field(const char *text, int length, int x, int y, int width,
                             const Vela_Font *font, uint8_t colour, Vela_Region *region,
                             int alignment, int wrap);
/// One page of the text (the page clamped to those there are).
int ui_ev_draw_text_page(const char *text, int length, int x, int y, int width, int box_height,
                         int line_height, int page, const Vela_Font *font, uint8_t colour,
                         Vela_Region *region, int alignment, int wrap);
/// Copies a DVB string without its two-byte selector prefix; the length copied, or -1.
int ui_ev_strip_charset_prefix(const char *source, char *destination, int length);

/// Backgrounds of the text area and the text list: 1 filled, 2 three nested boxes.
void ui_ev_draw_background(Vela_Region *region, int x, int y, int w, int h, int style,
                           uint8_t colour, int inset1, int inset2, uint8_t outer, uint8_t middle);
