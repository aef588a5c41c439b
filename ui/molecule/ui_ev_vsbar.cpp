// The vertical scroll bar widget: its size, ranges, styles and drawing.
#include "ui/molecule/ui_ev_vsbar.h"

#include <cmath>

#include "platform/kernel/kernel.h"

namespace
{

// Keeps a scroll bar's settings and paints it on request: the setters only store values, and
// ui_ev_vsbar_draw turns them into rectangles or bitmaps in the caller's region. Two sizes are
// held, the requested set_w and set_h and the effective header.w and header.h, which drop to zero
// while automatic hiding applies. A setter that changes the total, the view, the size or auto_hide
// must therefore end in apply_size. Failures go through fault, whose line argument is a fixed
// number for the call site.
const char *const SOURCE = "ui/molecule/ui_ev_vsbar.cpp";

// With vc 5 and ac 5 the whole total is in view and the bar hides; with ac 6 it stays. Without
// auto_hide it is kept in both cases.
bool hidden_by_auto(const ui_ev_vsbar_object *bar)
{
    return bar->auto_hide && bar->vc >= bar->ac;
}

// Works from set_w and set_h, so a bar that was hidden gets its full size back once the total
// outgrows the view again.
void apply_size(ui_ev_vsbar_object *bar)
{
    bar->header.w = hidden_by_auto(bar) ? 0 : bar->set_w;
    bar->header.h = hidden_by_auto(bar) ? 0 : bar->set_h;
}

// A value with a fraction moves to the next whole number away from zero.
int round_out(double value)
{
    return static_cast<int>(value < 0 ? std::floor(value) : std::ceil(value));
}

// Reports the code and supplies the caller's return value: codes from UI_EV_RANGE upward are
// reported but still count as success (1), lower ones as failure (0).
int fault(int code, int line)
{
    EXCEPTION(1, code, SOURCE, line);
    return code >= UI_EV_RANGE ? 1 : 0;
}

} // namespace

ui_ev_vsbar_object *ui_ev_vsbar_create(int16_t x, int16_t y, int16_t w, int16_t h, int16_t at,
                                       int16_t ac, int16_t vt, int16_t vc, uint16_t background,
                                       uint16_t colour1, uint16_t colour2, uint16_t colour3,
                                       uint16_t id)
{
    // Zeroed memory supplies the defaults: style 0, mode 0, no margins, no bitmaps and auto_hide
    // off. With auto_hide off the effective size equals the requested one, so apply_size is not
    // needed here.
    auto *bar = static_cast<ui_ev_vsbar_object *>(kernel::calloc(1, sizeof(ui_ev_vsbar_object)));
    if (!bar) {
        fault(1, 1);
        return nullptr;
    }
    bar->header = {id, x, y, w, h, 0};
    bar->set_w = w;
    bar->set_h = h;
    bar->at = at;
    bar->ac = ac;
    bar->vt = vt;
    bar->vc = vc;
    bar->background = background;
    bar->colour1 = colour1;
    bar->colour2 = colour2;
    bar->colour3 = colour3;
    return bar;
}

int ui_ev_vsbar_destroy(ui_ev_vsbar_object *bar)
{
    if (!bar)
        return fault(1, 2);
    // Only the bar itself is freed. The bitmaps given to ui_ev_vsbar_set_style are borrowed, so
    // their owner must keep them while the bar can be drawn.
    kernel::free(bar);
    return 1;
}

int ui_ev_vsbar_set_position(ui_ev_vsbar_object *bar, int16_t x, int16_t y)
{
    if (!bar)
        return fault(1, 3);
    bar->header.x = x;
    bar->header.y = y;
    return 1;
}

int ui_ev_vsbar_set_size(ui_ev_vsbar_object *bar, int16_t w, int16_t h)
{
    if (!bar)
        return fault(1, 4);
    // Both sizes are checked before either is stored, so a rejected call leaves the bar as it was.
    // Zero is accepted.
    if (w < 0)
        return fault(5, 5);
    if (h < 0)
        return fault(10, 6);
    bar->set_w = w;
    bar->set_h = h;
    apply_size(bar);
    return 1;
}

