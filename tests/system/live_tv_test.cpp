// Live TV on the whole firmware, on the demo network, a factory-new receiver: without a key the
// stored channel 0 plays with its banner; up reaches a channel whose transponder is not carried;
// digits reach channel 10; the volume keys and mute. The picture is compared with ffmpeg's
// decoding of the stream's media, the banner's texts with FreeType's rendering at their places,
// and the TV socket's sound follows the channel and the mute key.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/ota_block.h"
#include "mw/db/zapping.h"
#include "platform/board/front/front_keys.h"
#include "platform/kernel/kernel.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tests/system/testing/media_testing.h"
#include "tests/system/testing/screen_testing.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui_text.h"
#include "ui/live/live.h"
#include "ui/live/volume.h"
#include "ui/vela/testing/freetype_testing.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint8_t BANNER_TEXT = 54;
constexpr uint8_t TRANSPARENT = 255;

using system_testing::pixels_of;
using system_testing::region_at;

/// FreeType's rendering of texts in one region: (x, y, text) in the banner's text colour over a
/// transparent background.
std::vector<uint8_t> rendered(int w, int h, std::initializer_list<std::pair<int, std::string>> at,
                              int y = 4)
{
    std::vector<uint8_t> out(size_t(w * h), TRANSPARENT);
    for (const auto &[x, text] : at) {
        const std::vector<uint8_t> one = vela_testing::freetype_picture(
            text, w, h, x, y, BANNER_TEXT, Vela_GR_Shadow_Colour(BANNER_TEXT), TRANSPARENT);
        for (size_t i = 0; i < out.size(); ++i)
            if (one[i] != TRANSPARENT)
                out[i] = one[i];
    }
    return out;
}

class LiveTvOnTheDemoNetwork : public testing::Test
{
protected:
    LiveTvOnTheDemoNetwork()
    {
        sim::BoardConfig config;
        config.network = sim::load_network(DEMO_NETWORK);
        machine = std::make_unique<test::Machine>(config);
        machine->time_limit = sim::HOUR;
        machine->board.audio.set_output(
            [this](uint64_t first, const int16_t *samples, size_t frames) {
                const double gain = machine->board.av_switch.tv_volume_gain();
                for (size_t i = 0; i < frames; ++i)
                    sound.push_back({first + i, gain * samples[2 * i]});
            });
    }

    void sleep(sim::Time t) { machine->sleep(t); }

    void press(const char *name) { system_testing::press(*machine, name, 420 * sim::MILLISECOND); }

    template <typename F>
    bool wait_for(F condition, sim::Time limit = 20 * sim::SECOND)
    {
        return system_testing::wait_for(*machine, condition, limit);
    }

    /// The screen against ffmpeg's picture of the medium whose picture the decoder shows.
    void expect_picture(const std::string &stream, unsigned pid, const std::string &media,
                        unsigned top, unsigned bottom)
    {
        machine->board.audio.flush_output();
        system_testing::expect_media_picture(*machine, stream, pid, media, top, bottom, "live");
    }

    /// The banner's channel line and clock against FreeType's rendering of `number`, `name` and
    /// the software version, at the banner's places.
    void expect_banner(int number, const std::string &name)
    {
        ASSERT_EQ(osd_get_banner_shown(), 1);
        const std::string digits = std::to_string(number);
        EXPECT_TRUE(
            pixels_of(region_at(74, 421, 377, 30)) ==
            rendered(377, 30, {{4, digits}, {dvb_text_get_width(digits.c_str()) + 14, name}}))
            << "channel line " << digits << " " << name;
        const uint16_t version = ota_get_sw_version();
        char text[16];
        std::snprintf(text, sizeof text, "V%x.%02x", version >> 8, version & 0xFF);
        EXPECT_TRUE(pixels_of(region_at(571, 421, 80, 30)) ==
                    rendered(80, 30, {{(80 - dvb_text_get_width(text)) / 2, text}}))
            << "clock " << text;
    }

