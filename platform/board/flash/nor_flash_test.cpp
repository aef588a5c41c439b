// Tests of the NOR flash model, through raw bus cycles.
#include <cstring>
#include <vector>

#include "tests/support/machine.h"

using namespace testing;

namespace
{

// Sends command cycles straight to the bus of a whole simulated machine and compares register
// reads, the array's bytes and the console text with what the flash should give. The helpers build
// on each other: command() sends the two unlock cycles and a code, program() and erase() add the
// rest of their sequences. None of them waits, so a test calls finish() or advances the clock
// itself before it looks at the result.
constexpr uint32_t NOR_BASE = 0x7FE00000;

class NorFlashModel : public test::MachineTest
{
protected:
    uint32_t get(uint32_t address) { return board.bus.read(address, 2); }
    void put(uint32_t address, uint16_t value) { board.bus.write(address, 2, value); }

    void command(uint16_t code, uint32_t address = NOR_BASE + 0xAAAA)
    {
        // The model halves these offsets and keeps 11 bits, which makes them the command addresses
        // 0x555 and 0x2AA.
        put(NOR_BASE + 0xAAAA, 0xAA);
        put(NOR_BASE + 0x5554, 0x55);
        put(address, code);
    }

    void program(uint32_t address, uint16_t value)
    {
        command(0xA0);
        put(address, value);
    }

    void erase(uint32_t address, uint16_t code)
    {
        // The setup and the erase code each need their own unlock cycles, six writes in all.
        command(0x80);
        command(code, address);
    }

