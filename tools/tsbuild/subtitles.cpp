// DVB subtitle segments and PES packets, and the display sets of a subtitle description.
#include "tools/tsbuild/subtitles.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include <png.h>

#include "tools/tsbuild/statement.h"
#include "tools/tsbuild/stream.h"

namespace tsbuild
{

namespace
{

// Packs values into bytes, most significant bit first. Each new byte starts as zero and gets only
// its 1 bits set, so whatever is left after the last put is zero padding up to the byte boundary.
// take() moves the bytes out and leaves used_ as it is, so it has to be the last call on a writer.
class bit_writer
{
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            // used_ counts the bits taken in the last byte and wraps from 7 to 0. A 0 therefore
            // means that no byte is open, and one is added only when there is a bit to hold.
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    int used_ = 0;
};

// High byte first. Bits above the low 16 are dropped without an error, so 0x12345 would come out
// as 23 45; sizes and lengths passed here have to stay below 65536.
void put16(Bytes &out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Writes n pixels of code c, taking the longest run form that fits on each pass. The two bits 00
// open every run form, so a pixel of code 0 can't stand as a plain code and has forms of its own
// for one and two pixels. A run of 300 pixels of code 1 becomes 284 and then 16.
void run_2bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (n >= 29) {
            // The 8-bit field holds the length less 29, so 29 + 255 = 284 pixels is the most one
            // run can carry.
            k = std::min<size_t>(n, 284);
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(3, 2), w.put(uint32_t(k - 29), 8);
            w.put(c, 2);
        } else if (n >= 12) {
            // The 4-bit field reaches 12 + 15 = 27. A run of 28 falls between this form and the
            // one above, and comes out as 27 plus a single pixel.
            k = std::min<size_t>(n, 27);
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(2, 2), w.put(uint32_t(k - 12), 4);
            w.put(c, 2);
        } else if (n >= 3) {
            // Three bits reach 3 + 7 = 10, so a run of 11 is written as 10 and then 1.
            k = std::min<size_t>(n, 10);
            w.put(0, 2), w.put(1, 1), w.put(uint32_t(k - 3), 3), w.put(c, 2);
        } else if (c == 0 && n == 2) {
            k = 2;
            w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(1, 2);
        } else if (c == 0) {
            w.put(0, 2), w.put(0, 1), w.put(1, 1);
        } else {
            w.put(c, 2);
        }
        n -= k;
    }
}

// The 4-bit counterpart of run_2bit, with 0000 as the opening of every run form. The order of the
// tests matters: the short form for code 0 comes first because it has no colour field and takes
// one byte where the general forms take more.
void run_4bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (c == 0 && n >= 3 && n <= 9) {
            k = n;
            // The length field runs from 1 (3 pixels) to 7 (9 pixels). It must never be 0 here,
            // because 0000 0 000 is the end code that pixel_string writes.
            w.put(0, 4), w.put(0, 1), w.put(uint32_t(k - 2), 3);
        } else if (n >= 25) {
            k = std::min<size_t>(n, 280);
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(3, 2), w.put(uint32_t(k - 25), 8);
            w.put(c, 4);
        } else if (n >= 9) {
            // No clamp is needed: n is 9 to 24 at this point, which is exactly what the 4-bit
            // field holds as 0 to 15.
            k = n;
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(2, 2), w.put(uint32_t(k - 9), 4);
            w.put(c, 4);
        } else if (n >= 4) {
            // Two bits hold 4 to 7 pixels. A run of 8 is written as 7, and the next pass adds the
            // last pixel as a plain code.
            k = std::min<size_t>(n, 7);
            w.put(0, 4), w.put(1, 1), w.put(0, 1), w.put(uint32_t(k - 4), 2), w.put(c, 4);
        } else if (c == 0) {
            // Only one or two pixels of code 0 are left by now, since longer runs were taken by
            // the branches above.
            k = n >= 2 ? 2 : 1;
            w.put(0, 4), w.put(1, 1), w.put(1, 1), w.put(k == 2 ? 1 : 0, 2);
        } else {
            w.put(c, 4);
        }
        n -= k;
    }
}

