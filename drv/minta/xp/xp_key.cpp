// The descrambler's key registers.
#include "drv/minta/xp/xp_key.h"

#include <span>

#include "drv/minta/xp/xp_dcr.h"
#include "platform/chip_regs/xp.h"

namespace
{

void transfer_word(uint16_t xp, uint32_t reg, uint32_t &destination)
{
    destination = xp_dcr_read(xp, reg);
}

void transfer_word(uint16_t xp, uint32_t reg, const uint32_t &source)
{
    xp_dcr_write(xp, reg, source);
}

/// Writes constant words to the registers from the pair's first on, and reads into others.
template <typename Word>
int transfer(uint16_t xp, int16_t slot, uint32_t pair, std::span<Word> words)
{
    if (slot < 0 || slot >= XP_KEY_SLOT_COUNT)
        return XP_ERR_KEY_SLOT;
    if (pair >= XP_KEY_PAIR_COUNT)
        return XP_ERR_KEY_PAIR;
    uint32_t reg = XP_REG_KEY + XP_KEY_SLOT_WORDS * slot + XP_KEY_PAIR_WORDS * pair;
    for (Word &word : words)
        transfer_word(xp, reg++, word);
    return 0;
}

} // namespace

int xp_key_read(uint16_t xp, int16_t slot, uint32_t pair, uint32_t words[XP_KEY_PAIR_WORDS])
{
    return transfer(xp, slot, pair, std::span(words, XP_KEY_PAIR_WORDS));
}

int xp_key_write(uint16_t xp, int16_t slot, uint32_t pair, const uint32_t words[XP_KEY_PAIR_WORDS])
{
    return transfer(xp, slot, pair, std::span(words, XP_KEY_PAIR_WORDS));
}

int xp_key_read_slot(uint16_t xp, int16_t slot, uint32_t words[XP_KEY_SLOT_WORDS])
{
    return transfer(xp, slot, 0, std::span(words, XP_KEY_SLOT_WORDS));
}

int xp_key_write_slot(uint16_t xp, int16_t slot, const uint32_t words[XP_KEY_SLOT_WORDS])
{
    return transfer(xp, slot, 0, std::span(words, XP_KEY_SLOT_WORDS));
}
