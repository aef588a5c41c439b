// Tests of the A/V switch driver, through the I2C driver against the device model.
#include "drv/minta/avsw/avsw.h"

#include "drv/minta/denc/denc.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "tests/support/machine.h"

using namespace testing;
using VcrInput = sim::AvSwitch::VcrInput;

static std::vector<int> encoder_power;

constexpr avsw_ops ENCODERS = {[](uint8_t on) { encoder_power.push_back(on); }};

namespace
{

constexpr sim::AvSwitch::Registers DEFAULTS = {0x70, 0x44, 0x1F, 0x24, 0x09, 0xDF, 0x04, 0x8D};

class AvSwitchDriver : public test::MachineTest
{
protected:
    AvSwitchDriver() { avsw_calls = ENCODERS; }

    void run_initialised(const std::function<void()> &body, int priority = sim::STARTUP_PRIORITY)
    {
        run(
            [&] {
                ASSERT_EQ(i2c_init(), 0);
                ASSERT_EQ(eeprom_init(1), 0);
                ASSERT_EQ(AK4702_Init(1), 0);
                board.i2c1.start_trace();
                body();
            },
            priority);
    }

    std::vector<std::string> trace() { return board.i2c1.take_trace(); }
    uint8_t chip(int reg) const { return board.av_switch.registers()[reg]; }

