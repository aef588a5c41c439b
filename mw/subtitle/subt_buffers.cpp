// The decoder's packet ring (cBuffer) and item FIFO (fcBuffer).
#include "mw/subtitle/subt_buffers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t CBUFFER_SPACE_TOKENS = 10;
constexpr uint32_t HEADER_BYTES = sizeof(cBuffer_header);

uint32_t round4(uint32_t bytes)
{
    return (bytes + 3) & ~3u;
}

cBuffer_header header_at(const uint8_t *at)
{
    cBuffer_header header{};
    std::memcpy(&header, at, sizeof header);
    return header;
}

void write_packet(uint8_t *at, const void *data, uint32_t size, uint32_t wrap)
{
    const cBuffer_header header = {size, wrap};
    std::memcpy(at, &header, sizeof header);
    if (data)
        std::memcpy(at + HEADER_BYTES, data, size);
}

void take_away(cBuffer *buffer, uint32_t bytes)
{
    buffer->used = bytes < buffer->used ? buffer->used - bytes : 0;
}

/// Under the mutex: a wrap marker at the head sends the head to the start.
void skip_wrap_marker(cBuffer *buffer)
{
    if (buffer->used == 0)
        return;
    const cBuffer_header header = header_at(buffer->head);
    if (header.wrap != 1)
        return;
    buffer->head = buffer->start;
    take_away(buffer, round4(header.size) + HEADER_BYTES);
}

/// Under the mutex: stores the packet if it fits now.
bool place(cBuffer *buffer, const void *data, uint32_t size, uint32_t need)
{
    if (buffer->used + need > buffer->size)
        return false;
    uint8_t *at = nullptr;
    if (buffer->tail >= buffer->head) {
        const uint32_t to_end = static_cast<uint32_t>(buffer->end - buffer->tail);
        if (to_end >= need && (to_end == need || to_end - need >= HEADER_BYTES)) {
            at = buffer->tail;
        } else if (static_cast<uint32_t>(buffer->head - buffer->start) >= need) {
            write_packet(buffer->tail, nullptr, to_end - HEADER_BYTES, 1);
            buffer->used += to_end;
            at = buffer->start;
        }
    } else if (static_cast<uint32_t>(buffer->head - buffer->tail) >= need) {
        at = buffer->tail;
    }
    if (!at)
        return false;
    write_packet(at, data, size, 0);
    buffer->tail = at + need == buffer->end ? buffer->start : at + need;
    buffer->used += need;
    subt_semaphore_signal(buffer->data);
    return true;
}

} // namespace

cBuffer *cBuffer_Create(uint32_t size, uint32_t *rounded)
{
    if (rounded)
        *rounded = 0;
    const uint32_t bytes = round4(size);
    auto *buffer = static_cast<cBuffer *>(memory_allocate(sizeof(cBuffer)));
    if (!buffer)
        return nullptr;
    *buffer = {};
    buffer->start = static_cast<uint8_t *>(memory_allocate(bytes));
    buffer->space = subt_semaphore_create_fifo(CBUFFER_SPACE_TOKENS);
    buffer->data = subt_semaphore_create_fifo(0);
    buffer->mutex = subt_semaphore_create_fifo(1);
    if (!buffer->start || !buffer->space || !buffer->data || !buffer->mutex) {
        for (subt_semaphore semaphore : {buffer->space, buffer->data, buffer->mutex}) {
            if (semaphore)
                subt_semaphore_delete(semaphore);
        }
        memory_deallocate(buffer->start);
        memory_deallocate(buffer);
        return nullptr;
    }
    buffer->size = bytes;
    buffer->head = buffer->tail = buffer->start;
    buffer->end = buffer->start + bytes;
    if (rounded)
        *rounded = bytes;
    return buffer;
}

