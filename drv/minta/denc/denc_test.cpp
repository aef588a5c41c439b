// Tests of the video encoder driver, through the encoders' raw register numbers.
#include "drv/minta/denc/denc.h"

#include "tests/support/machine.h"

namespace
{

// Runs the driver on the simulated board and compares register contents over the bus. DENC0 is
// addressed at 0x13x and DENC1 at 0x2Ex and 0x2Fx, as plain numbers, so that a wrong register
// constant in the driver would show. Most tests first put known values into a register, which
// tells the bits that the driver changes from those that it must keep.
class Denc : public test::MachineTest
{
protected:
    uint32_t reg(uint32_t number) { return board.bus.dcr_read(number); }
    void set(uint32_t number, uint32_t value) { board.bus.dcr_write(number, value); }
};

TEST_F(Denc, StandardsProgramBothEncoders)
{
    run([&] {
        set(0x133, 0x3F);
        set(0x2E3, 0xFF);
        EXPECT_EQ(denc_setstat(4), 0);
        EXPECT_EQ(reg(0x131), 0x91000040u);
        EXPECT_EQ(reg(0x2E1), 0x91000040u);
        // PAL clears the bits 0xC0 in both encoders and keeps the low six; NTSC, below, sets them
        // again.
        EXPECT_EQ(reg(0x133), 0x3Fu);
        EXPECT_EQ(reg(0x2E3), 0x3Fu);
        EXPECT_EQ(reg(0x2F3), 0x26000000u);
        EXPECT_EQ(reg(0x13A), 0x01340000u);
        EXPECT_EQ(reg(0x13B), 0x00060015u);
        EXPECT_EQ(reg(0x13C), 0x00070016u);

        EXPECT_EQ(denc_setstat(3), 0);
        EXPECT_EQ(reg(0x131), 0x90000040u);
        EXPECT_EQ(reg(0x2E1), 0x90000040u);
        EXPECT_EQ(reg(0x133), 0xFFu);
        EXPECT_EQ(reg(0x2E3), 0xFFu);
    });
}

TEST_F(Denc, ColourBarsKeepTheRestOfControlOne)
{
    run([&] {
        denc_setstat(4);
        set(0x131, 0x910C0F40); // bits 18-19 and a few low bits set
        EXPECT_EQ(denc_setstat(1), 0);
        // Bits 18-19 are gone, bit 20 is set and the source has changed from 0x40 to 0x20, while
        // 0xF00 is kept. DENC1 had no extra bits, so it shows the same change without them.
        EXPECT_EQ(reg(0x131), 0x91100F20u);
        EXPECT_EQ(reg(0x2E1), 0x91100020u);
        EXPECT_EQ(denc_setstat(2), 0);
        EXPECT_EQ(reg(0x131), 0x91100F40u);
    });
}

TEST_F(Denc, UnknownModeWritesNothing)
{
    run([&] {
        set(0x131, 0x000C0000);
        // 0 is also the driver's value for "no mode yet", and 10 is the first number past the
        // table.
        for (int mode : {0, 10, -1}) {
            EXPECT_EQ(denc_setstat(mode), -1);
            // A known mode starts by clearing bits 18-19, so finding them still set proves that
            // the refusal came before any write.
            EXPECT_EQ(reg(0x131), 0x000C0000u);
            EXPECT_EQ(reg(0x2F3), 0u);
        }
    });
}

TEST_F(Denc, PowerOffSetsTheOutputBitsAndAStandardClearsThem)
{
    run([&] {
        denc_setstat(4);
        denc_set_power(0);
        EXPECT_EQ(reg(0x131), 0x91003F40u);
        EXPECT_EQ(reg(0x2E1), 0x91003F40u);
        EXPECT_EQ(board.display.capture().pixel(0, 0)[0], 0);
        denc_set_power(1);
        EXPECT_EQ(reg(0x131), 0x91000040u);
        denc_set_power(0);
        denc_setstat(4);
        // The standard replaces the whole register, so no separate power-on is needed.
        EXPECT_EQ(reg(0x131) & 0x3F00, 0u);
    });
}

TEST_F(Denc, LeavingSecamClearsItsBitOnce)
{
    run([&] {
        EXPECT_EQ(denc_setstat(5), 0);
        EXPECT_EQ(reg(0x131), 0x91000040u);
        EXPECT_EQ(reg(0x2E1), 0x51000040u);
        EXPECT_EQ(reg(0x2F1), 0x88000200u);
        EXPECT_EQ(reg(0x2F2), 0x02500000u);
        denc_setstat(4);
        // Bit 31 alone is cleared; the rest of the SECAM value stays.
        EXPECT_EQ(reg(0x2F1), 0x08000200u);
        set(0x2F1, 0x80000000);
        denc_setstat(4);
        // SECAM is no longer active after the first change, so a bit 31 set by hand survives the
        // second.
        EXPECT_EQ(reg(0x2F1), 0x80000000u);
    });
}

TEST_F(Denc, LevelWordFollowsTheContrast)
{
    const struct {
        uint8_t level;
        // At level 0 the base index is 1: the top field is entry 3, which is 19, and the others
        // are entry 1, which is 17.
        uint32_t word;
    } cases[] = {{5, 0x10000}, {10, 0x7BDEF}, {0, 19u << 15 | 17u << 10 | 17u << 5 | 17u}};
    run([&] {
        for (const auto &c : cases) {
            set(0x13F, 0xFFF00000);
            drv_denc_picture_control(c.level);
            // The twelve upper bits set beforehand must survive beside the 20-bit word.
            EXPECT_EQ(reg(0x13F), 0xFFF00000 | c.word) << int(c.level);
            EXPECT_EQ(reg(0x2EF), c.word) << int(c.level);
            EXPECT_EQ(reg(0x13D) >> 31, 1u);
            EXPECT_EQ(reg(0x13E), 0x80100200u);
        }
        take_console();
        drv_denc_contrast_control(5, 0, 2, 0, 0);
        // The offsets are those of the picture control, so the word is the same as for its level
        // 5.
        EXPECT_EQ(take_console(), "drv_denc_contrast_control(5) => 0x00000015, 0x00010000\n");
    });
}

TEST_F(Denc, SmallOperationsChangeOnlyTheirBits)
{
    run([&] {
        EXPECT_EQ(denc_reapply_mode(), -1); // no mode yet
        denc_setstat(3);
        denc_set_control1_bits_18_19(1);
        EXPECT_EQ(reg(0x131), 0x90040040u);
        denc_set_control1_bits_18_19(2);
        // 2 would fit the two bits but is refused, so the 1 stays.
        EXPECT_EQ(reg(0x131), 0x90040040u);
        denc_set_control1_bit20(1);
        EXPECT_EQ(reg(0x131), 0x90140040u);
        denc_set_control1_bit20(0);
        set(0x131, 0x91000040);
        EXPECT_EQ(denc_reapply_mode(), 0);
        // The whole NTSC value is back, though the register held the PAL one.
        EXPECT_EQ(reg(0x131), 0x90000040u);
    });
}

} // namespace
