// The fixture of the SI tests that run on streams.
#include "mw/si/testing/si_fixture_testing.h"

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "mw/si/si.h"

namespace test
{

namespace
{

constexpr int MANAGER_PRIORITY = 18;

} // namespace

void PrintTo(const SiResult &result, std::ostream *os)
{
    *os << std::hex << "{0x" << result.code << ", " << result.p1 << "}";
}

void SiTest::run_si(const std::function<void()> &body)
{
    run(
        [&] {
            gpio_init();
            os_timer_init();
            gpt_init();
            drv_demux_init();
            qid_ch_manager = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
            ASSERT_NE(si_manager_init(), 0U);
            take_console();
            body();
        },
        MANAGER_PRIORITY);
}

void SiTest::loop(const Bytes &stream)
{
    board.tuner_a.player().play(stream, RATE_BPS, sim::StreamSource::Repeat::Loop);
}

std::vector<SiResult> SiTest::results()
{
    std::vector<SiResult> all;
    manager_msg m;
    while (msgQReceive(qid_ch_manager, &m, sizeof m, 0) == static_cast<int>(sizeof m))
        all.push_back({m.code, m.p1});
    return all;
}

void SiTest::capture_all(uint16_t tp)
{
    si_request_all_init(0);
    si_request_start_pat(0, tp, 1);
    sleep(1 * sim::SECOND);
    si_request_start_pmt(0, tp, 0, 0xFFFF);
    sleep(2 * sim::SECOND);
    si_request_start_sdt(0, tp, 0x42, 0);
    sleep(3 * sim::SECOND);
    si_request_start_nit(0, tp, 0);
    sleep(5 * sim::SECOND);
}

int SiTest::count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace test
