// The composition and pixel buffers of the subtitle decoder.
#include "mw/subtitle/subt_comp.h"

#include <cstring>
#include <initializer_list>

#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t SLOT_RECORD_BYTES = 16;

ClutEntry template_2bit[4];
ClutEntry template_4bit[16];
ClutEntry template_8bit[256];

struct templates_filler {
    templates_filler()
    {
        for (ClutEntry *table : {template_2bit, template_4bit, template_8bit}) {
            const uint32_t entries = table == template_2bit ? 4 : table == template_4bit ? 16 : 256;
            for (uint32_t i = 0; i < entries; ++i)
                table[i] = {SUBT_CLUT_ENTRY_UNDEFINED, {0, 0}, 0, 0, 0, SUBT_TRANSPARENT};
        }
    }
};
const templates_filler fill_templates;

bool fits(const CompBuffer *buffer, uint32_t bytes)
{
    return uint64_t{buffer->Epoch_AllocatedBytes} + buffer->DisplaySet_AllocatedBytes + bytes <=
           buffer->EpochBufferSize;
}

void *epoch_allocate(CompBuffer *buffer, uint32_t bytes)
{
    if (!fits(buffer, bytes))
        return nullptr;
    void *block = buffer->epoch_free;
    buffer->epoch_free += bytes;
    buffer->Epoch_AllocatedBytes += bytes;
    std::memset(block, 0, bytes);
    return block;
}

void *display_set_allocate(CompBuffer *buffer, uint32_t bytes)
{
    if (!fits(buffer, bytes))
        return nullptr;
    buffer->display_set_free -= bytes;
    buffer->DisplaySet_AllocatedBytes += bytes;
    std::memset(buffer->display_set_free, 0, bytes);
    return buffer->display_set_free;
}

/// A slot is listed by the pending page, or by a page handed to the display side that has not
/// yet reported it done with.
bool slot_free(const VisibleRegion &slot)
{
    if (slot.owner == 0)
        return true;
    if (slot.owner == SubtHandle.pending_serial)
        return false;
    return !slot.handed || slot.owner <= SubtHandle.done_serial;
}

} // namespace

const ClutEntry *subt_clut_template(uint32_t entries)
{
    switch (entries) {
    case 4:
        return template_2bit;
    case 16:
        return template_4bit;
    case 256:
        return template_8bit;
    default:
        return nullptr;
    }
}

CompBuffer *CompBuffer_Create(uint32_t size, uint32_t slots)
{
    if (size <= SLOT_RECORD_BYTES * slots)
        return nullptr;
    auto *buffer = static_cast<CompBuffer *>(memory_allocate(sizeof(CompBuffer)));
    if (!buffer)
        return nullptr;
    *buffer = {};
    const uint32_t data_bytes = size - SLOT_RECORD_BYTES * slots;
    buffer->data_start = static_cast<uint8_t *>(memory_allocate(data_bytes));
    buffer->slots = static_cast<VisibleRegion *>(memory_allocate(sizeof(VisibleRegion) * slots));
    if (!buffer->data_start || !buffer->slots) {
        memory_deallocate(buffer->data_start);
        memory_deallocate(buffer->slots);
        memory_deallocate(buffer);
        return nullptr;
    }
    buffer->EpochBufferSize = data_bytes;
    buffer->data_end = buffer->data_start + data_bytes;
    buffer->slot_count = slots;
    CompBuffer_Reset(buffer);
    return buffer;
}

void CompBuffer_Reset(CompBuffer *buffer)
{
    buffer->epoch_free = buffer->data_start;
    buffer->display_set_free = buffer->data_end;
    buffer->Epoch_AllocatedBytes = 0;
    buffer->DisplaySet_AllocatedBytes = 0;
    buffer->regions = nullptr;
    buffer->cluts = nullptr;
    std::memset(static_cast<void *>(buffer->slots), 0, sizeof(VisibleRegion) * buffer->slot_count);
    buffer->next_slot = buffer->slots;
    buffer->slot_index = 0;
}

void CompBuffer_NewDisplaySet(CompBuffer *buffer)
{
    buffer->display_set_free = buffer->data_end;
    buffer->DisplaySet_AllocatedBytes = 0;
    for (RegionRecord *region = buffer->regions; region; region = region->next)
        region->objects = nullptr;
}

RegionRecord *CompBuffer_NewRegion(CompBuffer *buffer, const RegionRecord &record)
{
    auto *region = static_cast<RegionRecord *>(epoch_allocate(buffer, sizeof(RegionRecord)));
    if (!region)
        return nullptr;
    *region = record;
    region->next = buffer->regions;
    buffer->regions = region;
    return region;
}

RegionRecord *CompBuffer_FindRegion(const CompBuffer *buffer, uint8_t id)
{
    for (RegionRecord *region = buffer->regions; region; region = region->next) {
        if (region->id == id)
            return region;
    }
    return nullptr;
}

ClutRecord *CompBuffer_NewCLUT(CompBuffer *buffer, uint8_t id)
{
    auto *clut = static_cast<ClutRecord *>(epoch_allocate(buffer, sizeof(ClutRecord)));
    if (!clut)
        return nullptr;
    clut->id = id;
    clut->default_2bit = clut->default_4bit = clut->default_8bit = 1;
    clut->table_2bit = template_2bit;
    clut->table_4bit = template_4bit;
    clut->table_8bit = template_8bit;
    clut->next = buffer->cluts;
    buffer->cluts = clut;
    return clut;
}

