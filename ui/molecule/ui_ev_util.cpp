// The widget set's shared services: the failure report, debug prints and the text layout.
#include "ui/molecule/ui_ev_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"
#include "ui/vela/vela_text.h"

namespace
{

const char *const SOURCE = "ui/molecule/ui_ev_util.cpp";

int char_width(uint8_t c)
{
    if (c >= 0x80) {
        const char text[4] = {static_cast<char>(dvb_text_menu_charset()), ' ', static_cast<char>(c),
                              0};
        return dvb_text_get_width(text);
    }
    const char text[2] = {static_cast<char>(c), 0};
    return dvb_text_get_width(text);
}

bool separator(char c)
{
    return c == '\n' || c == ' ' || c == '\t' || c == ',';
}

// Counts the lines of the text; -1 when a line could not be measured, -2 when it ran past.
int count_lines(const char *text, int length, int width, const Vela_Font *font, int wrap)
{
    int lines = 0;
    for (int at = 0; at < length && text[at];) {
        int n = 0;
        if (!ui_ev_text_line_length(text + at, length - at, width, font, &n, wrap))
            return -1;
        if (n == 0)
            break;
        if (n > length - at)
            return -2;
        at += n;
        ++lines;
    }
    return lines;
}

} // namespace

void EXCEPTION(int level, int code, const char *source, int line)
{
    if (level == 2 || (level == 1 && code < UI_EV_RANGE))
        kernel::printf("EXCEPTION %d at %s:%d\n", code, source, line);
}

void ui_ev_trace(int on, const char *source, int line)
{
    if (on == 1)
        kernel::printf("UI EV TRACE at %s : %5d\n", source, line);
}

void ui_ev_debug_message(int on, const char *source, int line, const char *text, int a, int b,
                         int c, int d, int e)
{
    if (on != 1)
        return;
    kernel::printf("[DEBUG MESSAGE at %s:%d]\n", source, line);
    kernel::printf("\t%s, %d, %d, %d, %d, %d\n", text ? text : "", a, b, c, d, e);
}

void ui_ev_debug_printf(int on, const char *format, int a, int b, int c, int d, int e, int f)
{
    if (on != 1 || !format)
        return;
    char out[256];
    std::snprintf(out, sizeof out, format, a, b, c, d, e, f);
    kernel::printf("%s", out);
}

int ui_ev_text_line_length(const char *text, int length, int width, const Vela_Font *font,
                           int *count, int wrap)
{
    if (!font) {
        EXCEPTION(1, 0, SOURCE, 1);
        return 0;
    }
    if (!count) {
        EXCEPTION(1, 5, SOURCE, 2);
        return 0;
    }
    *count = 0;
    const int code = !text ? 500 : length <= 0 ? 505 : width <= 0 ? 510 : 0;
    if (code) {
        EXCEPTION(1, code, SOURCE, 3);
        return 1;
    }
    int n = 0, sum = 0;
    while (n < length && text[n]) {
        if (text[n] == '\n') {
            ++n;
            break;
        }
        const int w = char_width(static_cast<uint8_t>(text[n]));
        if (sum + w > width + 40)
            break;
        sum += w;
        ++n;
    }
    const bool inside = n > 0 && n < length && text[n] != 0;
    if (wrap == 1 && inside && !separator(text[n - 1])) {
        for (int p = n - 1; p > 0; --p) {
            if (separator(text[p])) {
                n = p + 1;
                break;
            }
        }
    }
    *count = n;
    return 1;
}

int ui_ev_text_layout(const char *text, int length, int width, int box_height, int line_height,
                      const Vela_Font *font, int *pages, int wrap)
{
    if (!font) {
        EXCEPTION(1, 0, SOURCE, 10);
        return 0;
    }
    if (!pages) {
        EXCEPTION(1, 5, SOURCE, 11);
        return 0;
    }
    *pages = 0;
    const int per_page = line_height > 0 ? box_height / line_height : 0;
    const int code = !text             ? 500
                     : length < 1      ? 505
                     : width < 1       ? 510
                     : box_height < 1  ? 515
                     : line_height < 1 ? 520
                     : per_page < 1    ? 525
                                       : 0;
    if (code) {
        EXCEPTION(1, code, SOURCE, 12);
        return 1;
    }
    const int lines = count_lines(text, length, width, font, wrap);
    if (lines < 0) {
        EXCEPTION(1, lines == -1 ? 10 : 15, SOURCE, 13);
        return 0;
    }
    *pages = (lines + per_page - 1) / per_page;
    return 1;
}

