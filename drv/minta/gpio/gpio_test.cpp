// Tests of the GPIO driver, the field write below it and the "gpio" command.
#include "drv/minta/gpio/gpio.h"

#include "platform/core/format.h"
#include "platform/core/ts_port_testing.h"
#include "platform/cpu/cpu.h"
#include "tests/support/machine.h"

namespace
{

// Runs the GPIO driver on a simulated board and checks register contents, the order of pin changes
// and the console text. run_initialised() calls gpio_init() first and attaches a watcher to the 32
// pins afterwards, so changes_ holds only what the test body caused. Tests then alternate a driver
// call with take_changes(), which empties the record, so that each step is compared with its own
// changes.
class GpioDriver : public test::MachineTest
{
protected:
    /// Runs `body` after gpio_init(), with the pins' changes noted from then on.
    void run_initialised(const std::function<void()> &body)
    {
        run([&] {
            gpio_init();
            for (unsigned pin = 0; pin < 32; ++pin) {
                // The pin number is captured by value because the watcher is called long after
                // this loop has moved on.
                board.gpio.watch(pin, [this, pin](bool high) {
                    // A first change of pin 4 to high gives "4=1"; pin 20 going low after it makes
                    // that "4=1 20=0".
                    changes_ += sim::format("%s%u=%d", changes_.empty() ? "" : " ", pin, high);
                    // Runs inside the change itself, so it proves that the pin was written with
                    // interrupts masked.
                    EXPECT_FALSE(board.cpu.interrupts_enabled());
                });
            }
            body();
            // Fails if a driver call masked interrupts and returned without restoring them.
            EXPECT_TRUE(board.cpu.interrupts_enabled());
        });
    }

