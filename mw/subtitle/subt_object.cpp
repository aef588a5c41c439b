// Object data decoding: the pixel-coded object of an object data segment, drawn straight into
// the bitmap of every region that references it in the current display set.
#include <cstring>

#include "mw/subtitle/subt_comp.h"
#include "mw/subtitle/subt_segment.h"

namespace
{

constexpr uint32_t HEADER_BYTES = 6;
/// A top field block of this many bytes or fewer is not drawn.
constexpr uint32_t TOP_FIELD_MIN_BYTES = 32;

/// Data types of a field's data blocks.
constexpr uint8_t DATA_2BIT = 0x10;
constexpr uint8_t DATA_4BIT = 0x11;
constexpr uint8_t DATA_8BIT = 0x12;
constexpr uint8_t DATA_MAP_2_TO_4 = 0x20;
constexpr uint8_t DATA_MAP_2_TO_8 = 0x21;
constexpr uint8_t DATA_MAP_4_TO_8 = 0x22;
constexpr uint8_t DATA_END_OF_LINE = 0xF0;

/// The state of one object data segment.
struct object_decode {
    uint8_t map_2_to_4[4];
    uint8_t map_2_to_8[4];
    uint8_t map_4_to_8[16];
    bool non_modifying;
    // Line check: the reference measure (0 none) and those of the first three top-field lines.
    uint32_t reference;
    uint32_t first_lines[3];
};

/// Reads a code string bit by bit; it never reads at or past `end`.
class bit_reader
{
public:
    bit_reader(const uint8_t *at, const uint8_t *end) : at_(at), end_(end) {}

    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            uint32_t bit = 0;
            if (at_ < end_) {
                bit = (*at_ >> (7 - bit_)) & 1;
                if (++bit_ == 8) {
                    bit_ = 0;
                    ++at_;
                }
            } else {
                exhausted_ = true;
            }
            value = value << 1 | bit;
        }
        return value;
    }
    bool exhausted() const { return exhausted_ || at_ >= end_; }
    /// To the next byte boundary; where the data block goes on.
    const uint8_t *align()
    {
        if (bit_ != 0) {
            bit_ = 0;
            ++at_;
        }
        return at_ < end_ ? at_ : end_;
    }

private:
    const uint8_t *at_;
    const uint8_t *end_;
    int bit_ = 0;
    bool exhausted_ = false;
};

enum class string_kind { two, four, eight };

uint8_t map_code(const object_decode &state, string_kind kind, uint8_t code, uint8_t depth)
{
    switch (kind) {
    case string_kind::two:
        return depth == 2   ? code
               : depth == 4 ? state.map_2_to_4[code & 3]
               : depth == 8 ? state.map_2_to_8[code & 3]
                            : code & 1;
    case string_kind::four:
        return depth == 4   ? code
               : depth == 8 ? state.map_4_to_8[code & 0xF]
               : depth == 2 ? static_cast<uint8_t>(((code >> 3) & 1) << 1 | ((code & 7) != 0))
                            : code & 1;
    case string_kind::eight:
    default:
        return depth == 8   ? code
               : depth == 4 ? static_cast<uint8_t>(code >> 4)
               : depth == 2 ? static_cast<uint8_t>((code >> 7) << 1 | ((code & 0x70) != 0))
                            : code & 1;
    }
}

/// Writes `count` pixels of `value` into one row from pixel `from`, byte-wise where it can.
void write_row(uint8_t *row, uint32_t from, uint32_t count, uint8_t value, uint8_t depth)
{
    const uint32_t per_byte = 8 / depth;
    const uint8_t mask = static_cast<uint8_t>((1u << depth) - 1);
    value &= mask;
    uint32_t pixel = from;
    const uint32_t end = from + count;
    auto put_one = [&](uint32_t at) {
        const uint32_t shift = 8 - depth - (at % per_byte) * depth;
        uint8_t &byte = row[at / per_byte];
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (value << shift));
    };
    while (pixel < end && pixel % per_byte != 0)
        put_one(pixel++);
    if (end - pixel >= per_byte) {
        uint8_t whole = 0;
        for (uint32_t i = 0; i < per_byte; ++i)
            whole = static_cast<uint8_t>(whole << depth | value);
        const uint32_t bytes = (end - pixel) / per_byte;
        std::memset(row + pixel / per_byte, whole, bytes);
        pixel += bytes * per_byte;
    }
    while (pixel < end)
        put_one(pixel++);
}

