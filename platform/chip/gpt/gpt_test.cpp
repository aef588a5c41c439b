// Tests of the general-purpose timer model, through its raw registers.
#include "platform/chip/gpt/gpt.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace sim;

namespace
{

constexpr uint32_t COUNTER = 0xC0050000;
constexpr uint32_t MASK = 0xC0050018;
constexpr uint32_t STATUS = 0xC005001C;
constexpr uint32_t CLEAR = 0xC0050020;
constexpr uint32_t ENABLE = 0xC0050024;

// Drives the model through raw bus accesses and serves as its interrupt sink, so `line` mirrors
// the timer's output. Expected times come from time_of(), worked out afresh from the power-on
// time, so drift or wrong rounding in the model shows even at one nanosecond.
class GptModel : public testing::Test, IrqSink
{
protected:
    static constexpr Time POWER_ON = 3 * HOUR + 17;

    GptModel()
    {
        bus.on_guest_error = [this](const std::string &) { ++guest_errors; };
    }

    uint32_t read(uint32_t address) { return bus.read(address, 4); }
    void write(uint32_t address, uint32_t value) { bus.write(address, 4, value); }

    // The two writes take effect one by one, the new value first under the old mask. That sets no
    // status bit, since the search starts at the counter's next step; a bit already set stays set.
    void program(unsigned compare, uint32_t value, uint32_t mask)
    {
        write(0xC0050080 + 4 * compare, value);
        write(0xC00500C0 + 4 * compare, mask);
    }

    /// The first nanosecond at which the counter has made `counts` steps.
    static Time time_of(int64_t counts) { return POWER_ON + (counts * 2000 + 26) / 27; }
    void advance_to(Time time) { clock.advance(time - clock.now()); }

    void set_input(unsigned, bool high) override { line = high; }