    /// Zero crossings per second of the sound since `from`, and its peak.
    void sound_since(size_t from, double *crossings_per_second, double *peak)
    {
        machine->board.audio.flush_output();
        unsigned crossings = 0;
        *peak = 0;
        for (size_t i = from + 1; i < sound.size(); ++i) {
            crossings += (sound[i - 1].second < 0) != (sound[i].second < 0);
            *peak = std::max(*peak, std::abs(sound[i].second));
        }
        const double seconds = double(sound.size() - from) / 48000;
        *crossings_per_second = seconds > 0 ? crossings / seconds : 0;
    }

    std::unique_ptr<test::Machine> machine;
    std::vector<std::pair<uint64_t, double>> sound;
};

TEST_F(LiveTvOnTheDemoNetwork, PictureBannerZapDigitsVolumeAndSound)
{
    machine->run([&] {
        usrAppInit();
        ASSERT_TRUE(wait_for([] { return stbmain_init_done() != 0; }));

        // Without a key: channel 0 with its picture and banner.
        ASSERT_TRUE(wait_for([&] {
            return get_cur_ch_index() == 0 && osd_get_banner_shown() &&
                   machine->board.video.picture().luma != nullptr;
        }));
        sleep(sim::SECOND);
        expect_banner(db_get_channel_number(0), db_get_channel_name(0));
        // The banner covers the picture from y 380.
        expect_picture(DEMO_DIR "/factory_a.ts", 0x200, MEDIA_DIR "/pattern.m2v", 80, 370);
        size_t mark = sound.size();
        sleep(2 * sim::SECOND);
        double rate = 0, peak = 0;
        sound_since(mark, &rate, &peak);
        EXPECT_GT(peak, 1000) << "channel 0's sound";

        // Up: channel 1, whose transponder the cable does not carry.
        press("up");
        ASSERT_TRUE(wait_for([] { return osd_get_no_signal_shown() != 0; }));
        EXPECT_EQ(get_cur_ch_index(), 1);
        EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_MESSAGE));
        EXPECT_NE(region_at(85, 50, 26, 30), nullptr) << "the no-signal picture";
        expect_banner(db_get_channel_number(1), db_get_channel_name(1));

        // The digits of channel 10's number.
        const std::string digits = std::to_string(db_get_channel_number(10));
        for (char digit : digits)
            press(std::string(1, digit).c_str());
        ASSERT_TRUE(wait_for([] {
            return get_cur_ch_index() == 10 && osd_get_no_signal_shown() == 0 &&
                   osd_get_banner_shown() != 0;
        }));
        sleep(3 * sim::SECOND);
        expect_banner(db_get_channel_number(10), db_get_channel_name(10));
        expect_picture(DEMO_DIR "/factory_b.ts", 0x204, MEDIA_DIR "/bars.m2v", 80, 370);
        mark = sound.size();
        sleep(2 * sim::SECOND);
        sound_since(mark, &rate, &peak);
        // high.mp2 is a 660 Hz tone: 1320 crossings a second.
        EXPECT_NEAR(rate, 1320, 60) << "channel 10's sound";

        // Volume: the bar; mute: the icon and silence.
        press("left");
        EXPECT_EQ(osd_get_volume_bar_shown(), 1);
        press("mute");
        EXPECT_EQ(get_mute_flag(), 1);
        sleep(sim::SECOND);
        mark = sound.size();
        sleep(sim::SECOND);
        sound_since(mark, &rate, &peak);
        EXPECT_LT(peak, 1) << "muted";
        press("mute");
        EXPECT_EQ(get_mute_flag(), 0);
        sleep(sim::SECOND);
        mark = sound.size();
        sleep(sim::SECOND);
        sound_since(mark, &rate, &peak);
        EXPECT_GT(peak, 1000) << "sound again";
    });
}

} // namespace
