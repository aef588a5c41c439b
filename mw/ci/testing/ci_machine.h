// A machine with the Common Interface stack started on it, a session layer that records what the
// transport layer tells it, the UI queue read by the test, and modules whose exchanges are logged.
#pragma once

#include <memory>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/ci/ci_msg.h"
#include "tests/support/machine.h"

namespace test
{

/// What the session layer received from the transport layer.
struct SessionEvent {
    uint8_t code; ///< 0x31 open, 0x33 closed, 0x34 SPDU
    uint8_t tcid;
    sim::CamBytes spdu;
};

/// A TPDU the host sent, when the module had it whole.
struct HostTpdu {
    sim::Time when;
    uint8_t tcid;
    sim::CamBytes bytes;
};

/// A board whose slots are behind the two-slot CI controller.
sim::BoardConfig controller_board();

class CiMachine : public Machine
{
public:
    explicit CiMachine(const sim::BoardConfig &config = {}) : Machine(config) {}

    /// Starts GPIO (and I2C for type 2), the UI queue and the stack; from the test's task.
    void start(int slot_type = 1);
    /// The same with the stack's own session and application layers.
    void start_sessions(int slot_type = 1);
    /// Puts a module into a slot and logs its exchanges.
    sim::CamModule &insert(unsigned slot = 1);
    sim::CamModule &insert(unsigned slot, sim::CamModule::Config config);
    /// A module with sessions and resources (the built-in one unless told otherwise).
    sim::CamApplication &insert_application(unsigned slot = 1,
                                            sim::CamAppDescription description = {});

    /// The UI messages since the last call.
    std::vector<manager_msg> take_ui();
    /// Codes only.
    std::vector<uint32_t> take_ui_codes();

    /// Sends an SPDU as the session layer does (the stack's task are less urgent: it goes when the
    /// test task sleeps).
    void send_spdu(uint8_t tcid, const sim::CamBytes &spdu);

    /// Sessions' log; the recording task belongs to the process.
    static std::vector<SessionEvent> &session();

    std::vector<HostTpdu> tpdus;
    std::vector<std::pair<sim::CamModule::Direction, sim::CamBytes>> lpdus;
};

class CiMachineTest : public testing::Test, public CiMachine
{
};

} // namespace test
