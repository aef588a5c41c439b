// The segment processor task DVB_PROCESS and its segment handlers.
#include "mw/subtitle/subt_segment.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "mw/subtitle/subt_comp.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t HEADER_BYTES = 6;
/// How long, in ticks, a page composition waits in mode 2 for the display queue to empty.
constexpr uint32_t DISPLAY_QUEUE_WAIT_TICKS = 200;
/// Room for the CLUT definitions of the ancillary page held for the epoch that follows them.
constexpr uint32_t HELD_CLUT_BYTES = 4096;

/// CLUT definitions of the ancillary page since the last page composition, with their PTS: they
/// belong to the display set of that PTS, and so also to an epoch that a page composition of the
/// same PTS starts after them (the ancillary page's segments may come before the composition
/// page's).
struct held_cluts {
    uint8_t bytes[HELD_CLUT_BYTES];
    uint32_t used;
    uint32_t pts_high;
    uint32_t pts_low;
};
held_cluts held;

uint16_t segment_length_field(const SegmentDescriptor &segment)
{
    return subt_be16(segment.address + 4);
}

/// The segment's length field matches its true length and covers `fixed` bytes.
bool length_ok(const SegmentDescriptor &segment, uint32_t fixed)
{
    return segment.length >= HEADER_BYTES &&
           uint32_t{segment_length_field(segment)} + HEADER_BYTES == segment.length &&
           segment_length_field(segment) >= fixed;
}

/// Marks the page's slots as handed to the display side.
void mark_handed(const PageRecord &page)
{
    for (VisibleRegion *visible = page.visible; visible; visible = visible->next)
        visible->handed = 1;
    SubtHandle.handed_serial = SubtHandle.pending_serial;
}

/// Hands the pending page to the display controller: mode 1 into the page queue, mode 2 as a
/// display item. 0 handed or dropped by an aborted queue (as when not shown), 1 failed.
int hand_over(bool as_display_item)
{
    // A page goes to the display once: the first page of an epoch handed on at its page
    // composition in mode 1 is not handed on again when the first end of display set switches
    // the automatic standard to mode 2.
    if (SubtHandle.pending_incomplete || SubtHandle.pending_handed)
        return 0;
    mark_handed(SubtHandle.pending);
    SubtHandle.pending_handed = 1;
    int result = 0;
    if (as_display_item) {
        DisplayItem item{};
        item.page = SubtHandle.pending;
        item.presentation_tick = SubtHandle.pending.presentation_tick;
        item.timeout_tick = SubtHandle.pending.timeout_tick;
        item.sequence = SubtHandle.sequence;
        result = fcBuffer_Insert(SubtHandle.display_queue, &item);
    } else {
        result = fcBuffer_Insert(SubtHandle.page_queue, &SubtHandle.pending);
    }
    if (result == FCBUFFER_DROPPED)
        SubtHandle.pending_handed = 0; // taken as not shown: the state stays as it is
    return result == FCBUFFER_FAILED ? 1 : 0;
}

int page_get_sync_times(uint8_t page_time_out)
{
    uint32_t stc = 0;
    if (subt_get_stc(&stc) != 0) {
        kernel::printf("** pcs_processor ERROR: getting decode time **\n");
        return 1;
    }
    const uint32_t now = subt_time_now();
    PageRecord &page = SubtHandle.pending;
    page.presentation_tick =
        SubtHandle.pts_low < stc ? now : now + (SubtHandle.pts_low - stc) / 900;
    page.timeout_tick = page.presentation_tick + page_time_out * SubtHandle.ticks_per_second;
    return 0;
}

/// Lists the page's regions, each before the first whose vertical address is at or below its own.
/// False when the slots ran out: the page is then never handed on.
bool page_read_visible_regions(const SegmentDescriptor &segment, uint8_t kind)
{
    const uint8_t *entry = segment.address + HEADER_BYTES + 2;
    const uint8_t *end = segment.address + segment.length;
    PageRecord &page = SubtHandle.pending;
    for (; end - entry >= 6; entry += 6) {
        const uint16_t x = subt_be16(entry + 2);
        const uint16_t y = subt_be16(entry + 4);
        VisibleRegion *visible = nullptr;
        if (kind == PAGE_KIND_NORMAL && !CompBuffer_FindRegion(SubtHandle.comp, entry[0]))
            continue;
        visible = CompBuffer_NewVisibleRegion(SubtHandle.comp, entry[0], x, y, kind,
                                              SubtHandle.pending_serial);
        if (!visible) {
            kernel::printf("** pcs_processor: no free visible region **\n");
            return false;
        }
        VisibleRegion **at = &page.visible;
        while (*at && (*at)->y < y)
            at = &(*at)->next;
        visible->next = *at;
        *at = visible;
    }
    return true;
}

