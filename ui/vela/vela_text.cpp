// Vela text drawing: glyphs with shadow, aligned and cut lines, wrapping.
#include "ui/vela/vela_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/kernel/kernel.h"
#include "ui/fonts/dvb_text.h"

namespace
{

// Colours whose shadow is 159; the list ends with 0xFFFF.
constexpr uint16_t LIGHT_SHADOW_COLOURS[] = {214, 215, 230, 238, 252, 0xFFFF};

constexpr int WRAP_TABLE_2 = 2; // the Arabic table knows only 0x0A as a line feed

// The advance of one byte in a table; 0 for a character outside its font.
int advance(uint8_t character, int charset)
{
    Vela_Glyph glyph;
    return dvb_text_get_glyph(dvb_text_get_font(character, charset), character, &glyph) == 1
               ? glyph.advance
               : 0;
}

int measure(const char *text, size_t length, int charset)
{
    // Stops at `length` or at the terminator, whichever comes first. Characters without a glyph
    // add nothing, so a line feed outside the font does not widen its word.
    int width = 0;
    for (size_t i = 0; i < length && text[i]; ++i)
        width += advance(static_cast<uint8_t>(text[i]), charset);
    return width;
}

bool is_line_feed(uint8_t byte, int charset)
{
    // In the other tables 0x8A counts as well as 0x0A, since both leave 0x0A once the top bit is
    // masked off. In table 2, 0x8A stays an ordinary character.
    return charset == WRAP_TABLE_2 ? byte == 0x0A : (byte & 0x7F) == 0x0A;
}

// Copies at most `size` - 1 bytes and terminates.
void copy_text(char *out, const char *text, size_t size)
{
    // `size` must be at least 1, because the terminator is written in every case. With size 4,
    // "abcdef" becomes "abc".
    size_t i = 0;
    for (; i + 1 < size && text[i]; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Wraps within a working copy of a text that has a selector: each next line starts on the byte
// before it, overwritten with the selector, so every line is measured with the text's table.
const char *next_line(char *line, const char *text_start, int32_t width, const Vela_Font *font,
                      int selector)
{
    // The cast is allowed because `line` points into a caller's writable copy. A text passed in by
    // a client must not come here, as the selector is written into it.
    char *next = const_cast<char *>(Vela_GR_Wrap_Line(line, width, font, 1));
    if (selector && next && *next && next > text_start) {
        // The overwritten byte belongs to the line just finished, so its measure is already taken.
        // With selector 6 in front of "ab cd", the next line starts at "c"; the space before it
        // becomes 6 and the result points there.
        next[-1] = static_cast<char>(selector);
        return next - 1;
    }
    return next;
}

// Ink pixels that fell outside their region since the count was last cleared.
int lost_ink = 0;

// The value most pixels of the region's box hold; 255 (transparent) for a box off the region.
uint8_t ground_of(const Vela_Region *region, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // One counter for each palette index. On a tie max_element returns the first, so the lowest
    // index wins.
    uint32_t counts[256] = {};
    bool any = false;
    for (int32_t row = std::max(y, int32_t{0}); row < std::min(y + h, region->h); ++row)
        for (int32_t column = std::max(x, int32_t{0}); column < std::min(x + w, region->w);
             ++column) {
            ++counts[region->pixels[row * region->w + column]];
            any = true;
        }
    return any ? static_cast<uint8_t>(std::max_element(std::begin(counts), std::end(counts)) -
                                      counts)
               : uint8_t{255};
}

// One line, glyph by glyph.
void draw_line(int32_t x, int32_t y, const char *text, uint8_t colour, Vela_Region *region,
               const Vela_Font *font)
{
    if (!region) {
        kernel::printf("Vela_GR_Put_Str br_region is NULL\n");
        return;
    }
    // `font` is only checked for null here; the glyphs come from the font that the table gives for
    // each character. y equal to the region's height is let through, and its ink is then counted
    // as lost.
    if (!text || !font || y < 0 || y > region->h)
        return;
    int charset;
    for (const char *p = dvb_text_skip_selector(text, &charset); *p; ++p) {
        const auto character = static_cast<uint8_t>(*p);
        // The pen moves by what Vela_GR_Put_Char() returns. Past the right edge that is 0, so x
        // stays there while the remaining characters are still visited and their lost ink counted.
        x += Vela_GR_Put_Char(x, y, character, colour, region,
                              dvb_text_get_font(character, charset));
    }
}

// Vela_GR_Put_Str(), telling the notify of the line; `cut` when the caller cut the text to its
// box.
void put_line(int32_t x, int32_t y, const char *text, uint8_t colour, Vela_Region *region,
              const Vela_Font *font, bool cut)
{
    // Without a notify the extra measuring is skipped. Null arguments also go this way, so that
    // draw_line() can report or ignore them.
    if (!vela_text_drawn_notify || !region || !text || !font) {
        draw_line(x, y, text, colour, region, font);
        return;
    }
    Vela_Text_Drawn drawn{
        region, x,   y,   dvb_text_get_width(text), dvb_text_get_font_height(text, font), colour,
        0,      cut, text};
    // Taken before the drawing, otherwise the line's own ink and shadow would be counted as
    // ground.
    drawn.background = ground_of(region, drawn.x, drawn.y, drawn.w, drawn.h);
    // The counter is shared by the whole file and Vela_GR_Put_Char() adds to it, also when called
    // directly. Clearing it here makes the later check speak of this line alone.
    lost_ink = 0;
    draw_line(x, y, text, colour, region, font);
    // A line below the region draws nothing at all.
    if (lost_ink > 0 || y < 0 || y > region->h)
        drawn.clipped = true;
    vela_text_drawn_notify(drawn);
}

} // namespace

// Null until a client sets it; put_line() then calls it once for each line, after the line is
// drawn.
void (*vela_text_drawn_notify)(const Vela_Text_Drawn &drawn);

uint8_t Vela_GR_Shadow_Colour(uint8_t colour)
{
    // The list is 16 bits wide so that its end mark 0xFFFF cannot equal an 8-bit colour. Colour
    // 252 is in the list, since the ordinary shadow would have the same index as its ink.
    for (const uint16_t *c = LIGHT_SHADOW_COLOURS; *c != 0xFFFF; ++c)
        if (*c == colour)
            return 159;
    return 252;
}

// Returns how far the pen moves, or 0 for a null argument, a start at or past the right edge, or a
// character without a glyph. A glyph partly or wholly off another edge still returns its advance.
int Vela_GR_Put_Char(int32_t x, int32_t y, int32_t character, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font)
{
    if (!region || !font)
        return 0;
    Vela_Glyph glyph;
    if (x >= region->w) {
        // A glyph past the right edge is ink lost (a character outside the font has none).
        if (character >= font->first && character <= font->last &&
            dvb_text_get_glyph(font, character, &glyph) == 1 && glyph.rows > 0)
            ++lost_ink;
        return 0;
    }
    if (dvb_text_get_glyph(font, character, &glyph) != 1)
        return 0;
    const uint8_t shadow = Vela_GR_Shadow_Colour(colour);
    // Glyph rows are padded to whole bytes: a width of 9 takes 2 bytes.
    const int row_bytes = (glyph.width + 7) / 8;
    // `y` is the top of the line, and the ascent leads from there to the baseline. With y 4,
    // ascent 19 and 13 rows above the baseline, the bitmap starts at row 10.
    const int32_t top = y + static_cast<int32_t>(font->ascent) - glyph.rows_above;
    // The extra column and row are for the shadow. This test is what permits the unchecked writes
    // below, so a change to the shadow's offset has to change it too.
    if (x >= 0 && top >= 0 && x + glyph.width + 1 <= region->w &&
        top + glyph.rows + 1 <= region->h) {
        // Shadow and ink all on the region: the same pixels in the same order, a byte of the
        // glyph's row at a time.
        for (int row = 0; row < glyph.rows; ++row) {
            const uint8_t *bits = glyph.bitmap + row * row_bytes;
            uint8_t *line = region->pixels + (top + row) * region->w + x;
            for (int byte = 0; byte < row_bytes; ++byte) {
                const int columns = std::min(8, glyph.width - 8 * byte);
                // Masks off the padding bits. For width 10 the second byte has 2 columns, 0xFF00
                // >> 2 is 0x3FC0, and its low byte 0xC0 keeps the top two bits. The loop then ends
                // as soon as no set bit is left.
                unsigned set = bits[byte] & (0xFF00u >> columns);
                for (int column = 8 * byte; set != 0; ++column, set = set << 1 & 0xFF)
                    if (set & 0x80) {
                        // Shadow first, then ink: the shadow falls on a pixel of the next row,
                        // which is scanned later, so ink there covers it. The reverse would let
                        // shadows eat into the strokes.
                        line[column + 1 + region->w] = shadow;
                        line[column] = colour;
                    }
            }
        }
        return glyph.advance;
    }
    // Tells whether the pixel landed, which lets the loop below count lost ink. A lost shadow
    // pixel is not counted.
    const auto put = [region](int32_t px, int32_t py, uint8_t value) {
        if (px >= 0 && py >= 0 && px < region->w && py < region->h) {
            region->pixels[py * region->w + px] = value;
            return true;
        }
        return false;
    };
    for (int row = 0; row < glyph.rows; ++row)
        for (int column = 0; column < glyph.width; ++column) {
            if (!(glyph.bitmap[row * row_bytes + column / 8] & (0x80 >> (column % 8))))
                continue;
            put(x + column + 1, top + row + 1, shadow);
            if (!put(x + column, top + row, colour))
                ++lost_ink;
        }
    return glyph.advance;
}

void Vela_GR_Put_Str(int32_t x, int32_t y, const char *text, uint8_t colour, Vela_Region *region,
                     const Vela_Font *font)
{
    put_line(x, y, text, colour, region, font, false);
}

void Vela_GR_Put_Str_Align(int32_t x, int32_t y, const char *text, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font, uint8_t alignment, int32_t w,
                           int32_t h)
{
    if (!region || !text || !font)
        return;
    // The box is cut to the region, so alignment works against the visible part. For a start past
    // the right edge w drops to 0 or below.
    w = std::min(w, region->w - x);
    h = std::min(h, region->h - y);
    char copy[VELA_ALIGN_COPY_BYTES];
    copy_text(copy, text, sizeof copy);
    // Measured on the copy, so text beyond the copy's size plays no part in the cut or the
    // alignment.
    int32_t text_width = dvb_text_get_width(copy);
    const int32_t line_height = dvb_text_get_font_height(copy, font);

    const bool cut = w < text_width;
    if (cut) {
        if (w > 720) {
            copy[0] = 0;
        } else {
            int charset;
            const char *characters = dvb_text_skip_selector(copy, &charset);
            const int dot = dvb_text_get_width(".");
            int32_t prefix = 0;
            // The cut counts positions from the start of the copy, selector included.
            for (size_t i = 0; characters[i]; ++i) {
                prefix += advance(static_cast<uint8_t>(characters[i]), charset);
                // The character that leaves no room for the dot is replaced by it. Without a
                // selector, with advances of 10, a dot of 5 and w 50, the fifth character gives 50
                // + 5 > 50, so four characters and the dot remain, 45 wide.
                if (prefix + dot > w) {
                    copy[i] = '.';
                    copy[i + 1] = 0;
                    break;
                }
            }
        }
        // The alignment below needs the width of the shortened text.
        text_width = dvb_text_get_width(copy);
    }
    if (h < line_height)
        y = std::max(y - 1 - (line_height - h), 0);
    // Centre goes before right, and middle before bottom, when both bits are set. With neither bit
    // the text stays at the box's left or top edge.
    if (alignment & VELA_ALIGN_CENTRE)
        x += (w - text_width) / 2;
    else if (alignment & VELA_ALIGN_RIGHT)
        x += w - text_width;
    if (alignment & VELA_ALIGN_MIDDLE)
        y += (h - line_height) / 2;
    else if (alignment & VELA_ALIGN_BOTTOM)
        y += h - line_height;
    put_line(x, y, copy, colour, region, font, cut);
}

void Vela_GR_Put_Str_Width(int32_t x, int32_t y, const char *text, uint8_t colour,
                           Vela_Region *region, const Vela_Font *font, uint8_t alignment, int32_t w)
{
    if (!region)
        return;
    // The null check comes first because the height passed on, from y down to the region's lower
    // edge, is read from the region.
    Vela_GR_Put_Str_Align(x, y, text, colour, region, font, alignment, w, region->h - y);
}

void Vela_GR_Put_Str_In_Region(int32_t x, int32_t y, const char *text, uint8_t colour,
                               Vela_Region *region, const Vela_Font *font, uint8_t alignment)
{
    if (!region)
        return;
    // Bits 2, 4 and 8 drop the caller's x and bits 32, 64 and 128 the caller's y, so the text is
    // then aligned in the region's full width or height.
    if (alignment & (2 | 4 | 8))
        x = 0;
    if (alignment & (32 | 64 | 128))
        y = 0;
    Vela_GR_Put_Str_Align(x, y, text, colour, region, font, alignment, region->w - x,
                          region->h - y);
}

// Returns where the next line begins, within `text`, or its terminator when the rest fits. The
// font parameter is unused, since widths follow from each character and the table.
const char *Vela_GR_Wrap_Line(const char *text, int32_t width, const Vela_Font *, int split)
{
    if (!text)
        return nullptr;
    int charset;
    const char *p = dvb_text_skip_selector(text, &charset);
    const char *start = p;
    int32_t used = 0;
    while (*p) {
        const char *end = p;
        bool line_feed = false;
        while (*end) {
            // The increment takes the space or line feed into the word, so a trailing space counts
            // towards the width.
            const auto byte = static_cast<uint8_t>(*end++);
            if (byte == ' ')
                break;
            if (is_line_feed(byte, charset)) {
                line_feed = true;
                break;
            }
        }
        const int32_t word = measure(p, static_cast<size_t>(end - p), charset);
        // Leaves p at the start of the word that did not fit. For width 100 and words of 40, 45
        // and 30, the third would reach 115, so the next line begins with it.
        if (used + word > width)
            break;
        used += word;
        p = end;
        if (line_feed)
            break;
    }
    // Without `split` the result is the start of the line's characters, which means no progress.
    // The loops in this file pass 1, and the one character taken at the least is what makes them
    // end.
    if (p == start && split && *p) {
        // The first word alone is wider than the line: as many characters as fit, at least one.
        used = advance(static_cast<uint8_t>(*p++), charset);
        while (*p && *p != ' ') {
            const int32_t next = advance(static_cast<uint8_t>(*p), charset);
            if (used + next > width)
                break;
            used += next;
            ++p;
        }
    }
    return p;
}

int Vela_GR_Count_Lines(const char *text, int32_t width, const Vela_Font *font)
{
    if (!text)
        return 0;
    char copy[VELA_WRAP_COPY_BYTES];
    copy_text(copy, text, sizeof copy);
    // Kept for next_line(), which puts it in front of every further line; 0 means that the text
    // has no selector.
    const int selector = dvb_text_get_charset(static_cast<uint8_t>(copy[0])) ? copy[0] : 0;
    int lines = 0;
    const char *line = copy;
    while (true) {
        // Counted before the wrap, so an empty text has one line while a null text has none. Text
        // beyond the working copy is not counted.
        ++lines;
        const char *next = next_line(const_cast<char *>(line), copy, width, font, selector);
        if (!next || !*next)
            return lines;
        line = next;
    }
}

int Vela_GR_Count_Pages(const char *text, int32_t, int32_t, int32_t line_height, int32_t width,
                        int32_t page_height, const Vela_Font *font)
{
    if (!text || line_height <= 0)
        return 0;
    const int per_page = std::max(1, static_cast<int>(page_height / line_height));
    const int lines = Vela_GR_Count_Lines(text, width, font);
    // Rounds up: page height 100 and line height 30 give 3 lines a page, so 7 lines need (7 + 2) /
    // 3 = 3 pages.
    return (lines + per_page - 1) / per_page;
}

const char *Vela_GR_Page_Start(const char *text, int32_t, int32_t, int32_t line_height,
                               int32_t width, int32_t page_height, int page, const Vela_Font *font)
{
    if (!text)
        return nullptr;
    if (page <= 0)
        return text;
    if (line_height <= 0)
        return nullptr;
    char copy[VELA_WRAP_COPY_BYTES];
    copy_text(copy, text, sizeof copy);
    const int selector = dvb_text_get_charset(static_cast<uint8_t>(copy[0])) ? copy[0] : 0;
    // Pages are found by wrapping from the start: for page 2 with 3 lines a page, 6 lines are
    // passed over. A text that ends before that has no such page and gives null.
    const int skip = (page_height / line_height) * page;
    const char *line = copy;
    for (int i = 0; i < skip; ++i) {
        const char *next = next_line(const_cast<char *>(line), copy, width, font, selector);
        if (!next || !*next)
            return nullptr;
        line = next;
    }
    // A line that starts on a borrowed selector byte begins one byte further on in the text.
    const size_t offset = static_cast<size_t>(line - copy) + (selector && line != copy ? 1 : 0);
    // The copy and the text match byte for byte in position, so the offset found in one holds in
    // the other. The result points into the caller's text and, past page 0, no longer has the
    // selector in front of it.
    return text + offset;
}

void Vela_GR_Put_Multiline_Str(Vela_Region *region, const char *text, int32_t line_height,
                               int32_t x, int32_t y, int32_t width, int32_t height, uint8_t colour,
                               int page, const Vela_Font *font)
{
    if (!region || !text || !font || line_height <= 0)
        return;
    int charset;
    const char *rest = dvb_text_skip_selector(text, &charset);
    // The selector is taken off before the page is looked up and put back in front of the copy, so
    // the first line drawn has it on whichever page it begins.
    const int selector = rest != text ? static_cast<uint8_t>(text[0]) : 0;
    const char *start = Vela_GR_Page_Start(rest, x, y, line_height, width, height, page, font);
    if (!start)
        return;
    char copy[VELA_WRAP_COPY_BYTES];
    size_t used = 0;
    if (selector)
        copy[used++] = static_cast<char>(selector);
    copy_text(copy + used, start, sizeof copy - used);

    const char *line = copy;
    // Only whole lines are drawn: height 70 with line height 30 gives 2.
    for (int n = 0; n < height / line_height; ++n) {
        const char *next = Vela_GR_Wrap_Line(line, width, font, 1);
        if (!next)
            return;
        int skipped;
        const char *characters = selector ? dvb_text_skip_selector(line, &skipped) : line;
        // The 3 spare bytes hold the selector, the added space and the terminator.
        char drawn[VELA_WRAP_COPY_BYTES + 3];
        size_t length = 0;
        if (selector)
            drawn[length++] = static_cast<char>(selector);
        const size_t bytes = static_cast<size_t>(next - characters);
        std::memcpy(drawn + length, characters, bytes);
        length += bytes;
        drawn[length++] = ' ';
        drawn[length] = 0;
        put_line(x, y, drawn, colour, region, font, false);
        if (!*next)
            return;
        if (selector) {
            // Has to follow the drawing, because the borrowed byte is the last one of the line
            // just drawn.
            char *borrowed = const_cast<char *>(next) - 1;
            *borrowed = static_cast<char>(selector);
            line = borrowed;
        } else {
            line = next;
        }
        y += line_height;
    }
}

void Vela_GR_Put_Multiline_Str_Width(Vela_Region *region, const char *text, int32_t line_height,
                                     int32_t x, int32_t y, int32_t width, uint8_t colour,
                                     const Vela_Font *font)
{
    if (!region)
        return;
    // Page 0, with the height that is left from y to the region's lower edge.
    Vela_GR_Put_Multiline_Str(region, text, line_height, x, y, width, region->h - y, colour, 0,
                              font);
}

uint8_t Vela_GR_Strip_Control_Chars(char *destination, const char *source)
{
    size_t length = 0;
    // Drops 0x00 to 0x0F and 0x80 to 0x8F, so selectors and both line feeds go, while 0x10 and up
    // stay. Writing does not overtake reading, so source and destination may be the same buffer.
    for (; *source; ++source)
        if ((static_cast<uint8_t>(*source) & 0x7F) > 0x0F)
            destination[length++] = *source;
    destination[length] = 0;
    // The length is reduced to 8 bits: 300 characters kept return 44, though the text itself is
    // complete.
    return static_cast<uint8_t>(length);
}
