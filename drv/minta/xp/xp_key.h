// The descrambler's key registers: nine slots on each core, each with three pairs of key words.
//
// Any level; the words are accessed one by one. Results: 0, XP_ERR_KEY_SLOT or XP_ERR_KEY_PAIR.
#pragma once

#include <cstdint>

constexpr int XP_KEY_SLOT_COUNT = 9;
constexpr uint32_t XP_KEY_PAIR_COUNT = 3;
constexpr uint32_t XP_KEY_PAIR_WORDS = 2;
constexpr uint32_t XP_KEY_SLOT_WORDS = 8; ///< the three pairs and two words that belong to none

int xp_key_read(uint16_t xp, int16_t slot, uint32_t pair, uint32_t words[XP_KEY_PAIR_WORDS]);
int xp_key_write(uint16_t xp, int16_t slot, uint32_t pair, const uint32_t words[XP_KEY_PAIR_WORDS]);

int xp_key_read_slot(uint16_t xp, int16_t slot, uint32_t words[XP_KEY_SLOT_WORDS]);
int xp_key_write_slot(uint16_t xp, int16_t slot, const uint32_t words[XP_KEY_SLOT_WORDS]);
