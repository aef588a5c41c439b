// A machine with the Common Interface stack started on it.
#include "mw/ci/testing/ci_machine.h"

#include <cstring>

#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "mw/ci/ci_start.h"
#include "mw/ci/ci_trans.h"

namespace test
{

namespace
{

// Starts the stack on the simulated board and records what passes its upper and lower edges. The
// task here takes the session layer's place: it waits for posts, copies each message into a log
// shared by the whole process and releases the SPDU. Inserted modules get hooks that append their
// TPDUs and LPDUs to the machine's own lists. The start calls also create the UI queue, so one of
// them must come before the queue is read.
void session_task(uint32_t)
{
    for (;;) {
        uint8_t kind = 0;
        ci_layer_msg msg{};
        uint16_t timer = 0;
        ci_sess_receive(&kind, &msg, &timer);
        if (kind != CI_POST_MESSAGE)
            continue;
        SessionEvent event{msg.bytes[1], msg.bytes[4], {}};
        if (event.code == CI_TR_SPDU) {
            const uint8_t *data = ci_msg_data(msg);
            event.spdu.assign(data, data + ci_msg_u16(msg, 12));
            // The receiver owns the SPDU's heap block, so it is freed here, after the copy into
            // the event.
            ci_mem_free(ci_msg_data(msg));
        }
        CiMachine::session().push_back(std::move(event));
    }
}

} // namespace

std::vector<SessionEvent> &CiMachine::session()
{
    // The recording task has no pointer to a machine, so the log is static. Events of an earlier
    // machine stay in it until a test clears them.
    static std::vector<SessionEvent> events;
    return events;
}

void CiMachine::start(int slot_type)
{
    gpio_init();
    if (slot_type == 2) {
        ASSERT_EQ(i2c_init(), 0);
    }
    // The queue must exist before the stack's tasks can run.
    OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
    ASSERT_EQ(ci_start(slot_type, session_task, ci_appl_task), 0);
}

void CiMachine::start_sessions(int slot_type)
{
    gpio_init();
    if (slot_type == 2) {
        ASSERT_EQ(i2c_init(), 0);
    }
    OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
    ASSERT_EQ(ci_start(slot_type, ci_sess_task, ci_appl_task), 0);
}

sim::CamModule &CiMachine::insert(unsigned slot)
{
    return insert(slot, sim::CamModule::Config());
}

sim::CamModule &CiMachine::insert(unsigned slot, sim::CamModule::Config config)
{
    auto module = std::make_unique<sim::CamModule>(board.clock, std::move(config));
    module->on_tpdu = [this](uint8_t tcid, const sim::CamBytes &tpdu) {
        tpdus.push_back({board.clock.now(), tcid, tpdu});
    };
    module->on_lpdu = [this](sim::CamModule::Direction direction, const sim::CamBytes &lpdu) {
        lpdus.emplace_back(direction, lpdu);
    };
    // Only ownership moves in the next step. The module keeps its address, so this reference stays
    // good while the board holds it.
    sim::CamModule &inserted = *module;
    board.ci->insert(slot, std::move(module));
    return inserted;
}

sim::CamApplication &CiMachine::insert_application(unsigned slot,
                                                   sim::CamAppDescription description)
{
    sim::CamModule::Config config;
    config.application = std::move(description);
    return *insert(slot, std::move(config)).application();
}

std::vector<manager_msg> CiMachine::take_ui()
{
    std::vector<manager_msg> messages;
    manager_msg msg{};
    // Drains without waiting: the first receive that doesn't yield a whole message ends the loop.
    while (os_receive_msg(OsdRequestQueue, &msg, sizeof msg, OS_NO_WAIT) == int(sizeof msg))
        messages.push_back(msg);
    return messages;
}

std::vector<uint32_t> CiMachine::take_ui_codes()
{
    std::vector<uint32_t> codes;
    for (const manager_msg &msg : take_ui())
        codes.push_back(msg.code);
    return codes;
}

void CiMachine::send_spdu(uint8_t tcid, const sim::CamBytes &spdu)
{
    // The SPDU travels in its own heap block, so the caller may drop its bytes at once.
    auto *data = static_cast<uint8_t *>(ci_mem_alloc(uint16_t(spdu.size())));
    std::memcpy(data, spdu.data(), spdu.size());
    ci_layer_msg msg = ci_msg_make(0x43, CI_TR_SPDU, 12);
    msg.bytes[4] = tcid;
    ci_msg_set_data(msg, data);
    ci_msg_set_u16(msg, 12, uint16_t(spdu.size()));
    ASSERT_EQ(ci_send(msg), 1);
}

sim::BoardConfig controller_board()
{
    sim::BoardConfig config;
    config.ci = sim::BoardConfig::CiInterface::Controller;
    return config;
}

} // namespace test