int ui_ev_vsbar_show(ui_ev_vsbar_object *bar)
{
    if (!bar)
        return fault(1, 7);
    bar->header.shown = 1;
    return 1;
}

int ui_ev_vsbar_hide(ui_ev_vsbar_object *bar)
{
    if (!bar)
        return fault(1, 8);
    bar->header.shown = 0;
    return 1;
}

int ui_ev_vsbar_set_total(ui_ev_vsbar_object *bar, int16_t at, int16_t ac)
{
    if (!bar)
        return fault(1, 9);
    bar->at = at;
    bar->ac = ac;
    apply_size(bar);
    return 1;
}

int ui_ev_vsbar_set_view(ui_ev_vsbar_object *bar, int16_t vt, int16_t vc)
{
    if (!bar)
        return fault(1, 10);
    bar->vt = vt;
    bar->vc = vc;
    apply_size(bar);
    return 1;
}

int ui_ev_vsbar_set_margins(ui_ev_vsbar_object *bar, int16_t left, int16_t right, int16_t top,
                            int16_t bottom)
{
    if (!bar)
        return fault(1, 11);
    bar->margin_left = left;
    bar->margin_right = right;
    bar->margin_top = top;
    bar->margin_bottom = bottom;
    return 1;
}

int ui_ev_vsbar_set_style(ui_ev_vsbar_object *bar, uint16_t style, const Vela_Bitmap *top,
                          const Vela_Bitmap *middle, const Vela_Bitmap *bottom)
{
    if (!bar)
        return fault(1, 12);
    bar->style = style;
    bar->top = top;
    bar->middle = middle;
    bar->bottom = bottom;
    return 1;
}

int ui_ev_vsbar_set_mode(ui_ev_vsbar_object *bar, uint16_t mode)
{
    if (!bar)
        return fault(1, 13);
    bar->mode = mode;
    return 1;
}

int ui_ev_vsbar_set_auto_hide(ui_ev_vsbar_object *bar, uint32_t on)
{
    if (!bar)
        return fault(1, 14);
    bar->auto_hide = on;
    apply_size(bar);
    return 1;
}

