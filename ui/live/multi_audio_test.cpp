// Tests of the audio-track selector on a built service: an AC-3 track and six MPEG audio tracks.
#include "ui/live/multi_audio.h"

#include "drv/minta/front/front_key.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "mw/db/fields.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_testing.h"
#include "mw/db/zapping.h"
#include "mw/dvr/play/play.h"
#include "mw/si/testing/si_fixture_testing.h"
#include "tools/tsbuild/stream_testing.h"
#include "ui/framework/testing/screen_testing.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/vela/vela_screen.h"

namespace
{

// Drives the selector as a user would and judges the result by which regions sit at exact screen
// coordinates. The first test plays a generated stream into an empty database, opens the live
// selector on its service, walks the list with remote keys and leaves with OK. The second skips
// the broadcast and hands over a playback record with impossible numbers. Both run their bodies
// inside run_si() after the main chain has started.
constexpr const char *SERVICE = R"(network id=1 name=N
clock utc=2026-03-02T18:00:00
repeat nit=off sdt=off
transponder name=a id=1 frequency=306000 duration=1s
  service id=1 name=S pmt_pid=0x100
    component pid=0x800 type=2
    component pid=0x810 type=6 language=ger
      descriptor tag=0x6a data=00
    component pid=0x801 type=3 language=eng
    component pid=0x802 type=3 language=cze
    component pid=0x803 type=3
    component pid=0x804 type=3 language=slo
    component pid=0x805 type=3 language=fre
    component pid=0x806 type=3 language=ita
)";

class MultiAudio : public test::SiTest
{
protected:
    // Returns the first region in the chain whose top-left corner matches exactly, or nullptr. The
    // tests use it as a presence check, so moving the layout by one pixel fails them.
    Vela_Region *region_at(int32_t x, int32_t y)
    {
        for (Vela_Region *r = br_region_chain_ptr->first; r; r = r->next)
            if (r->x == x && r->y == y)
                return r;
        return nullptr;
    }
};

TEST_F(MultiAudio, SevenTracksOnTwoPagesWithTheAc3TrackFirst)
{
    run_si([&] {
        test::start_empty_database();
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        decoder_memory audio = mpeg_a_start_up_record();
        ASSERT_EQ(mpeg_a_init(&audio), 0);
        const uint16_t channel = test::add_channel("S", true, 306000);
        // The channel becomes current before the selector is used, because multi_audio_prepare()
        // works on the current service.
        set_cur_ch_index(channel);
        db_init_channel_list_view(channel);
        loop(tsbuild::build_first_stream(SERVICE));
        capture_all(db_get_channel_tp_index(channel));
        ASSERT_EQ(multi_audio_prepare(0), 1);
        ASSERT_EQ(multi_audio_open(), 1);
        ui_switch_screen(multi_audio_handler, 0);
        EXPECT_EQ(osd_get_multi_audio_shown(), 1);
        Vela_Region *frame = region_at(60, 60);
        ASSERT_NE(frame, nullptr);
        // Seven tracks still give a frame for five rows, 5 * 30 + 40 = 190, so the other two need
        // a second page and the scroll bar.
        EXPECT_EQ(frame->h, 5 * 30 + 40);
        EXPECT_NE(region_at(66, 92), nullptr); // the scroll bar
        // Row 0 is the AC-3 track: one region across the row.
        ASSERT_NE(region_at(84, 92), nullptr);
        // 164 is the whole row: an MPEG row has a 77-wide region at 84, a gap of 10 and a second
        // region at 171, and 77 + 10 + 77 = 164.
        EXPECT_EQ(region_at(84, 92)->w, 164);
        EXPECT_EQ(region_at(171, 92), nullptr);
        ASSERT_NE(region_at(171, 122), nullptr);

        // Left on the AC-3 track changes nothing.
        const uint8_t mode = mpeg_a_get_channel_mode();
        screen_testing::keys({RC_LEFT});
        EXPECT_EQ(mpeg_a_get_channel_mode(), mode);

        // The second page puts MPEG tracks on row 0, which is laid out for them.
        screen_testing::keys({RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN, RC_DOWN});
        ASSERT_NE(region_at(84, 92), nullptr);
        EXPECT_EQ(region_at(84, 92)->w, 77);
        ASSERT_NE(region_at(171, 92), nullptr);
        screen_testing::keys({RC_DOWN});
        screen_testing::keys({RC_DOWN}); // from the seventh to the first
        EXPECT_EQ(region_at(84, 92)->w, 164);

        screen_testing::keys({RC_OK});
        EXPECT_EQ(osd_get_multi_audio_shown(), 0);
        EXPECT_EQ(ui_current_screen(), livetv_handler);
        EXPECT_EQ(osd_get_tv_refresh(), 1);
        EXPECT_EQ(region_at(60, 60), nullptr);
    });
}

TEST_F(MultiAudio, PlaybackCountsAndIndexFromTheDiskAreHeldToTheArrays)
{
    run_si([&] {
        ASSERT_EQ(screen_testing::start_main_chain(), 0);
        dvr_play_av_info av{};
        av.has_video = 1;
        av.mpeg_audio_count = 9; // more than the record holds
        av.ac3_count = 7;
        av.audio_index = 40;
        ASSERT_EQ(multi_audio_apply_play(&av), 1);
        // The counts are cut down in the caller's record itself, to 5 and 3. The index 40 falls
        // back to 0, not to the last track.
        EXPECT_EQ(av.mpeg_audio_count, 5);
        EXPECT_EQ(av.ac3_count, 3);
        EXPECT_EQ(av.audio_index, 0);
        ASSERT_NE(region_at(60, 60), nullptr);
        // Eight tracks remain after the cut, so the frame again has its full five rows.
        EXPECT_EQ(region_at(60, 60)->h, 5 * 30 + 40);
        multi_audio_close(1);
        EXPECT_EQ(region_at(60, 60), nullptr);
    });
}

} // namespace