void write_run(const object_decode &state, ObjectPlacement *list, string_kind kind, uint8_t code,
               uint32_t count)
{
    for (ObjectPlacement *p = list; p; p = p->next) {
        const uint8_t value = map_code(state, kind, code, p->depth);
        const uint32_t column = uint32_t{p->x} + p->column;
        const uint32_t row = uint32_t{p->first_row} + p->line;
        p->column = static_cast<uint16_t>(p->column + count > 0xFFFF ? 0xFFFF : p->column + count);
        if (state.non_modifying && value == 1)
            continue;
        if (row >= p->height || column >= p->width)
            continue;
        const uint32_t inside = column + count > p->width ? p->width - column : count;
        write_row(p->write, column, inside, value, p->depth);
    }
}

/// Whether the pixels of every placement have reached the right edge of its region.
bool line_filled(const ObjectPlacement *list)
{
    if (!list)
        return false;
    for (const ObjectPlacement *p = list; p; p = p->next) {
        if (uint32_t{p->x} + p->column < p->width)
            return false;
    }
    return true;
}

/// Decodes one pixel code string into runs; returns where the data block goes on. A string also
/// ends once its line is filled: some coders end a line of 8-bit pixels with a single zero byte
/// before the end of the object line, which would otherwise read as a run of 112 pixels. The
/// zero bytes of an end code left over are passed over as data types of no meaning.
const uint8_t *decode_string(const object_decode &state, ObjectPlacement *list, string_kind kind,
                             const uint8_t *at, const uint8_t *end)
{
    bit_reader in(at, end);
    while (!in.exhausted()) {
        uint32_t count = 1;
        uint8_t code = 0;
        if (kind == string_kind::two) {
            code = static_cast<uint8_t>(in.bits(2));
            if (code == 0) {
                if (in.bits(1)) {
                    count = in.bits(3) + 3;
                    code = static_cast<uint8_t>(in.bits(2));
                } else if (!in.bits(1)) {
                    switch (in.bits(2)) {
                    case 0:
                        return in.align();
                    case 1:
                        count = 2;
                        break;
                    case 2:
                        count = in.bits(4) + 12;
                        code = static_cast<uint8_t>(in.bits(2));
                        break;
                    default:
                        count = in.bits(8) + 29;
                        code = static_cast<uint8_t>(in.bits(2));
                        break;
                    }
                }
            }
        } else if (kind == string_kind::four) {
            code = static_cast<uint8_t>(in.bits(4));
            if (code == 0) {
                if (!in.bits(1)) {
                    const uint32_t run = in.bits(3);
                    if (run == 0)
                        return in.align();
                    count = run + 2;
                } else if (!in.bits(1)) {
                    count = in.bits(2) + 4;
                    code = static_cast<uint8_t>(in.bits(4));
                } else {
                    switch (in.bits(2)) {
                    case 0:
                        count = 1;
                        break;
                    case 1:
                        count = 2;
                        break;
                    case 2:
                        count = in.bits(4) + 9;
                        code = static_cast<uint8_t>(in.bits(4));
                        break;
                    default:
                        count = in.bits(8) + 25;
                        code = static_cast<uint8_t>(in.bits(4));
                        break;
                    }
                }
            }
        } else {
            code = static_cast<uint8_t>(in.bits(8));
            if (code == 0) {
                const bool coloured = in.bits(1);
                const uint32_t run = in.bits(7);
                if (!coloured) {
                    if (run == 0)
                        return in.align();
                    count = run;
                } else {
                    count = run;
                    code = static_cast<uint8_t>(in.bits(8));
                }
            }
        }
        write_run(state, list, kind, code, count);
        if (line_filled(list))
            break;
    }
    return in.align();
}

