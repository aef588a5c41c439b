// The subtitle display service: one region of the OSD region layer per region of the epoch, with
// its palette and place; per page the changed bitmaps drawn and the regions to show listed.
#include "mw/subtitle/subt_osd.h"

#include <cstring>

#include "mw/subtitle/subt_comp.h"
#include "platform/kernel/kernel.h"

// Turns decoded pages into regions of the OSD layer and shows them in two steps, prepare and then
// show. Initializing the service yields a token that prepare, show, hide and terminate must be
// given back; it is checked against the one current service held in a global. A page that opens an
// epoch deletes the regions of the previous plan, empties all the rings and creates regions
// afresh, while later pages of the epoch reuse them and redraw only what needs it. Places worked
// out while preparing reach the layer only when the display is shown. subt_init_default_cluts must
// run before the first page is prepared, because each new region is loaded with a default palette
// first.
subt_semaphore subt_display_semaphore;

STOSD_Colour subt_default_clut_2bit[4];
STOSD_Colour subt_default_clut_4bit[16];
STOSD_Colour subt_default_clut_8bit[256];

namespace
{

constexpr uint16_t NOT_DRAWN = 0xFFFF;
constexpr uint32_t NO_CLUT_VERSION = 0xFFFFFFFF;
constexpr uint32_t FAILED = 1;
constexpr uint32_t PLAN_DELETE_FAILED = 3;

// ---- The layer through its table; without a layer every call fails

int osd_align(STOSD_RegionParams *params)
{
    // Here and in the wrappers below 0 means success, so a missing table entry reads as an
    // ordinary layer error and callers need no separate test for it.
    return subt_osd_layer.align_region ? subt_osd_layer.align_region(params) : 1;
}

int osd_create(const STOSD_RegionParams *params, STOSD_Region **region)
{
    return subt_osd_layer.create_region ? subt_osd_layer.create_region(params, region) : 1;
}

int osd_delete(STOSD_Region *region)
{
    return subt_osd_layer.delete_region ? subt_osd_layer.delete_region(region) : 1;
}

int osd_palette(STOSD_Region *region, const STOSD_Colour *palette, uint32_t depth)
{
    return subt_osd_layer.set_region_palette
               ? subt_osd_layer.set_region_palette(region, palette, depth)
               : 1;
}

int osd_colour(STOSD_Region *region, uint32_t index, const STOSD_Colour *colour)
{
    return subt_osd_layer.set_region_palette_color
               ? subt_osd_layer.set_region_palette_color(region, index, colour)
               : 1;
}

int osd_bitmap(STOSD_Region *region, const STOSD_Bitmap *bitmap)
{
    return subt_osd_layer.put_region_bitmap ? subt_osd_layer.put_region_bitmap(region, 0, 0, bitmap)
                                            : 1;
}

int osd_show(STOSD_Region *region)
{
    return subt_osd_layer.show_region ? subt_osd_layer.show_region(region) : 1;
}

int osd_hide(STOSD_Region *region)
{
    return subt_osd_layer.hide_region ? subt_osd_layer.hide_region(region) : 1;
}

int osd_move(STOSD_Region *region, int32_t x, int32_t y)
{
    return subt_osd_layer.move_region ? subt_osd_layer.move_region(region, x, y) : 1;
}

void osd_release()
{
    // Release reports nothing back, so a missing entry is simply skipped.
    if (subt_osd_layer.release_display)
        subt_osd_layer.release_display();
}

// ---- The service handle and its rings

/// A ring of entries taken in turn; only a free entry is handed out, and each goes back when its
/// epoch or its display ends.
template <typename Entry, uint32_t SIZE>
struct ring {
    Entry entries[SIZE];
    uint32_t index;

    // The search starts at index, just past the entry handed out last, and goes round once, so a
    // freed entry is not reused while later free ones remain. With SIZE 5, index 3 and entry 3 in
    // use, entry 4 is taken and index becomes (3 + 1 + 1) % 5 = 0. A full ring gives null, and
    // callers must handle it.
    Entry *take()
    {
        for (uint32_t i = 0; i < SIZE; ++i) {
            Entry &entry = entries[(index + i) % SIZE];
            if (!entry.used) {
                index = (index + i + 1) % SIZE;
                // Clearing on take rather than on release means that callers start with null links
                // and zero places, whatever the last user left behind.
                entry = Entry{};
                entry.used = 1;
                return &entry;
            }
        }
        return nullptr;
    }

