// The filter blocks of each demultiplexer core, and the chains in which the hardware walks them.
//
// Block k of every filter compares the same four section bytes, column k. A channel's chain holds
// the blocks of its filters column by column; the last block of each column has its continuation
// bit set, and the last of the chain is its own successor. The caller holds the core's driver lock.
#pragma once

#include <cstdint>
#include <span>

/// The block numbers of one filter, by column; never empty.
using xp_block_list = std::span<uint8_t>;

constexpr unsigned XP_BLOCK_COUNT = 64;
constexpr unsigned XP_COLUMN_BYTES = 4;

void xp_chain_init(uint16_t xp);

/// Fills the list with the lowest free blocks, as a chain of their own; false when there are too
/// few.
bool xp_chain_take(uint16_t xp, xp_block_list blocks);
void xp_chain_release(uint16_t xp, xp_block_list blocks);

/// Writes a whole block into the hardware, linked as it is now.
void xp_chain_load(uint16_t xp, uint8_t block, uint16_t slot, bool enabled, uint32_t match,
                   uint32_t mask);
/// Readies a filter that is in no channel's chain for one: gives the hardware its slot and links.
void xp_chain_prepare(uint16_t xp, xp_block_list blocks, uint16_t slot);

/// Puts the filter's blocks at the ends of the columns of the chain that starts at `head`.
void xp_chain_merge(uint16_t xp, uint8_t head, xp_block_list blocks);
/// Takes the filter out of the channel's chain, which has other filters too, and returns its head.
/// The blocks are a chain of their own again.
uint8_t xp_chain_remove(uint16_t xp, uint16_t channel, uint8_t head, xp_block_list blocks);
