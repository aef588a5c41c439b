// The supervision of a module's descrambling on the whole firmware, on "Lantern Gold" of the demo
// network: a module that never descrambles gets its CA PMT again when the picture does not come,
// then is re-initialised; the picture's coming ends the supervision.
#include <filesystem>
#include <functional>
#include <vector>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_ca.h"
#include "platform/board/cam/cam_module.h"
#include "platform/board/cam/ci_slots.h"
#include "system/stbmain.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tests/system/testing/zap_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/live/osd_flags.h"

namespace
{

/// When the module received each CA PMT.
std::vector<sim::Time> ca_pmt_times(const sim::CamApplication &module)
{
    std::vector<sim::Time> out;
    for (const sim::CamLogEntry &entry : module.log()) {
        if (entry.from_host && entry.apdu && entry.bytes.size() > 3 && entry.bytes[0] == 0x9F &&
            entry.bytes[1] == 0x80 && entry.bytes[2] == 0x32)
            out.push_back(entry.when);
    }
    return out;
}

class CiSupervision : public system_testing::DemoChannelsTest
{
protected:
    sim::CamApplication *module = nullptr;

    void on_demo_channels(const std::function<void()> &body)
    {
        test::TempDir state;
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                       state.path() / image);
        test::in_fresh_process([&] { boot(state.path(), DEMO_NETWORK, body); });
    }

    void insert(sim::CamAppDescription description)
    {
        sim::CamModule::Config config;
        config.application = description;
        auto inserted = std::make_unique<sim::CamModule>(machine->board.clock, config);
        module = inserted->application();
        machine->board.ci->insert(1, std::move(inserted));
    }

    std::vector<sim::Time> ca_pmt_times() const { return ::ca_pmt_times(*module); }

    size_t host_apdus(uint32_t tag) const { return module->apdus(true, tag).size(); }
};

// The CA PMT goes again when 260 passes of about 20 ms (5 s) after an insertion bring no picture,
// then the module is re-initialised without a second insertion notice (no Initializing pop-up) and
// gets a new CA PMT; a change of channel restores the budgets, and then 130 passes count.
TEST_F(CiSupervision, AModuleThatNeverDescramblesGetsItsResendThenIsReinitialised)
{
    on_demo_channels([&] {
        system_testing::zap_to(*machine, "Lantern Gold", 500 * sim::MILLISECOND);
        sleep(3 * sim::SECOND);
        sim::CamAppDescription never = sim::cam_lantern_access();
        never.never_descramble = true;
        insert(never);
        ASSERT_TRUE(wait_for([&] { return ca_pmt_times().size() == 1; }));
        const sim::Time first = ca_pmt_times()[0];
        ASSERT_TRUE(wait_for([&] { return osd_get_ca_message_shown() == 0; }));
        ASSERT_TRUE(wait_for([&] { return ca_pmt_times().size() == 2; }));
        const sim::Time resend = ca_pmt_times()[1] - first;
        EXPECT_GE(resend, 4800 * sim::MILLISECOND);
        EXPECT_LE(resend, 5400 * sim::MILLISECOND);
        EXPECT_EQ(ci_ca_budget(1), 2);
        // The decision: this module is re-initialised, asked for its CA systems again, and given
        // a new CA PMT; no insertion notice brings the pop-up back.
        bool popup = false;
        ASSERT_TRUE(wait_for([&] {
            popup = popup || osd_get_ca_message_shown() != 0;
            return ca_pmt_times().size() == 3;
        }));
        EXPECT_FALSE(popup);
        EXPECT_EQ(host_apdus(0x9F8030), 2U) << "ca_info_enq on each initialisation";
        EXPECT_EQ(ci_ca_budget(1), 1);
        EXPECT_EQ(av_is_stream_running(), 0);

        // Away and back: the budgets again, and the period of a module that is not new.
        system_testing::zap_to(*machine, "Lantern One", 500 * sim::MILLISECOND);
        ASSERT_TRUE(wait_for([] { return av_is_stream_running() != 0; }));
        EXPECT_EQ(ci_ca_budget(1), 3);
        const size_t before = ca_pmt_times().size();
        system_testing::zap_to(*machine, "Lantern Gold", 500 * sim::MILLISECOND);
        ASSERT_TRUE(wait_for([&] { return ca_pmt_times().size() == before + 2; }));
        const std::vector<sim::Time> times = ca_pmt_times();
        const sim::Time again = times[before + 1] - times[before];
        EXPECT_GE(again, 2300 * sim::MILLISECOND);
        EXPECT_LE(again, 2800 * sim::MILLISECOND);
    });
}