    // Only the used flags and the position are cleared. Nothing is released in the layer, so
    // regions referred to from the entries must be deleted before this.
    void reset()
    {
        for (Entry &entry : entries)
            entry.used = 0;
        index = 0;
    }

    // The sum works as a count because used is only ever set to 0 or 1.
    uint32_t in_use() const
    {
        uint32_t count = 0;
        for (const Entry &entry : entries)
            count += entry.used;
        return count;
    }
};

// Keeps the layer's handle of one created region. The slot is taken before the region is created
// and given back if creation fails, so a used slot outside NewOSDRegion has a region.
struct region_slot {
    uint8_t used;
    STOSD_Region *region;
};

// One region of the current epoch, found by its id. x and y are the place last passed to osd_move,
// or 0 before the first move; new_x and new_y are the place the latest prepared page wants.
// ShowDisplay compares the two pairs to decide whether a move is needed.
struct planned_region {
    uint8_t used;
    uint8_t id;
    uint16_t drawn_version; ///< NOT_DRAWN until drawn in this epoch
    int32_t new_x;
    int32_t x;
    int32_t new_y;
    int32_t y;
    region_slot *slot;
    planned_region *next;
};

// Links a display to a planned region without owning it: freeing the item leaves the region in
// place, so several displays of one epoch can refer to the same region.
struct display_item {
    uint8_t used;
    planned_region *region;
    display_item *next;
};

// The list of regions one page shows, in page order. Callers hold its address as an opaque display
// handle, which current_display checks before the list is used.
struct display_descriptor {
    uint8_t used;
    uint32_t epoch; ///< of the plan it was prepared in
    display_item *first;
    display_item *last;
};

struct palette_record {
    uint8_t used;
    STOSD_Region *region;
    uint32_t clut_version; ///< NO_CLUT_VERSION until a CLUT was loaded
    palette_record *next;
};

// Each region created in an epoch takes one planned entry, one slot and normally one palette
// record, and these rings hold 30 each. A page with 31 regions therefore gets 30, and the plan
// reports FAILED for the last.
struct service_pool {
    ring<display_descriptor, SUBT_SERVICE_DISPLAYS> displays;
    ring<planned_region, SUBT_SERVICE_PLANNED_REGIONS> planned;
    ring<display_item, SUBT_SERVICE_DISPLAY_ITEMS> items;
    ring<region_slot, SUBT_SERVICE_REGION_SLOTS> slots;
    ring<palette_record, SUBT_SERVICE_PALETTE_RECORDS> palettes;
};

struct service_handle {
    service_pool *pool;
    // Null until a display is shown, and again after a hide or a new plan. A plan must clear it,
    // since the regions behind the old display have been deleted by then.
    display_descriptor *shown;
    planned_region *planned;  ///< newest first
    palette_record *palettes; ///< newest first
    uint32_t plan;            ///< 1 until the first epoch is planned
    uint32_t ticks_per_second;
    uint32_t epoch;
    void *token; ///< what callers hold: a handle of old never matches a new one
};

service_handle *current_handle;
uintptr_t handle_serial;

/// The current service when `handle` names it, else null.
service_handle *resolve(void *handle)
{
    // The token is compared and not followed as an address, so one kept after termination, or
    // null, just gives null here.
    return current_handle && handle && handle == current_handle->token ? current_handle : nullptr;
}

/// Holds the display-service semaphore for one operation; a failed take is reported and the
/// operation goes on.
class display_lock
{
public:
    explicit display_lock(const char *failure)
        : taken_(subt_semaphore_wait(subt_display_semaphore) == 0)
    {
        if (!taken_)
            kernel::printf("%s", failure);
    }
    // Signals only what was taken; a signal after a failed wait would raise the count and let two
    // operations in at once.
    ~display_lock()
    {
        if (taken_)
            subt_semaphore_signal(subt_display_semaphore);
    }
    display_lock(const display_lock &) = delete;
    display_lock &operator=(const display_lock &) = delete;

private:
    bool taken_;
};

service_handle *NewServiceHandle()
{
    void *handle_memory = memory_allocate(sizeof(service_handle));
    if (!handle_memory) {
        kernel::printf("#### NewServiceHandle: no space **\n");
        return nullptr;
    }
    void *pool_memory = memory_allocate(sizeof(service_pool));
    if (!pool_memory) {
        kernel::printf("#### NewServiceHandle: no space 2 **\n");
        memory_deallocate(handle_memory);
        return nullptr;
    }
    // Both are plain records, all of whose fields start at 0.
    std::memset(handle_memory, 0, sizeof(service_handle));
    std::memset(pool_memory, 0, sizeof(service_pool));
    auto *handle = static_cast<service_handle *>(handle_memory);
    handle->pool = static_cast<service_pool *>(pool_memory);
    // Makes the first prepared page plan an epoch whatever its kind, since there are no regions to
    // draw into yet.
    handle->plan = 1;
    return handle;
}

void DeleteServiceHandle(service_handle *handle)
{
    memory_deallocate(handle->pool);
    memory_deallocate(handle);
}

// Forgets the old plan in one go. The caller must have deleted the layer's regions first, because
// the list that leads to them is dropped here.
void ResetServiceHandle(service_handle *handle)
{
    service_pool &pool = *handle->pool;
    pool.displays.reset();
    pool.planned.reset();
    pool.items.reset();
    pool.slots.reset();
    pool.palettes.reset();
    handle->planned = nullptr;
    handle->palettes = nullptr;
    handle->shown = nullptr;
    // Displays prepared under the previous number no longer match in current_display.
    ++handle->epoch;
}

/// Its items and itself back to their rings.
void free_display(display_descriptor *display)
{
    // Clearing used leaves item->next intact, so the walk can go on through items already given
    // back. The planned regions themselves stay, as they belong to the epoch.
    for (display_item *item = display->first; item; item = item->next)
        item->used = 0;
    display->first = display->last = nullptr;
    display->used = 0;
}

/// Whether the display belongs to the handle's current epoch (else its regions are gone).
bool current_display(const service_handle *handle, const display_descriptor *display)
{
    const display_descriptor *ring = handle->pool->displays.entries;
    bool ours = false;
    // The address is matched against the ring's entries before any field is read, so null or a
    // foreign pointer gives false without being dereferenced.
    for (uint32_t i = 0; i < SUBT_SERVICE_DISPLAYS; ++i)
        ours |= display == &ring[i];
    return ours && display->used && display->epoch == handle->epoch;
}

palette_record *find_palette_record(service_handle *handle, const STOSD_Region *region)
{
    for (palette_record *record = handle->palettes; record; record = record->next) {
        if (record->region == region)
            return record;
    }
    return nullptr;
}

palette_record *NewPaletteRecord(STOSD_Region *region, service_handle *handle)
{
    palette_record *record = handle->pool->palettes.take();
    if (!record)
        return nullptr;
    record->region = region;
    // Marks the record as never loaded, so that update_palette goes on to load the CLUT the first
    // time.
    record->clut_version = NO_CLUT_VERSION;
    record->next = handle->palettes;
    handle->palettes = record;
    return record;
}

planned_region *find_planned(service_handle *handle, uint8_t id)
{
    // New regions are put at the head, so if a page carried the same id twice the one created last
    // is found.
    for (planned_region *planned = handle->planned; planned; planned = planned->next) {
        if (planned->id == id)
            return planned;
    }
    return nullptr;
}

// Null for any other depth, which makes NewOSDRegion refuse the region before it is created.
const STOSD_Colour *default_palette(uint32_t depth)
{
    switch (depth) {
    case 2:
        return subt_default_clut_2bit;
    case 4:
        return subt_default_clut_4bit;
    case 8:
        return subt_default_clut_8bit;
    default:
        return nullptr;
    }
}

// Acquires a slot, the layer region and the planned entry in that order, and undoes the earlier
// steps when a later one fails. The planned entry is taken last, so no failure path has to give it
// back. On success the region is reachable through the planned list, which is how the next plan or
// termination finds it to delete it.
STOSD_Region *NewOSDRegion(uint8_t id, STOSD_RegionParams *params, service_handle *handle)
{
    region_slot *slot = handle->pool->slots.take();
    if (!slot)
        return nullptr;
    const STOSD_Colour *palette = default_palette(params->depth);
    STOSD_Region *region = nullptr;
    // Alignment comes before creation because it may adjust params, which creation then uses. The
    // tests stop at the first failure, so on this path there is no region to delete except where
    // creation itself reported an error or gave none.
    if (osd_align(params) != 0 || !palette || osd_create(params, &region) != 0 || !region) {
        slot->used = 0;
        return nullptr;
    }
    planned_region *planned = nullptr;
    if (osd_palette(region, palette, params->depth) != 0 ||
        !(planned = handle->pool->planned.take())) {
        osd_delete(region);
        slot->used = 0;
        return nullptr;
    }
    slot->region = region;
    planned->id = id;
    planned->drawn_version = NOT_DRAWN;
    planned->slot = slot;
    planned->next = handle->planned;
    handle->planned = planned;
    return region;
}

// Writes CLUT entries over the palette the region already has, one colour at a time. A depth other
// than 2, 4 or 8 loads nothing and returns 0; a layer error stops the loop and is returned, with
// the entries before it already changed.
int UpdateRegionPalette(STOSD_Region *region, const ClutRecord *clut, uint32_t depth)
{
    const ClutEntry *table = nullptr;
    uint32_t entries = 0;
    switch (depth) {
    case 2:
        table = clut->table_2bit;
        entries = 4;
        break;
    case 4:
        table = clut->table_4bit;
        entries = 16;
        break;
    case 8:
        table = clut->table_8bit;
        entries = 256;
        break;
    default:
        return 0;
    }
    if (!table || table == subt_clut_template(entries))
        return 0; // the default palette, as loaded
    for (uint32_t i = 0; i < entries; ++i) {
        const ClutEntry &entry = table[i];
        // Entries whose version differs from the CLUT's are not part of its current version, so
        // the region keeps the colour it has at that index.
        if (entry.version != clut->version)
            continue;
        STOSD_Colour colour{STOSD_COLOUR_TYPE_RGB, 0, 0, 0, entry.transparency};
        subt_ycrcb_to_rgb(entry.y, entry.cr, entry.cb, &colour.r, &colour.g, &colour.b);
        if (const int error = osd_colour(region, i, &colour)) {
            kernel::printf("####UpdateRegionPalette:STOSD_SetRegionPaletteColor, %d", error);
            return error;
        }
    }
    return 0;
}

/// The palette of the region's CLUT, when it changed since it was last loaded.
void update_palette(service_handle *handle, STOSD_Region *region, const RegionRecord *record)
{
    palette_record *palette = find_palette_record(handle, region);
    // Without a palette record or a CLUT the region keeps the palette it was given at creation.
    if (!palette || !record->clut || palette->clut_version == record->clut->version)
        return;
    UpdateRegionPalette(region, record->clut, record->depth);
    palette->clut_version = record->clut->version;
}

// Replaces the whole set of regions: delete the old ones, pause if needed, reset the rings, then
// create one region for each record of the page. The order matters, as the reset drops the links
// needed for deleting and frees the slots needed for creating. A failure does not stop the loop,
// so the remaining regions are still tried, and a creation failure overrides an earlier deletion
// error in the result.
uint32_t STSUBT_OSD_PlanEpoch(const PageRecord *page, service_handle *handle)
{
    uint32_t result = 0;
    bool deleted = false;
    for (planned_region *planned = handle->planned; planned; planned = planned->next) {
        if (!planned->slot || !planned->slot->region)
            continue;
        deleted = true;
        if (osd_delete(planned->slot->region) != 0)
            result = PLAN_DELETE_FAILED;
    }
    // The pause parts the old epoch's regions from the new one's; where either has none, as
    // around the empty page that some coders send just before each new one, there is nothing to
    // part, and the next page is not held back by it.
    if (deleted && page->regions)
        subt_task_delay(handle->ticks_per_second / 25);
    ResetServiceHandle(handle);

    for (const RegionRecord *record = page->regions; record; record = record->next) {
        STOSD_RegionParams params{0, 0, record->width, record->height, record->depth, 1, 1};
        STOSD_Region *region = NewOSDRegion(record->id, &params, handle);
        if (!region) {
            result = FAILED;
            continue;
        }
        // The lists were just reset, so a record is found only if the layer returned the same
        // region earlier in this loop. With no record left the region still exists and is used
        // with its default palette.
        if (!find_palette_record(handle, region) && !NewPaletteRecord(region, handle))
            continue;
        update_palette(handle, region, record);
    }
    // Cleared even when some regions failed, so the next page plans again only if its own kind
    // asks for it.
    handle->plan = 0;
    return result;
}

// The failure text is used as the printf format itself and must hold exactly one %d for the error.
// An error does not stop the loop; last_error ends with the latest one and is left untouched if
// all succeed.
void hide_items(const display_descriptor *display, const char *failure, int *last_error)
{
    for (const display_item *item = display->first; item; item = item->next) {
        if (const int error = osd_hide(item->region->slot->region)) {
            kernel::printf(failure, error);
            *last_error = error;
        }
    }
}

} // namespace