void new_pending_page(uint16_t page_id, uint8_t kind, uint8_t version)
{
    PageRecord &page = SubtHandle.pending;
    page.page_id = page_id;
    page.kind = kind;
    page.version = version;
    page.visible = nullptr;
    if (++SubtHandle.page_serial == 0)
        SubtHandle.page_serial = 1;
    SubtHandle.pending_serial = SubtHandle.page_serial;
    SubtHandle.pending_incomplete = 0;
    SubtHandle.pending_handed = 0;
}

int new_epoch(const SegmentDescriptor &segment, uint16_t page_id, uint8_t time_out, uint8_t version)
{
    const uint32_t pair = (SubtHandle.sequence + SUBT_BUFFER_PAIRS - 1) % SUBT_BUFFER_PAIRS;
    CompBuffer_Reset(SubtHandle.comp_buffers[pair]);
    PixelBuffer_Reset(SubtHandle.pixel_buffers[pair]);
    SubtHandle.comp = SubtHandle.comp_buffers[pair];
    SubtHandle.pixels = SubtHandle.pixel_buffers[pair];
    new_pending_page(page_id, PAGE_KIND_PLAN, version);
    SubtHandle.pending.regions = nullptr;
    SubtHandle.sequence = SubtHandle.sequence + 1;
    SubtHandle.pending.sequence = SubtHandle.sequence;
    if (page_get_sync_times(time_out) != 0) {
        kernel::printf("** pcs_processor: Error: getting sync times **\n");
        return SEGMENT_FAILED;
    }
    SubtHandle.pending_incomplete = page_read_visible_regions(segment, PAGE_KIND_PLAN) ? 0 : 1;
    if (subt_mode() == STSUBT_MODE_NO_EDS && SubtHandle.shown && hand_over(false) != 0) {
        kernel::printf("** pcs_processor: Error : Notify_PCS (STSUBT_Acquisition Case)**\n");
        return SEGMENT_FAILED;
    }
    return SEGMENT_OK;
}

int update_page(const SegmentDescriptor &segment, uint16_t page_id, uint8_t time_out,
                uint8_t version, uint8_t kind)
{
    CompBuffer_NewDisplaySet(SubtHandle.comp);
    if (!subt_version_newer(version, SubtHandle.pending.version))
        return SEGMENT_OK;
    new_pending_page(page_id, kind, version);
    SubtHandle.pending.sequence = SubtHandle.sequence;
    if (page_get_sync_times(time_out) != 0) {
        kernel::printf("** pcs_processor: Error: getting sync time **\n");
        return SEGMENT_FAILED;
    }
    SubtHandle.pending_incomplete = page_read_visible_regions(segment, PAGE_KIND_NORMAL) ? 0 : 1;
    if (SubtHandle.shown && hand_over(subt_mode() == STSUBT_MODE_EDS) != 0) {
        kernel::printf("** pcs_processor: Error : Notify_PCS (Normal Case)**\n");
        return SEGMENT_FAILED;
    }
    return SEGMENT_OK;
}

/// The region's fill byte: its pixel code for the depth, repeated.
uint8_t fill_byte(uint8_t depth, const uint8_t *codes)
{
    switch (depth) {
    case 8:
        return codes[0];
    case 4:
        return static_cast<uint8_t>((codes[1] >> 4) * 0x11);
    case 2:
        return static_cast<uint8_t>(((codes[1] >> 2) & 3) * 0x55);
    default:
        return 0;
    }
}

void rcs_fill_region(RegionRecord *region, const uint8_t *codes)
{
    PixelRecord *pixels = region->pixels;
    const uint32_t bytes = subt_row_bytes(pixels->width, pixels->depth) * pixels->height;
    const uint8_t value = fill_byte(region->depth, codes);
    for (uint32_t i = 0; i < bytes; ++i)
        pixels->bitmap[i] = value;
    pixels->changed = 1;
}

/// Reads the object list after the fixed part; entries past the segment's end are not read.
/// False when a reference could not be stored and `strict` asks for that to fail.
bool rcs_read_objects(const SegmentDescriptor &segment, RegionRecord *region, bool strict)
{
    const uint8_t *entry = segment.address + HEADER_BYTES + 10;
    const uint8_t *end = segment.address + segment.length;
    while (end - entry >= 6) {
        const uint16_t id = subt_be16(entry);
        const uint8_t type = entry[2] >> 6;
        const uint8_t provider = (entry[2] >> 4) & 3;
        const uint16_t x = subt_be16(entry + 2) & 0x0FFF;
        const uint16_t y = subt_be16(entry + 4) & 0x0FFF;
        entry += type == 1 || type == 2 ? 8 : 6;
        if (type != 0 || provider == 1)
            continue;
        if (!CompBuffer_NewObject(SubtHandle.comp, region, id, x, y)) {
            if (strict)
                return false;
            continue;
        }
        SubtHandle.objects_pending = static_cast<uint8_t>(SubtHandle.objects_pending + 1);
    }
    return true;
}

