// The fixture of the live A/V tests.
#include "drv/minta/av/testing/live_av_testing.h"

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/av/av.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/i2c/i2c.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/chip_regs/audio.h"

#include <fstream>
#include <iterator>

namespace test
{

namespace
{

constexpr int AV_SWITCH_BUS = 1;

} // namespace

decoder_memory LiveAvTest::config = mpeg_a_start_up_record(mpeg_v_start_up_record());

LiveAvTest::LiveAvTest(const std::string &stream)
{
    // At the stream's own rate, which its PCRs give.
    std::ifstream in(stream, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    const double step = sim::pcr_step_per_packet(bytes);
    EXPECT_GT(step, 0) << stream;
    const auto rate = static_cast<uint32_t>(step > 0 ? 188 * 8 * 27e6 / step : 4e6);
    board.tuner_a.player().play(std::move(bytes), rate, sim::StreamSource::Repeat::Loop);
}

void LiveAvTest::start_drivers()
{
    gpio_init();
    gpio_set_tss0_source(TSS_SOURCE_TUNER_A);
    ASSERT_EQ(i2c_init(), 0);
    ASSERT_EQ(AK4702_Init(AV_SWITCH_BUS), 0);
    os_timer_init();
    av_timer_init();
    OsdRequestQueue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
    ASSERT_EQ(denc_setstat(DENC_PAL), 0);
    ASSERT_EQ(mpeg_a_init(&config), 0);
    ASSERT_EQ(mpeg_v_init(&config), 0);
    ASSERT_EQ(drv_demux_init(), 0);
}

void LiveAvTest::start_live(uint16_t pcr, uint16_t video, uint16_t audio)
{
    drv_demux_start_pcr(0, pcr);
    drv_demux_start_video(0, video);
    drv_demux_start_audio(0, audio);
}

std::vector<ui_message> LiveAvTest::take_ui_messages()
{
    std::vector<ui_message> messages;
    manager_msg message{};
    while (os_receive_msg(OsdRequestQueue, &message, sizeof message, OS_NO_WAIT) > 0)
        messages.push_back({message.code, message.p1});
    return messages;
}

bool LiveAvTest::output_muted()
{
    return board.audio.reg(AUD_REG_CONTROL2) & AUD_CTL2_MUTE;
}

void LiveAvTest::mute_output()
{
    board.bus.dcr_write(AUD_REG_CONTROL2, board.audio.reg(AUD_REG_CONTROL2) | AUD_CTL2_MUTE);
}

int LiveAvTest::count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace test