void subt_ycrcb_to_rgb(uint8_t y, uint8_t cr, uint8_t cb, uint8_t *r, uint8_t *g, uint8_t *b)
{
    // The casts drop the fraction: y 235 with neutral chroma gives 1.164 * 219 = 254.9, stored as
    // 254 in each channel.
    const auto convert = [](int yy, int rr, int bb, int out[3]) {
        out[0] = static_cast<int>(1.164 * yy + 1.596 * rr);
        out[1] = static_cast<int>(1.164 * yy - 0.813 * rr - 0.392 * bb);
        out[2] = static_cast<int>(1.164 * yy + 2.017 * bb);
    };
    int yy = y - 16;
    int rr = cr - 128;
    int bb = cb - 128;
    int out[3];
    convert(yy, rr, bb, out);
    const auto outside = [](int v) { return v < 0 || v > 255; };
    // If any channel leaves 0 to 255, all three are computed again with negative offsets raised to
    // 0. For y 0 and neutral chroma the first pass gives -18 and the second 0.
    if (outside(out[0]) || outside(out[1]) || outside(out[2])) {
        yy = yy < 0 ? 0 : yy;
        rr = rr < 0 ? 0 : rr;
        bb = bb < 0 ? 0 : bb;
        convert(yy, rr, bb, out);
    }
    // Still needed after the second pass, which does not lower high values: y 255 with neutral
    // chroma gives 278, cut to 255 here.
    const auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    *r = clamp(out[0]);
    *g = clamp(out[1]);
    *b = clamp(out[2]);
}

