// Bounded queues: rings of fixed-size elements between producer and consumer tasks.
//
// Any number of tasks may put and get; both wait without limit, so neither is for interrupt level.
// Creation and deletion are not guarded against each other. Every operation refuses a pointer to
// something that is not a queue, null and STBQ_INVALID included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drv/common/os/os.h"

/// Allocated in one piece with its element area, which follows it.
struct stbq_control_block {
    char magic[8]; ///< "STBQCB__" while the queue is valid
    uint32_t element_size;
    uint32_t element_count;
    uint32_t used_count;
    uint8_t *area_begin;
    uint8_t *area_end;
    uint8_t *read_position;
    uint8_t *write_position;
    stbq_control_block *next;
    os_sem_id free_slots;
    os_sem_id used_slots;
};

/// The address -1: the result of a failed creation.
#define STBQ_INVALID (reinterpret_cast<stbq_control_block *>(-1))

stbq_control_block *stbq_create(uint32_t element_size, uint32_t element_count);
/// Deletes the queue, or every queue when it is null. A task waiting on it gets -1.
void stbq_delete(stbq_control_block *queue);

// These three copy `length` bytes, but never more than one element.

/// Waits for a free slot and appends an element. 0, or -1.
int stbq_put(stbq_control_block *queue, const void *data, size_t length);
/// Waits for an element and removes it. The number of elements left, or -1.
int stbq_get(stbq_control_block *queue, void *buffer, size_t length);
/// Copies element `index` (0 the oldest; beyond the last, the newest) and leaves it queued.
/// The number of elements (0: nothing was copied), or -1.
int stbq_peek(stbq_control_block *queue, uint32_t index, void *buffer, size_t length);

/// The number of elements; 0 for something that is not a queue.
int stbq_count(const stbq_control_block *queue);
