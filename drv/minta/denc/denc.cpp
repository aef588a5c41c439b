// The video encoder driver.
#include "drv/minta/denc/denc.h"

#include <algorithm>
#include <iterator>

#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/denc.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Programs the two video encoders through their control registers. denc_set_mode looks its mode up
// in a table, writes the choice to both encoders and then adds the settings that all modes share;
// the level calls pack their input into one word that write_level puts into both. The static state
// remembers the last accepted mode, for denc_reapply_mode, and whether SECAM is active, so that
// leaving it can undo its extra bit.
constexpr uint32_t DENC_FIRST[] = {DENC0_DCR_FIRST, DENC1_DCR_FIRST};

constexpr uint32_t TTX_REQUEST_VALUE = 0x01340000;
constexpr uint32_t TTX_ODD_VALUE = 0x00060015;
constexpr uint32_t TTX_EVEN_VALUE = 0x00070016;
constexpr uint32_t MUX_VALUE = 0x26000000;
constexpr uint32_t SECAM1_ACTIVE = 1u << 31;
constexpr uint32_t RGB_LEVEL_SET = 1u << 31;
constexpr uint32_t VIDEO_LEVEL_SET = 0x80100200;

struct denc_state {
    // 0 means that no mode has been set; the table has no such row, so reapplying it is refused.
    int mode = 0;
    uint32_t secam_active = 0;
};
denc_state denc;

/// How a mode programs "Control 1": a whole value, or the read value with a source choice.
struct denc_mode_row {
    int mode;
    uint32_t control1[2]; ///< DENC0, DENC1; 0: keep the read value and set `source`
    uint32_t source;
    enum { CONTROL2_KEEP, CONTROL2_NTSC_BOTH, CONTROL2_PAL_BOTH, CONTROL2_PAL_DENC0 } control2;
};

// Rows with a whole value replace "Control 1" and so also clear the power-down bits. Rows with
// zeros change the source choice and keep the rest of the register.
constexpr denc_mode_row DENC_MODES[] = {
    {1, {0, 0}, DENC_SOURCE_COLOUR_BARS, denc_mode_row::CONTROL2_KEEP},
    {2, {0, 0}, DENC_SOURCE_PICTURE, denc_mode_row::CONTROL2_KEEP},
    {3, {0x90000040, 0x90000040}, 0, denc_mode_row::CONTROL2_NTSC_BOTH},
    {4, {0x91000040, 0x91000040}, 0, denc_mode_row::CONTROL2_PAL_BOTH},
    {5, {0x91000040, 0x51000040}, 0, denc_mode_row::CONTROL2_KEEP},
    {6, {0, 0}, 0xC, denc_mode_row::CONTROL2_KEEP},
    {7, {0x92000040, 0x92000040}, 0, denc_mode_row::CONTROL2_PAL_DENC0},
    {8, {0x95000040, 0x95000040}, 0, denc_mode_row::CONTROL2_PAL_DENC0},
    {9, {0, 0}, 1, denc_mode_row::CONTROL2_KEEP},
};

/// Level table: entry i is the 5-bit two's complement of i - 16.
constexpr uint8_t level_entry(int index)
{
    // Clamping comes first so that a large index saturates: 40 becomes 31 and gives 15, where
    // unclamped it would wrap round to 24, which is -8. Index 16 gives 0 and index 5 gives 21,
    // which is -11.
    return static_cast<uint8_t>((std::clamp(index, 0, 31) + 16) % 32);
}

uint32_t reg(unsigned encoder, uint32_t offset)
{
    return DENC_FIRST[encoder] + offset;
}

void set_bits(uint32_t number, uint32_t bits, bool on)
{
    // Read and write back are two accesses; the mask against interrupts is left to the caller.
    const uint32_t value = sysDcrGet(number);
    sysDcrSet(number, on ? value | bits : value & ~bits);
}

uint32_t level_word(uint8_t level, int o0, int o1, int o2, int o3)
{
    // Each level step moves the index by 3. Level 5 with offsets 0, 2, 0, 0 gives b = 16, so the
    // top field is entry 18, which is 2, and the others are 0: the word is 0x10000. At level 10, b
    // is 31 and all four fields saturate at 15, giving 0x7BDEF.
    const int b = 3 * level + o0 + 1;
    return uint32_t(level_entry(b + o1)) << 15 | uint32_t(level_entry(b + o3)) << 10 |
           uint32_t(level_entry(b + o3)) << 5 | level_entry(b + o2);
}

void write_level(uint32_t word)
{
    // Held over both encoders, so that no external interrupt falls between a read and its write
    // back.
    sys_ext_int_guard masked;
    for (unsigned encoder = 0; encoder < 2; ++encoder) {
        set_bits(reg(encoder, DENC_RGB_LEVEL), RGB_LEVEL_SET, true);
        set_bits(reg(encoder, DENC_VIDEO_LEVEL), VIDEO_LEVEL_SET, true);
        // The register has other bits beside the level field, and they must survive.
        const uint32_t scale = sysDcrGet(reg(encoder, DENC_VIDEO_SCALE));
        sysDcrSet(reg(encoder, DENC_VIDEO_SCALE),
                  (scale & ~DENC_VIDEO_SCALE_LEVEL) | (word & DENC_VIDEO_SCALE_LEVEL));
    }
}

} // namespace

void denc_init() {}

int denc_setstat(int mode)
{
    return denc_set_mode(mode);
}