void subt_init_default_cluts()
{
    constexpr uint8_t FULL = 255, TWO_THIRDS = 170, HALF = 127, THIRD = 84, SIXTH = 42;
    constexpr uint8_t CODE_50 = 2, CODE_75 = 3;
    const auto colour = [](uint8_t r, uint8_t g, uint8_t b, uint8_t t) {
        return STOSD_Colour{STOSD_COLOUR_TYPE_RGB, r, g, b, t};
    };

    subt_default_clut_2bit[0] = colour(0, 0, 0, STOSD_TRANSPARENT);
    subt_default_clut_2bit[1] = colour(FULL, FULL, FULL, STOSD_OPAQUE);
    subt_default_clut_2bit[2] = colour(0, 0, 0, STOSD_OPAQUE);
    subt_default_clut_2bit[3] = colour(HALF, HALF, HALF, STOSD_OPAQUE);

    for (int i = 0; i < 16; ++i) {
        // The low three bits choose red, green and blue, and the fourth halves the level. Entry 1
        // is full red, entry 9 is red at 127, and entry 8 is opaque black.
        const uint8_t level = i < 8 ? FULL : HALF;
        subt_default_clut_4bit[i] =
            colour(i & 1 ? level : 0, i & 2 ? level : 0, i & 4 ? level : 0, STOSD_OPAQUE);
    }
    // The loop made entry 0 opaque black; it has to be transparent so that pixels of code 0 show
    // what lies beneath.
    subt_default_clut_4bit[0].transparency = STOSD_TRANSPARENT;

    for (int i = 0; i < 256; ++i) {
        const auto bit = [i](int n) { return (i >> (n - 1)) & 1; }; // b1 is the lowest bit
        STOSD_Colour &entry = subt_default_clut_8bit[i];
        if (i == 0) {
            entry = colour(0, 0, 0, STOSD_TRANSPARENT);
        } else if (i < 8) {
            entry = colour(bit(1) * FULL, bit(2) * FULL, bit(3) * FULL, CODE_75);
        } else if (!bit(8)) {
            // Each channel adds a third and two thirds from two separate bits. Entry 17 sets bits
            // 1 and 5, so red is 84 + 170 = 254 and the others are 0; entry 25 is the same red
            // with bit 4 choosing CODE_50.
            const auto level = [&](int low, int high) {
                return static_cast<uint8_t>(bit(low) * THIRD + bit(high) * TWO_THIRDS);
            };
            entry = colour(level(1, 5), level(2, 6), level(3, 7), bit(4) ? CODE_50 : STOSD_OPAQUE);
        } else {
            // The upper half uses smaller steps on a base chosen by bit 4. Entry 145 has base 127
            // and red 127 + 42 + 84 = 253, with green and blue at 127; entry 153 has base 0 and
            // red 126. The largest sum, 253, fits the byte.
            const uint8_t base = bit(4) ? 0 : HALF;
            const auto level = [&](int low, int high) {
                return static_cast<uint8_t>(base + bit(low) * SIXTH + bit(high) * THIRD);
            };
            entry = colour(level(1, 5), level(2, 6), level(3, 7), STOSD_OPAQUE);
        }
    }
}

