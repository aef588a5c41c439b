// The channel manager on the whole image: live starts, table plans, the PMT application, the
// audio and subtitle choice, the service refresh and the transponder search.
#include "mw/channel/channel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/search.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/teletext/teletext.h"
#include "mw/tuner/tuner.h"
#include "sim/network.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"
#include "tools/tsbuild/stream.h"
#include "ui/framework/ui.h"
#include "ui/live/livetv_channel.h"

namespace
{

using sim::MILLISECOND;
using sim::SECOND;
using testing::HasSubstr;

// ---- What the task did, in order

std::vector<std::string> events;
/// The decoder's audio mode as the choice sees it; -1 the decoder's own.
int audio_mode = -1;

// Appends one formatted line to events. Surplus arguments are ignored by the format, so callers
// pass as many as they need; a line longer than 79 characters is cut.
void record(const char *format, unsigned a, unsigned b = 0, unsigned c = 0)
{
    char line[80];
    std::snprintf(line, sizeof line, format, a, b, c);
    events.emplace_back(line);
}

std::string si_name(uint32_t code)
{
    // These names are what the tests look for in the event list, so a change here must be repeated
    // in the expected strings. Codes without a name of their own become "si".
    switch (code) {
    case MSG_SIM_ALL_INIT:
        return "all_init";
    case MSG_SIM_START_PAT:
        return "pat";
    case MSG_SIM_START_PMT:
        return "pmt";
    case MSG_SIM_START_NIT:
        return "nit";
    case MSG_SIM_START_SDT:
        return "sdt";
    case MSG_SIM_START_TDT:
        return "tdt";
    case MSG_SIM_START_EIT:
        return "eit";
    default:
        return "si";
    }
}

// Puts a recorder in front of the task's operations. Each one notes the call first and then hands
// it to the default operation, so the image behaves as before and an event stands in the list
// before its consequences.
void install_recorder()
{
    // Writes two lines, and they must stay adjacent: the live-start test finds the tuning and
    // reads the line just before it. The mask 0x1FFF keeps the 13 bits of the PID.
    chm_ops.post_tune = [](const tune_request *r) {
        // The decoder channels of XP0 as the tuning goes out.
        record("xp video 0x%x audio 0x%x pcr 0x%x", xp_dcr_read(0, 0x1F0) & 0x1FFF,
               xp_dcr_read(0, 0x1F1) & 0x1FFF, xp_dcr_read(0, 0x1FF));
        record("tune 0x%x tp %u", r->Tune_mode, r->TP_index);
        return chm_default_ops.post_tune(r);
    };
    chm_ops.post_si = [](uint32_t code, int demux, uint16_t tp, uint32_t p2, uint32_t p3,
                         int ticks) {
        // The shape of the line depends on the request: "all_init" and "tdt" stand alone, "pmt"
        // and "sdt" carry two values, the rest one. The SDT's table id is printed in decimal, so
        // 0x42 appears as "sdt 66" and 0x46 as "sdt 70".
        const std::string name = si_name(code);
        if (code == MSG_SIM_ALL_INIT || code == MSG_SIM_START_TDT)
            events.push_back(name);
        else if (code == MSG_SIM_START_PMT || code == MSG_SIM_START_SDT)
            record((name + " %u 0x%x").c_str(), p2, p3);
        else
            record((name + " %u").c_str(), p2);
        return chm_default_ops.post_si(code, demux, tp, p2, p3, ticks);
    };
    chm_ops.notify_ui = [](uint32_t code, uint32_t p1, int ticks) {
        // The code is in hexadecimal and the parameter in decimal, as in "ui 0x50d05 0" for a
        // service that is ready.
        record("ui 0x%x %u", code, p1);
        return chm_default_ops.notify_ui(code, p1, ticks);
    };
    chm_ops.start_video = [](uint16_t pid) {
        record("video 0x%x", pid);
        chm_default_ops.start_video(pid);
    };
    chm_ops.start_audio = [](uint16_t pid) {
        record("audio 0x%x", pid);
        chm_default_ops.start_audio(pid);
    };
    chm_ops.start_pcr = [](uint16_t pid) {
        record("pcr 0x%x", pid);
        chm_default_ops.start_pcr(pid);
    };
    chm_ops.set_volume = [](int volume) {
        record("volume %u", static_cast<unsigned>(volume));
        chm_default_ops.set_volume(volume);
    };
    // This one is not recorded. It lets a test impose the decoder's mode without a stream that has
    // it; with audio_mode at -1 the real mode is returned.
    chm_ops.audio_mode = [] {
        return audio_mode >= 0 ? static_cast<uint32_t>(audio_mode) : chm_default_ops.audio_mode();
    };
}

/// Position of `wanted` at or after `from`; events.size() when it is not there.
size_t find(const std::string &wanted, size_t from = 0)
{
    // The match is on the whole line, so a parameter that differs makes it another event.
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i] == wanted)
            return i;
    }
    return events.size();
}

std::string all_events()
{
    std::string text;
    for (const std::string &e : events)
        text += e + "\n";
    return text;
}

