// Tests of the Common Interface slot driver against the slot and CI controller models.
#include "drv/minta/ci/ci_slot.h"

#include "drv/common/os/os.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "tests/support/machine.h"

using namespace testing;

namespace
{

sim::BoardConfig controller_board()
{
    sim::BoardConfig config;
    config.ci = sim::BoardConfig::CiInterface::Controller;
    return config;
}

class DirectSlotDriver : public test::MachineTest
{
protected:
    void start()
    {
        gpio_init();
        ci_set_slot_ops(ci_slot_ops_direct());
    }
    void insert() { board.ci->insert(1, std::make_unique<sim::CamModule>(board.clock)); }
};

TEST_F(DirectSlotDriver, SlotIdsRunOutAtThree)
{
    run([&] {
        EXPECT_EQ(ci_slot_open(), 1);
        EXPECT_EQ(ci_slot_open(), 2);
        EXPECT_EQ(ci_slot_open(), 3);
        EXPECT_EQ(ci_slot_close(2), 1);
        EXPECT_EQ(ci_slot_open(), 2);
        EXPECT_EQ(ci_slot_close(3), -1);
    });
}

TEST_F(DirectSlotDriver, ControlOpsOfLinesAndIdsThatAreNotOpen)
{
    run([&] {
        start();
        ci_line_state line{3, 77};
        EXPECT_EQ(ci_slot_control(1, CI_SLOT_GET_LINE, &line), -1); // not open
        ASSERT_EQ(ci_slot_open(), 1);
        EXPECT_EQ(ci_slot_control(1, CI_SLOT_GET_LINE, &line), 1);
        EXPECT_EQ(line.value, 77);
        EXPECT_EQ(ci_slot_control(1, CI_SLOT_SET_LINE, &line), -1);
        EXPECT_EQ(ci_slot_control(1, 9, &line), 1);
        line = {CI_LINE_DETECT, 5};
        EXPECT_EQ(ci_slot_control(1, CI_SLOT_GET_LINE, &line), 1);
        EXPECT_EQ(line.value, 0);
        // The direct slot serves slot 1 only.
        ASSERT_EQ(ci_slot_open(), 2);
        EXPECT_EQ(ci_slot_control(2, CI_SLOT_GET_LINE, &line), -1);
    });
}

class FlickeringDetect : public test::MachineTest, public WithParamInterface<bool>
{
};

TEST_P(FlickeringDetect, IsSettledByAThirdReading)
{
    const bool third_present = GetParam();
    run([&] {
        gpio_init();
        ci_set_slot_ops(ci_slot_ops_direct());
        board.gpio.set_external(9, false); // present
        // Sleeps end on ticks: from one tick on, each sleep of 1 ms lasts one tick.
        os_delay(1);
        const sim::Time tick = 10 * sim::MILLISECOND;
        const sim::Time start = now();
        // Present at the first reading, absent at the second, then as the case says.
        sim::Event leave(board.clock, [&] { board.gpio.set_external(9, true); });
        sim::Event settle(board.clock, [&] { board.gpio.set_external(9, !third_present); });
        leave.schedule_at(start + tick / 2);
        settle.schedule_at(start + tick + tick / 2);
        ci_line_state line{CI_LINE_DETECT, 9};
        EXPECT_EQ(ci_op_detect(1, &line), 1);
        EXPECT_EQ(line.value, third_present ? 1 : 0);
        EXPECT_GE(now() - start, 2 * sim::MILLISECOND);
    });
}

INSTANTIATE_TEST_SUITE_P(ThirdReading, FlickeringDetect, Bool());

TEST_F(DirectSlotDriver, ResetPulseHoldsTheLineOneTickAndRoutesAround)
{
    std::vector<sim::Time> edges;
    board.gpio.watch(31, [&](bool) { edges.push_back(board.clock.now()); });
    run([&] {
        start();
        ci_line_state through{CI_LINE_TS_ROUTE, 0};
        ASSERT_EQ(ci_op_ts_route(1, &through), 1);
        EXPECT_TRUE(board.gpio.level(24));
        EXPECT_EQ(ci_op_control(1, CI_CONTROL_RESET_PULSE), 1);
    });
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_GT(edges[1] - edges[0], 0);
    EXPECT_LE(edges[1] - edges[0], 10 * sim::MILLISECOND);
    EXPECT_FALSE(board.gpio.level(31));
    EXPECT_TRUE(board.gpio.level(23));
    EXPECT_FALSE(board.gpio.level(24));
}

TEST_F(DirectSlotDriver, AttributeBytesAreReadFromTheEvenAddresses)
{
    run([&] {
        start();
        insert();
        sleep(60 * sim::MILLISECOND);
        ASSERT_EQ(ci_slot_open(), 1);
        uint8_t bytes[4] = {};
        ci_mem_access access{0, 4, bytes, 0};
        EXPECT_EQ(ci_slot_control(1, CI_SLOT_ATTR_READ, &access), 1);
        EXPECT_EQ(access.done, 4);
        const sim::CamBytes cis = sim::cam_default_cis();
        EXPECT_THAT(bytes, ElementsAre(cis[0], cis[1], cis[2], cis[3]));
    });
}

class ControllerDriver : public test::Machine, public testing::Test
{
protected:
    ControllerDriver() : test::Machine(controller_board()) {}
    void start()
    {
        ASSERT_EQ(i2c_init(), 0);
        cimax_bind(i2c_get_bus_ops(0));
    }
    sim::CiController &controller() { return static_cast<sim::CiController &>(*board.ci); }
};

TEST_F(ControllerDriver, InitWritesItsSequenceThenEnablesRegister24)
{
    run([&] {
        start();
        board.i2c0.start_trace();
        EXPECT_EQ(cimax_init(), 1);
    });
    const std::vector<std::string> trace = board.i2c0.take_trace();
    const std::pair<int, int> expected[] = {
        {31, 0x80}, {31, 0x00}, {0, 0x00},  {1, 0x00},  {2, 0x10},  {3, 0x00},  {4, 0x00},
        {5, 0x33},  {6, 0x00},  {9, 0x00},  {10, 0x00}, {11, 0x10}, {12, 0x00}, {13, 0x10},
        {14, 0x33}, {15, 0x00}, {18, 0x00}, {19, 0x00}, {20, 0x00}, {21, 0x00}, {23, 0x01},
        {24, 0xC1}, {27, 0x00}, {28, 0x80}, {29, 0x03}, {30, 0x05}, {31, 0x01}};
    ASSERT_GE(trace.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "S 80 %02X %02X P", expected[i].first, expected[i].second);
        EXPECT_EQ(trace[i], line) << i;
    }
    EXPECT_EQ(controller().reg(24), 0xE1);
    EXPECT_EQ(controller().reg(31), 0x01);
}