int cBuffer_Insert(cBuffer *buffer, const void *data, uint32_t size)
{
    const uint64_t need = uint64_t{round4(size)} + HEADER_BYTES;
    if (size > buffer->size || need > buffer->size)
        return CBUFFER_TOO_LARGE;
    if (buffer->abort)
        return CBUFFER_ABORTED;
    bool placed = false;
    do {
        subt_semaphore_wait(buffer->mutex);
        placed = place(buffer, data, size, static_cast<uint32_t>(need));
        subt_semaphore_signal(buffer->mutex);
        subt_semaphore_wait(buffer->space);
    } while (!placed && !buffer->abort);
    return buffer->abort ? CBUFFER_ABORTED : CBUFFER_OK;
}

int cBuffer_Peek(cBuffer *buffer, uint32_t *size, uint8_t **data)
{
    for (;;) {
        subt_semaphore_wait(buffer->mutex);
        skip_wrap_marker(buffer);
        if (buffer->used > 0) {
            *size = header_at(buffer->head).size;
            *data = buffer->head + HEADER_BYTES;
            // The token stays with the packet until it is released.
            subt_semaphore_signal(buffer->data);
            subt_semaphore_signal(buffer->mutex);
            subt_semaphore_wait(buffer->data);
            return CBUFFER_OK;
        }
        subt_semaphore_signal(buffer->mutex);
        if (buffer->abort)
            break;
        subt_semaphore_wait(buffer->data);
        if (buffer->abort)
            break;
    }
    *size = 0;
    *data = nullptr;
    return CBUFFER_ABORTED;
}

int cBuffer_Release(cBuffer *buffer)
{
    subt_semaphore_wait(buffer->mutex);
    bool dropped = false;
    if (buffer->used > 0 && !buffer->abort) {
        skip_wrap_marker(buffer);
        if (buffer->used > 0) {
            const uint32_t bytes = HEADER_BYTES + round4(header_at(buffer->head).size);
            buffer->head += bytes;
            if (buffer->head >= buffer->end)
                buffer->head = buffer->start;
            take_away(buffer, bytes);
            if (buffer->used == 0)
                buffer->head = buffer->tail = buffer->start;
            dropped = true;
        }
    }
    const bool aborted = buffer->abort != 0;
    subt_semaphore_signal(buffer->mutex);
    if (dropped)
        subt_semaphore_signal(buffer->space);
    return aborted ? CBUFFER_ABORTED : CBUFFER_OK;
}

void cBuffer_Flush(cBuffer *buffer)
{
    subt_semaphore_wait(buffer->mutex);
    buffer->head = buffer->tail = buffer->start;
    buffer->used = 0;
    buffer->abort = 0;
    subt_semaphore_signal(buffer->mutex);
}

// ---- fcBuffer

fcBuffer *fcBuffer_Create(uint32_t count, uint32_t item_size)
{
    auto *buffer = static_cast<fcBuffer *>(memory_allocate(sizeof(fcBuffer)));
    if (!buffer) {
        kernel::printf("ERROR :: fcBuffer_Create : memory_allocate : fcbuffer_p\n");
        return nullptr;
    }
    *buffer = {};
    buffer->Buffer_p = static_cast<uint8_t *>(memory_allocate(size_t{count} * item_size));
    if (!buffer->Buffer_p) {
        kernel::printf("ERROR :: fcBuffer_Create : memory_allocate : fcbuffer_p->Buffer_p\n");
        memory_deallocate(buffer);
        return nullptr;
    }
    buffer->count = count;
    buffer->item_size = item_size;
    buffer->SpaceAvailable_p = subt_semaphore_create_fifo(static_cast<int>(count));
    buffer->DataAvailable_p = subt_semaphore_create_fifo(0);
    buffer->mutex = subt_semaphore_create(1);
    if (!buffer->SpaceAvailable_p || !buffer->DataAvailable_p || !buffer->mutex) {
        for (subt_semaphore semaphore :
             {buffer->SpaceAvailable_p, buffer->DataAvailable_p, buffer->mutex}) {
            if (semaphore)
                subt_semaphore_delete(semaphore);
        }
        memory_deallocate(buffer->Buffer_p);
        memory_deallocate(buffer);
        return nullptr;
    }
    return buffer;
}