/// Each of `wanted` after the one before, from `from`.
::testing::AssertionResult in_order(const std::vector<std::string> &wanted, size_t from = 0)
{
    // Other events may lie between the wanted ones. The step past each match keeps one event from
    // serving twice: two equal entries in the list need two events.
    size_t at = from;
    for (const std::string &w : wanted) {
        at = find(w, at);
        if (at == events.size())
            return ::testing::AssertionFailure() << "no \"" << w << "\" in order in\n"
                                                 << all_events();
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// ---- Networks

sim::CableNetwork network_of(const std::string &description)
{
    // Turns a text description into the simulated cable. The description counts in kHz and
    // ksymbol/s, the simulator in Hz and symbols/s: 370000 becomes 370,000,000 and 6875 becomes
    // 6,875,000. The stream of each transponder is built in full beforehand, and level and quality
    // are the same for all.
    const tsbuild::Network network = tsbuild::read_network(description);
    sim::CableNetwork cable;
    for (const tsbuild::Transponder &t : network.transponders) {
        sim::CableTransponder c;
        c.frequency_hz = t.frequency_khz * 1000;
        c.symbol_rate = t.symbol_rate_ksym * 1000;
        c.qam = t.qam;
        c.signal_level = 70;
        c.signal_quality = 90;
        c.stream = std::make_shared<const std::vector<uint8_t>>(
            tsbuild::build_stream(network, t, MEDIA_DIR));
        c.stream_rate = t.rate_bps;
        cable.push_back(c);
    }
    return cable;
}

std::shared_ptr<const std::vector<uint8_t>> stream_of(const std::string &description)
{
    // Builds the first transponder's stream alone, for a test that swaps the stream under a tuner
    // which stays locked. A description without a transponder makes at() throw.
    const tsbuild::Network network = tsbuild::read_network(description);
    return std::make_shared<const std::vector<uint8_t>>(
        tsbuild::build_stream(network, network.transponders.at(0), MEDIA_DIR));
}

/// The factory-new receiver's channel 0 is program 1 on 370 MHz, 6875 ksymbol/s, 64-QAM.
std::string factory_tp(const std::string &onid, const std::string &services,
                       const std::string &version = "0")
{
    // The services text is appended right after the line of service 1, so its leading component
    // lines belong to that service, and further services begin with their own "service" line. The
    // version is that of service 1 alone.
    return "network id=" + onid + " name=N\nclock utc=2026-03-02T18:00:00\n" +
           "transponder name=a id=1 frequency=370000 symbol_rate=6875 qam=64 duration=1s\n" +
           "  service id=1 name=\"Renamed\" pmt_pid=0x100 version=" + version + "\n" + services;
}

// The fixture of these tests: a whole receiver on a simulated network, the demo network unless a
// derived class passes another. Code that talks to the receiver runs inside boot().
class Channel : public test::Machine, public testing::Test
{
protected:
    explicit Channel(sim::CableNetwork network = sim::load_network(STB_DEMO_NETWORK))
        : Machine(config(std::move(network)))
    {
    }

    // Static because the base class needs the result before the fixture itself is constructed.
    static sim::BoardConfig config(sim::CableNetwork network)
    {
        sim::BoardConfig config;
        config.network = std::move(network);
        return config;
    }

    /// Boots the image (a factory-new receiver) and then runs `body`.
    void boot(const std::function<void()> &body)
    {
        // The body runs inside the simulated machine, where sleep() passes simulated time. The
        // recorder goes in after the start-up has finished and settled, so the list begins empty,
        // but a live channel started by the image is already running and may still add events of
        // its own.
        run([&] {
            usrAppInit();
            while (!stbmain_init_done())
                sleep(100 * MILLISECOND);
            sleep(500 * MILLISECOND);
            install_recorder();
            events.clear();
            body();
        });
    }

    /// Waits until the event is there (after `from`), at most `limit`.
    bool wait_for(const std::string &wanted, sim::Time limit = 10 * SECOND, size_t from = 0)
    {
        // Looks every 100 ms of simulated time. The last look after the loop catches an event that
        // came during the final sleep.
        for (sim::Time waited = 0; waited < limit; waited += 100 * MILLISECOND) {
            if (find(wanted, from) != events.size())
                return true;
            sleep(100 * MILLISECOND);
        }
        return find(wanted, from) != events.size();
    }

    /// Starts the channel as the zap keys do and waits for the service to be ready.
    void start(uint16_t ch, bool ready = true)
    {
        set_cur_ch_index_only(ch);
        // Taken before the start, so that the ready notice of an earlier start cannot satisfy the
        // wait.
        const size_t from = events.size();
        ASSERT_EQ(zel_channel_start_live(ch, 0), 0);
        if (ready) {
            // A failed ASSERT leaves this helper only; the body of the test goes on after it.
            ASSERT_TRUE(wait_for("ui 0x50d05 0", 10 * SECOND, from)) << all_events();
        }
    }
};

// ---- Live starts

TEST_F(Channel, ALiveStartOnAnotherTransponderStartsTheStoredPidsThenPlansItsTables)
{
    // Follows one zap through the whole chain: decoders on the stored PIDs, the tuning, the full
    // table plan, the PMT's PCR, and then the two SDTs.
    boot([&] {
        start(0);
        // Stored: video 512, audio 513, PCR 7190; the stream's PCR is on the video PID.
        EXPECT_TRUE(
            in_order({"video 0x200", "audio 0x201", "tune 0x40001 tp 0", "all_init", "pat 0", "tdt",
                      "nit 1", "eit 0", "pmt 0 0x1", "pcr 0x200", "ui 0x50d05 0"}));
        // The stored PCR PID 7190 is 0x1c16. It has to be started before the tuning and is
        // replaced by 0x200 when the PMT has been applied.
        EXPECT_LT(find("pcr 0x1c16"), find("tune 0x40001 tp 0"));
        // Audio and PCR run on the stored PIDs before the tuner has locked; the video channel
        // takes its PID over once the stream flows.
        const std::string at_tune = events.at(find("tune 0x40001 tp 0") - 1);
        EXPECT_THAT(at_tune, HasSubstr("audio 0x201 pcr 0x1c16"));
        EXPECT_EQ(cchan_get_video_pid(), 0x200);
        EXPECT_EQ(cchan_get_audio_pid(), 0x201);
        EXPECT_EQ(xp_dcr_read(0, 0x1FF), 0x200u) << "the PCR of the PMT";
        sleep(2 * SECOND);
        EXPECT_EQ(av_video_running, 1) << "the video decoder shows the service's pictures";
        EXPECT_EQ(av_audio_started, 1);
        uint16_t pcr = 0;
        // The PCR PID is the one value wanted here; the other outputs are passed as null.
        db_get_channel_info(0, nullptr, nullptr, nullptr, nullptr, &pcr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(pcr, 0x200) << "written back";
        const size_t ready = find("ui 0x50d05 0");
        EXPECT_TRUE(wait_for("sdt 70 0x0", 5 * SECOND, ready)) << all_events();
        // The search starts at the ready notice, as these requests belong to the time after it:
        // PMT request 3, SDT actual (66) and then SDT other (70).
        EXPECT_TRUE(in_order({"pmt 3 0x1", "sdt 66 0x0", "sdt 70 0x0"}, ready));
        EXPECT_EQ(zel_channel_get_tables_done() & 0x07, 0x07) << all_events();
    });
}

// While a playback of the disk feeds demultiplexer 0 (a play asked for as live TV starts up), a
// live start neither tunes nor starts the decoders nor takes the demultiplexer's input: the
// playback's end starts live TV again.
TEST_F(Channel, ALiveStartWhileAPlaybackFeedsTheDemultiplexerIsLeftToThePlaybacksEnd)
{
    boot([&] {
        // Selecting the playback input by hand is enough for playback_owns_demux() to answer yes;
        // no recording is needed.
        pvr_input_select();
        ASSERT_EQ(pvr_input_selected(), 1);
        ASSERT_EQ(zel_channel_start_live(0, 0), 0);
        // Time enough for a tuning to show up, since the next checks are for events that must be
        // absent: find() returning the list's size means not there.
        sleep(3 * SECOND);
        EXPECT_EQ(find("tune 0x40001 tp 0"), events.size()) << all_events();
        EXPECT_EQ(find("video 0x200"), events.size());
        EXPECT_EQ(pvr_input_selected(), 1);
        pvr_input_restore();
        // The test makes this start itself. It shows that the refused start left nothing behind
        // that would block a later one.
        start(0);
        EXPECT_TRUE(in_order({"video 0x200", "tune 0x40001 tp 0", "ui 0x50d05 0"}));
    });
}

TEST_F(Channel, AStartOnTheTunedTransponderWithItsPmtHeldIsReadyAtTheTuningResult)
{
    boot([&] {
        // Channels 7 and 8 share transponder 5, so the second start takes the short way in
        // plan_live. The three seconds let the PMT round finish; without that, request 3 would not
        // be made at the tuning result.
        start(7);
        sleep(3 * SECOND);
        // The checks for missing events below look at the whole list, so the first start's events
        // must be gone.
        events.clear();
        start(8);
        EXPECT_EQ(find("all_init"), events.size()) << all_events();
        EXPECT_EQ(find("pat 0"), events.size());
        // No PAT round comes between the tuning and the ready notice. The audio PID 0x122 and
        // service id 0x2 belong to channel 8.
        EXPECT_TRUE(in_order({"tune 0x40001 tp 5", "audio 0x122", "ui 0x50d05 0", "pmt 3 0x2"}));
        uint16_t audio = 0;
        db_get_channel_audio(8, &audio, nullptr, nullptr, nullptr);
        EXPECT_EQ(audio, 0x122);
        // A second start goes through the decoder core's channels.
        EXPECT_EQ(xp_dcr_read(0, 0x1F0) & 0x1FFF, 0x120u);
        EXPECT_EQ(xp_dcr_read(0, 0x1F1) & 0x1FFF, 0x122u);
        EXPECT_EQ(xp_dcr_read(0, 0x1FF), 0x120u);
    });
}

/// The stream's audio as ffmpeg decodes it: 16-bit stereo frames.
std::vector<int16_t> ffmpeg_pcm(const std::string &file, const std::string &out)
{
    // Needs an ffmpeg program that the shell can find. The output is raw 16-bit little-endian
    // stereo at 48 kHz without a header, so the file can be read straight into samples.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i " + file + " -f s16le -ac 2 -ar 48000 " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<int16_t> pcm;
    // The loop ends at the first read that does not give a whole sample, so an incomplete one at
    // the end is left out.
    for (int16_t sample; in.read(reinterpret_cast<char *>(&sample), sizeof sample);)
        pcm.push_back(sample);
    return pcm;
}

TEST_F(Channel, TheSoundOfTheServiceIsFfmpegsDecodingOfItsStream)
{
    std::vector<int16_t> heard;
    // Places each block by its frame number, two samples per frame: 10 frames from frame 100 on
    // fill the samples 200 to 219. The vector grows as needed, and stretches that were not
    // delivered stay zero.
    board.audio.set_output([&](uint64_t first, const int16_t *samples, size_t frames) {
        if (heard.size() < 2 * (first + frames))
            heard.resize(2 * (first + frames));
        std::copy_n(samples, 2 * frames, heard.begin() + static_cast<ptrdiff_t>(2 * first));
    });
    boot([&] {
        set_volume(64);
        start(0);
        sleep(3 * SECOND);
    });
    const test::TempDir folder;
    const std::vector<int16_t> reference =
        ffmpeg_pcm(DEMO_BEEP, (folder.path() / "beep.raw").string());
    // A tenth of a second from the middle of what was heard is somewhere in the looped stream.
    constexpr size_t WINDOW = 2 * 4800;
    ASSERT_GT(reference.size(), WINDOW);
    // Half a second before the end: the sound restarted when the PMT moved the PCR, and plays on.
    ASSERT_GT(heard.size(), 2 * 24000 + WINDOW);
    // 24000 frames are half a second, or 48000 samples. Clearing the lowest bit makes the window
    // begin with the left sample of a frame, as the offsets in the reference do.
    const size_t from = (heard.size() - 2 * 24000) & ~size_t{1};

    bool found = false;
    // Tries each frame of the reference as the beginning of the window. The index wraps around
    // because the stream is looped, and a difference of up to 2 per sample is allowed between the
    // two decoders. Most offsets fail within a few samples, which keeps the search short.
    for (size_t offset = 0; offset < reference.size() && !found; offset += 2) {
        size_t i = 0;
        for (; i < WINDOW; ++i) {
            const int16_t wanted = reference[(offset + i) % reference.size()];
            if (std::abs(heard[from + i] - wanted) > 2)
                break;
        }
        found = i == WINDOW;
    }
    EXPECT_TRUE(found) << "the sound heard is not the stream's";
}

TEST_F(Channel, MasterVolumeAndTheChannelsOffsetGiveTheVolume)
{
    boot([&] {
        set_volume(20);
        // An offset of 7 is neutral and each step away from it moves the volume by one: with the
        // master at 20, offset 0 gives 20 - 7 = 13 and offset 15 gives 20 + 8 = 28.
        for (const auto &[offset, volume] : {std::pair{7, 20}, {0, 13}, {15, 28}}) {
            db_set_channel_vol_offset(0, static_cast<uint8_t>(offset));
            events.clear();
            // Starts the decoders from the database without tuning, and this alone already sets
            // the volume.
            zel_channel_start_av_from_db(0);
            EXPECT_NE(find("volume " + std::to_string(volume)), events.size()) << all_events();
        }
    });
}

TEST_F(Channel, WithTwentyNineMessagesQueuedALiveStartStillCompletes)
{
    boot([&] {
        set_cur_ch_index_only(0);
        ASSERT_EQ(zel_channel_start_live(0, 0), 0);
        // Long enough for the task to take the start off the queue, and shorter than its pause of
        // 100 ms. The start must be out of the queue before it is filled.
        sleep(10 * MILLISECOND);
        // The channel task has taken the start and waits in its factory pause; fill its queue.
        int queued = 0;
        // The task takes this code and drops it, so the fillers cost queue places and change
        // nothing else.
        const manager_msg filler = {0x40005, 0, 0, 0, 0, 0};
        while (os_send_msg(qid_ch_manager, &filler, sizeof filler, OS_NO_WAIT, 0) == 0)
            ++queued;
        // With the queue full, request_tune cannot post its message and sends the tuning directly.
        // That is the way that must still lead to a ready service.
        EXPECT_GE(queued, 29);
        EXPECT_TRUE(wait_for("ui 0x50d05 0")) << all_events();
    });
}

/// A carrier at the factory-test channel 0's transponder that carries nothing but null packets.
sim::CableNetwork empty_carrier()
{
    // Level, quality and parameters are good, so the tuner locks and the failure shows up one step
    // later, when the PAT does not come.
    sim::CableTransponder t;
    t.frequency_hz = 370'000'000;
    t.symbol_rate = 6'875'000;
    t.qam = 64;
    t.signal_level = 70;
    t.signal_quality = 90;
    return {t};
}

class ChannelWithoutPat : public Channel
{
protected:
    ChannelWithoutPat() : Channel(empty_carrier()) {}
};

TEST_F(ChannelWithoutPat, APatTimeOutTunesTheServiceAgainASecondLaterForAsLongAsItLasts)
{
    boot([&] {
        // Live TV started channel 0, the current one, at start-up: its retunes go on.
        std::vector<sim::Time> tunes;
        size_t seen = 0;
        // Looks every 10 ms, so a time in the list is at most about that much late. The index
        // "seen" goes through each event once, and the loop ends after three tunings or 20
        // seconds.
        for (sim::Time t = 0; t < 20 * SECOND && tunes.size() < 3; t += 10 * MILLISECOND) {
            sleep(10 * MILLISECOND);
            for (; seen < events.size(); ++seen) {
                if (events[seen] == "tune 0x40001 tp 0")
                    tunes.push_back(now());
            }
        }
        ASSERT_EQ(tunes.size(), 3u) << all_events();
        // Each retune follows the PAT's time-out after a pause of a second.
        for (size_t i = 1; i < tunes.size(); ++i) {
            // Two tunings are apart by the PAT's time-out, at least one second, plus the pause in
            // retune(). The upper bound shows that the task does not hang between them.
            EXPECT_GE(tunes[i] - tunes[i - 1], 1 * SECOND + CHM_RETUNE_DELAY_MS * MILLISECOND);
            EXPECT_LT(tunes[i] - tunes[i - 1], 8 * SECOND);
        }
        EXPECT_TRUE(in_order({"tune 0x40001 tp 0", "pat 0", "all_init", "tune 0x40001 tp 0",
                              "pat 0", "all_init", "tune 0x40001 tp 0"}));
        // Without a PAT the service must not be reported as ready in any of the rounds.
        EXPECT_EQ(find("ui 0x50d05 0"), events.size());
    });
}

/// The SI manager's notify trace, on (1) or off (0).
class ChannelSiTrace : public Channel, public testing::WithParamInterface<uint32_t>
{
};

TEST_P(ChannelSiTrace, AZapPrintsThePatAndNitCapturesOnlyWhileTheTraceIsOn)
{
    const uint32_t on = GetParam();
    boot([&] {
        si_manager_set_traces(0, on);
        // Takes what the console holds so far and throws it away, so that the next call returns
        // the output of this zap alone.
        take_console();
        start(0);
        sleep(3 * SECOND);
        const std::string out = take_console();
        // Compares two truth values: the line must be there with the trace on and absent with it
        // off.
        EXPECT_EQ(out.find("PAT section captured.\n") != std::string::npos, on == 1) << out;
        EXPECT_EQ(out.find("NIT section captured.\n") != std::string::npos, on == 1) << out;
        if (!on) {
            // Stricter than the two checks above: with the trace off no other table may print a
            // capture either.
            EXPECT_EQ(out.find("captured"), std::string::npos) << out;
        }
        // Switched off again, so that the setting does not outlast the body.
        si_manager_set_traces(0, 0);
    });
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, ChannelSiTrace, testing::Values(1u, 0u));

TEST_F(Channel, AFailedLiveTuningTellsTheScreensNothing)
{
    boot([&] {
        // Both tuners lose the cable, so the test does not depend on which of them live TV uses.
        board.tuner_a.set_cable(false);
        board.tuner_b.set_cable(false);
        start(0, false);
        sleep(8 * SECOND);
        // Code 3 on this notice is how a search learns of a failed tuning; a live start must not
        // send it. The missing "all_init" shows that no retune follows either, and the console
        // line proves that the failure was seen at all.
        EXPECT_EQ(find("ui 0x50d03 3"), events.size()) << all_events();
        EXPECT_EQ(find("all_init"), events.size());
        EXPECT_THAT(console(), HasSubstr("tunning fail\n"));
    });
}

// ---- Transponder search

struct search_case {
    const char *name;
    uint16_t flag;
    uint32_t frequency;
    const char *outcome; ///< the last notice
    bool extra_bat = false;
};

class ChannelSearch : public Channel, public testing::WithParamInterface<search_case>
{
};

TEST_P(ChannelSearch, NoticesFollowTheTablesTheFlagAsksFor)
{
    const search_case c = GetParam();
    boot([&] {
        // Makes a search list by hand. The 0 passed to the search below is a position in this
        // list, not a transponder of the database.
        search_list_make_manual(c.frequency, 6875, 2);
        ASSERT_EQ(zel_channel_search_tp(0, c.flag), 0);
        if (c.extra_bat) {
            // A BAT result among the others does not keep the search from completing.
            ASSERT_TRUE(wait_for("ui 0x50d03 2")) << all_events();
            ASSERT_EQ(zel_channel_notify_bat(0, 0), 0);
        }
        ASSERT_TRUE(wait_for(c.outcome, 20 * SECOND)) << all_events();
        if (std::string(c.outcome) == "ui 0x50d01 1") {
            EXPECT_TRUE(in_order({"ui 0x50d03 2", "pat 1", "pmt 0 0x0", "ui 0x50d01 1"}));
            // Both sides are truth values: the NIT request must be missing exactly when the flag
            // is 1.
            EXPECT_EQ(find("nit 0") == events.size(), c.flag == 1) << all_events();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelSearch,
                         testing::Values(search_case{"PmtSdtAndNit", 0, 370000, "ui 0x50d01 1"},
                                         search_case{"PmtAndSdt", 1, 370000, "ui 0x50d01 1"},
                                         search_case{"PmtSdtNitAndABat", 0, 370000, "ui 0x50d01 1",
                                                     true},
                                         search_case{"NoCarrier", 0, 378000, "ui 0x50d03 3"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Audio choice on one transponder's programs

const std::string AUDIO_SERVICES = R"(    component pid=0x101 type=2
    component pid=0x102 type=3 language=ger
    component pid=0x143 type=6
      descriptor tag=0x59 data="67657214 0001 0002 67657210 0003 0004"
    component pid=0x144 type=6
      descriptor tag=0x56 data="6765721188"
  service id=2 name=Dual pmt_pid=0x110
    component pid=0x111 type=2
    component pid=0x112 type=3
      descriptor tag=0x0A data="656e6700 67657200"
  service id=3 name=Both pmt_pid=0x120
    component pid=0x121 type=2
    component pid=0x122 type=3 language=eng
    component pid=0x125 type=3 language=ger
    component pid=0x123 type=6
      descriptor tag=0x6A data=00
      descriptor tag=0x0A data=656e6700
    component pid=0x124 type=6
      descriptor tag=0x6A data=00
      descriptor tag=0x0A data=67657200
  service id=4 name=Ac3Only pmt_pid=0x130
    component pid=0x131 type=2
    component pid=0x133 type=6
      descriptor tag=0x6A data=00
      descriptor tag=0x0A data=66726500
    component pid=0x134 type=6
      descriptor tag=0x6A data=00
      descriptor tag=0x0A data=69746100
  service id=6 name=Teletext pmt_pid=0x150
    component pid=0x151 type=2
    component pid=0x152 type=3 language=eng
    component pid=0x154 type=6
      descriptor tag=0x56 data="6765721188"
)";

class ChannelChoice : public Channel
{
protected:
    // A single transponder carries the services above. The components at the head of the text
    // belong to program 1, the one of the factory channel 0.
    ChannelChoice() : Channel(network_of(factory_tp("0x55", AUDIO_SERVICES))) {}

    static uint16_t lang(const char *code) { return iso639_code_index(code); }
};

// The inputs of one audio choice and then what must come out of it. In "stereo" 1 is the left
// channel, 2 the right one and 0 neither; user_after tells whether the selection still counts as
// the user's.
struct audio_case {
    const char *name;
    uint16_t program;
    const char *main_language;
    uint8_t dolby;
    uint32_t mode;     ///< the decoder's audio mode
    uint16_t user_pid; ///< 0: no user selection
    uint16_t pid;      ///< chosen
    uint8_t ac3, track, stereo, user_after;
};

TEST_F(ChannelChoice, AudioTrackAndChannelByLanguageDolbyAndUser)
{
    // In the expected track numbers the AC-3 tracks come before the MPEG ones: in program 3 the
    // PIDs 0x123 and 0x124 are tracks 0 and 1, and 0x122 and 0x125 are tracks 2 and 3. Program 2
    // has no AC-3, so its 0x112 is track 0.
    const audio_case cases[] = {
        {"dual channel, the right one is German", 2, "ger", 0, 2, 0, 0x112, 0, 0, 2, 0},
        {"dual channel, the left one is English", 2, "eng", 0, 2, 0, 0x112, 0, 0, 1, 0},
        {"Dolby on: the AC-3 track of the language", 3, "ger", 1, 0, 0, 0x124, 1, 1, 0, 0},
        {"Dolby on: AC-3 track 0 without a match", 3, "cze", 1, 0, 0, 0x123, 1, 0, 0, 0},
        {"Dolby off: the MPEG track", 3, "ger", 0, 0, 0, 0x125, 0, 3, 0, 0},
        {"Dolby off without MPEG: AC-3", 4, "eng", 0, 0, 0, 0x133, 1, 0, 0, 0},
        {"a user's PID gone from the PMT is chosen again", 3, "ger", 0, 0, 0x199, 0x125, 0, 3, 0,
         0},
        {"a user's MPEG PID stays", 3, "ger", 1, 0, 0x122, 0x122, 0, 2, 0, 1},
    };
    boot([&] {
        start(0);
        // The cases use the programs 2 to 4 as well, so the PMTs of the whole transponder must be
        // in, not just that of the live service.
        sleep(2 * SECOND);
        for (const audio_case &c : cases) {
            SCOPED_TRACE(c.name);
            set_main_audio_lang(static_cast<uint8_t>(lang(c.main_language)));
            set_second_audio_lang(0);
            set_dolby_digital(c.dolby);
            // Imposes the decoder's mode: 2 is dual channel, where the language decides between
            // left and right.
            audio_mode = c.mode;
            // Puts the channel's stored choice back for each case, as the call under test
            // overwrites it. Without a user's PID the stored one is 0x102, which the programs of
            // these cases do not contain.
            db_set_channel_audio(0, c.user_pid ? c.user_pid : 0x102,
                                 c.user_pid ? DB_SELECT_BY_USER : DB_SELECT_AUTOMATIC, 0, 0);
            const uint16_t index = zel_channel_find_program(c.program);
            ASSERT_NE(index, 0xFFFF);
            // The start values 99 and 9 appear in no expected result, so an output that is not
            // written fails the check.
            uint8_t track = 99, ac3 = 99, changed = 0;
            // The choice is made among the program's tracks but stored on channel 0, whatever
            // program that channel belongs to. That lets one channel serve all the cases.
            zel_channel_choose_audio(0, index, &track, &ac3, 1, &changed);
            uint16_t pid = 0;
            uint8_t by_user = 9, stored_track = 9, stereo = 9;
            db_get_channel_audio(0, &pid, &by_user, &stored_track, &stereo);
            EXPECT_EQ(pid, c.pid);
            EXPECT_EQ(ac3, c.ac3);
            EXPECT_EQ(track, c.track);
            EXPECT_EQ(stored_track, c.track);
            EXPECT_EQ(stereo, c.stereo);
            EXPECT_EQ(by_user, c.user_after);
        }
    });
}

TEST_F(ChannelChoice, ADvbSubtitleIsSavedNotStartedAndTeletextOnlyWithoutIt)
{
    boot([&] {
        set_dvb_subtitling(1);
        set_main_subtitle_lang(static_cast<uint8_t>(lang("ger")));
        start(0);
        sleep(2 * SECOND);
        // Program 1: a German DVB subtitle of type 0x14, then one of type 0x10, and a German
        // teletext subtitle.
        const uint16_t program = zel_channel_find_program(1);
        ASSERT_NE(program, 0xFFFF);
        db_set_channel_dvbsub_sel(0, DB_SELECT_AUTOMATIC, 0);
        uint8_t number = 0;
        // The main language alone leads to the first entry, and the next call shows that its type
        // keeps it from being applied.
        EXPECT_EQ(zel_channel_choose_dvb_subtitle(&number), lang("ger"));
        EXPECT_EQ(number, 1) << "the first entry of the language";
        EXPECT_EQ(zel_channel_apply_subtitle(1, program), 0) << "type 0x14 is not chosen";
        EXPECT_EQ(zel_channel_dvb_subtitle_chosen(), 0);
        // The user's choice of the second entry, type 0x10, is accepted where the automatic choice
        // was not.
        db_set_channel_dvbsub_sel(0, DB_SELECT_BY_USER, 2);
        EXPECT_EQ(zel_channel_apply_subtitle(1, program), 1);
        EXPECT_EQ(zel_channel_dvb_subtitle_chosen(), 1);
        EXPECT_EQ(zel_channel_get_subtitle_resumed(), 0) << "saved, not started";
        uint16_t a = 0, b = 0, c = 0;
        // The return value tells the kind of the saved subtitle: 1 for DVB, with its PID and two
        // page numbers, 0 for teletext and 255 for none. The pages 3 and 4 are those of the second
        // entry.
        EXPECT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 1);
        EXPECT_EQ(a, 0x143);
        EXPECT_EQ(b, 3);
        EXPECT_EQ(c, 4);
        // A DVB subtitle has priority over teletext in what is saved for resuming, but the
        // teletext selection is still written to the channel.
        zel_channel_apply_teletext(program, 1);
        EXPECT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 1) << "the DVB subtitle stays";
        uint8_t by_user = 9, sub = 9;
        db_get_channel_sub_sel(0, &by_user, &sub);
        EXPECT_EQ(sub, 1) << "the teletext choice is stored all the same";
        zel_channel_resume_subtitle();
        EXPECT_EQ(zel_channel_get_subtitle_resumed(), 1);

        // Program 6, teletext only, on a channel of its own.
        ASSERT_GE(db_add_channel(db_get_cable_sat_index(), 0, "Teletext", 0x151, 0x152, 0x151, 1, 6,
                                 0, 0, "N", 1),
                  0);
        const uint16_t ch = db_get_last_added_ch();
        start(ch);
        sleep(2 * SECOND);
        const uint16_t teletext = zel_channel_find_program(6);
        EXPECT_EQ(zel_channel_dvb_subtitle_chosen(), 0);
        EXPECT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 0);
        // For teletext the same three outputs mean language, magazine and page.
        EXPECT_EQ(a, lang("ger"));
        EXPECT_EQ(b, 1) << "magazine";
        EXPECT_EQ(c, 0x88) << "page";
        EXPECT_NE(teletext, 0xFFFF);
    });
}

// The user's None in the teletext list stays: the saved page goes with it, at the list's None
// or at the next PMT's choice, whichever is first, and resuming the subtitle starts none.
TEST_F(ChannelChoice, TheUsersTeletextNoneForgetsTheSavedPage)
{
    boot([&] {
        set_dvb_subtitling(1);
        set_main_subtitle_lang(static_cast<uint8_t>(lang("ger")));
        ASSERT_GE(db_add_channel(db_get_cable_sat_index(), 0, "Teletext", 0x151, 0x152, 0x151, 1, 6,
                                 0, 0, "N", 1),
                  0);
        const uint16_t ch = db_get_last_added_ch();
        start(ch);
        sleep(2 * SECOND);
        const uint16_t program = zel_channel_find_program(6);
        ASSERT_NE(program, 0xFFFF);
        uint16_t a = 0, b = 0, c = 0;
        // The precondition of the test: a teletext page is saved and, as the next two lines show,
        // resuming displays it. Otherwise the checks for "off" below would prove nothing.
        ASSERT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 0) << "the German page";
        zel_channel_resume_subtitle();
        ASSERT_EQ(osd_ttxt_subtitle_is_on(), 1);

        // As the list's None does it; then the saved page has no say.
        osd_ttxt_subtitle_stop();
        // A selection by the user with number 0 is None, unlike an automatic 0, which leaves the
        // choice to the languages.
        db_set_channel_sub_sel(ch, DB_SELECT_BY_USER, 0);
        zel_channel_resume_subtitle();
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0) << "the list's None";
        EXPECT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 255);

        // The page saved before the None, and the next PMT's choice.
        zel_channel_save_subtitle(0, lang("ger"), 1, 0x88);
        zel_channel_apply_teletext(program, 0);
        EXPECT_EQ(zel_channel_get_saved_subtitle(&a, &b, &c), 255) << "the PMT's choice";
        zel_channel_apply_ttx_subtitle(0, program);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0) << "the PMT's choice";
    });
}

class ChannelDual : public Channel
{
protected:
    // Gives program 1 a single audio stream on its stored PID 0x201, with a descriptor of two
    // languages, so the choice has to be between channels and not between tracks.
    ChannelDual()
        : Channel(network_of(factory_tp("0x55",
                                        "    audio pid=0x201 file=dual.mp2\n"
                                        "      descriptor tag=0x0A data=\"656e6700 67657200\"\n")))
    {
    }
};

TEST_F(ChannelDual, TheDecodersDualChannelModeGivesTheChannelOfTheMainLanguage)
{
    boot([&] {
        // Live TV started channel 0 at start-up: the decoder found the dual-channel stream then.
        sleep(3 * SECOND);
        EXPECT_EQ(cchan_get_audio_mode(), 2) << "dual channel";
        // Set after the decoder has recognised the mode, so that the next start chooses by
        // language with dual channel already known.
        set_main_audio_lang(static_cast<uint8_t>(iso639_code_index("ger")));
        start(0);
        uint8_t stereo = 9;
        // Waits up to five seconds for the choice to be stored. The start value 9 is no valid
        // answer, so a choice that is not made fails the check.
        for (int i = 0; i < 50 && stereo != 2; ++i) {
            sleep(100 * MILLISECOND);
            db_get_channel_audio(0, nullptr, nullptr, nullptr, &stereo);
        }
        EXPECT_EQ(stereo, 2) << "German is the right channel";
        // The stored choice must also have reached the decoder itself.
        EXPECT_EQ(mpeg_a_get_channel_mode(), 2);
    });
}

// ---- A version change of the live PMT

struct update_case {
    const char *name;
    const char *onid;
    const char *services_v1; ///< after the change
    bool refreshed;
};

class ChannelUpdate : public Channel, public testing::WithParamInterface<update_case>
{
protected:
    // GetParam() may be used here because the parameter is set before the fixture is constructed.
    ChannelUpdate() : Channel(network_of(factory_tp(GetParam().onid, V0))) {}

    static constexpr const char *V0 = "    component pid=0x200 type=2\n"
                                      "    component pid=0x201 type=3 language=eng\n"
                                      "  service id=2 name=Second pmt_pid=0x110\n"
                                      "    component pid=0x300 type=2\n";
};

TEST_P(ChannelUpdate, StartsAgainFromThePatAndRefreshesByTheNetworksRules)
{
    const update_case c = GetParam();
    boot([&] {
        // Program 2 needs a channel of its own, as the refresh is about stored services. It has
        // video on 0x300 and no audio, for which 0x1FFF is passed.
        ASSERT_GE(db_add_channel(db_get_cable_sat_index(), 0, "Second", 0x300, 0x1FFF, 0x300, 1, 2,
                                 0, 0, "N", 1),
                  0);
        start(0);
        // The SDT other is the last table the live plan asks for, so the first round is
        // practically over and the change below meets a settled service.
        ASSERT_TRUE(wait_for("sdt 70 0x0")) << all_events();
        sleep(3 * SECOND);
        events.clear();
        // Replaces the stream at the tuner's output without a new tuning, so the version 1 of the
        // live PMT is the one thing that can start the tables again.
        board.tuner_a.player().play(*stream_of(factory_tp(c.onid, c.services_v1, "1")), 4'000'000,
                                    sim::StreamSource::Repeat::Loop);
        // The list was emptied before the change, so this request is the restart and not that of
        // the first start.
        ASSERT_TRUE(wait_for("pat 0", 10 * SECOND)) << all_events();
        EXPECT_TRUE(in_order({"all_init", "pat 0"}));
        // Time for the PMTs, the SDT and a refresh. The case without a refresh needs the full wait
        // as well, since it checks that nothing came.
        sleep(8 * SECOND);
        EXPECT_EQ(find("ui 0x50d07 0") != events.size(), c.refreshed) << all_events();
        for (uint16_t ch = 0; ch < db_get_max_ch(); ++ch) {
            // Goes through the whole list, because a refresh may add or rewrite channels other
            // than the two used here.
            if (db_is_valid_channel(ch)) {
                EXPECT_NE(db_get_channel_service_id(ch), 0) << "program 0 is no service";
            }
        }
    });
}

/// The live service on another audio PID; service 2 as it was.
constexpr const char *SAME_SECOND = "    component pid=0x200 type=2\n"
                                    "    component pid=0x202 type=3 language=eng\n"
                                    "  service id=2 name=Second pmt_pid=0x110\n"
                                    "    component pid=0x300 type=2\n";

// The first two cases change the same things and differ in the network id alone. The third
// refreshes on the second case's network, because the video PID of program 2 moves from 0x300 to
// 0x305.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelUpdate,
    testing::Values(update_case{"NameChangeOnNetwork133", "133", SAME_SECOND, true},
                    update_case{"NameChangeElsewhere", "0x55", SAME_SECOND, false},
                    update_case{"ANewVideoPidOfAnotherService", "0x55",
                                "    component pid=0x200 type=2\n"
                                "    component pid=0x202 type=3 language=eng\n"
                                "  service id=2 name=Second pmt_pid=0x110 version=1\n"
                                "    component pid=0x305 type=2\n",
                                true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