    // Long enough for a program too, which takes far less time than an erase.
    void finish() { board.clock.advance(sim::NorFlash::ERASE_TIME); }
};

TEST_F(NorFlashModel, AutoselectShowsTheIdUntilAReset)
{
    command(0x90);
    // Offset 0x100002 is word 0x80001, whose low 11 bits are 1: the id shows up all over the
    // device.
    EXPECT_EQ(get(0x7FF00002), 0x22C4u);
    put(NOR_BASE, 0xF0);
    EXPECT_EQ(get(0x7FF00002), 0xFFFFu);
    EXPECT_EQ(console(), "");
}

TEST_F(NorFlashModel, ProgramOnlyClearsBitsAndStoresTheHighByteFirst)
{
    for (uint16_t value : {0x12F0, 0xF73C}) {
        program(NOR_BASE + 4, value);
        finish();
    }
    // 0x12F0 & 0xF73C, as the second program cannot set a bit again.
    EXPECT_EQ(get(NOR_BASE + 4), 0x1230u);
    EXPECT_EQ(pointer_to(NOR_BASE)[4], 0x12);
    EXPECT_EQ(pointer_to(NOR_BASE)[5], 0x30);
}

TEST_F(NorFlashModel, StatusInvertsBit7AndTogglesBit6UntilTheOperationEnds)
{
    program(NOR_BASE, 0x1234);
    board.clock.advance(sim::NorFlash::PROGRAM_TIME - 1);
    // Bit 7 of 0x1234 is 0, so the status has it set: 0x80, with the toggle bit 0xC0 at the first
    // read and 0x80 at the second.
    EXPECT_EQ(get(NOR_BASE), 0xC0u);
    EXPECT_EQ(get(NOR_BASE), 0x80u);
    board.clock.advance(1);
    EXPECT_EQ(get(NOR_BASE), 0x1234u);

    erase(NOR_BASE, 0x30);
    board.clock.advance(sim::NorFlash::ERASE_TIME - 1);
    EXPECT_EQ(get(NOR_BASE), 0x40u);
    board.clock.advance(1);
    EXPECT_EQ(get(NOR_BASE), 0xFFFFu);
}

TEST_F(NorFlashModel, EraseCoversExactlyItsSectorOrBlock)
{
    const struct {
        uint32_t address;
        uint16_t code;
        uint32_t first, size;
    } cases[] = {
        {0x7FFEFFFE, 0x30, 0x7FFE0000, 0x10000}, {0x7FFF7FFE, 0x30, 0x7FFF0000, 0x8000},
        {0x7FFF8000, 0x30, 0x7FFF8000, 0x2000},  {0x7FFFB000, 0x30, 0x7FFFA000, 0x2000},
        {0x7FFFFFFE, 0x30, 0x7FFFC000, 0x4000},  {0x7FFFB000, 0x50, 0x7FFF0000, 0x10000},
    };
    const auto array = board.flash.bytes();
    for (const auto &[address, code, first, size] : cases) {
        // Cleared first, so that each byte the erase touches stands out as 0xFF.
        std::memset(array.data(), 0, array.size());
        erase(address, code);
        finish();
        std::vector<uint8_t> expected(array.size());
        std::memset(&expected[first - NOR_BASE], 0xFF, size);
        EXPECT_EQ(std::memcmp(array.data(), expected.data(), array.size()), 0)
            << std::hex << address;
    }
    // The 32 KB sector and the whole block both begin here; the small sectors' erases are logged
    // at their own addresses.
    EXPECT_EQ(board.flash.erase_count(0x7FFF0000), 2u);
}

TEST_F(NorFlashModel, FailedOperationShowsTheTimeLimitUntilAReset)
{
    board.flash.fail_program(NOR_BASE);
    program(NOR_BASE, 0);
    finish();
    // Programming 0 gives an inverted bit 7 of 0x80, to which come the time limit 0x20 and, at
    // every other read, the toggle 0x40.
    EXPECT_EQ(get(NOR_BASE), 0xE0u);
    EXPECT_EQ(get(NOR_BASE), 0xA0u);
    put(NOR_BASE, 0xF0);
    EXPECT_EQ(get(NOR_BASE), 0xFFFFu);
}

TEST_F(NorFlashModel, APollLoopsPausesEndAtTheEndOfTheOperationWithBit6AsEveryReadLeftIt)
{
    constexpr uint32_t MANY = 1'000'000'000;
    const struct {
        bool program; ///< of 0x1234, or else an erase
        bool fails;
        std::vector<uint32_t> pauses; ///< the most reads that each may pass
    } cases[] = {
        {false, false, {1, 2, 3, MANY, MANY}},
        {false, true, {1, 2, 3, MANY, MANY}},
        {true, false, {MANY, MANY}}, // its end comes between the first pause's reads
        {true, true, {MANY, MANY}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << c.fails);
        board.flash.fail_erase(NOR_BASE, !c.program && c.fails ? 1 : 0);
        board.flash.fail_program(NOR_BASE, c.program && c.fails ? 1 : 0);
        if (c.program)
            program(NOR_BASE, 0x1234);
        else
            erase(NOR_BASE, 0x30);
        const sim::Time end =
            now() + (c.program ? sim::NorFlash::PROGRAM_TIME : sim::NorFlash::ERASE_TIME);
        // A poll loop's reads, each taking its time, and its pauses. Each read of the status
        // toggles bit 6, set after an even number of them; bit 7 is not yet that of the end.
        const uint32_t unfinished = c.program ? 0x80 : 0;
        // The status reads so far, both those made here and those that idle_reads() passed over;
        // its parity predicts bit 6 of the next one.
        uint64_t reads = 0;
        uint32_t word = 0;
        size_t looks = 0;
        for (const uint32_t most : c.pauses) {
            const sim::Time read_at = now();
            word = get(NOR_BASE);
            ++looks;
            board.clock.advance(sim::Processor::REGISTER_ACCESS_COST);
            // Left before the count goes up, so that for the last word, too, reads holds only the
            // earlier ones.
            if (read_at >= end)
                break;
            EXPECT_EQ(word, (reads++ % 2 == 0 ? 0x40u : 0u) | unfinished) << looks;
            reads += board.cpu.idle_reads(NOR_BASE, 2, most);
        }
        EXPECT_LE(looks, c.pauses.size()) << "the last pause ends at the end";
        EXPECT_GE(now(), end);
        // The last read starts less than one access after the end and takes one access itself.
        EXPECT_LT(now(), end + 2 * sim::Processor::REGISTER_ACCESS_COST);
        if (c.fails)
            EXPECT_EQ(word, (reads % 2 == 0 ? 0x40u : 0u) | unfinished | 0x20u);
        else
            EXPECT_EQ(word, c.program ? 0x1234u : 0xFFFFu);
        put(NOR_BASE, 0xF0);
    }
}

TEST_F(NorFlashModel, MisuseIsAGuestErrorAndChangesNothing)
{
    put(NOR_BASE, 0x1234);
    // Offset 0xAAA8 decodes to 0x554, one word short of the command address, so the program is
    // never set up.
    command(0xA0, NOR_BASE + 0xAAA8);
    board.bus.write(NOR_BASE, 1, 0);
    erase(NOR_BASE, 0x30);
    // All four of its writes fall within the erase and are dropped, or the word would read 0
    // below. The expected text has their message once.
    program(NOR_BASE, 0);
    finish();
    EXPECT_EQ(get(NOR_BASE), 0xFFFFu);
    EXPECT_EQ(console(), "[hardware] flash: write of 0x1234 fits no command\n"
                         "[hardware] flash: write of 0x00A0 fits no command\n"
                         "[hardware] flash: register access that is not an aligned 16-bit word\n"
                         "[hardware] flash: write during an operation\n");
}

} // namespace