// A module that descrambles: the picture comes before the period ends, and no resend follows.
TEST_F(CiSupervision, ThePictureBeforeThePeriodEndsMeansNoResend)
{
    on_demo_channels([&] {
        system_testing::zap_to(*machine, "Lantern Gold", 500 * sim::MILLISECOND);
        sleep(3 * sim::SECOND);
        EXPECT_EQ(av_is_stream_running(), 0) << "no picture while scrambled";
        insert(sim::cam_lantern_access());
        ASSERT_TRUE(wait_for([&] { return ca_pmt_times().size() == 1; }));
        ASSERT_TRUE(wait_for([] { return av_is_stream_running() != 0; }, 5 * sim::SECOND));
        sleep(15 * sim::SECOND);
        EXPECT_EQ(ca_pmt_times().size(), 1U);
        EXPECT_EQ(ci_ca_budget(1), 3);
        EXPECT_EQ(ci_ca_period(1), CA_PERIOD_OFF);
    });
}

// Put back while "Lantern Gold" plays, the module's first CA PMT already carries the service's CA
// descriptors: the receiver has read the PMT, and sends nothing without them first.
TEST_F(CiSupervision, AModulePutBackGetsTheCaPmtWithItsDescriptorsFirst)
{
    on_demo_channels([&] {
        system_testing::zap_to(*machine, "Lantern Gold", 500 * sim::MILLISECOND);
        sleep(3 * sim::SECOND);
        insert(sim::cam_lantern_access());
        ASSERT_TRUE(wait_for([] { return av_is_stream_running() != 0; }, 10 * sim::SECOND));
        for (const sim::Time out : {300 * sim::MILLISECOND, 3 * sim::SECOND, 10 * sim::SECOND}) {
            SCOPED_TRACE(out);
            machine->board.ci->remove(1);
            sleep(out);
            insert(sim::cam_lantern_access());
            ASSERT_TRUE(wait_for([&] { return ca_pmt_times().size() == 1; }));
            sleep(3 * sim::SECOND);
            const std::vector<sim::CamAppBytes> sent = module->apdus(true, 0x9F8032);
            ASSERT_EQ(sent.size(), 1u);
            // A CA descriptor (tag 9) of the test system 0x4C41 at the programme level.
            const sim::CamAppBytes &pmt = sent[0];
            ASSERT_GT(pmt.size(), 16u);
            EXPECT_EQ(pmt[10], 0x01) << "ca_pmt_cmd_id ok_descrambling";
            EXPECT_EQ(pmt[11], 0x09);
            EXPECT_EQ(pmt[13], 0x4C);
            EXPECT_EQ(pmt[14], 0x41);
            ASSERT_TRUE(wait_for([] { return av_is_stream_running() != 0; }, 10 * sim::SECOND));
        }
    });
}

// Booted on "Lantern Gold" with a module in the slot that never descrambles: the first video start
// after power-on claims no picture, so the supervision runs from the first CA PMT on.
TEST(CiSupervisionAtBoot, TheFirstStartAfterPowerOnClaimsNoPictureOfAScrambledService)
{
    test::TempDir state;
    for (const char *image : {"eeprom.bin", "flash.bin"})
        std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image,
                                   state.path() / image);
    const auto boot = [&](const std::function<void(test::Machine &)> &before,
                          const std::function<void(test::Machine &)> &body) {
        test::in_fresh_process([&] {
            sim::BoardConfig config;
            config.state_dir = state.path();
            config.network = sim::load_network(DEMO_NETWORK);
            test::Machine machine(config);
            before(machine);
            machine.run([&] {
                usrAppInit();
                ASSERT_TRUE(system_testing::wait_for(machine, [] { return stbmain_init_done(); }));
                body(machine);
            });
        });
    };
    boot([](test::Machine &) {},
         [](test::Machine &machine) {
             ASSERT_TRUE(system_testing::wait_for(
                 machine, [] { return ui_current_screen() == livetv_handler; }));
             machine.sleep(3 * sim::SECOND);
             system_testing::zap_to(machine, "Lantern Gold", 500 * sim::MILLISECOND);
             machine.sleep(5 * sim::SECOND);
         });
    sim::CamApplication *module = nullptr;
    boot(
        [&](test::Machine &machine) {
            sim::CamModule::Config cam;
            cam.application = sim::cam_lantern_access();
            cam.application->never_descramble = true;
            auto inserted = std::make_unique<sim::CamModule>(machine.board.clock, cam);
            module = inserted->application();
            machine.board.ci->insert(1, std::move(inserted));
        },
        [&](test::Machine &machine) {
            bool claimed = false;
            ASSERT_TRUE(system_testing::wait_for(machine, [&] {
                claimed = claimed || av_is_stream_running();
                return ca_pmt_times(*module).size() == 2;
            }));
            EXPECT_FALSE(claimed);
            const std::vector<sim::Time> times = ca_pmt_times(*module);
            EXPECT_GE(times[1] - times[0], 4800 * sim::MILLISECOND);
            EXPECT_LE(times[1] - times[0], 5400 * sim::MILLISECOND);
        });
}

} // namespace