int ui_ev_vsbar_draw(ui_ev_vsbar_object *bar, Vela_Region *region)
{
    if (!bar || !region)
        return fault(1, 15);
    // A hidden bar counts as drawn and leaves the region untouched, so the owner has to repaint
    // whatever it covered before.
    if (!bar->header.shown || hidden_by_auto(bar))
        return 1;
    const int x = bar->header.x, y = bar->header.y, w = bar->header.w, h = bar->header.h;
    Vela_GR_Draw_Rectangle(region, x, y, w, h, static_cast<uint8_t>(bar->background));
    const int debug = bar->header.id == 1;
    ui_ev_debug_printf(debug, "at %d, ac %d, vt %d, vc %d\n", bar->at, bar->ac, bar->vt, bar->vc);
    int A, C, V, N;
    // Mode 1 counts in whole pages. With ac 23, vc 5 and vt 10, C is 27 / 5 = 5 pages and V is
    // page 2, so the thumb fills one fifth of the track and starts two fifths down.
    if (bar->mode == 1) {
        N = 1;
        if (bar->vc >= 1) {
            C = (bar->ac + bar->vc - 1) / bar->vc;
            A = bar->at / bar->vc;
            V = bar->vt / bar->vc;
        } else {
            A = 0, C = 1, V = 0;
        }
    } else {
        A = bar->at;
        C = bar->ac;
        V = bar->vt;
        // The last view may be only partly filled: with ac 12, vt 10 and vc 5 just 2 rows remain,
        // so N is 2 and the thumb ends with the track.
        N = bar->vc < bar->ac - bar->vt ? bar->vc : bar->ac - bar->vt;
    }
    // An empty total or a view past its end becomes a full-length thumb, which also keeps C from
    // being zero in the divisions below.
    if (N <= 0 || C <= 0)
        A = 0, C = 1, V = 0, N = 1;
    ui_ev_debug_printf(debug, "at %d, ac %d, vt %d, vc %d\n", A, C, V, N);
    // A view that starts before the total would put the thumb above the track.
    if (V < A)
        V = A;
    ui_ev_debug_printf(debug, "at %d, ac %d, vt %d, vc %d\n", A, C, V, N);
    const int tx = x + bar->margin_left, ty = y + bar->margin_top;
    const int tw = w - bar->margin_left - bar->margin_right;
    const int th = h - bar->margin_top - bar->margin_bottom;
    if (bar->style == 0) {
        // Three nested bands give a shaded thumb. With ty 187, th 310, A 0, V 10, N 10 and C 25
        // the outer band starts at 311 and is 124 high, the second starts at 332 with 82, and the
        // third at 353 with 40.
        const int T = round_out(ty + static_cast<double>(V - A) * th / C);
        const double Lf = static_cast<double>(th) * N / C;
        int L = static_cast<int>(Lf < 0 ? 0 : Lf);
        Vela_GR_Draw_Rectangle(region, tx, T, tw, L, static_cast<uint8_t>(bar->colour1));
        const int T2 = round_out(T + L / 6.0);
        int L2 = static_cast<int>(L - L / 3.0);
        if (L2 < 0)
            L2 = 0;
        Vela_GR_Draw_Rectangle(region, tx, T2, tw, L2, static_cast<uint8_t>(bar->colour2));
        const int T3 = round_out(T2 + L / 6.0);
        int L3 = static_cast<int>(L2 - L / 3.0);
        if (L3 < 0)
            L3 = 0;
        Vela_GR_Draw_Rectangle(region, tx, T3, tw, L3, static_cast<uint8_t>(bar->colour3));
    } else if (bar->style == 1 && bar->top && bar->middle && bar->bottom) {
        const int top_h = static_cast<int>(bar->top->height);
        const int bottom_h = static_cast<int>(bar->bottom->height);
        int T = round_out(ty + static_cast<double>(V - A) * th / C);
        int L = static_cast<int>(static_cast<double>(th) * N / C);
        // The thumb never gets shorter than its two end pieces. Lengthening it can push it past
        // the track, so the next step moves it up to end at ty + th.
        if (L < top_h + bottom_h)
            L = top_h + bottom_h;
        if (T + L > ty + th)
            T = ty + th - L;
        Vela_GR_Put_Bitmap(tx, T, region, bar->top);
        const int step = static_cast<int>(bar->middle->height);
        // The pieces may run into the bottom end's place, which is why that end is drawn last.
        // With 20 pixels between the ends and a step of 6 they start at 0, 6, 12 and 18, the last
        // reaching 4 too far. A step of zero would loop forever, so it draws none.
        for (int k = 0; step > 0 && k <= L - top_h - bottom_h; k += step)
            Vela_GR_Put_Bitmap(tx, T + top_h + k, region, bar->middle);
        Vela_GR_Put_Bitmap(tx, T + L - bottom_h, region, bar->bottom);
    } else if (bar->style == 2 && bar->top && bar->bottom) {
        const int top_h = static_cast<int>(bar->top->height);
        const int bottom_h = static_cast<int>(bar->bottom->height);
        Vela_GR_Put_Bitmap(tx, ty, region, bar->top);
        Vela_GR_Put_Bitmap(tx, ty + th - bottom_h, region, bar->bottom);
        // The thumb travels between the two arrows with 4 pixels kept free at each end, hence the
        // 8 here and the + 4 in its start. A track too short for that leaves a thumb of no height.
        int H = th - top_h - bottom_h - 8;
        if (H < 0)
            H = 0;
        const int top = round_out((ty + top_h + 4) + static_cast<double>(V - A) * H / C);
        int L = static_cast<int>(static_cast<double>(H) * N / C);
        if (L < 0)
            L = 0;
        Vela_GR_Draw_Rectangle(region, tx + 1, top, tw - 2 < 0 ? 0 : tw - 2, L,
                               static_cast<uint8_t>(bar->colour1));
    }
    return 1;
}