void *STSUBT_OSD_InitializeService()
{
    display_lock lock("ERROR : STSUBT_OSD_InitializeService : DisplaySemaphore\n");
    service_handle *handle = NewServiceHandle();
    if (!handle) {
        kernel::printf("#### OSD_Initialize_Display: Error creating Service Handle");
        return nullptr;
    }
    current_handle = handle;
    handle->ticks_per_second = subt_ticks_per_second();
    // The serial outlives each service, so a new one gets a different token even if the allocator
    // returns the same address. On wrapping round it skips 0, because a null token means failure.
    handle_serial = handle_serial + 1 ? handle_serial + 1 : 1;
    handle->token = reinterpret_cast<void *>(handle_serial);
    return handle->token;
}

uint32_t STSUBT_OSD_TerminateService(void *handle_word)
{
    display_lock lock("ERROR : STSUBT_OSD_TerminateService : DisplaySemaphore\n");
    service_handle *handle = resolve(handle_word);
    if (!handle)
        return FAILED; // a handle of old is gone already
    uint32_t result = 0;
    // The regions must be deleted before the handle, since the list leading to them lives in the
    // pool. The last deletion error is returned, but the service is gone either way and the token
    // no longer resolves.
    for (planned_region *planned = handle->planned; planned; planned = planned->next) {
        if (planned->slot && planned->slot->region) {
            if (const int error = osd_delete(planned->slot->region))
                result = static_cast<uint32_t>(error);
        }
    }
    DeleteServiceHandle(handle);
    current_handle = nullptr;
    osd_release();
    return result;
}