// A zero byte opens each run. Lengths are stored as they are, not as an offset, so k is 1 to 127
// and a zero run can't be mistaken for the end code 00 00. A run of 130 pixels of code 5 becomes
// 127 and then 3.
void run_8bit(bit_writer &w, uint8_t c, size_t n)
{
    while (n > 0) {
        size_t k = 1;
        if (c == 0) {
            k = std::min<size_t>(n, 127);
            w.put(0, 8), w.put(0, 1), w.put(uint32_t(k), 7);
        } else if (n >= 3) {
            k = std::min<size_t>(n, 127);
            w.put(0, 8), w.put(1, 1), w.put(uint32_t(k), 7), w.put(c, 8);
        } else {
            w.put(c, 8);
        }
        n -= k;
    }
}

} // namespace

// Cuts the line into runs of equal codes, hands each to the writer for its depth, and closes with
// the end code. Codes must fit in `bits`, because the bit writer keeps only the low bits; object()
// checks this before it gets here. Three pixels of code 1 at 2 bits give 10 21 00: the data type,
// the run 00 1 000 01, then the end code with its padding.
Bytes pixel_string(const std::vector<uint8_t> &line, int bits)
{
    bit_writer w;
    for (size_t i = 0; i < line.size();) {
        size_t j = i;
        while (j < line.size() && line[j] == line[i])
            ++j;
        if (bits == 2)
            run_2bit(w, line[i], j - i);
        else if (bits == 4)
            run_4bit(w, line[i], j - i);
        else
            run_8bit(w, line[i], j - i);
        i = j;
    }
    // The end code is the run opening with a length that no run uses: six zero bits at 2 bits a
    // pixel, eight at 4 and sixteen at 8. The padding that follows comes from the writer's zeroed
    // last byte.
    if (bits == 2)
        w.put(0, 2), w.put(0, 1), w.put(0, 1), w.put(0, 2);
    else if (bits == 4)
        w.put(0, 4), w.put(0, 1), w.put(0, 3);
    else
        w.put(0, 8), w.put(0, 1), w.put(0, 7);
    Bytes out = {static_cast<uint8_t>(bits == 2 ? 0x10 : bits == 4 ? 0x11 : 0x12)};
    const Bytes body = w.take();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The wrapper that the segment builders here share: sync byte 0x0F, type, page, a 16-bit length
// and the data. The length counts only the data, not the six bytes in front of it, and data has to
// stay below 65536 bytes for it to be right.
Bytes segment(uint8_t type, uint16_t page, const Bytes &data)
{
    Bytes out = {0x0F, type};
    put16(out, page);
    put16(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes page_composition(uint16_t page, uint8_t time_out, uint8_t version, uint8_t state,
                       const std::vector<RegionEntry> &regions)
{
    // The version takes the top four bits, the state the next two, and the reserved low bits are
    // set. Version 1 with state 1 gives 0x17. A version above 15 would lose its high bits, which
    // is why the reader limits it.
    Bytes data = {time_out, static_cast<uint8_t>(version << 4 | state << 2 | 3)};
    for (const RegionEntry &r : regions) {
        data.push_back(r.id);
        data.push_back(0xFF);
        put16(data, r.x);
        put16(data, r.y);
    }
    return segment(0x10, page, data);
}

Bytes region_composition(uint16_t page, uint8_t id, uint8_t version, bool fill, uint16_t width,
                         uint16_t height, uint8_t depth_code, uint8_t clut,
                         const std::vector<ObjectEntry> &objects, uint8_t compatibility,
                         uint8_t code8, uint8_t code4, uint8_t code2)
{
    // 0 stands for "same as the depth", so callers that don't care can leave the argument out. The
    // real codes start at 1, so nothing is lost by using 0 this way.
    if (compatibility == 0)
        compatibility = depth_code;
    Bytes data = {id, static_cast<uint8_t>(version << 4 | (fill ? 8 : 0) | 7)};
    put16(data, width);
    put16(data, height);
    // Two 3-bit codes and two reserved bits that are set: a 4-bit region (code 2) with the same
    // compatibility gives 0x4B.
    data.push_back(static_cast<uint8_t>(compatibility << 5 | depth_code << 2 | 3));
    data.push_back(clut);
    data.push_back(code8);
    data.push_back(static_cast<uint8_t>(code4 << 4 | code2 << 2 | 3));
    for (const ObjectEntry &o : objects) {
        put16(data, o.id);
        // The type has two bits, the provider two and x twelve. An x above 4095 would run into the
        // provider bits, so it must be limited before this point, as the reader does.
        put16(data, uint32_t(o.type) << 14 | uint32_t(o.provider) << 12 | o.x);
        put16(data, 0xF000 | o.y);
        // Character objects carry two more bytes, the foreground and background pixel codes, fixed
        // here at 1 and 0. For other types these bytes must be absent, or the next object entry
        // would be read from the wrong place.
        if (o.type == 1 || o.type == 2) {
            data.push_back(1);
            data.push_back(0);
        }
    }
    return segment(0x11, page, data);
}

Bytes clut_definition(uint16_t page, uint8_t id, uint8_t version,
                      const std::vector<ClutColour> &colours)
{
    Bytes data = {id, static_cast<uint8_t>(version << 4 | 0xF)};
    for (const ClutColour &c : colours) {
        data.push_back(c.id);
        // 0x1E sets the four reserved bits between the table flags and the full-range bit. That
        // last bit tells a decoder whether four bytes or two follow.
        data.push_back(static_cast<uint8_t>(c.flags | 0x1E | (c.full_range ? 1 : 0)));
        if (c.full_range) {
            data.insert(data.end(), {c.y, c.cr, c.cb, c.t});
        } else {
            // The reduced form packs 6 bits of y, 4 of cr, 4 of cb and 2 of t into 16. With y=80
            // and the other three at 128 the word is 0x5222. Low bits are cut off, not rounded.
            const uint32_t word = uint32_t(c.y >> 2) << 10 | uint32_t(c.cr >> 4) << 6 |
                                  uint32_t(c.cb >> 4) << 2 | (c.t >> 6);
            put16(data, word);
        }
    }
    return segment(0x12, page, data);
}

// Both block lengths come before the blocks, so each field must be complete before the segment is
// built. An empty bottom gives a length of 0, which is how a picture with a single field is sent.
Bytes object_data(uint16_t page, uint16_t id, uint8_t version, const Bytes &top,
                  const Bytes &bottom, bool non_modifying, uint8_t coding)
{
    Bytes data;
    put16(data, id);
    data.push_back(static_cast<uint8_t>(version << 4 | coding << 2 | (non_modifying ? 2 : 0) | 1));
    put16(data, uint32_t(top.size()));
    put16(data, uint32_t(bottom.size()));
    data.insert(data.end(), top.begin(), top.end());
    data.insert(data.end(), bottom.begin(), bottom.end());
    return segment(0x13, page, data);
}

Bytes field_block(const Picture &picture, int first, int bits, const Bytes &in_front)
{
    Bytes out = in_front;
    // Steps over every second row, so `first` picks the field: 0 for the even rows, 1 for the odd
    // ones. A picture of one row has no odd rows, and its bottom block holds only what is
    // in_front.
    for (int y = first; y < picture.height; y += 2) {
        const std::vector<uint8_t> line(picture.codes.begin() + ptrdiff_t(y) * picture.width,
                                        picture.codes.begin() + ptrdiff_t(y + 1) * picture.width);
        const Bytes string = pixel_string(line, bits);
        out.insert(out.end(), string.begin(), string.end());
        // 0xF0 ends the object line. It is needed after each string, since the end code inside the
        // string closes only the run of pixel data and doesn't move to the next row.
        out.push_back(0xF0);
    }
    return out;
}

Bytes picture_object(uint16_t page, uint16_t id, uint8_t version, const Picture &picture, int bits,
                     bool two_fields)
{
    return object_data(page, id, version, field_block(picture, 0, bits),
                       two_fields ? field_block(picture, 1, bits) : Bytes{});
}

Bytes end_of_display_set(uint16_t page)
{
    return segment(0x80, page, {});
}

Bytes display_definition(uint16_t page, uint16_t width, uint16_t height, uint8_t version)
{
    Bytes data = {static_cast<uint8_t>(version << 4 | 0x07)}; // no display window
    // The fields hold the last column and row, so 720 is sent as 719 (0x02CF). A size of 0 would
    // wrap to 65535; the reader accepts 1 to 4096.
    put16(data, width - 1u);
    put16(data, height - 1u);
    return segment(0x14, page, data);
}

Bytes subtitle_pes(uint64_t pts, const Bytes &segments)
{
    // Counts what follows the length field: 3 bytes of flags and header length, 5 of PTS, 2 of
    // data header, the segments and the closing 0xFF. The field has 16 bits, so the segments can
    // take at most 65535 - 11 = 65524 bytes.
    const size_t length = 3 + 5 + 2 + segments.size() + 1;
    Bytes out = {0x00, 0x00, 0x01, 0xBD};
    put16(out, uint32_t(length));
    out.insert(out.end(), {0x84, 0x80, 0x05});
    // The 33-bit PTS is split 3, 15 and 15 bits, with a marker bit of 1 after each part. A PTS of
    // 3600 (40 ms at 90 kHz) becomes 21 00 01 1C 21.
    out.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
    out.push_back(static_cast<uint8_t>(pts >> 22));
    out.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(pts >> 7));
    out.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 1));
    out.insert(out.end(), {0x20, 0x00});
    out.insert(out.end(), segments.begin(), segments.end());
    out.push_back(0xFF);
    return out;
}