int denc_set_mode(int mode)
{
    // An unknown mode is refused before any register is touched.
    const denc_mode_row *row =
        std::find_if(std::begin(DENC_MODES), std::end(DENC_MODES),
                     [mode](const denc_mode_row &r) { return r.mode == mode; });
    if (row == std::end(DENC_MODES))
        return -1;

    // The flag limits this to the first mode set after SECAM; later calls leave the register
    // alone. Setting SECAM again skips it.
    if (mode != DENC_SECAM && denc.secam_active) {
        denc.secam_active = 0;
        set_bits(DENC1_REG_SECAM1, SECAM1_ACTIVE, false);
    }

    sys_ext_int_guard masked;
    uint32_t read_value[2];
    for (unsigned encoder = 0; encoder < 2; ++encoder) {
        // Bits 18-19 are cleared in both encoders before the multiplexer is written. The value is
        // kept for the rows without a whole value, so those bits stay clear there too.
        read_value[encoder] = sysDcrGet(reg(encoder, DENC_CONTROL1)) & ~DENC_CONTROL1_BITS_18_19;
        sysDcrSet(reg(encoder, DENC_CONTROL1), read_value[encoder]);
    }
    sysDcrSet(DENC1_REG_MUX, MUX_VALUE);

    for (unsigned encoder = 0; encoder < 2; ++encoder) {
        uint32_t value = row->control1[encoder];
        if (value == 0) {
            // The old source must be masked out before the new one is or-ed in. For colour bars,
            // 0x910C0F40 has become 0x91000F40 above and ends as 0x91100F20.
            value = (read_value[encoder] & ~(DENC_CONTROL1_SOURCE << DENC_CONTROL1_SOURCE_SHIFT)) |
                    row->source << DENC_CONTROL1_SOURCE_SHIFT | DENC_CONTROL1_SOURCE_SET;
        }
        sysDcrSet(reg(encoder, DENC_CONTROL1), value);
        const bool both = row->control2 == denc_mode_row::CONTROL2_NTSC_BOTH ||
                          row->control2 == denc_mode_row::CONTROL2_PAL_BOTH;
        // The NTSC rows set the bits and the PAL rows clear them. Modes 7 and 8 clear them in
        // DENC0 alone, and the remaining modes leave the register as it was.
        if (both || (row->control2 == denc_mode_row::CONTROL2_PAL_DENC0 && encoder == 0))
            set_bits(reg(encoder, DENC_CONTROL2), DENC_CONTROL2_NTSC,
                     row->control2 == denc_mode_row::CONTROL2_NTSC_BOTH);
    }
    if (mode == DENC_SECAM) {
        denc.secam_active = 1;
        sysDcrSet(DENC1_REG_SECAM1, 0x88000000);
        // The register is read back and bits 9-10 are replaced by 01, which makes 0x88000200 of
        // the value just written.
        const uint32_t secam1 = sysDcrGet(DENC1_REG_SECAM1);
        sysDcrSet(DENC1_REG_SECAM1, (secam1 & ~(3u << 9)) | 1u << 9);
        sysDcrSet(DENC1_REG_SECAM2, 0x02500000);
    }

    // The teletext values go to DENC0 alone, whatever the mode.
    sysDcrSet(reg(0, DENC_TTX_REQUEST), TTX_REQUEST_VALUE);
    sysDcrSet(reg(0, DENC_TTX_ODD), TTX_ODD_VALUE);
    sysDcrSet(reg(0, DENC_TTX_EVEN), TTX_EVEN_VALUE);
    for (unsigned encoder = 0; encoder < 2; ++encoder) {
        sysDcrSet(reg(encoder, DENC_RESERVED1), 0);
        for (uint32_t offset = DENC_RESERVED2; offset < DENC_RESERVED2 + 4; ++offset)
            sysDcrSet(reg(encoder, offset), 0);
    }
    // Reached just for a known mode, so a refused one does not replace the mode to reapply.
    denc.mode = mode;
    return 0;
}

void denc_set_power(uint8_t on)
{
    sys_ext_int_guard masked;
    // The bits mean power down, hence the inverted test: switching off turns 0x91000040 into
    // 0x91003F40.
    for (unsigned encoder = 0; encoder < 2; ++encoder)
        set_bits(reg(encoder, DENC_CONTROL1), DENC_CONTROL1_POWER_DOWN, on == 0);
}

void drv_denc_picture_control(uint8_t level)
{
    write_level(level_word(level, 0, 2, 0, 0));
}

void drv_denc_contrast_control(uint8_t level, int o0, int o1, int o2, int o3)
{
    const uint32_t word = level_word(level, o0, o1, o2, o3);
    // Printed before write_level masks interrupts. The first number is the entry of the bare
    // level, without step or offsets, and is not part of the word.
    kernel::printf("drv_denc_contrast_control(%d) => 0x%08X, 0x%08lX\n", level,
                   unsigned(level_entry(level)), static_cast<unsigned long>(word));
    write_level(word);
}

void denc_set_control1_bits_18_19(uint8_t value)
{
    // Without this check a value of 4 would land in bit 20, outside the two bits that are cleared.
    if (value > 1)
        return;
    sys_ext_int_guard masked;
    const uint32_t control = sysDcrGet(reg(0, DENC_CONTROL1));
    sysDcrSet(reg(0, DENC_CONTROL1), (control & ~DENC_CONTROL1_BITS_18_19) | uint32_t(value) << 18);
}

void denc_set_control1_bit20(uint8_t on)
{
    sys_ext_int_guard masked;
    set_bits(reg(0, DENC_CONTROL1), DENC_CONTROL1_SOURCE_SET, on != 0);
}

int denc_reapply_mode()
{
    return denc_set_mode(denc.mode);
}