// Plans an epoch when the page calls for one, then builds the list of regions to show and draws
// the bitmaps that need it. Nothing is moved or shown yet. Once a descriptor has been taken,
// display_out holds it even if the return value is an error from an item or a bitmap, and it stays
// in use until it is hidden, replaced by another shown display or dropped by a new plan.
uint32_t STSUBT_OSD_PrepareDisplay(const PageRecord *page, void *handle_word, void **display_out)
{
    display_lock lock("ERROR : STSUBT_OSD_PrepareDisplay : DisplaySemaphore\n");
    service_handle *handle = resolve(handle_word);
    // Cleared before the checks, so a caller finds null after any failure that comes before the
    // descriptor is taken.
    if (display_out)
        *display_out = nullptr;
    if (!handle || !page || !display_out)
        return FAILED;
    if (page->kind == PAGE_KIND_PLAN || handle->plan) {
        if (const uint32_t error = STSUBT_OSD_PlanEpoch(page, handle)) {
            kernel::printf("#### STSUBT_OSD_PrepareDisplay: error planning epoch\n");
            return error;
        }
    }
    display_descriptor *display = handle->pool->displays.take();
    if (!display)
        return FAILED;
    display->epoch = handle->epoch;
    *display_out = display;

    uint32_t last_error = 0;
    uint32_t bottom = 0;
    for (const VisibleRegion *visible = page->visible; visible; visible = visible->next) {
        const RegionRecord *record = visible->region;
        if (!record)
            continue;
        uint32_t y = visible->y;
        // Regions are kept from overlapping by pushing each one below the last placed. After a
        // region at 500 of height 40, bottom is 540; a next region asking for 530 goes to 540, or
        // to 541 at depth 8.
        if (y <= bottom)
            y = bottom + (record->depth == 8 ? 1 : 0);
        // A region may end exactly at the limit: 540 + 36 = 576 is kept, while 541 + 36 = 577 is
        // left out and bottom stays as it was.
        if (y + record->height > SUBT_SERVICE_LAST_LINE)
            continue;
        bottom = y + record->height;
        planned_region *planned = find_planned(handle, record->id);
        if (!planned)
            continue;
        display_item *item = handle->pool->items.take();
        if (!item) {
            last_error = FAILED;
            continue;
        }
        // Only noted here, so a region already on screen keeps its place until ShowDisplay moves
        // it.
        planned->new_x = visible->x;
        planned->new_y = static_cast<int32_t>(y);
        item->region = planned;
        (display->last ? display->last->next : display->first) = item;
        display->last = item;

        // Same version as last drawn in this epoch, so neither palette nor bitmap is sent again,
        // though the region is still listed for showing.
        if (planned->drawn_version == record->version)
            continue;
        // A region new in this plan is drawn whether or not its bitmap changed since it was last
        // drawn into a region of an earlier plan.
        const bool fresh = planned->drawn_version == NOT_DRAWN;
        planned->drawn_version = record->version;
        STOSD_Region *region = planned->slot->region;
        // The palette goes in before the bitmap, so new pixels are not put under the colours of an
        // older CLUT.
        update_palette(handle, region, record);
        PixelRecord *pixels = record->pixels;
        if (pixels && pixels->bitmap && (pixels->changed || fresh)) {
            const STOSD_Bitmap bitmap{record->depth, record->width, record->height, pixels->bitmap};
            if (const int error = osd_bitmap(region, &bitmap))
                last_error = static_cast<uint32_t>(error);
            else
                pixels->changed = 0;
        }
    }
    return last_error;
}

