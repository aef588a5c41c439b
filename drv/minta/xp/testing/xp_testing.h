// The fixture of the demultiplexer driver's tests.
#pragma once

#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_queue.h"
#include "platform/chip/xp/packet_testing.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace test
{

/// One call of a data notify function, with a copy of the data.
struct Delivery : xp_queue_data_record {
    Bytes bytes;
};

class XpTest : public MachineTest
{
protected:
    static constexpr int MANAGER_PRIORITY = 18; ///< below the event tasks
    static constexpr uint16_t PID = 0x123;

    XpTest();

    /// Routes tuner A to the demultiplexers and starts them, then runs `body`, which must not
    /// misuse the hardware. Under the default priority the event tasks run as soon as they can.
    void run_started(const std::function<void()> &body, int priority = MANAGER_PRIORITY);
    /// All three cores get the packets now, and their interrupt is taken.
    void send(const Bytes &packets);

    /// An enabled general channel with an enabled queue and keep() as its notify function.
    static uint16_t open_channel(uint16_t xp, uint32_t unload_type, uint16_t pid = PID,
                                 uint32_t queue_size = 4096);
    /// An enabled filter on the channel; without a mask, every bit counts.
    static uint16_t open_filter(uint16_t xp, uint16_t channel, const Bytes &match,
                                const Bytes &mask = {});

    /// Adds to `deliveries`, then calls `on_delivery`, which releases the data unless it is
    /// changed.
    static void keep(const xp_queue_data_record *data);
    static void release(const xp_queue_data_record &data);
    /// What the queue holds in that range now.
    static Bytes contents(const xp_queue_data_record &data);
    /// The data of each delivery since the last call.
    Sections take_data();
    void hold_deliveries();

    static uint32_t queue_start(uint16_t xp, uint16_t channel);
    static uint16_t queue_stat(uint16_t xp, uint16_t channel, xp_queue_stat stat);

    std::vector<Delivery> deliveries;
    std::function<void(const xp_queue_data_record &)> on_delivery = release;
};

} // namespace test