int ui_ev_draw_text_in_field(const char *text, int length, int x, int y, int width,
                             const Vela_Font *font, uint8_t colour, Vela_Region *region,
                             int alignment, int wrap)
{
    if (!font) {
        EXCEPTION(1, 0, SOURCE, 20);
        return 0;
    }
    if (!region) {
        EXCEPTION(1, 5, SOURCE, 21);
        return 0;
    }
    const int code = !text ? 500 : length < 1 ? 505 : width < 1 ? 510 : 0;
    if (code) {
        EXCEPTION(1, code, SOURCE, 22);
        return 1;
    }
    char *work = static_cast<char *>(kernel::calloc(static_cast<size_t>(length) + 2, 1));
    if (!work) {
        EXCEPTION(1, 10, SOURCE, 23);
        return 0;
    }
    std::memcpy(work, text, static_cast<size_t>(length));
    int n = 0;
    if (!ui_ev_text_line_length(work, length, width, font, &n, wrap)) {
        kernel::free(work);
        EXCEPTION(1, 15, SOURCE, 24);
        return 0;
    }
    if (n < length && work[n] != 0) {
        bool fits = false;
        for (int i = n; i >= 0 && !fits; --i) {
            work[i] = '.';
            work[i + 1] = 0;
            int m = 0;
            ui_ev_text_line_length(work, i + 1, width, font, &m, wrap);
            fits = m == i + 1;
            if (!fits && i == 0)
                work[0] = 0;
        }
    } else {
        work[n] = 0;
    }
    const int w = dvb_text_get_width(work);
    const int offset = alignment == 1 ? (width - w) / 2 : alignment == 2 ? width - w : 0;
    Vela_GR_Put_Str(x + offset, y, work, colour, region, font);
    kernel::free(work);
    return 1;
}

int ui_ev_draw_text_page(const char *text, int length, int x, int y, int width, int box_height,
                         int line_height, int page, const Vela_Font *font, uint8_t colour,
                         Vela_Region *region, int alignment, int wrap)
{
    int pages = 0;
    if (!ui_ev_text_layout(text, length, width, box_height, line_height, font, &pages, wrap))
        return 0;
    if (pages == 0)
        return 1;
    const int per_page = box_height / line_height;
    page = page < 0 ? 0 : page >= pages ? pages - 1 : page;
    int at = 0;
    for (int skip = 0; skip < per_page * page && at < length && text[at]; ++skip) {
        int n = 0;
        if (!ui_ev_text_line_length(text + at, length - at, width, font, &n, wrap)) {
            EXCEPTION(1, 20, SOURCE, 30);
            return 0;
        }
        if (n > length - at) {
            EXCEPTION(1, 25, SOURCE, 31);
            return 0;
        }
        at += n;
    }
    for (int k = 0; k < per_page && at < length && text[at]; ++k) {
        int n = 0;
        if (!ui_ev_text_line_length(text + at, length - at, width, font, &n, wrap) || n == 0 ||
            n > length - at) {
            EXCEPTION(1, 30, SOURCE, 32);
            return 0;
        }
        // The line without its newline.
        const int shown = text[at + n - 1] == '\n' ? n - 1 : n;
        if (shown > 0)
            ui_ev_draw_text_in_field(text + at, shown, x, y + k * line_height, width, font, colour,
                                     region, alignment, 0);
        at += n;
    }
    return 1;
}

int ui_ev_strip_charset_prefix(const char *source, char *destination, int length)
{
    if (!source) {
        kernel::printf("ui_ev_strip_charset_prefix: no source\n");
        return -1;
    }
    if (!destination) {
        kernel::printf("ui_ev_strip_charset_prefix: no destination\n");
        return -1;
    }
    if (length < 0) {
        kernel::printf("ui_ev_strip_charset_prefix: negative length\n");
        return -1;
    }
    int from = 0;
    if (length > 2 && source[1] == ' ' && source[0] >= 1 && source[0] <= 10)
        from = 2;
    const int n = length - from;
    std::memcpy(destination, source + from, static_cast<size_t>(n));
    destination[n] = 0;
    return n;
}

void ui_ev_draw_background(Vela_Region *region, int x, int y, int w, int h, int style,
                           uint8_t colour, int inset1, int inset2, uint8_t outer, uint8_t middle)
{
    if (!region)
        return;
    if (style == 1) {
        Vela_GR_Draw_Rectangle(region, x, y, w, h, colour);
    } else if (style == 2) {
        Vela_GR_Draw_Rectangle(region, x, y, w, h, outer);
        const int w1 = w - 2 * inset1, h1 = h - 2 * inset1;
        if (w1 < 0 || h1 < 0)
            return;
        Vela_GR_Draw_Rectangle(region, x + inset1, y + inset1, w1, h1, middle);
        const int w2 = w1 - 2 * inset2, h2 = h1 - 2 * inset2;
        if (w2 < 0 || h2 < 0)
            return;
        Vela_GR_Draw_Rectangle(region, x + inset1 + inset2, y + inset1 + inset2, w2, h2, colour);
    }
}