TEST_F(ControllerDriver, FailsWithoutTheController)
{
    run([&] {
        start();
        cimax_bind(nullptr);
        EXPECT_EQ(cimax_init(), -1);
    });
}

TEST_F(ControllerDriver, AttributeReadAfterAnIoReadSwitchesTheWindowOnce)
{
    board.ci->insert(2, std::make_unique<sim::CamModule>(board.clock));
    run([&] {
        start();
        ci_set_slot_ops(ci_slot_ops_cimax());
        sleep(60 * sim::MILLISECOND);
        uint8_t value = 0;
        ci_reg_access io{1, &value};
        ASSERT_EQ(ci_op_io_read(2, &io), 1);
        EXPECT_EQ(controller().reg(9) & 0x0C, 0x04);
        board.i2c0.start_trace();
        uint8_t byte = 0;
        ci_mem_access attribute{2, 1, &byte, 0};
        ASSERT_EQ(ci_op_attr_read(2, &attribute), 1);
        EXPECT_EQ(byte, sim::cam_default_cis()[1]);    // at 0x78100005
        EXPECT_EQ(board.i2c0.take_trace().size(), 3u); // control register read and write
        ASSERT_EQ(ci_op_attr_read(2, &attribute), 1);
        EXPECT_TRUE(board.i2c0.take_trace().empty());
        EXPECT_EQ(controller().reg(9) & 0x0C, 0);
    });
}

TEST_F(ControllerDriver, LinesOfBothSlots)
{
    board.ci->insert(1, std::make_unique<sim::CamModule>(board.clock));
    run([&] {
        start();
        ci_set_slot_ops(ci_slot_ops_cimax());
        ci_line_state line{};
        EXPECT_EQ(ci_op_detect(1, &line), 1);
        EXPECT_EQ(line.value, 1);
        EXPECT_EQ(ci_op_detect(2, &line), 1);
        EXPECT_EQ(line.value, 0);
        EXPECT_EQ(ci_op_control(1, CI_CONTROL_RESET_PULSE), 1);
        EXPECT_EQ(ci_op_ready(1, &line), 1);
        EXPECT_EQ(line.value, 0);
        sleep(60 * sim::MILLISECOND);
        EXPECT_EQ(ci_op_ready(1, &line), 1);
        EXPECT_EQ(line.value, 1);
        line.value = 0;
        EXPECT_EQ(ci_op_ts_route(1, &line), 1);
        EXPECT_EQ(controller().reg(0) & 0x60, 0x60);
        EXPECT_EQ(ci_op_close(1), 0);
        EXPECT_EQ(controller().reg(0) & 0x60, 0x20);
        EXPECT_EQ(ci_slot_bypass_mark(1), 1);
    });
}

} // namespace
