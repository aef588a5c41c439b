// The transport configuration of each demultiplexer core.
#include "drv/minta/xp/xp_config.h"

#include <algorithm>
#include <bit>
#include <span>

#include "drv/common/os/os.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_pcr.h"
#include "platform/chip_regs/xp.h"

namespace
{

/// Where a field of configuration word 0 goes in its register.
struct placement {
    // A mask within the configuration word, one or several adjacent bits; the shift down is
    // derived from its lowest set bit.
    uint32_t field;
    unsigned lowest_bit;
};

// Fields need not keep their distance from each other, so each has its own entry. XP_CONFIG_SYNCD,
// bits 20-21 of the word, goes to bits 4-5 of the register.
constexpr placement INPUT_FIELDS[] = {
    {XP_CONFIG_DE, 23},   {XP_CONFIG_VPU, 20},  {XP_CONFIG_APU, 19},  {XP_CONFIG_TSTOE, 17},
    {XP_CONFIG_TSCP, 11}, {XP_CONFIG_TSDP, 10}, {XP_CONFIG_TSSP, 9},  {XP_CONFIG_TSEP, 8},
    {XP_CONFIG_TSVP, 7},  {XP_CONFIG_TSSM, 6},  {XP_CONFIG_SYNCD, 4}, {XP_CONFIG_BB, 3},
    {XP_CONFIG_SYNCL, 0},
};

constexpr placement UNLOAD_FIELDS[] = {
    {XP_CONFIG_VED, 19},  {XP_CONFIG_MWE, 9},  {XP_CONFIG_SA, 8},
    {XP_CONFIG_ATSED, 6}, {XP_CONFIG_ATBD, 5}, {XP_CONFIG_ACCD, 4},
    {XP_CONFIG_VTSED, 2}, {XP_CONFIG_VTBD, 1}, {XP_CONFIG_VCCD, 0},
};

constexpr placement CONTROL_FIELDS[] = {
    {XP_CONFIG_SBE, 6}, {XP_CONFIG_PBE, 5}, {XP_CONFIG_SE, 3}, {XP_CONFIG_SDOP, 2}};

// These fields have the same positions in word 1 and in the register, so masking is enough and no
// placement table is needed.
constexpr uint32_t THRESHOLD_FIELDS = XP_CONFIG_QPT | XP_CONFIG_APT | XP_CONFIG_VPT;

// The value is not masked, so one too large for its field would spill into the field above. For
// XP_CONFIG_SYNCL, 2 becomes 2 << 16, or 0x20000.
constexpr uint32_t field_value(uint32_t field, uint32_t value)
{
    return value << std::countr_zero(field);
}

constexpr uint32_t COMMON_DEFAULTS =
    XP_CONFIG_DE | field_value(XP_CONFIG_SYNCL, 2) | XP_CONFIG_MWE | XP_CONFIG_SA | XP_CONFIG_SE;
// Comes to 0x84800000: 8 in bits 28-31, 4 in bits 24-27 and 8 in bits 20-23.
constexpr uint32_t LIVE_THRESHOLDS =
    field_value(XP_CONFIG_QPT, 8) | field_value(XP_CONFIG_APT, 4) | field_value(XP_CONFIG_VPT, 8);

// Bits of the word that the table does not list are dropped, which is how XP_CONFIG_INSEL is
// stored without ever reaching a register.
uint32_t register_value(uint32_t word, std::span<const placement> fields)
{
    uint32_t value = 0;
    for (const auto &[field, lowest_bit] : fields)
        value |= (word & field) >> std::countr_zero(field) << lowest_bit;
    return value;
}

/// Keeps PCR capture on while it is started: every change of the video PID comes through here, the
/// decoders' clocks are then loaded from the next PCR, and nothing would switch it on again.
void write_input_config(uint16_t xp, uint32_t value)
{
    const int key = os_enter_critical(); // against a start or stop between the test and the write
    // The PCR enable bit has no entry in INPUT_FIELDS, so the computed value has it clear and the
    // write would switch capture off.
    if (xp == XP_LIVE_CORE && xp_pcr_is_started())
        value |= XP_INPUT_CONFIG_PCR_ENABLE;
    xp_dcr_write(xp, XP_REG_INPUT_CONFIG, value);
    os_exit_critical(key);
}

} // namespace

uint32_t xp_config[XP_CORE_COUNT][XP_CONFIG_WORDS] = {
    {COMMON_DEFAULTS | XP_CONFIG_ACCD | XP_CONFIG_VCCD, LIVE_THRESHOLDS},
    {COMMON_DEFAULTS, 0},
    {COMMON_DEFAULTS, 0},
};

void xp_dcr_set_config(uint16_t xp)
{
    if (xp >= XP_CORE_COUNT)
        return;
    const uint32_t word = xp_config[xp][0];
    const uint32_t control = register_value(word, CONTROL_FIELDS);

    write_input_config(xp, register_value(word, INPUT_FIELDS));
    xp_dcr_write(xp, XP_REG_UNLOAD_CONFIG, register_value(word, UNLOAD_FIELDS));
    // Sync is held off while the thresholds change. The last write restores it only if
    // XP_CONFIG_SE is set in word 0.
    xp_dcr_write(xp, XP_REG_CONTROL, control & ~XP_CONTROL_SYNC_ENABLE);
    xp_dcr_write(xp, XP_REG_THRESHOLDS, xp_config[xp][1] & THRESHOLD_FIELDS);
    xp_dcr_write(xp, XP_REG_CONTROL, control);
}

// For a core out of range the caller's words stay as they were.
void xp_get_config(uint16_t xp, uint32_t words[XP_CONFIG_WORDS])
{
    if (xp < XP_CORE_COUNT)
        std::ranges::copy(xp_config[xp], words);
}

void xp_set_config(uint16_t xp, const uint32_t words[XP_CONFIG_WORDS])
{
    if (xp >= XP_CORE_COUNT)
        return;
    std::copy_n(words, XP_CONFIG_WORDS, xp_config[xp]);
    xp_dcr_set_config(xp);
}

// XP_CONFIG_SE stays set in the stored word if it was, so a later xp_dcr_set_config() turns sync
// on again.
void xp_sync_disable(uint16_t xp)
{
    xp_dcr_write_bits(xp, XP_REG_CONTROL, XP_CONTROL_SYNC_ENABLE, false);
}

void xp_sync_enable(uint16_t xp)
{
    xp_dcr_write_bits(xp, XP_REG_CONTROL, XP_CONTROL_SYNC_ENABLE, true);
}