namespace
{

using namespace std::chrono;

constexpr uint8_t PAGE_STATE_NORMAL = 0;
constexpr uint8_t PAGE_STATE_ACQUISITION = 1;
constexpr uint8_t PAGE_STATE_MODE_CHANGE = 2;

/// region_depth of 2, 4 and 8 bits.
uint8_t depth_code(int bits)
{
    return bits == 2 ? 1 : bits == 4 ? 2 : 3;
}

int read_depth(Statement &line, std::string_view key, std::optional<uint32_t> fallback = {})
{
    return static_cast<int>(line.choice(key, {{"2", 2}, {"4", 4}, {"8", 8}}, fallback));
}

bool read_yes(Statement &line, std::string_view key, bool fallback)
{
    return line.choice(key, {{"yes", 1}, {"no", 0}}, fallback) != 0;
}

/// The fewest bits of 2, 4 and 8 that hold every code.
int bits_for(const Picture &picture)
{
    // max_element on an empty range returns the end iterator, which must not be read, so an empty
    // picture counts as code 0 and needs 2 bits.
    const uint8_t top = picture.codes.empty() ? 0 : *std::ranges::max_element(picture.codes);
    return top < 4 ? 2 : top < 16 ? 4 : 8;
}

// Turns a parsed description into segments. The methods for single lines each return complete
// segments, and display_set joins them in sending order. The only state is the picture directory,
// so nothing carries over from one display set to the next.
class SubtitleReader
{
public:
    SubtitleReader(std::filesystem::path picture_dir) : picture_dir_(std::move(picture_dir)) {}