/// Where the current line of the placement starts.
void start_line(ObjectPlacement *p)
{
    p->column = 0;
    const uint32_t row = uint32_t{p->first_row} + p->line;
    p->write =
        p->bitmap + uint64_t{subt_row_bytes(p->width, p->depth)} * (row < p->height ? row : 0);
}

uint32_t line_measure(const ObjectPlacement &p)
{
    return static_cast<uint32_t>((uint64_t{p.x} + p.column) * p.depth / 8) + 1;
}

/// 1 when the line just written has the length of the object's other lines.
int obj_check_line(object_decode &state, const ObjectPlacement *list, uint32_t line, int field)
{
    const uint32_t measure = line_measure(*list);
    if (field == 0 && line <= 4) {
        state.first_lines[line / 2] = measure;
        if (line == 4) {
            const uint32_t *m = state.first_lines;
            state.reference = m[0] == m[1] || m[0] == m[2] ? m[0] : m[1] == m[2] ? m[1] : 0;
        }
        return 1;
    }
    return state.reference == 0 || measure == state.reference ? 1 : 0;
}

/// Copies into each placement's current row the row two above it, within the object's field.
void obj_repair_line(ObjectPlacement *list, uint32_t line)
{
    if (line < 2)
        return;
    for (ObjectPlacement *p = list; p; p = p->next) {
        const uint32_t row = uint32_t{p->first_row} + line;
        if (row >= p->height)
            continue;
        const uint32_t stride = subt_row_bytes(p->width, p->depth);
        std::memmove(p->bitmap + uint64_t{stride} * row, p->bitmap + uint64_t{stride} * (row - 2),
                     stride);
    }
}

void set_changed(ObjectPlacement *list)
{
    for (ObjectPlacement *p = list; p; p = p->next)
        p->pixels->changed = 1;
}

/// Decodes the data blocks of one field block.
void decode_field(object_decode &state, ObjectPlacement *list, int field, const uint8_t *at,
                  const uint8_t *end)
{
    uint32_t line = 0;
    for (ObjectPlacement *p = list; p; p = p->next) {
        p->line = 0;
        start_line(p);
    }
    while (at < end) {
        const uint8_t type = *at++;
        switch (type) {
        case DATA_2BIT:
            at = decode_string(state, list, string_kind::two, at, end);
            break;
        case DATA_4BIT:
            at = decode_string(state, list, string_kind::four, at, end);
            break;
        case DATA_8BIT:
            at = decode_string(state, list, string_kind::eight, at, end);
            break;
        case DATA_MAP_2_TO_4:
            if (end - at >= 2) {
                for (int i = 0; i < 4; ++i)
                    state.map_2_to_4[i] = (at[i / 2] >> (i % 2 ? 0 : 4)) & 0xF;
            }
            at += end - at >= 2 ? 2 : end - at;
            break;
        case DATA_MAP_2_TO_8:
            if (end - at >= 4)
                std::memcpy(state.map_2_to_8, at, 4);
            at += end - at >= 4 ? 4 : end - at;
            break;
        case DATA_MAP_4_TO_8:
            if (end - at >= 16)
                std::memcpy(state.map_4_to_8, at, 16);
            at += end - at >= 16 ? 16 : end - at;
            break;
        case DATA_END_OF_LINE:
            // The line is checked at its end only, so that a line of several code strings is not
            // taken for a short one half way.
            if (SubtHandle.line_check && list && !obj_check_line(state, list, line, field))
                obj_repair_line(list, line);
            line += 2;
            for (ObjectPlacement *p = list; p; p = p->next) {
                p->line = static_cast<uint16_t>(line > 0xFFFF ? 0xFFFF : line);
                start_line(p);
            }
            break;
        case SEGMENT_SYNC:
            // A segment header inside the data: passed over.
            at += end - at >= 5 ? 5 : end - at;
            break;
        default:
            break;
        }
        set_changed(list);
    }
}