uint8_t transparency_full_range(uint8_t y, uint8_t t)
{
    if (y == 0 || t == 255)
        return SUBT_TRANSPARENT;
    if (t == 0)
        return SUBT_OPAQUE;
    if (t <= 62)
        return 1;
    if (t <= 126)
        return 2;
    return 3;
}

uint8_t transparency_reduced(uint8_t y, uint8_t t)
{
    static constexpr uint8_t CODES[4] = {0, 2, 3, SUBT_TRANSPARENT};
    return y == 0 ? SUBT_TRANSPARENT : CODES[t & 3];
}

/// The CLUT definition applied to the current epoch; its length is checked.
int define_clut(const SegmentDescriptor &segment)
{
    const uint8_t *at = segment.address + HEADER_BYTES;
    // A CLUT definition names its CLUT itself: it may come before the region compositions that
    // name it, and they then find the record it made.
    ClutRecord *clut = CompBuffer_FindCLUT(SubtHandle.comp, at[0]);
    if (!clut)
        clut = CompBuffer_NewCLUT(SubtHandle.comp, at[0]);
    if (!clut)
        return SEGMENT_FAILED;
    const uint8_t version = at[1] >> 4;
    clut->version = version;

    const uint8_t *entry = at + 2;
    const uint8_t *end = segment.address + segment.length;
    while (end - entry >= 2) {
        const uint8_t entry_id = entry[0];
        const uint8_t flags = entry[1];
        const bool full_range = flags & 1;
        const uint32_t colour_bytes = full_range ? 4 : 2;
        if (static_cast<uint32_t>(end - entry) < 2 + colour_bytes)
            break; // an entry cut off by the segment's end is not read
        const uint8_t *colour = entry + 2;
        entry += 2 + colour_bytes;

        uint32_t entries = 0;
        ClutEntry **table = nullptr;
        if (flags & 0x40) {
            entries = 16;
            table = &clut->table_4bit;
        } else if (flags & 0x80) {
            entries = 4;
            table = &clut->table_2bit;
        } else if (flags & 0x20) {
            entries = 256;
            table = &clut->table_8bit;
        } else {
            continue;
        }
        if (*table == subt_clut_template(entries) &&
            CompBuffer_AllocateCLUT(SubtHandle.comp, clut, entries) != 0)
            return SEGMENT_FAILED;
        if (entry_id >= entries)
            continue;

        uint8_t y = 0, cr = 0, cb = 0, code = 0;
        if (full_range) {
            y = colour[0];
            cr = colour[1];
            cb = colour[2];
            code = transparency_full_range(y, colour[3]);
        } else {
            const uint16_t word = subt_be16(colour);
            y = static_cast<uint8_t>((word >> 10) << 2);
            cr = static_cast<uint8_t>(((word >> 6) & 0xF) << 4);
            cb = static_cast<uint8_t>(((word >> 2) & 0xF) << 4);
            code = transparency_reduced(y, word & 3);
        }
        (*table)[entry_id] = {version, {0, 0}, y, cr, cb, code};
    }
    return SEGMENT_OK;
}

/// Keeps a CLUT definition of the ancillary page for an epoch that a page composition of the same
/// PTS may start next; one that does not fit is not kept.
void hold_clut(const SegmentDescriptor &segment)
{
    if (!length_ok(segment, 2) || subt_be16(segment.address + 2) != SubtHandle.ancillary_page)
        return;
    if (held.used != 0 &&
        (held.pts_low != SubtHandle.pts_low || held.pts_high != SubtHandle.pts_high))
        held.used = 0;
    if (segment.length > HELD_CLUT_BYTES - held.used)
        return;
    std::memcpy(held.bytes + held.used, segment.address, segment.length);
    held.used += segment.length;
    held.pts_high = SubtHandle.pts_high;
    held.pts_low = SubtHandle.pts_low;
}