    /// The pins that changed since the last call, in order: "4=1 20=0".
    std::string take_changes() { return std::exchange(changes_, {}); }

private:
    std::string changes_;
};

TEST_F(GpioDriver, FieldWriteChangesOneFieldOnly)
{
    run([&] {
        // The steps share the registers, so each expected value includes the earlier ones. Pin 0
        // is the top bit. A narrow field takes only the low bit of the value: 3 sets pin 31, 2
        // clears pin 0. Pins 32 and -1 change nothing. Wide fields have two bits, so pin 16 falls
        // into the next register, at 0x34, and 7 is cut to 3.
        const struct {
            uint32_t offset;
            int pin, wide;
            uint32_t value, address, expected;
        } cases[] = {
            {0x00, 0, 0, 1, 0x40060000, 0x80000000},  {0x00, 31, 0, 3, 0x40060000, 0x80000001},
            {0x00, 0, 0, 2, 0x40060000, 0x00000001},  {0x00, 32, 0, 1, 0x40060000, 0x00000001},
            {0x00, -1, 0, 0, 0x40060000, 0x00000001}, {0x30, 0, 1, 2, 0x40060030, 0x80000000},
            {0x30, 15, 1, 7, 0x40060030, 0x80000003}, {0x30, 16, 5, 1, 0x40060034, 0x40000000},
            {0x30, 31, 1, 2, 0x40060034, 0x40000002}, {0x30, 0, 1, 1, 0x40060030, 0x40000003},
        };
        for (const auto &step : cases) {
            sysGpioFieldSet(0, step.offset, step.pin, step.wide, step.value);
            EXPECT_EQ(sysIn32(step.address), step.expected) << step.pin;
        }
    });
    // Pins out of range are ignored without a message.
    EXPECT_EQ(console(), "");
}

TEST_F(GpioDriver, StartUpConfiguration)
{
    run([&] {
        // Levels left by the boot code must not let the tuners out of reset.
        sysOut32(0x40060000, 0x000C0000);
        // Attached after the write above, which sets the bits of pins 12 and 13, so only
        // gpio_init() can trigger it. A change in either direction counts as a failure.
        for (const unsigned reset : {12, 13})
            board.gpio.watch(reset, [](bool) { ADD_FAILURE() << "a tuner left reset"; });
        // Starting from all ones shows which bits gpio_init() clears: 0x30 must end as 0xFFFFFF07,
        // with bits 0xF8 gone.
        for (const uint32_t number : {0x30, 0x36, 0x37})
            sysDcrSet(number, 0xFFFFFFFF);
        // Here only the outermost bits are set beforehand; both must survive while others are
        // added.
        sysDcrSet(0x38, 0x80000001);
        gpio_init();

        const std::pair<uint32_t, uint32_t> registers[] = {
            {0x00, 0x00200F02}, {0x04, 0x0A2C4FC3}, {0x08, 0x53002000}, {0x0C, 0x080020E0},
            {0x10, 0x50000000}, {0x14, 0x000000C0}, {0x18, 0xC0000000}, {0x30, 0x40000000},
            {0x34, 0x00000000}, {0x38, 0x00001000}, {0x3C, 0x04000010}, {0x40, 0x01000000},
            {0x44, 0x00000000}};
        for (const auto &[offset, value] : registers)
            EXPECT_EQ(sysIn32(0x40060000 + offset), value) << offset;
        EXPECT_EQ(sysDcrGet(0x30), 0xFFFFFF07);
        EXPECT_EQ(sysDcrGet(0x36), 0xE0F0001F);
        EXPECT_EQ(sysDcrGet(0x37), 0xE0F0001F);
        EXPECT_EQ(sysDcrGet(0x38), 0x9F0FFFE1);
        // Agrees with the output register above: in 0x00200F02 the bit of pin 4 is clear and that
        // of pin 20 is set, which selects tuner A.
        EXPECT_EQ(gpio_get_tss0_source(), 1);
        EXPECT_EQ(gpio_get_tss1_source(), 2);
    });
    EXPECT_EQ(console(), "");
}

TEST_F(GpioDriver, RoutingSetsThePinsInOrderAndReportsTheSource)
{
    run_initialised([&] {
        // Each step starts from the pins the previous one left. When TSS0 changes tuner, the old
        // select goes high before the new one goes low, so the two are never low together. A
        // source that the input does not have, such as 0 or 4, moves no pin, and the line printed
        // names the source still in force.
        const struct {
            int input, source;
            const char *changes, *line;
            int remembered;
        } steps[] = {
            {0, 2, "4=1 20=0", "Tuner 2 --> TSS0\n", 2},
            {0, 1, "20=1 4=0", "Tuner 1 --> TSS0\n", 1},
            {0, 0, "", "Tuner 1 --> TSS0\n", 1},
            {0, 3, "4=1", "FIFO --> TSS0\n", 3},
            {0, 4, "", "FIFO --> TSS0\n", 3},
            {1, 2, "22=0", "Tuner 2 --> TSS1\n", 2},
            {1, 1, "22=1", "Tuner 1 --> TSS1\n", 1},
            {1, 3, "", "Tuner 1 --> TSS1\n", 1},
        };
        for (const auto &step : steps) {
            (step.input ? gpio_set_tss1_source : gpio_set_tss0_source)(step.source);
            EXPECT_EQ(take_changes(), step.changes);
            EXPECT_EQ(take_console(), step.line);
            EXPECT_EQ(step.input ? gpio_get_tss1_source() : gpio_get_tss0_source(),
                      step.remembered);
        }
    });
}

TEST_F(GpioDriver, TunersReachTheInputsTheyAreRoutedTo)
{
    // Declared outside the run so that the recorded bytes can be compared once it is over.
    test::PacketRecorder tss0, tss1;
    board.ts_router.connect(sim::TsRouter::Output::Tss0, tss0);
    board.ts_router.connect(sim::TsRouter::Output::Tss1, tss1);
    run_initialised([&] {
        // The tuners are crossed, B to TSS0 and A to TSS1, and their packets are numbered from 200
        // and 100, so a swapped route shows up in the bytes.
        gpio_set_tss0_source(2);
        gpio_set_tss1_source(1);
        board.tuner_a.player().play(test::numbered_packets(5, 100), 38'000'000);
        board.tuner_b.player().play(test::numbered_packets(5, 200), 38'000'000);
        // Simulated time must pass before the players' packets can arrive.
        sleep(sim::MILLISECOND);
    });
    EXPECT_EQ(tss0.bytes, test::numbered_packets(5, 200));
    EXPECT_EQ(tss1.bytes, test::numbered_packets(5, 100));
}

TEST_F(GpioDriver, SettersDriveTheirLines)
{
    run_initialised([&] {
        // An empty string means that the call must leave the pins alone. The CI path switches the
        // new line on before the old one off, in both directions. A tuner number of 0 acts on pin
        // 13, as 2 does. The CPLD line is inverted: 1 drives it low.
        const std::pair<void (*)(), const char *> steps[] = {
            {[] { gpio_set_usb_a0(1); }, "6=1"},
            {[] { gpio_set_usb_a0(2); }, ""},
            {[] { gpio_set_ci_reset(1); }, "31=1"},
            {[] { gpio_set_ci_ts_path(1); }, "24=1 23=0"},
            {[] { gpio_set_ci_ts_path(2); }, ""},
            {[] { gpio_set_ci_ts_path(0); }, "23=1 24=0"},
            {[] { gpio_set_tuner_reset(1, 1); }, "12=1"},
            {[] { gpio_set_tuner_reset(2, 1); }, "13=1"},
            {[] { gpio_set_tuner_reset(0, 0); }, "13=0"},
            {[] { gpio_set_fifo_reset(2); }, ""},
            {[] { gpio_set_fifo_reset(1); }, "17=1"},
            {[] { gpio_set_cpld_ctl(2); }, ""},
            {[] { gpio_set_cpld_ctl(1); }, "21=0"},
            {[] { gpio_set_cpld_ctl(0); }, "21=1"},
        };
        for (const auto &[call, changes] : steps) {
            call();
            EXPECT_EQ(take_changes(), changes);
        }
    });
    // Four steps pass a 2 that moves no pin, yet a single message is expected; the rest are
    // ignored silently.
    EXPECT_EQ(console(), "set_gpio_pin data error: 2\n");
}

TEST_F(GpioDriver, GettersReadTheirLines)
{
    run([&] {
        gpio_init();
        // `active` is the level at which the getter returns 1; only the module detect line is
        // active low.
        const struct {
            int (*get)();
            unsigned pin;
            bool active;
        } lines[] = {{gpio_get_usb_intr, 3, true},
                     {gpio_get_ci_detect, 9, false},
                     {gpio_get_ci_ready, 29, true}};
        for (const auto &line : lines) {
            // Before anything drives the line from outside, it must read as inactive.
            EXPECT_EQ(line.get(), 0) << line.pin;
            board.gpio.set_external(line.pin, line.active);
            EXPECT_EQ(line.get(), 1) << line.pin;
        }
        // A pin number beyond 31 reads as 0.
        EXPECT_EQ(gpio_get_pin(42), 0);
    });
}

TEST_F(GpioDriver, ConsoleCommand)
{
    run_initialised([&] {
        // The LED is on after gpio_init(), so the first step does change pin 10. Words of lines
        // not fitted are accepted silently, whereas unknown, cut-off and empty words print
        // "error". The value for "inp" is the output 0x200F02 plus 0x400000 for pin 9, which is
        // high while no module is inserted.
        const struct {
            const char *text, *changes, *output;
        } steps[] = {
            {"led0 off", "10=0", ""},  {"led1 on", "10=1", ""},
            {"lnbp off", "", ""},      {"lnbp2 off", "10=0", ""},
            {"led0 only", "10=1", ""}, {"verh2 of", "", ""},
            {"version", "", ""},       {"inp", "", "gpio input : 0x600f02 "},
            {"in", "", "error\r\n"},   {"led0 of", "", "error\r\n"},
            {"", "", "error\r\n"},
        };
        for (const auto &step : steps) {
            EXPECT_EQ(gpio_test_cmd(step.text), 0);
            EXPECT_EQ(take_changes(), step.changes) << step.text;
            EXPECT_EQ(take_console(), step.output) << step.text;
        }
    });
}

} // namespace