    std::vector<SubtitleUnit> read(std::string_view description)
    {
        Statement root = Statement::parse(description);
        // The map does two jobs: it sorts the units by time, and it joins display sets with equal
        // times, whose segments are appended in the order of the description.
        std::map<milliseconds, Bytes> units;
        for (Statement *set : root.children({"display_set"})) {
            const milliseconds time = set->has("time") ? set->duration("time") : 0ms;
            append(units[time], display_set(*set));
        }
        // This has to wait until every display set has been read, since reading is what uses up a
        // statement's keys. A key nobody asked for, such as colour=3 on a display_set, then ends
        // in an error instead of being ignored.
        root.require_all_used();
        std::vector<SubtitleUnit> out;
        for (auto &[time, segments] : units)
            out.push_back({time, std::move(segments)});
        return out;
    }

private:
    Bytes display_set(Statement &set)
    {
        const uint16_t page = set.number("page", 0, 0xFFFF);
        Bytes out;
        for (Statement *line : set.children({"display_definition"})) {
            const uint16_t width = line->number("width", 1, 4096, 720);
            const uint16_t height = line->number("height", 1, 4096, 576);
            append(out, display_definition(page_of(*line, page), width, height,
                                           line->number("version", 0, 15, 0)));
        }

        // Region lines are read before the page composition is written because the composition
        // lists them all. Their own segments have to follow it, so they gather in `regions` until
        // then.
        std::vector<RegionEntry> placed;
        Bytes regions;
        for (Statement *line : set.children({"region"})) {
            const uint8_t id = line->number("id", 0, 0xFF);
            placed.push_back({id, static_cast<uint16_t>(line->number("x", 0, 4095)),
                              static_cast<uint16_t>(line->number("y", 0, 4095))});
            // A region with neither size is only placed on the page and gets no region segment.
            // One with just width or just height still goes to region(), which reads both.
            if (line->has("width") || line->has("height"))
                append(regions, region(*line, id, page));
        }
        // With composition=no, state, time_out and version aren't read at all, and the list of
        // placed regions goes unused.
        if (read_yes(set, "composition", true)) {
            const uint8_t state = set.choice("state",
                                             {{"normal", PAGE_STATE_NORMAL},
                                              {"acquisition", PAGE_STATE_ACQUISITION},
                                              {"mode_change", PAGE_STATE_MODE_CHANGE}},
                                             PAGE_STATE_NORMAL);
            append(out, page_composition(page, set.number("time_out", 0, 255, 10),
                                         set.number("version", 0, 15, 0), state, placed));
        }
        append(out, regions);
        for (Statement *line : set.children({"clut"}))
            append(out, clut(*line, page));
        for (Statement *line : set.children({"object"}))
            append(out, object(*line, page));
        for (Statement *line : set.children({"stuffing"}))
            append(out, segment(SEGMENT_STUFFING, page_of(*line, page),
                                Bytes(line->number("size", 0, 0xFFFF), 0xFF)));
        if (read_yes(set, "end", true))
            append(out, end_of_display_set(page));
        return out;
    }