    /// One call that reads the status and one that does not.
    void poll_with(VcrInput input)
    {
        board.av_switch.set_vcr_input(input);
        AK4702_PollVcr();
        AK4702_PollVcr();
    }
};

TEST_F(AvSwitchDriver, InitWritesTheDefaultsInOneSequence)
{
    run_initialised([&] {
        AK4702_SetStandby();
        trace();
        EXPECT_EQ(AK4702_Init(1), 0);
    });
    EXPECT_THAT(trace(), ElementsAre("S 22 00", "70 44 1F 24", "09 DF 04 8D", "00 P"));
    EXPECT_EQ(board.av_switch.registers(), DEFAULTS);
    EXPECT_EQ(console(), "");
}

TEST_F(AvSwitchDriver, WithoutABusEveryCallFailsQuietly)
{
    board.i2c1.start_trace();
    run([] {
        i2c_init();
        uint8_t value;
        AK4702_ApplyVolume(1);
        EXPECT_EQ(AK4702_SetVolume(3), -1);
        EXPECT_EQ(AK4702_Init(2), -1);
        EXPECT_EQ(AK4702_Read(8, &value), -1);
        AK4702_SetStandby();
    });
    EXPECT_THAT(trace(), IsEmpty());
}

TEST_F(AvSwitchDriver, SequenceEndsAtItsFirstFailure)
{
    sim::Event plug_in(board.clock, [&] { board.av_switch.set_present(true); });
    run_initialised([&] {
        const auto miss_one_transfer = [&] {
            board.av_switch.set_present(false);
            plug_in.schedule_in(3 * sim::I2cMaster::BYTE_TIME);
        };
        uint8_t value;
        miss_one_transfer();
        EXPECT_EQ(AK4702_Write(0, 0, 0), -1);
        miss_one_transfer();
        EXPECT_EQ(AK4702_Read(8, &value), -1);
    });
    EXPECT_THAT(trace(), ElementsAre("S 22 NACK P", "S 22 NACK P"));
}

TEST_F(AvSwitchDriver, ShadowKeepsAValueWhoseWriteFailed)
{
    run_initialised([&] {
        board.av_switch.set_present(false);
        EXPECT_EQ(AK4702_SetVolume(200), -1);
        board.av_switch.set_present(true);
        EXPECT_EQ(AK4702_Write(1, 2, 5), 0);
        EXPECT_EQ(chip(2), 5);
        EXPECT_EQ(AK4702_Write(0, 0, 0), 0);
        EXPECT_EQ(chip(2), 34);
    });
}

TEST_F(AvSwitchDriver, VolumeFollowsTheSettingsAndNeverWraps)
{
    const struct {
        uint8_t master, offset, level;
    } cases[] = {{20, 7, 9},  {0, 7, 0},    {3, 0, 0},    {0, 0, 0},
                 {63, 7, 31}, {63, 15, 34}, {255, 15, 34}};
    run_initialised([&] {
        for (const auto &[master, offset, level] : cases) {
            set_volume(master);
            set_cur_vol_offset(offset);
            AK4702_ApplyVolume(0);
            EXPECT_EQ(chip(2), level) << +master << " with offset " << +offset;
        }
        AK4702_ApplyVolume(1);
        EXPECT_EQ(chip(2), 0);
    });
}

TEST_F(AvSwitchDriver, BlankingAndOutputTypeChangeOnlyTheirBits)
{
    const std::pair<uint8_t, uint8_t> cases[] = {
        {1, 0x85}, {7, 0x85}, {0, 0x8D}, {255, 0x81}, {254, 0xCD}};
    run_initialised([&] {
        for (const auto &[mode, expected] : cases) {
            AK4702_SetDefault();
            AK4702_SetSlowBlanking(mode);
            EXPECT_EQ(chip(7), expected) << +mode;
        }
        AK4702_SetVideoOutput(2);
        EXPECT_EQ(chip(7), 0xCC);
        AK4702_SetVideoOutput(0);
        EXPECT_EQ(chip(7), 0xCD);
    });
}

TEST_F(AvSwitchDriver, StandbyWritesItsRegistersInOrder)
{
    run_initialised(AK4702_SetStandby);
    EXPECT_THAT(trace(), ElementsAre("S 22 07 8C P", "S 22 07 CC P", "S 22 01 45 P", "S 22 04 8C P",
                                     "S 22 05 9F P"));
}

TEST_F(AvSwitchDriver, TwoTasksChangingOneRegisterLoseNothing)
{
    run_initialised([&] {
        // The more urgent task asks for the bus second and gets it first.
        i2c1_lock();
        sim::spawn_task("screen", 18, [] { AK4702_SetVideoOutput(1); });
        sleep(sim::MILLISECOND);
        sim::spawn_task("video", 20, [] { AK4702_SetSlowBlanking(1); });
        sleep(sim::MILLISECOND);
        i2c1_unlock();
        sleep(20 * sim::MILLISECOND);
    });
    EXPECT_THAT(trace(), ElementsAre("S 22 07 85 P", "S 22 07 84 P"));
}

TEST_F(AvSwitchDriver, ActiveVcrTakesTheTvOverOnceAndGivesItBack)
{
    run_initialised([&] {
        set_aspect_ratio(2);
        trace();
        poll_with(VcrInput::Off);
        EXPECT_THAT(trace(), ElementsAre("S 22 08 P", "S 23 00 P"));

        poll_with(VcrInput::Middle);
        EXPECT_THAT(trace(), ElementsAre("S 22 08 P", "S 23 01 P", "S 22 01 46 P", "S 22 07 8C P",
                                         "S 22 07 CC P", "S 22 01 45 P", "S 22 04 8C P",
                                         "S 22 05 9F P", "S 22 04 8C P", "S 22 01 45 P"));
        poll_with(VcrInput::Middle);
        EXPECT_THAT(trace(), SizeIs(2));
        EXPECT_THAT(encoder_power, ElementsAre(0));

        poll_with(VcrInput::Off);
        EXPECT_THAT(trace(), ElementsAre("S 22 08 P", "S 23 00 P", "S 22 01 46 P", "S 22 00",
                                         "70 44 1F 24", "09 DF 04 8D", "00 P", "S A2 11", "02 P",
                                         "S 22 04 09 P", "S 22 01 44 P"));
        EXPECT_THAT(encoder_power, ElementsAre(0, 1));
    });
}

TEST_F(AvSwitchDriver, InvalidLevelAndFailedReadCountAsNoVcr)
{
    run_initialised([&] {
        poll_with(VcrInput::High);
        EXPECT_EQ(AK4702_GetVcrStatus(), 2);
        poll_with(VcrInput::Invalid);
        EXPECT_EQ(AK4702_GetVcrStatus(), 255);
        poll_with(VcrInput::Middle);
        EXPECT_EQ(AK4702_GetVcrStatus(), 3);
        board.av_switch.set_present(false);
        poll_with(VcrInput::Middle);
        EXPECT_EQ(AK4702_GetVcrStatus(), 255);
    });
    EXPECT_THAT(encoder_power, ElementsAre(0, 1, 0, 1));
}

} // namespace
