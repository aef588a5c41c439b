// The decoder's two buffers: cBuffer, a ring of variable-size packets between the PES filter and
// the segment processor, and fcBuffer, a FIFO of fixed-size items between the segment processor,
// the engine and the display timer.
//
// Each buffer has one writer task and one reader task; a counting mutex guards its fields and two
// counting semaphores pace the two sides. Task level only.
#pragma once

#include <cstdint>

#include "mw/subtitle/subt_port.h"

// ---- cBuffer

/// A packet in storage: this header, then the data padded to a multiple of 4. A wrap marker is a
/// header with `wrap` 1 whose size is the bytes left before the end minus 8.
struct cBuffer_header {
    uint32_t size; ///< the data's true length
    uint32_t wrap;
};
static_assert(sizeof(cBuffer_header) == 8);

struct cBuffer {
    uint32_t size; ///< bytes of storage, a multiple of 4
    uint32_t used; ///< taken by packets and wrap markers
    uint8_t *start;
    uint8_t *head; ///< the oldest packet's header
    uint8_t *tail; ///< where the next header goes
    uint8_t *end;
    subt_semaphore space; ///< initial count 10: one taken after every insert attempt
    subt_semaphore data;  ///< one given for each packet stored
    subt_semaphore mutex; ///< guards the fields above
    volatile uint32_t abort;
};

constexpr int CBUFFER_OK = 0;
constexpr int CBUFFER_ABORTED = 2;
constexpr int CBUFFER_TOO_LARGE = 3;

/// Storage of `size` rounded up to 4 bytes; null (and `*rounded` 0) when any part cannot be made.
cBuffer *cBuffer_Create(uint32_t size, uint32_t *rounded);
/// Copies the packet in, blocking while there is no room: CBUFFER_OK, CBUFFER_ABORTED, or
/// CBUFFER_TOO_LARGE when its aligned size + 8 exceeds the storage.
int cBuffer_Insert(cBuffer *buffer, const void *data, uint32_t size);
/// The oldest packet, left in the buffer; blocks while it is empty. CBUFFER_OK, or
/// CBUFFER_ABORTED with both outputs 0.
int cBuffer_Peek(cBuffer *buffer, uint32_t *size, uint8_t **data);
/// Drops the oldest packet: CBUFFER_OK, or CBUFFER_ABORTED while aborted.
int cBuffer_Release(cBuffer *buffer);
/// Empties it and clears the abort flag.
void cBuffer_Flush(cBuffer *buffer);

// ---- fcBuffer

struct fcBuffer {
    uint8_t *Buffer_p;
    uint32_t count; ///< capacity in items
    uint32_t item_size;
    uint32_t head;
    uint32_t tail;
    uint32_t NumItemStored;
    volatile uint32_t abort;
    volatile subt_semaphore SpaceAvailable_p; ///< initial count `count`
    volatile subt_semaphore DataAvailable_p;  ///< initial count 0
    subt_semaphore mutex;
};

constexpr int FCBUFFER_OK = 0;
constexpr int FCBUFFER_FAILED = 1;
constexpr int FCBUFFER_TIMEOUT = 2;
constexpr int FCBUFFER_DROPPED = 3;

fcBuffer *fcBuffer_Create(uint32_t count, uint32_t item_size);
/// Blocks while full: FCBUFFER_OK, FCBUFFER_FAILED when the wait fails, or FCBUFFER_DROPPED when,
/// after an abort, the item was dropped (so the caller learns that it was not stored).
int fcBuffer_Insert(fcBuffer *buffer, const void *item);
/// Blocks while empty: FCBUFFER_OK, or FCBUFFER_FAILED when aborted or the wait fails.
int fcBuffer_Remove(fcBuffer *buffer, void *item);
/// Waits at most `ticks`: FCBUFFER_OK, FCBUFFER_TIMEOUT, or FCBUFFER_FAILED when aborted, empty or
/// the wait fails.
int fcBuffer_Remove_Timeout(fcBuffer *buffer, void *item, int32_t ticks);
int fcBuffer_IsEmpty(const fcBuffer *buffer);
/// Sets the abort flag and gives one DataAvailable_p token, so that a blocked remove returns.
void fcBuffer_AbortRemove(fcBuffer *buffer);
/// Sets the abort flag and gives one SpaceAvailable_p token, so that a blocked insert returns.
void fcBuffer_AbortInsert(fcBuffer *buffer);
/// Empties it, clears the abort flag and makes both counting semaphores afresh.
void fcBuffer_Flush(fcBuffer *buffer);
