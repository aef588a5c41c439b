// The fixture of the section and table tests.
#include "drv/minta/demux/testing/demux_testing.h"

#include <utility>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/demux/section_channel.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_init.h"
#include "drv/minta/xp/xp_queue.h"

namespace
{

// Starts a simulated machine with its demultiplexers, plays streams into tuner A and keeps what
// the table callbacks deliver. The callback and the release hook are plain functions without a
// context argument, so they share file-level state with the fixture, whose constructor sets the
// machine pointer and the hook. Calls pile up until a test takes them, and run_started ends by
// checking that no channel queue still holds data.
constexpr int MANAGER_PRIORITY = 18;

const test::Machine *machine;
std::vector<test::TableCall> calls;
size_t released;

} // namespace

/// The section channels give their queue data back through here.
int counted_free_data(uint16_t xp, uint16_t channel, uint32_t address, uint32_t length)
{
    const int result = xp_queue_free_data(xp, channel, address, length);
    // A refused release is accepted just for a length of 0; with a length it fails the test, which
    // is how data released twice would show up.
    EXPECT_TRUE(result == 0 || length == 0) << "released what is not held: " << result;
    released += length;
    return result;
}

namespace test
{

DemuxTest::DemuxTest()
{
    // record() is static and reads the clock through this pointer.
    machine = this;
    demux_queue_release = counted_free_data;
}

void DemuxTest::run_started(const std::function<void()> &body)
{
    const auto started = [&] {
        gpio_init();
        os_timer_init();
        gpt_init();
        drv_demux_init();
        drv_demux_timer_init();
        // Drops the start-up output, so that the body sees just its own.
        take_console();
        body();
        // A result of 0 would mean that a queue still had data to give back, so each channel must
        // refuse.
        for (uint16_t xp = 0; xp < XP_CORE_COUNT; ++xp) {
            for (uint16_t channel = 0; channel < XP_CHANNEL_COUNT; ++channel)
                EXPECT_NE(xp_queue_free_held(xp, channel, 0, 0), 0) << "data is still held";
        }
    };
    run(started, MANAGER_PRIORITY);
}

void DemuxTest::play(const Bytes &stream, uint32_t rate_bps)
{
    board.tuner_a.player().play(stream, rate_bps);
    // Bits over the rate, plus 10 ms of slack: 500,000 bytes at 4,000,000 bit/s last 1 s, so the
    // wait is 1.01 s. Multiplying before dividing keeps the fraction of a second.
    sleep(static_cast<sim::Time>(stream.size()) * 8 * sim::SECOND / rate_bps +
          10 * sim::MILLISECOND);
}

void DemuxTest::loop(const Bytes &stream)
{
    board.tuner_a.player().play(stream, RATE_BPS, sim::StreamSource::Repeat::Loop);
}

void DemuxTest::record(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                       const uint8_t *section, uint32_t length)
{
    EXPECT_EQ(section == nullptr, status == 0);
    // The bytes are copied during the call, so a kept record does not depend on the section's
    // memory afterwards.
    calls.push_back({demux, section_type, request_id, status, Bytes(section, section + length),
                     section && !in_chip_memory(section), machine->now()});
}

std::vector<TableCall> DemuxTest::take_calls()
{
    return std::exchange(calls, {});
}

Sections DemuxTest::take_sections()
{
    Sections sections;
    for (TableCall &call : take_calls()) {
        // Calls with another status are dropped for good, since take_calls() has already emptied
        // the list.
        if (call.status == 1)
            sections.push_back(std::move(call.section));
    }
    return sections;
}

bool DemuxTest::in_chip_memory(const uint8_t *data)
{
    // Matches the addresses whose bits from 24 up are 0xA0, such as 0xA0001000.
    return reinterpret_cast<uintptr_t>(data) >> 24 == 0xA0;
}

size_t DemuxTest::released_bytes()
{
    return released;
}

int DemuxTest::free_channels(uint16_t demux)
{
    return xp_channel_count_free(demux, XP_TYPE_GENERAL);
}

Bytes stream_with(const std::string &lines)
{
    return tsbuild::build_first_stream("network id=1 name=N\n"
                                       "clock utc=2026-03-02T18:00:00\n"
                                       "repeat nit=off sdt=off\n"
                                       "transponder name=a id=1 frequency=306000 duration=1s\n" +
                                       lines);
}

size_t total_size(const Sections &sections)
{
    size_t size = 0;
    for (const Bytes &section : sections)
        size += section.size();
    return size;
}

} // namespace test