    Clock clock{POWER_ON};
    Bus bus;
    Gpt gpt{clock, bus, IrqLine(*this, 12)};
    bool line = false;
    int guest_errors = 0;
};

TEST_F(GptModel, CounterRunsAt13Point5MHzFromPowerOnAndWraps)
{
    // A count takes 2000/27 ns: the first step comes after 75 ns, the 27th after exactly 2000. The
    // jumps to the last two counts exceed UINT32_MAX ns and take the 64-bit branch of counter().
    for (const int64_t counts : {1LL, 26LL, 27LL, 13'500'000LL, 1LL << 32, 1'000'000'000'001LL}) {
        advance_to(time_of(counts) - 1);
        EXPECT_EQ(read(COUNTER), static_cast<uint32_t>(counts - 1));
        clock.advance(1);
        EXPECT_EQ(read(COUNTER), static_cast<uint32_t>(counts));
    }
}

TEST_F(GptModel, MaskedCompareRepeatsWithoutDrift)
{
    // Only the low 17 bits are compared, so the first match is at 135,000 - 131,072 = 3,928 and
    // the next ones follow every 131,072 counts; 32,768 rounds make a full turn.
    program(6, 135'000, 0xFFFE0000);
    write(ENABLE, 0x0200);
    for (int64_t round = 0; round < 40'000; ++round) { // past a wrap of the counter
        ASSERT_TRUE(clock.run_next());
        ASSERT_EQ(clock.now(), time_of(135'000 - 131'072 + round * 131'072));
        ASSERT_TRUE(line);
        write(CLEAR, 0x0200);
        ASSERT_FALSE(line);
    }
}

TEST_F(GptModel, UnmaskedCompareJustPassedWaitsForAWholeTurn)
{
    advance_to(time_of(1000));
    // The search starts at count 1001, so the distance is 2^32 - 1, beyond NEAR_COUNTS.
    program(4, 1000, 0);
    write(ENABLE, 0x0800);
    ASSERT_TRUE(clock.run_next());
    EXPECT_EQ(clock.now(), time_of((1LL << 32) + 1000));
}

TEST_F(GptModel, AnyMaskMatchesWhereCountingWould)
{
    std::mt19937 random(1);
    int64_t counts = 0;
    for (int round = 0; round < 2000; ++round) {
        const unsigned compare = 1 + round % 6;
        const uint32_t bit = 0x8000 >> compare;
        const uint32_t value = random();
        // At most 12 bits are compared, so a match lies within 4096 counts and the loop below
        // stays short.
        const uint32_t mask = random() | 0xFFFFF000;
        counts += random() % 100'000;
        // Steps are 74 or 75 ns apart, so up to 73 ns more leaves the counter at `counts`.
        advance_to(time_of(counts) + random() % 74);
        program(compare, value, mask);
        // Reprogramming keeps a match that has passed; without this clear an old status bit could
        // raise the line early.
        write(CLEAR, bit);
        write(ENABLE, bit);

        do
            ++counts;
        while ((counts ^ value) & ~mask);
        advance_to(time_of(counts) - 1);
        ASSERT_FALSE(line || (read(STATUS) & bit)) << round;
        clock.advance(1);
        ASSERT_TRUE(line && (read(STATUS) & bit)) << round;
    }
}

TEST_F(GptModel, CompareOfEveryCountMatchesAtTheNextStep)
{
    enum class Look { Status, CounterFirst, Line, Reprogrammed };
    constexpr uint32_t BIT = 0x0400; // compare 5
    int64_t counts = 0;
    for (const Look look : {Look::Status, Look::CounterFirst, Look::Line, Look::Reprogrammed}) {
        // Cleared early or late in a step of the counter, next to the end of a 2 us cycle or not.
        for (const int64_t in_cycle : {0, 12, 25, 26}) {
            for (const bool late : {false, true}) {
                const std::string name = std::to_string(int(look)) + "/" +
                                         std::to_string(in_cycle) + "/" + std::to_string(late);
                counts = (counts / 27 + 100) * 27 + in_cycle;
                const Time step = time_of(counts + 1);
                write(ENABLE, 0);
                program(5, 0, 0xFFFFFFFF);
                advance_to(late ? step - 1 : time_of(counts));
                // Leaves a provisional match 75 ns ahead. In the late case the true step is 1 ns
                // away, so the model must settle the match to answer right.
                write(CLEAR, BIT);
                int64_t match = counts + 1;
                if (look == Look::Line)
                    write(ENABLE, BIT);
                if (look == Look::Reprogrammed) {
                    match = counts + 40;
                    program(5, static_cast<uint32_t>(match), 0);
                }
                if (look == Look::Line) {
                    ASSERT_TRUE(clock.run_next()) << name;
                    EXPECT_EQ(clock.now(), step) << name;
                    EXPECT_TRUE(line) << name;
                    continue;
                }
                // A status read settles the match, so the late cases skip it and, unless enabled
                // or reprogrammed, reach the step with the provisional time still in place.
                if (!late) {
                    advance_to(time_of(match) - 1);
                    EXPECT_EQ(read(STATUS) & BIT, 0u) << name;
                }
                advance_to(time_of(match));
                if (look == Look::CounterFirst) {
                    // At an in_cycle of 26 this read moves the cycle's start past the time of the
                    // clear, and step_after() has to reckon backwards.
                    EXPECT_EQ(read(COUNTER), static_cast<uint32_t>(match)) << name;
                }
                EXPECT_EQ(read(STATUS) & BIT, BIT) << name;
            }
        }
    }
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(GptModel, StatusLatchesSilentlyUntilEnabledAndUnmasked)
{
    program(1, 100, 0);
    program(2, 200, 0);
    EXPECT_FALSE(clock.run_next()) << "nothing can interrupt, so nothing is scheduled";
    advance_to(time_of(300));
    // Compare 1 matched at count 100; a new value does not take that back.
    program(1, 5000, 0);
    EXPECT_EQ(read(STATUS), 0x6000u);
    EXPECT_FALSE(line);

    write(MASK, 0x6000);
    write(ENABLE, 0x6000);
    EXPECT_FALSE(line);
    write(MASK, 0);
    EXPECT_TRUE(line);

    write(CLEAR, 0x4000);
    EXPECT_EQ(read(STATUS), 0x2000u);
    EXPECT_TRUE(line);
    write(CLEAR, 0x2000);
    EXPECT_FALSE(line);
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(GptModel, LineFollowsEachClearOfAnInterruptRoutine)
{
    // As the firmware sets them up: compares 1 and 6 of the same period, 2 of a shorter one, 4
    // and 5 of every count, 4 enabled but masked and 5 not enabled.
    program(1, 135'000, 0xFFFE0000);
    program(2, 0, 0xFFFFE000);
    program(4, 0, 0xFFFFFFFF);
    program(5, 0, 0xFFFFFFFF);
    program(6, 135'000, 0xFFFE0000);
    write(MASK, 0x1800);
    write(ENABLE, 0x6A00);
    int ticks = 0;
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(clock.run_next());
        ASSERT_TRUE(line) << round;
        const uint32_t status = read(STATUS);
        ASSERT_EQ(status & 0x0C00, 0x0C00u) << round;
        const bool tick = status & 0x4000;
        ASSERT_EQ(tick, bool(status & 0x0200)) << round;
        ticks += tick;
        for (uint32_t bit = 0x4000; bit >= 0x0200; bit >>= 1) {
            if (!(status & bit))
                continue;
            // With a status of 0x4E00 the line stays high until 0x0200 is cleared; with 0x2C00 it
            // falls at the first clear.
            write(CLEAR, bit);
            // Only the last interrupting compare served lets the line go.
            const bool others = status & 0x6200 & (bit - 1);
            ASSERT_EQ(line, others) << round << " " << std::hex << bit;
        }
        ASSERT_EQ(read(STATUS) & 0x6200, 0u) << round;
    }
    // Compares 1 and 6 first match at 3,928, ahead of compare 2, so rounds 0, 17, 34 and so on up
    // to 187 are ticks.
    EXPECT_EQ(ticks, 12); // every 16th of compare 2's matches
    EXPECT_EQ(guest_errors, 0);
}

TEST_F(GptModel, NonsenseAccessesAreReported)
{
    write(COUNTER, 1);
    write(STATUS, 0x0200);
    // Below the bank the index wraps to 0x3FFFFFFF and fails the bound in compare_at().
    write(0xC0050080, 1); // there is no compare 0
    write(ENABLE, 0x8000);
    EXPECT_EQ(read(0xC005009C), 0u); // nor a compare 7
    EXPECT_EQ(bus.read(STATUS, 2), 0u);
    EXPECT_EQ(guest_errors, 6);
}

} // namespace
