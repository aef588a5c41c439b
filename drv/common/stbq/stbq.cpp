// Bounded queues.
#include "drv/common/stbq/stbq.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr char MAGIC[] = {'S', 'T', 'B', 'Q', 'C', 'B', '_', '_'};

stbq_control_block *chain;

bool is_queue(const stbq_control_block *queue)
{
    return queue && queue != STBQ_INVALID && std::memcmp(queue, MAGIC, sizeof MAGIC) == 0;
}

/// The link that points to `queue`, or the chain's final null link.
stbq_control_block **link_of(const stbq_control_block *queue)
{
    stbq_control_block **link = &chain;
    while (*link && *link != queue)
        link = &(*link)->next;
    return link;
}

/// The element `steps` after `position`, wrapping at the area's end.
uint8_t *advance(const stbq_control_block *queue, const uint8_t *position, uint32_t steps)
{
    const uint32_t area_size = queue->area_end - queue->area_begin;
    const uint32_t offset = position - queue->area_begin + steps * queue->element_size;
    return queue->area_begin + (offset >= area_size ? offset - area_size : offset);
}

void copy_element(const stbq_control_block *queue, void *to, const void *from, size_t length)
{
    std::memcpy(to, from, std::min<size_t>(length, queue->element_size));
}

/// Whether a queue that had the semaphore `free_slots` before a wait is still there. It can be
/// deleted between the wake-up and the waiter's turn, and its memory given to another queue.
bool outlived_wait(const stbq_control_block *queue, os_sem_id free_slots)
{
    return *link_of(queue) && queue->free_slots == free_slots;
}

void release(stbq_control_block *queue)
{
    std::memset(queue->magic, 0, sizeof queue->magic);
    os_delete_semaphore(queue->free_slots);
    os_delete_semaphore(queue->used_slots);
    kernel::free(queue);
}

void unlink_and_release(stbq_control_block **link)
{
    stbq_control_block *queue = *link;
    *link = queue->next;
    release(queue);
}

} // namespace

stbq_control_block *stbq_create(uint32_t element_size, uint32_t element_count)
{
    const uint64_t area_size = uint64_t{element_size} * element_count;
    if (area_size > SIZE_MAX - sizeof(stbq_control_block))
        return STBQ_INVALID;
    auto *queue = static_cast<stbq_control_block *>(
        kernel::calloc(1, sizeof(stbq_control_block) + static_cast<size_t>(area_size)));
    if (!queue)
        return STBQ_INVALID;

    queue->element_size = element_size;
    queue->element_count = element_count;
    queue->area_begin = reinterpret_cast<uint8_t *>(queue + 1);
    queue->area_end = queue->area_begin + area_size;
    queue->read_position = queue->write_position = queue->area_begin;
    queue->free_slots = os_create_semaphore(static_cast<int>(element_count));
    queue->used_slots = os_create_semaphore(0);
    if (!queue->free_slots || !queue->used_slots) {
        release(queue);
        return STBQ_INVALID;
    }
    *link_of(nullptr) = queue;
    std::memcpy(queue->magic, MAGIC, sizeof MAGIC);
    return queue;
}

void stbq_delete(stbq_control_block *queue)
{
    if (!queue) {
        while (chain)
            unlink_and_release(&chain);
    } else if (stbq_control_block **link = link_of(queue); is_queue(*link)) {
        unlink_and_release(link);
    }
}

int stbq_put(stbq_control_block *queue, const void *data, size_t length)
{
    if (!is_queue(queue))
        return -1;
    const os_sem_id free_slots = queue->free_slots;
    if (os_wait_semaphore(free_slots, OS_WAIT_FOREVER) != 0)
        return -1;

    int result = -1;
    const int key = os_enter_critical();
    if (outlived_wait(queue, free_slots)) {
        copy_element(queue, queue->write_position, data, length);
        queue->write_position = advance(queue, queue->write_position, 1);
        ++queue->used_count;
        os_signal_semaphore(queue->used_slots);
        result = 0;
    }
    os_exit_critical(key);
    return result;
}

int stbq_get(stbq_control_block *queue, void *buffer, size_t length)
{
    if (!is_queue(queue))
        return -1;
    const os_sem_id free_slots = queue->free_slots;
    if (os_wait_semaphore(queue->used_slots, OS_WAIT_FOREVER) != 0)
        return -1;

    int result = -1;
    const int key = os_enter_critical();
    if (outlived_wait(queue, free_slots)) {
        copy_element(queue, buffer, queue->read_position, length);
        queue->read_position = advance(queue, queue->read_position, 1);
        result = static_cast<int>(--queue->used_count);
        os_signal_semaphore(free_slots);
    }
    os_exit_critical(key);
    return result;
}

int stbq_peek(stbq_control_block *queue, uint32_t index, void *buffer, size_t length)
{
    if (!is_queue(queue))
        return -1;
    const int key = os_enter_critical();
    const uint32_t count = queue->used_count;
    if (count > 0) {
        const uint8_t *element = advance(queue, queue->read_position, std::min(index, count - 1));
        copy_element(queue, buffer, element, length);
    }
    os_exit_critical(key);
    return static_cast<int>(count);
}

int stbq_count(const stbq_control_block *queue)
{
    return is_queue(queue) ? static_cast<int>(queue->used_count) : 0;
}