    // A line's own page key overrides that of its display set. This is how a set on page 1 can
    // carry a clut or an object on an ancillary page.
    static uint16_t page_of(Statement &line, uint16_t page)
    {
        return line.number("page", 0, 0xFFFF, page);
    }

    Bytes region(Statement &line, uint8_t id, uint16_t page)
    {
        const uint16_t width = line.number("width", 1, 720);
        const uint16_t height = line.number("height", 1, 576);
        const int depth = read_depth(line, "depth", 4);
        const int compatibility = read_depth(line, "compatibility", depth);
        // Presence and value are read separately: fill=0 sets the fill flag with code 0, while a
        // region without the key has the flag off. The upper limit follows the depth, 3, 15 or
        // 255.
        const bool fill = line.has("fill");
        const uint32_t code = line.number("fill", 0, (1u << depth) - 1, 0);
        std::vector<ObjectEntry> objects;
        for (Statement *place : line.children({"place"})) {
            objects.push_back({static_cast<uint16_t>(place->number("object", 0, 0xFFFF)),
                               static_cast<uint16_t>(place->number("x", 0, 4095)),
                               static_cast<uint16_t>(place->number("y", 0, 4095))});
        }
        // The fill code goes into the field that matches the region's depth and the other two stay
        // 0.
        return region_composition(page_of(line, page), id, line.number("version", 0, 15, 0), fill,
                                  width, height, depth_code(depth), line.number("clut", 0, 0xFF, 0),
                                  objects, depth_code(compatibility), depth == 8 ? code : 0,
                                  depth == 4 ? code : 0, depth == 2 ? code : 0);
    }