/// Applies to the epoch just started the CLUT definitions held from before its page composition
/// with the same PTS: 0, or 1 when the epoch has no room for a table.
int apply_held_cluts()
{
    if (held.used == 0 || held.pts_low != SubtHandle.pts_low ||
        held.pts_high != SubtHandle.pts_high)
        return SEGMENT_OK;
    for (uint32_t at = 0; at + HEADER_BYTES <= held.used;) {
        const SegmentDescriptor segment = {
            held.bytes + at, static_cast<uint16_t>(subt_be16(held.bytes + at + 4) + HEADER_BYTES)};
        at += segment.length;
        if (define_clut(segment) != SEGMENT_OK)
            return SEGMENT_FAILED;
    }
    return SEGMENT_OK;
}

} // namespace

int pts_processor(const SegmentDescriptor &segment)
{
    if (segment.length < HEADER_BYTES + 8)
        return SEGMENT_BAD_LENGTH;
    const uint8_t *at = segment.address + HEADER_BYTES;
    SubtHandle.pts_high = uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3];
    SubtHandle.pts_low = uint32_t{at[4]} << 24 | at[5] << 16 | at[6] << 8 | at[7];
    return SEGMENT_OK;
}

int pcs_processor(const SegmentDescriptor &segment)
{
    if (!length_ok(segment, 2)) {
        kernel::printf("** pcs_processor: bad segment **\n");
        return SEGMENT_BAD_LENGTH;
    }
    const uint16_t page_id = subt_be16(segment.address + 2);
    const uint8_t time_out = segment.address[6];
    const uint8_t version = segment.address[7] >> 4;
    const uint8_t page_state = (segment.address[7] >> 2) & 3;

    const bool epoch = page_state == 1 || page_state == 2;
    if (page_state == 3 || (page_state == 0 && SubtHandle.state == DECODER_ACQUIRING)) {
        SubtHandle.sequence = 0;
        held.used = 0;
        return SEGMENT_OK;
    }

    SubtHandle.objects_pending = 0;
    const uint32_t old_state = SubtHandle.state;
    SubtHandle.state = epoch ? DECODER_FIRST_SET : DECODER_NORMAL;
    uint8_t kind = PAGE_KIND_NORMAL;
    if (old_state == DECODER_FIRST_SET) {
        SubtHandle.pending.regions = SubtHandle.comp->regions;
        if (subt_mode() == STSUBT_MODE_EDS) {
            if (SubtHandle.shown && hand_over(true) != 0) {
                kernel::printf("** pcs_processor: Error: Notify_PCS (Mode_Change) **\n");
                return SEGMENT_FAILED;
            }
        } else {
            kind = PAGE_KIND_PLAN;
        }
    }
    if (!epoch) {
        held.used = 0;
        return update_page(segment, page_id, time_out, version, kind);
    }
    int result = new_epoch(segment, page_id, time_out, version);
    if (result == SEGMENT_OK)
        result = apply_held_cluts();
    held.used = 0;
    return result;
}

int rcs_processor(const SegmentDescriptor &segment)
{
    if (SubtHandle.state == DECODER_ACQUIRING)
        return SEGMENT_OK;
    if (!length_ok(segment, 10))
        return SEGMENT_BAD_LENGTH;
    const uint8_t *at = segment.address + HEADER_BYTES;
    const uint8_t id = at[0];
    const uint8_t version = at[1] >> 4;
    const bool fill = (at[1] >> 3) & 1;
    const uint8_t *codes = at + 8;

    if (SubtHandle.state == DECODER_NORMAL) {
        RegionRecord *region = CompBuffer_FindRegion(SubtHandle.comp, id);
        if (!region)
            return SEGMENT_OK;
        region->objects = nullptr;
        if (!subt_version_newer(version, region->version))
            return SEGMENT_OK;
        region->version = version;
        if (fill)
            rcs_fill_region(region, codes);
        return rcs_read_objects(segment, region, true) ? SEGMENT_OK : SEGMENT_FAILED;
    }

    const uint16_t width = subt_be16(at + 2);
    const uint16_t height = subt_be16(at + 4);
    const uint8_t compatibility = at[6] >> 5;
    const uint8_t region_depth = (at[6] >> 2) & 7;
    const uint8_t clut_id = at[7];
    uint8_t depth = 0;
    if ((1u << region_depth) <= SubtHandle.max_depth)
        depth = static_cast<uint8_t>(1u << region_depth);
    else if ((1u << compatibility) <= 8)
        depth = 8;
    else
        return SEGMENT_OK;

    ClutRecord *clut = CompBuffer_FindCLUT(SubtHandle.comp, clut_id);
    if (!clut)
        clut = CompBuffer_NewCLUT(SubtHandle.comp, clut_id);
    if (!clut)
        return SEGMENT_FAILED;
    // Sizes are taken in 64 bits, and a region larger than the screen fails as a full pixel buffer
    // does, so that no size wraps round to a small allocation.
    if (width > SUBT_MAX_REGION_WIDTH || height > SUBT_MAX_REGION_HEIGHT) {
        kernel::printf("** rcs_processor: region %d of %dx%d too large **\n", id, width, height);
        return SEGMENT_FAILED;
    }
    const uint64_t bytes = uint64_t{subt_row_bytes(width, depth)} * height;
    PixelRecord *pixels = PixelBuffer_Allocate(SubtHandle.pixels, width, height, depth, bytes);
    if (!pixels)
        return SEGMENT_FAILED;
    RegionRecord *region = CompBuffer_NewRegion(
        SubtHandle.comp, {id, width, height, version, depth, nullptr, clut, pixels, nullptr});
    if (!region)
        return SEGMENT_FAILED;
    // A new region's pixels start as its background code, filled or not: its buffer holds what an
    // earlier epoch left there (or memory never written), which would show where no object draws.
    rcs_fill_region(region, codes);
    rcs_read_objects(segment, region, false);
    return SEGMENT_OK;
}