int fcBuffer_Insert(fcBuffer *buffer, const void *item)
{
    if (subt_semaphore_wait(buffer->SpaceAvailable_p) != 0) {
        kernel::printf("ERR : fcBuffer_Insert : SpaceAvailable_p wait \n");
        return FCBUFFER_FAILED;
    }
    subt_semaphore_wait(buffer->mutex);
    const bool aborted = buffer->abort != 0;
    if (!aborted) {
        std::memcpy(buffer->Buffer_p + buffer->tail * buffer->item_size, item, buffer->item_size);
        buffer->tail = (buffer->tail + 1) % buffer->count;
        ++buffer->NumItemStored;
        subt_semaphore_signal(buffer->DataAvailable_p);
    } else {
        subt_semaphore_signal(buffer->SpaceAvailable_p);
    }
    subt_semaphore_signal(buffer->mutex);
    return aborted ? FCBUFFER_DROPPED : FCBUFFER_OK;
}

namespace
{

/// After a DataAvailable_p token: takes the head item out unless aborted or empty.
int take_head(fcBuffer *buffer, void *item)
{
    subt_semaphore_wait(buffer->mutex);
    const bool taken = !buffer->abort && buffer->NumItemStored > 0;
    if (taken) {
        std::memcpy(item, buffer->Buffer_p + buffer->head * buffer->item_size, buffer->item_size);
        buffer->head = (buffer->head + 1) % buffer->count;
        --buffer->NumItemStored;
    }
    subt_semaphore_signal(buffer->mutex);
    if (!taken)
        return FCBUFFER_FAILED;
    subt_semaphore_signal(buffer->SpaceAvailable_p);
    return FCBUFFER_OK;
}

} // namespace

int fcBuffer_Remove(fcBuffer *buffer, void *item)
{
    if (subt_semaphore_wait(buffer->DataAvailable_p) != 0) {
        kernel::printf("ERR : fcBuffer_Remove : DataAvailable_p wait \n");
        return FCBUFFER_FAILED;
    }
    return take_head(buffer, item);
}

int fcBuffer_Remove_Timeout(fcBuffer *buffer, void *item, int32_t ticks)
{
    switch (subt_semaphore_wait_timeout(buffer->DataAvailable_p, &ticks)) {
    case 0:
        return take_head(buffer, item);
    case 1:
        return FCBUFFER_TIMEOUT;
    default:
        kernel::printf("ERR : fcBuffer_Remove_Timeout : DataAvailable_p wait \n");
        return FCBUFFER_FAILED;
    }
}

int fcBuffer_IsEmpty(const fcBuffer *buffer)
{
    return buffer->NumItemStored == 0 ? 1 : 0;
}

void fcBuffer_AbortRemove(fcBuffer *buffer)
{
    buffer->abort = 1;
    subt_semaphore_signal(buffer->DataAvailable_p);
}

void fcBuffer_AbortInsert(fcBuffer *buffer)
{
    buffer->abort = 1;
    subt_semaphore_signal(buffer->SpaceAvailable_p);
}

void fcBuffer_Flush(fcBuffer *buffer)
{
    subt_semaphore_wait(buffer->mutex);
    subt_semaphore_delete(buffer->SpaceAvailable_p);
    subt_semaphore_delete(buffer->DataAvailable_p);
    buffer->SpaceAvailable_p = subt_semaphore_create_fifo(static_cast<int>(buffer->count));
    buffer->DataAvailable_p = subt_semaphore_create_fifo(0);
    buffer->head = buffer->tail = 0;
    buffer->NumItemStored = 0;
    buffer->abort = 0;
    subt_semaphore_signal(buffer->mutex);
}