    Bytes clut(Statement &line, uint16_t page)
    {
        std::vector<ClutColour> colours;
        for (Statement *colour : line.children({"colour"})) {
            uint8_t flags = 0;
            // Each digit switches on one table, so the default 248 gives 0xE0 and 4 alone gives
            // 0x40. A repeated digit changes nothing.
            for (const char depth : colour->text("depths", "248")) {
                if (depth == '2' || depth == '4' || depth == '8')
                    flags |= depth == '2' ? 0x80 : depth == '4' ? 0x40 : 0x20;
                else
                    colour->fail("depths lists 2, 4 and 8, as in 248");
            }
            colours.push_back({static_cast<uint8_t>(colour->number("id", 0, 0xFF)), flags,
                               read_yes(*colour, "full_range", true),
                               static_cast<uint8_t>(colour->number("y", 0, 255)),
                               static_cast<uint8_t>(colour->number("cr", 0, 255)),
                               static_cast<uint8_t>(colour->number("cb", 0, 255)),
                               static_cast<uint8_t>(colour->number("t", 0, 255, 0))});
        }
        return clut_definition(page_of(line, page), line.number("id", 0, 0xFF),
                               line.number("version", 0, 15, 0), colours);
    }

    Bytes object(Statement &line, uint16_t page)
    {
        const Picture picture = read_indexed_png(picture_dir_ / line.text("picture"), line.line());
        // Without a bits key the smallest depth that holds the picture is used. A larger one may
        // be asked for, but a smaller one is refused, because pixel_string would cut the codes.
        const int bits = read_depth(line, "bits", bits_for(picture));
        if (bits_for(picture) > bits)
            line.fail("the picture has codes beyond " + std::to_string(bits) + " bits");
        Bytes map;
        if (line.has("map")) {
            map = line.hex("map");
            const int to = read_depth(line, "map_to", 8);
            const size_t size = bits == 2 && to == 4 ? 2 : bits == 2 ? 4 : 8;
            if (bits == 8 || to <= bits || map.size() != size)
                line.fail("map is " + std::to_string(size) +
                          " bytes of a 2-to-4, 2-to-8 or "
                          "4-to-8 bit map table");
            // The data type byte goes in after the size check, so the size in the description
            // counts table bytes only. The finished block is put in front of both fields.
            map.insert(map.begin(), static_cast<uint8_t>(bits == 4 ? 0x22 : to == 4 ? 0x20 : 0x21));
        }
        const bool two_fields = line.choice("fields", {{"two", 1}, {"one", 0}}, 1) != 0;
        return object_data(page_of(line, page), line.number("id", 0, 0xFFFF),
                           line.number("version", 0, 15, 0), field_block(picture, 0, bits, map),
                           two_fields ? field_block(picture, 1, bits, map) : Bytes{},
                           read_yes(line, "non_modifying", false));
    }