ClutRecord *CompBuffer_FindCLUT(const CompBuffer *buffer, uint8_t id)
{
    for (ClutRecord *clut = buffer->cluts; clut; clut = clut->next) {
        if (clut->id == id)
            return clut;
    }
    return nullptr;
}

int CompBuffer_AllocateCLUT(CompBuffer *buffer, ClutRecord *clut, uint32_t entries)
{
    const ClutEntry *source = subt_clut_template(entries);
    if (!source)
        return 2;
    const uint32_t bytes = entries * sizeof(ClutEntry);
    auto *table = static_cast<ClutEntry *>(epoch_allocate(buffer, bytes));
    if (!table) {
        kernel::printf("** CompBuffer_AllocateCLUT: no space **\n");
        kernel::printf("Epoch_AllocatedBytes = %d\n",
                       static_cast<int>(buffer->Epoch_AllocatedBytes));
        kernel::printf("DisplaySet_AllocatedBytes = %d\n",
                       static_cast<int>(buffer->DisplaySet_AllocatedBytes));
        kernel::printf("EpochBufferSize = %d\n", static_cast<int>(buffer->EpochBufferSize));
        kernel::printf("CLUT_table_size = %d\n", static_cast<int>(bytes));
        return 1;
    }
    std::memcpy(table, source, bytes);
    switch (entries) {
    case 4:
        clut->table_2bit = table;
        clut->default_2bit = 0;
        break;
    case 16:
        clut->table_4bit = table;
        clut->default_4bit = 0;
        break;
    default:
        clut->table_8bit = table;
        clut->default_8bit = 0;
        break;
    }
    return 0;
}

ObjectRef *CompBuffer_NewObject(CompBuffer *buffer, RegionRecord *region, uint16_t id, uint16_t x,
                                uint16_t y)
{
    auto *object = static_cast<ObjectRef *>(display_set_allocate(buffer, sizeof(ObjectRef)));
    if (!object)
        return nullptr;
    *object = {id, x, y, region->objects};
    region->objects = object;
    return object;
}

VisibleRegion *CompBuffer_NewVisibleRegion(CompBuffer *buffer, uint8_t id, uint16_t x, uint16_t y,
                                           uint8_t kind, uint32_t serial)
{
    RegionRecord *region = nullptr;
    if (kind == PAGE_KIND_NORMAL) {
        region = CompBuffer_FindRegion(buffer, id);
        if (!region)
            return nullptr;
    }
    // Unlike a plain ring, a slot that a page still lists is passed over, so that no page in the
    // display queues sees its list change under it.
    for (uint32_t tried = 0; tried < buffer->slot_count; ++tried) {
        VisibleRegion *slot = buffer->slots + buffer->slot_index;
        buffer->slot_index = (buffer->slot_index + 1) % buffer->slot_count;
        buffer->next_slot = buffer->slots + buffer->slot_index;
        if (slot_free(*slot)) {
            *slot = {id, region, x, y, nullptr, serial, 0};
            return slot;
        }
    }
    return nullptr;
}

int CompBuffer_BoundVisibleRegions(PageRecord *page)
{
    for (VisibleRegion *visible = page->visible; visible; visible = visible->next) {
        RegionRecord *region = page->regions;
        while (region && region->id != visible->id)
            region = region->next;
        if (!region)
            return 1;
        visible->region = region;
    }
    return 0;
}

uint8_t *CompBuffer_GetDisplaySetMark(const CompBuffer *buffer)
{
    return buffer->display_set_free;
}

void CompBuffer_SetDisplaySetMark(CompBuffer *buffer, uint8_t *mark)
{
    buffer->display_set_free = mark;
    buffer->DisplaySet_AllocatedBytes = static_cast<uint32_t>(buffer->data_end - mark);
}

ObjectPlacement *CompBuffer_NewPlacement(CompBuffer *buffer)
{
    return static_cast<ObjectPlacement *>(display_set_allocate(buffer, sizeof(ObjectPlacement)));
}

PixelBuffer *PixelBuffer_Create(uint32_t size)
{
    auto *buffer = static_cast<PixelBuffer *>(memory_allocate(sizeof(PixelBuffer)));
    if (!buffer)
        return nullptr;
    buffer->base = static_cast<uint8_t *>(memory_allocate(size));
    if (!buffer->base) {
        memory_deallocate(buffer);
        return nullptr;
    }
    buffer->size = size;
    PixelBuffer_Reset(buffer);
    return buffer;
}

void PixelBuffer_Reset(PixelBuffer *buffer)
{
    buffer->used = 0;
    buffer->free = buffer->base;
}

PixelRecord *PixelBuffer_Allocate(PixelBuffer *buffer, uint16_t width, uint16_t height,
                                  uint8_t depth, uint64_t bytes)
{
    const uint64_t need = (bytes + 3) / 4 * 4 + sizeof(PixelRecord);
    if (buffer->used + need > buffer->size)
        return nullptr;
    auto *record = reinterpret_cast<PixelRecord *>(buffer->free);
    *record = {0, width, height, depth, buffer->free + sizeof(PixelRecord)};
    buffer->free += need;
    buffer->used += static_cast<uint32_t>(need);
    return record;
}
