// The fixture of the demultiplexer driver's tests.
#include "drv/minta/xp/testing/xp_testing.h"

#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/xp/xp_init.h"

namespace test
{

namespace
{

XpTest *fixture;

} // namespace

XpTest::XpTest()
{
    fixture = this;
}

void XpTest::run_started(const std::function<void()> &body, int priority)
{
    run(
        [&] {
            gpio_init();
            drv_demux_init();
            // The channel-change control holds core 0's decoder channels from start-up on; these
            // tests have the driver to themselves.
            xp_channel_free(0, XP_AUDIO_CHANNEL);
            xp_channel_free(0, XP_VIDEO_CHANNEL);
            take_console();
            body();
        },
        priority);
    EXPECT_THAT(console(), testing::Not(testing::HasSubstr("[hardware]")));
}

void XpTest::send(const Bytes &packets)
{
    board.xp.input(sim::Xp::Input::Tss0).receive(burst_of(packets, now()));
    board.cpu.step(0);
}

uint16_t XpTest::open_channel(uint16_t xp, uint32_t unload_type, uint16_t pid, uint32_t queue_size)
{
    xp_channel_request request{};
    request.type_mask = XP_TYPE_GENERAL;
    request.pid = pid;
    request.queue_size = queue_size;
    request.unload_type = unload_type;
    request.notify = keep;
    request.command = XP_ENABLE;
    EXPECT_EQ(xp_channel_open(xp, &request), 0);
    return request.channel;
}

uint16_t XpTest::open_filter(uint16_t xp, uint16_t channel, const Bytes &match, const Bytes &mask)
{
    xp_filter_request request = {0,
                                 static_cast<uint16_t>(match.size()),
                                 match.data(),
                                 mask.empty() ? nullptr : mask.data(),
                                 nullptr,
                                 XP_ENABLE};
    EXPECT_EQ(xp_filter_open(xp, channel, &request), 0);
    return request.filter;
}

void XpTest::keep(const xp_queue_data_record *data)
{
    fixture->deliveries.push_back({*data, contents(*data)});
    fixture->on_delivery(*data);
}

void XpTest::release(const xp_queue_data_record &data)
{
    EXPECT_EQ(xp_queue_free_data(data.xp, data.channel, data.address, data.length), 0);
}

Bytes XpTest::contents(const xp_queue_data_record &data)
{
    uint32_t start = 0, end = 0;
    xp_queue_get_config(data.xp, data.channel, &start, &end);
    const uint32_t before_end = std::min(data.length, end - data.address);
    return Bytes(pointer_to(data.address), pointer_to(data.address + before_end)) +
           Bytes(pointer_to(start), pointer_to(start + data.length - before_end));
}

Sections XpTest::take_data()
{
    Sections data;
    for (Delivery &delivery : std::exchange(deliveries, {}))
        data.push_back(std::move(delivery.bytes));
    return data;
}

void XpTest::hold_deliveries()
{
    on_delivery = [](const xp_queue_data_record &) {};
}

uint32_t XpTest::queue_start(uint16_t xp, uint16_t channel)
{
    uint32_t start = 0, end = 0;
    EXPECT_EQ(xp_queue_get_config(xp, channel, &start, &end), 0);
    return start;
}

uint16_t XpTest::queue_stat(uint16_t xp, uint16_t channel, xp_queue_stat stat)
{
    uint16_t stats[XP_QUEUE_STAT_COUNT] = {};
    EXPECT_EQ(xp_queue_get_stats(xp, channel, stats), 0);
    return stats[stat];
}

} // namespace test