    std::filesystem::path picture_dir_;
};

// Frees the libpng structs on every way out, including a throw after the jump. It is declared
// after the file handle and so is destroyed before the file is closed.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

/// Errors are reported through the Error thrown after the jump, warnings not at all.
void png_quiet_error(png_structp png, png_const_charp)
{
    // libpng requires that an error handler doesn't return. The jump lands at the setjmp in
    // read_indexed_png or write_indexed_png, which then throws or returns false.
    png_longjmp(png, 1);
}

void png_quiet_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

std::vector<SubtitleUnit> read_subtitles(std::string_view description, std::string_view name,
                                         const std::filesystem::path &picture_dir)
{
    try {
        return SubtitleReader(picture_dir).read(description);
    } catch (const Error &error) {
        throw Error(0, std::string(name) + ":" + std::to_string(error.line) + ": " + error.what());
    }
}

std::vector<SubtitleUnit> read_subtitles(const std::filesystem::path &file,
                                         const std::filesystem::path &picture_dir)
{
    // `text` owns the bytes that the string_view below points to, so it must live until the parse
    // is done. An error from read_file is thrown outside the try block and doesn't get the file
    // name and line in front.
    const Bytes text = read_file(file, 0);
    return read_subtitles(
        std::string_view(reinterpret_cast<const char *>(text.data()), text.size()),
        file.filename().string(), picture_dir);
}

Picture read_indexed_png(const std::filesystem::path &path, int line)
{
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw Error(line, "cannot read " + path.string());
    PngRead read;
    read.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    read.info = read.png ? png_create_info_struct(read.png) : nullptr;
    if (!read.info)
        throw Error(line, "out of memory reading " + path.string());
    // picture and rows are declared before the setjmp so that a jump out of libpng passes over no
    // destructor. New locals that own something belong up here too.
    Picture picture;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(read.png)))
        throw Error(line, path.string() + " is not a readable PNG");
    png_init_io(read.png, file.get());
    png_read_info(read.png, read.info);
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    if (png_get_color_type(read.png, read.info) != PNG_COLOR_TYPE_PALETTE)
        throw Error(line, path.string() + " is not an indexed PNG");
    // Checked before any memory is reserved for the codes, which limits them to 720 x 576 = 414720
    // bytes and lets both sizes fit in 16 bits.
    if (width == 0 || height == 0 || width > 720 || height > 576)
        throw Error(line, path.string() + " is larger than 720 x 576");
    // Indexed files may pack 1, 2 or 4 bits a pixel. Unpacking makes a row exactly `width` bytes,
    // which the row pointers below rely on, and png_read_update_info must follow for it to take
    // effect.
    png_set_packing(read.png); // one index a byte
    png_read_update_info(read.png, read.info);
    picture.width = static_cast<uint16_t>(width);
    picture.height = static_cast<uint16_t>(height);
    picture.codes.resize(size_t(width) * height);
    // The rows point into picture.codes, so the vector must not be resized again before
    // png_read_image has filled it.
    for (png_uint_32 y = 0; y < height; ++y)
        rows.push_back(picture.codes.data() + size_t(y) * width);
    png_read_image(read.png, rows.data());
    png_read_end(read.png, nullptr);
    return picture;
}

bool write_indexed_png(const std::filesystem::path &path, const Picture &picture)
{
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    PngWrite write;
    write.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    write.info = write.png ? png_create_info_struct(write.png) : nullptr;
    if (!write.info)
        return false;
    std::vector<png_color> palette(256);
    // Each index gets the grey of its own value. The codes themselves are stored as 8-bit indices,
    // so read_indexed_png gets back the same numbers whatever the palette shows.
    for (int i = 0; i < 256; ++i)
        palette[i] = {png_byte(i), png_byte(i), png_byte(i)};
    std::vector<png_bytep> rows;
    // libpng's signature wants non-const rows, though writing doesn't change them. The pointers
    // are all collected before the setjmp, so no vector grows between it and a jump.
    for (int y = 0; y < picture.height; ++y)
        rows.push_back(const_cast<png_bytep>(picture.codes.data() + size_t(y) * picture.width));
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_init_io(write.png, file.get());
    png_set_IHDR(write.png, write.info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(write.png, write.info, palette.data(), 256);
    png_write_info(write.png, write.info);
    png_write_image(write.png, rows.data());
    png_write_end(write.png, nullptr);
    return true;
}

} // namespace tsbuild