int clut_processor(const SegmentDescriptor &segment)
{
    hold_clut(segment);
    if (SubtHandle.state == DECODER_ACQUIRING)
        return SEGMENT_OK;
    if (!length_ok(segment, 2))
        return SEGMENT_BAD_LENGTH;
    return define_clut(segment);
}

int eds_processor(const SegmentDescriptor &)
{
    if (subt_mode() == STSUBT_MODE_NO_EDS) {
        if (!SubtHandle.automatic)
            return SEGMENT_OK;
        SubtHandle.standard = STSUBT_MODE_EDS;
    }
    if (SubtHandle.state != DECODER_FIRST_SET)
        return SEGMENT_OK;
    SubtHandle.pending.regions = SubtHandle.comp->regions;
    if (SubtHandle.shown && hand_over(true) != 0)
        return SEGMENT_FAILED;
    SubtHandle.state = DECODER_NORMAL;
    return SEGMENT_OK;
}

void subt_process_segment(const uint8_t *data, uint32_t size)
{
    if (size < HEADER_BYTES || data[0] != SEGMENT_SYNC) {
        kernel::printf("** processor: bad segment **\n");
        SubtHandle.state = DECODER_ACQUIRING;
        return;
    }
    const SegmentDescriptor segment = {data, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size)};
    const uint8_t type = data[1];
    if (type == SEGMENT_PAGE && subt_mode() == STSUBT_MODE_EDS) {
        uint32_t waited = 0;
        while (!fcBuffer_IsEmpty(SubtHandle.display_queue)) {
            subt_task_delay(1);
            if (++waited > DISPLAY_QUEUE_WAIT_TICKS) {
                fcBuffer_Flush(SubtHandle.display_queue);
                waited = 0;
            }
        }
    }
    int result = SEGMENT_OK;
    switch (type) {
    case SEGMENT_PTS:
        result = pts_processor(segment);
        break;
    case SEGMENT_PAGE:
        result = pcs_processor(segment);
        break;
    case SEGMENT_REGION:
        result = rcs_processor(segment);
        break;
    case SEGMENT_CLUT:
        result = clut_processor(segment);
        break;
    case SEGMENT_OBJECT:
        result = obj_processor(segment);
        SubtHandle.objects_pending = static_cast<uint8_t>(SubtHandle.objects_pending - 1);
        break;
    case SEGMENT_END_OF_DISPLAY_SET:
        result = eds_processor(segment);
        break;
    default:
        // Display definition, disparity, stuffing and reserved types carry nothing this decoder
        // uses; they are passed over and acquisition goes on.
        break;
    }
    if (result != SEGMENT_OK)
        SubtHandle.state = DECODER_ACQUIRING;
}

namespace
{

void Processor(uint32_t)
{
    for (;;) {
        uint32_t size = 0;
        uint8_t *data = nullptr;
        const int result = cBuffer_Peek(SubtHandle.coded_data, &size, &data);
        if (result != CBUFFER_OK) {
            if (result != CBUFFER_ABORTED)
                kernel::printf("** Processor: error getting segment\n");
            subt_task_delay(1);
            continue;
        }
        subt_process_segment(data, size);
        cBuffer_Release(SubtHandle.coded_data);
    }
}

} // namespace

uint32_t Processor_Create()
{
    if (os_create_process("DVB_PROCESS", Processor, 0, 0, SUBT_TASK_STACK_BYTES,
                          SUBT_TASK_PRIORITY) == 0) {
        kernel::printf("Processor_Create: error creating processor task!\n");
        return STSUBT_ERROR_NO_MEMORY;
    }
    return 0;
}
