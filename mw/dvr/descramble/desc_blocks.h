// The scrambled-block list of a recording header, as the descramble pass walks and shrinks it:
// up to ten ranges of 65-sector stream blocks, first and last block inclusive (an end of -1 marks
// a range still open). Only whole groups count: a file of S sectors has T = (S / 390) x 6 blocks.
#pragma once

#include <cstdint>

constexpr uint32_t DESC_MAX_RANGES = 10;
constexpr uint32_t DESC_OPEN_END = 0xFFFFFFFF;
/// A file of fewer whole blocks is not descrambled.
constexpr uint32_t DESC_MIN_BLOCKS = 36;

/// The whole blocks of the file: (file size in sectors / 390) x 6.
uint32_t desc_whole_blocks(const uint8_t *header);

/// Marks block `block` as descrambled: 0 marked (or in no range), 1 the list became empty, -2 the
/// list is full and the range cannot be split.
int32_t set_descramble_block(uint32_t block, uint8_t *header);
/// Moves `position` on to the next block to descramble, six blocks a call, in `direction` (1
/// forward): 0 it lies in a range, 1 it was moved to the start of a range, 2 nothing is left;
/// negative on an error of the list (-1 a file too short or a list beyond repair, -2 a list that
/// its repair emptied; backward: -3 at block 0 with an empty list, -4 emptied by the repair).
int32_t find_next_descramble_block(uint32_t *position, uint8_t direction, uint8_t *header);
/// Rounds every range's ends down to whole groups and removes the ranges left empty.
void check_descramble_block(uint8_t *header);
