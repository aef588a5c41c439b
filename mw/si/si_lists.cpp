// The section lists between the SI manager's callbacks and the parser, and the section checks.
#include <cstring>

#include "mw/si/si_manager.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

int (*si_largest_free_block)() = memFindMax;

si_path_counts si_path_counters;

namespace
{

struct section_list {
    si_section_node *head;
    si_section_node *tail;
};

section_list lists[SI_LIST_COUNT];

/// Empties every list on a short heap: their tables are captured again or time out (the manager
/// resets their trackers).
void give_up_lists()
{
    uint32_t held = 0;
    {
        const int key = os_enter_critical();
        for (const section_list &list : lists) {
            for (const si_section_node *node = list.head; node; node = node->next)
                ++held;
        }
        os_exit_critical(key);
    }
    si_path_counters.refused += held + 1;
    si_free_section_lists();
    si_manager_reset_all_trackers();
}

constexpr uint32_t crc_entry(uint32_t index)
{
    uint32_t crc = index << 24;
    for (int bit = 0; bit < 8; ++bit)
        crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    return crc;
}

struct crc_table {
    uint32_t entries[256];
    constexpr crc_table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
            entries[i] = crc_entry(i);
    }
};

constexpr crc_table CRC_TABLE;

} // namespace

int make_si_section_list(si_list_id list, const uint8_t *section, uint32_t length)
{
    const int largest = si_largest_free_block();
    if (largest < SI_HEAP_FLOOR_BYTES) {
        kernel::printf("%d make_si_section_list(), The Memory left is %d KBytes.\n", list,
                       largest / 1024);
        give_up_lists();
        return -1;
    }
    auto *node = static_cast<si_section_node *>(kernel::malloc(sizeof(si_section_node)));
    if (!node) {
        kernel::printf("%d make_si_section_list(), Memory is not enough.\n", list);
        give_up_lists();
        return -1;
    }
    node->section = static_cast<uint8_t *>(kernel::malloc(length ? length : 1));
    if (!node->section) {
        kernel::printf("%d %d make_si_section_list(), Memory is not enough.\n", list,
                       static_cast<int>(length));
        kernel::free(node);
        give_up_lists();
        return -1;
    }
    std::memcpy(node->section, section, length);
    node->length = length;
    node->demux = 0;
    node->next = nullptr;

    const int key = os_enter_critical();
    section_list &to = lists[list];
    if (!to.head) {
        to.head = node;
    } else {
        to.tail->next = node;
    }
    to.tail = node;
    ++si_path_counters.listed[list];
    os_exit_critical(key);
    return 0;
}

si_section_node *si_detach_list(si_list_id list)
{
    const int key = os_enter_critical();
    si_section_node *head = lists[list].head;
    lists[list] = {nullptr, nullptr};
    os_exit_critical(key);
    return head;
}

bool si_list_is_empty(si_list_id list)
{
    return lists[list].head == nullptr;
}

void si_free_nodes(si_section_node *node)
{
    while (node) {
        si_section_node *next = node->next;
        kernel::free(node->section);
        kernel::free(node);
        node = next;
    }
}

si_section si_section_view(const uint8_t *data, uint32_t received)
{
    if (!data || received < 3)
        return {data, 0};
    const uint32_t length = 3 + ((data[1] & 0x0F) << 8 | data[2]);
    return {data, length <= received ? length : 0};
}

uint32_t si_crc32(const uint8_t *data, uint32_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < length; ++i)
        crc = crc << 8 ^ CRC_TABLE.entries[(crc >> 24 ^ data[i]) & 0xFF];
    return crc;
}