uint32_t STSUBT_OSD_ShowDisplay(void *handle_word, void *display_word)
{
    display_lock lock("ERROR : STSUBT_OSD_ShowDisplay : DisplaySemaphore\n");
    service_handle *handle = resolve(handle_word);
    auto *display = static_cast<display_descriptor *>(display_word);
    // After a new plan, an older display is refused here, before its items, which point to regions
    // already deleted, can be used.
    if (!handle || !current_display(handle, display))
        return FAILED;
    int last_error = 0;
    // The old display is hidden in full before the new one appears, and its items are walked
    // before free_display empties the list. Showing the same display again hides and shows it but
    // must not free it, since it is still needed below.
    if (display_descriptor *shown = handle->shown) {
        hide_items(shown, "#### STSUBT_OSD_ShowDisplay: error hiding region (%d)\n", &last_error);
        if (shown != display)
            free_display(shown);
    }
    for (const display_item *item = display->first; item; item = item->next) {
        planned_region *planned = item->region;
        STOSD_Region *region = planned->slot->region;
        // Moving happens while the region is hidden if it was in the old display, and is left out
        // when the place has not changed.
        if (planned->x != planned->new_x || planned->y != planned->new_y) {
            planned->x = planned->new_x;
            planned->y = planned->new_y;
            osd_move(region, planned->x, planned->y);
        }
        if (const int error = osd_show(region)) {
            kernel::printf("#### STSUBT_OSD_ShowDisplay: error show Region (%d)\n", error);
            last_error = error;
        }
    }
    handle->shown = display;
    return static_cast<uint32_t>(last_error);
}

uint32_t STSUBT_OSD_HideDisplay(void *handle_word, void *display_word)
{
    display_lock lock("ERROR : STSUBT_OSD_HideDisplay : DisplaySemaphore\n");
    service_handle *handle = resolve(handle_word);
    auto *display = static_cast<display_descriptor *>(display_word);
    if (!handle)
        return FAILED;
    int last_error = 0;
    // A display of an earlier epoch, or null, is not an error: its regions went with their plan,
    // so there is nothing to hide and the result is 0.
    if (current_display(handle, display)) {
        hide_items(display, "#### STSUBT_OSD_HideDisplay: error hiding Region (%d)\n", &last_error);
        free_display(display);
    }
    handle->shown = nullptr;
    return static_cast<uint32_t>(last_error);
}

subt_service_usage subt_service_usage_now()
{
    // Takes the same semaphore as the operations, so the five counts belong to one moment and the
    // pool cannot be freed while they are read.
    display_lock lock("");
    if (!current_handle)
        return {};
    const service_pool &pool = *current_handle->pool;
    return {pool.displays.in_use(), pool.planned.in_use(), pool.items.in_use(), pool.slots.in_use(),
            pool.palettes.in_use()};
}
