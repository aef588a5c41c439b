// The filter blocks of each demultiplexer core, and the chains in which the hardware walks them.
#include "drv/minta/xp/xp_chain.h"

#include <algorithm>

#include "drv/minta/xp/xp_dcr.h"

namespace
{

constexpr uint32_t FOURTH_WORD = 0xFFFFFFFF;

/// The first block of a chain is its own `previous`, the last its own `next`.
struct block_entry {
    bool in_use;
    bool ends_column;
    uint8_t next;
    uint8_t previous;
};

block_entry tables[XP_CORE_COUNT][XP_BLOCK_COUNT];

void write_link(uint16_t xp, uint8_t block)
{
    xp_dcr_set_filter_link(xp, block, tables[xp][block].next, tables[xp][block].ends_column);
}

void link_privately(uint16_t xp, xp_block_list blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        tables[xp][blocks[i]] = {.in_use = true,
                                 .ends_column = true,
                                 .next = blocks[std::min(i + 1, blocks.size() - 1)],
                                 .previous = blocks[i > 0 ? i - 1 : 0]};
    }
}

/// The chain is whole after each write, so the hardware may walk it meanwhile. At the chain's end
/// the block brings its own successors along.
void insert_after(uint16_t xp, uint8_t last, uint8_t block)
{
    block_entry *table = tables[xp];
    if (table[last].next != last) {
        table[block].next = table[last].next;
        table[table[block].next].previous = block;
        write_link(xp, block);
    }
    table[block].previous = last;
    table[last].next = block;
    table[last].ends_column = false;
    write_link(xp, last);
}

/// Not for the head of a chain.
void unlink(uint16_t xp, uint8_t block)
{
    block_entry *table = tables[xp];
    const block_entry removed = table[block];
    block_entry &before = table[removed.previous];
    if (removed.next == block) {
        before.next = removed.previous;
    } else {
        before.next = removed.next;
        table[removed.next].previous = removed.previous;
    }
    before.ends_column = before.ends_column || removed.ends_column;
    write_link(xp, removed.previous);
}

} // namespace

void xp_chain_init(uint16_t xp)
{
    std::ranges::fill(tables[xp], block_entry{});
}

bool xp_chain_take(uint16_t xp, xp_block_list blocks)
{
    size_t found = 0;
    for (uint8_t block = 0; block < XP_BLOCK_COUNT && found < blocks.size(); ++block) {
        if (!tables[xp][block].in_use)
            blocks[found++] = block;
    }
    if (found < blocks.size())
        return false;
    link_privately(xp, blocks);
    return true;
}

void xp_chain_release(uint16_t xp, xp_block_list blocks)
{
    for (const uint8_t block : blocks)
        tables[xp][block] = {};
}

void xp_chain_load(uint16_t xp, uint8_t block, uint16_t slot, bool enabled, uint32_t match,
                   uint32_t mask)
{
    uint32_t control = xp_field_insert(0, XP_FIELD_FILTER_SLOT, slot);
    control = xp_field_insert(control, XP_FIELD_BLOCK_ENABLE, enabled);
    control = xp_field_insert(control, XP_FIELD_CONTINUATION, tables[xp][block].ends_column);
    control = xp_field_insert(control, XP_FIELD_NEXT_BLOCK, tables[xp][block].next);
    xp_dcr_write_filter_block(xp, block, control, match, mask, FOURTH_WORD);
}

void xp_chain_prepare(uint16_t xp, xp_block_list blocks, uint16_t slot)
{
    for (const uint8_t block : blocks) {
        xp_dcr_set_filter_field(xp, XP_FIELD_FILTER_SLOT, block, slot);
        write_link(xp, block); // the hardware may still hold the links of an earlier chain
    }
}

void xp_chain_merge(uint16_t xp, uint8_t head, xp_block_list blocks)
{
    const block_entry *table = tables[xp];
    uint8_t column_ends[XP_BLOCK_COUNT];
    size_t columns = 0;
    for (uint8_t block = head; columns < blocks.size(); block = table[block].next) {
        if (table[block].ends_column)
            column_ends[columns++] = block;
        if (table[block].next == block)
            break;
    }
    // The first block goes in last, so that the hardware never matches with half a filter.
    while (columns-- > 0)
        insert_after(xp, column_ends[columns], blocks[columns]);
}

uint8_t xp_chain_remove(uint16_t xp, uint16_t channel, uint8_t head, xp_block_list blocks)
{
    for (const uint8_t block : blocks) {
        if (block == head) {
            head = tables[xp][block].next;
            tables[xp][head].previous = head;
            xp_dcr_set_channel_field(xp, XP_FIELD_FIRST_BLOCK, channel, head);
        } else {
            unlink(xp, block);
        }
    }
    link_privately(xp, blocks);
    return head;
}