/// Adds a placement for one field of a reference at the list's end.
bool add_placement(ObjectPlacement **&tail, RegionRecord *region, const ObjectRef &ref,
                   uint16_t first_row)
{
    ObjectPlacement *p = CompBuffer_NewPlacement(SubtHandle.comp);
    if (!p)
        return false;
    PixelRecord *pixels = region->pixels;
    p->depth = pixels->depth;
    p->pixels_per_byte = static_cast<uint8_t>(8 / pixels->depth);
    p->width = pixels->width;
    p->height = pixels->height;
    p->bitmap = pixels->bitmap;
    p->first_row = first_row;
    p->x = ref.x;
    p->pixels = pixels;
    *tail = p;
    tail = &p->next;
    return true;
}

} // namespace

int obj_processor(const SegmentDescriptor &segment)
{
    if (SubtHandle.state == DECODER_ACQUIRING)
        return SEGMENT_OK;
    if (segment.length < HEADER_BYTES + 3 ||
        uint32_t{subt_be16(segment.address + 4)} + HEADER_BYTES != segment.length)
        return SEGMENT_BAD_LENGTH;
    const uint8_t *at = segment.address + HEADER_BYTES;
    const uint8_t *end = segment.address + segment.length;
    const uint16_t object_id = subt_be16(at);
    const uint8_t coding = (at[2] >> 2) & 3;

    object_decode state = {{0x0, 0x7, 0x8, 0xF}, {0x00, 0x77, 0x88, 0xFF}, {}, false, 0, {}};
    for (int i = 0; i < 16; ++i)
        state.map_4_to_8[i] = static_cast<uint8_t>(i * 0x11);
    state.non_modifying = (at[2] >> 1) & 1;

    CompBuffer *comp = SubtHandle.comp;
    uint8_t *mark = CompBuffer_GetDisplaySetMark(comp);
    ObjectPlacement *top = nullptr;
    ObjectPlacement *bottom = nullptr;
    ObjectPlacement **top_tail = &top;
    ObjectPlacement **bottom_tail = &bottom;
    const bool coded_lengths = end - at >= 7;
    const uint16_t top_bytes = coded_lengths ? subt_be16(at + 3) : 0;
    const uint16_t bottom_bytes = coded_lengths ? subt_be16(at + 5) : 0;
    for (RegionRecord *region = comp->regions; region; region = region->next) {
        for (ObjectRef *ref = region->objects; ref; ref = ref->next) {
            if (ref->id != object_id)
                continue;
            ObjectPlacement **top_before = top_tail;
            ObjectPlacement **bottom_before = bottom_tail;
            const uint16_t odd_row = static_cast<uint16_t>(ref->y + 1);
            const bool made =
                add_placement(top_tail, region, *ref, ref->y) &&
                (bottom_bytes == 0 ? add_placement(top_tail, region, *ref, odd_row)
                                   : add_placement(bottom_tail, region, *ref, odd_row));
            if (!made) { // the reference is skipped
                *top_before = nullptr;
                *bottom_before = nullptr;
                top_tail = top_before;
                bottom_tail = bottom_before;
            }
        }
    }
    if (!top && !bottom) {
        CompBuffer_SetDisplaySetMark(comp, mark);
        return SEGMENT_OK;
    }
    if (coding != 0 || !coded_lengths) {
        CompBuffer_SetDisplaySetMark(comp, mark);
        return SEGMENT_OK;
    }

    // Each field block is read only up to the segment's end.
    const uint8_t *top_start = at + 7;
    const uint8_t *top_end =
        static_cast<uint32_t>(end - top_start) < top_bytes ? end : top_start + top_bytes;
    const uint8_t *bottom_end =
        static_cast<uint32_t>(end - top_end) < bottom_bytes ? end : top_end + bottom_bytes;
    if (top_bytes > TOP_FIELD_MIN_BYTES)
        decode_field(state, top, 0, top_start, top_end);
    if (bottom_bytes != 0)
        decode_field(state, bottom, 1, top_end, bottom_end);
    CompBuffer_SetDisplaySetMark(comp, mark);
    return SEGMENT_OK;
}
