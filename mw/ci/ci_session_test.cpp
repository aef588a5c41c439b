// Tests of the Common Interface session and application layers, the resource manager, application
// information and date-time, against module models that play the module's side.
#include <algorithm>
#include <cstring>
#include <random>

#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_sess.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/testing/ci_machine.h"

using namespace testing;
using sim::CamAppBytes;
using sim::CamAppDescription;
using sim::CamApplication;

namespace
{

constexpr sim::Time MS = sim::MILLISECOND;
constexpr sim::Time S = sim::SECOND;

const CamAppBytes HOST_PROFILE = {0x9F, 0x80, 0x11, 0x14, 0x00, 0x01, 0x00, 0x41, 0x00, 0x02, 0x00,
                                  0x41, 0x00, 0x03, 0x00, 0x41, 0x00, 0x24, 0x00, 0x41, 0x00, 0x40,
                                  0x00, 0x41};

/// The APDUs both ways as (from host, tag), in order.
std::vector<std::pair<bool, uint32_t>> exchange(const CamApplication &module)
{
    std::vector<std::pair<bool, uint32_t>> result;
    for (const sim::CamLogEntry &entry : module.log()) {
        if (entry.apdu && entry.bytes.size() >= 3)
            result.emplace_back(entry.from_host, uint32_t(entry.bytes[0]) << 16 |
                                                     uint32_t(entry.bytes[1]) << 8 |
                                                     entry.bytes[2]);
    }
    return result;
}

/// The local time the date-time resource reads; `valid` false: no valid time.
struct {
    bool valid = true;
    uint16_t mjd = 61101; // 2 March 2026
    uint8_t hour = 19, minute = 10, second = 5;
} local_time;

int test_clock(uint16_t *mjd, uint8_t *hour, uint8_t *minute, uint8_t *second)
{
    if (!local_time.valid)
        return 254;
    *mjd = local_time.mjd;
    *hour = local_time.hour;
    *minute = local_time.minute;
    *second = local_time.second;
    return 0;
}

class CiSessions : public test::CiMachineTest
{
protected:
    CiSessions()
    {
        local_time = {};
        ci_dt_set_clock(test_clock);
    }
    ~CiSessions() override { ci_dt_set_clock(nullptr); }

    /// The notices of one code, as (p1, p2).
    std::vector<std::pair<uint32_t, uint32_t>> notices(uint32_t code)
    {
        for (const manager_msg &msg : take_ui())
            ui.push_back(msg);
        std::vector<std::pair<uint32_t, uint32_t>> result;
        for (const manager_msg &msg : ui) {
            if (msg.code == code)
                result.emplace_back(msg.p1, msg.p2);
        }
        return result;
    }

    std::vector<manager_msg> ui;
};

TEST_F(CiSessions, TheBuiltInModuleIsReadyWithItsNameAfterTheProfileExchange)
{
    CamApplication *module = nullptr;
    run([&] {
        start_sessions();
        module = &insert_application();
        sleep(3 * S);
        EXPECT_THAT(notices(0x50504), ElementsAre(std::pair<uint32_t, uint32_t>(1, 0)));
        ASSERT_NE(drv_ci_get_module_info(0), nullptr);
        EXPECT_STREQ(drv_ci_get_module_info(0), "Lantern Access");
        EXPECT_EQ(ci_get_book().module[0].state, 2);
    });
    // The resource manager first (session 1), the others after the profile exchange.
    const std::vector<CamAppBytes> opened = module->spdus(true, 0x92);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00, 0x01}));
    EXPECT_EQ(opened[1], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x02, 0x00, 0x41, 0x00, 0x03}));
    EXPECT_EQ(opened[2], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x03, 0x00, 0x41, 0x00, 0x05}));
    EXPECT_EQ(opened[3], (CamAppBytes{0x92, 0x07, 0x00, 0x00, 0x24, 0x00, 0x41, 0x00, 0x07}));
    using E = std::pair<bool, uint32_t>;
    const std::vector<E> apdus = exchange(*module);
    ASSERT_EQ(apdus.size(), 9u);
    EXPECT_THAT(std::vector<E>(apdus.begin(), apdus.begin() + 5),
                ElementsAre(E(true, 0x9F8010), E(false, 0x9F8011), E(true, 0x9F8012),
                            E(false, 0x9F8010), E(true, 0x9F8011)));
    // Application information and date-time run side by side, each in its order.
    const std::vector<E> rest(apdus.begin() + 5, apdus.end());
    EXPECT_THAT(rest, IsSupersetOf({E(true, 0x9F8020), E(false, 0x9F8021), E(false, 0x9F8440),
                                    E(true, 0x9F8441)}));
    EXPECT_LT(std::find(rest.begin(), rest.end(), E(true, 0x9F8020)),
              std::find(rest.begin(), rest.end(), E(false, 0x9F8021)));
    EXPECT_LT(std::find(rest.begin(), rest.end(), E(false, 0x9F8440)),
              std::find(rest.begin(), rest.end(), E(true, 0x9F8441)));
    EXPECT_THAT(module->apdus(true, 0x9F8441),
                ElementsAre(CamAppBytes{0x9F, 0x84, 0x41, 0x05, 0xEE, 0xAD, 0x19, 0x10, 0x05}));
    EXPECT_THAT(module->apdus(true, 0x9F8011), ElementsAre(HOST_PROFILE));
    EXPECT_THAT(module->apdus(true, 0x9F8010), ElementsAre(CamAppBytes{0x9F, 0x80, 0x10, 0x00}));
    EXPECT_THAT(module->apdus(true, 0x9F8020), ElementsAre(CamAppBytes{0x9F, 0x80, 0x20, 0x00}));
}

} // namespace
