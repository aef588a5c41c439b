// Tests of the MP3 playback engine on the store, the audio decoder model and the UI queue.
#include "ui/media/mp3_player.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "ui/media/mp3_table.h"
#include "ui/media/testing/store_testing.h"

namespace
{

// Plays made-up store files through the engine and checks what a UI task would see: return codes,
// notices in their order, times, byte positions and the sound that came out. Each test calls
// Mp3Player::run, which sets up the UI queue and the decoder before the body adds files, creates
// the player and reads the notices. Since a play command only queues, a test waits for its notice,
// or sleeps where none comes, before it looks at the result. Reading a notice takes it off the
// queue, so an unexpected one upsets the checks after it.
constexpr int TEST_PRIORITY = 100; ///< more urgent than MP3_PLAY, as UI_mgr is
// Goes into the headers as the total time and must match the real length of tone.mp3: the first
// test compares it with the sound to 0.1 s, and the seek and repeat tests divide the audio bytes
// by it to get the bytes of one second.
constexpr uint32_t PLAY_SECONDS = 6;

decoder_memory config = mpeg_a_start_up_record();

std::string tone_frames()
{
    return test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp3");
}

/// A store file: the 512-byte header with `seconds` at 128, then `audio`.
std::vector<uint8_t> store_file(const std::string &audio, uint32_t seconds)
{
    // The vector starts as zeros, so the fields not set below read as empty and the title "Tone"
    // at byte 3 ends by itself.
    std::vector<uint8_t> file(MP3_HEADER_BYTES);
    std::memcpy(&file[3], "Tone", 4);
    put_be32(&file[128], seconds);
    if (!audio.empty()) {
        file.resize(MP3_HEADER_BYTES + audio.size());
        std::memcpy(file.data() + MP3_HEADER_BYTES, audio.data(), audio.size());
    }
    return file;
}

class Mp3Player : public media_testing::StoreTest
{
protected:
    // Hides StoreTest::run and prepares the queue and the decoder first. An ASSERT that fails in
    // the lambda returns from the lambda, so the body does not run on a decoder that failed to
    // start.
    void run(const std::function<void()> &body)
    {
        StoreTest::run(
            [&] {
                // The tests read the player's notices from this queue, so it has to exist before a
                // body creates the player. Its 32 places matter to
                // AFullUiQueueDelaysOnlyTheStopNotice.
                OsdRequestQueue = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
                ASSERT_EQ(mpeg_a_init(&config), 0);
                ASSERT_EQ(mpeg_a_set_stream_mode(3), 0);
                ASSERT_EQ(mpeg_a_hw_aud_play(), 0);
                body();
            },
            TEST_PRIORITY);
    }

    /// The next UI notice within `ms`, 0 when none came.
    static uint32_t notice(int ms = 1000)
    {
        manager_msg m{};
        // A timeout and a message of another size both count as no notice.
        if (os_receive_msg(OsdRequestQueue, &m, sizeof m, ms) != int(sizeof m))
            return 0;
        return m.code;
    }

    /// Waits up to `seconds` for `code`, checking on the way that the play time never falls.
    static bool wait_for(uint32_t code, int seconds)
    {
        // The lowest 16-bit value lets the first answer pass whatever its sign.
        int last = INT16_MIN; // a header time past 32767 s wraps below 0
        for (int i = 0; i < seconds * 10; ++i) {
            // Each poll lasts up to 100 ms, so ten make a second. A notice with another code is
            // dropped and the wait goes on. The return comes before the time check, so the fall of
            // the play time to 0 at the stop is not taken for an error.
            if (notice(100) == code)
                return true;
            const int t = drv_mp3_get_play_time();
            EXPECT_GE(t, last);
            last = t;
        }
        return false;
    }
};

TEST_F(Mp3Player, PlaysTheFileToItsEndAndReportsTheStopAfterTheDrain)
{
    const std::string audio = tone_frames();
    run([&] {
        add("tone.mp3", store_file(audio, PLAY_SECONDS));
        ASSERT_EQ(drv_mp3_init(), 0);
        EXPECT_EQ(drv_mp3_init(), -1);
        ASSERT_EQ(drv_mp3_play("tone.mp3"), 0);
        EXPECT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
        EXPECT_EQ(drv_mp3_get_total_time(), int(PLAY_SECONDS));
        // Taken after the start notice, so the time measured up to the stop has to cover the whole
        // play.
        const sim::Time start = machine->now();
        EXPECT_TRUE(wait_for(MSG_UI_MP3_PLAY_STOPPED, 20));
        // The stop comes once the decoder has played everything out.
        EXPECT_GE(machine->now() - start, sim::Time(PLAY_SECONDS) * sim::SECOND);
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_STOP);
        EXPECT_EQ(drv_mp3_get_play_time(), 0);
        const sim::Time before = machine->now();
        EXPECT_EQ(drv_mp3_term(), 0);
        // drv_mp3_term gives up waiting after 5 s, so a shorter time shows that the task ended by
        // itself.
        EXPECT_LT(machine->now() - before, 5 * sim::SECOND);
        EXPECT_EQ(notice(), MSG_UI_MP3_PLAYER_CLOSED);
        EXPECT_EQ(drv_mp3_get_state(), -1);
        EXPECT_EQ(drv_mp3_get_repeat_one(), 0);
    });
    // The tone sounds without a gap, for the whole file.
    size_t first = 0;
    // Silence before and after the tone is cut off, so that just the tone itself is measured.
    while (first < sound.size() && sound[first] == 0)
        ++first;
    size_t last = sound.size();
    while (last > first && sound[last - 1] == 0)
        --last;
    // The samples of the two channels alternate at 48,000 pairs a second: 576,000 values make
    // 288,000 pairs, or 6 s.
    const double seconds = double(last - first) / 2 / 48000;
    EXPECT_NEAR(seconds, double(PLAY_SECONDS), 0.1);
    size_t run_of_zeros = 0, longest = 0;
    // Steps by whole pairs and so follows one channel. A period of 440 Hz is about 109 samples, so
    // 200 zeros in a row would be a gap of almost two periods.
    for (size_t i = first; i < last; i += 2) {
        run_of_zeros = sound[i] == 0 ? run_of_zeros + 1 : 0;
        longest = std::max(longest, run_of_zeros);
    }
    EXPECT_LT(longest, 200u); // a 440 Hz sine crosses zero, it never rests
}

TEST_F(Mp3Player, SeeksLandInsideTheAudioAndClearOfItsEnd)
{
    const std::vector<uint8_t> file = store_file(tone_frames(), PLAY_SECONDS);
    const int32_t size = int32_t(file.size());
    // The bytes of one second, rounded down; the expected positions below build on it, and the
    // check allows 2 bytes for rounding.
    const int32_t second = (size - 512) / int32_t(PLAY_SECONDS);
    struct Case {
        int16_t seconds;
        int16_t origin;
        int32_t position;
    };
    // Times that fall before the audio end up at byte 512. Those at or past the end are held 3 s
    // before it, so 100 s from the start and 0 s from the end give the same place, while -4 s from
    // the end is far enough away to be taken as it is.
    const Case cases[] = {
        {0, 0, 512},
        {2, 0, 512 + 2 * second},
        {-5, 0, 512},
        {0, 2, size - 3 * second},
        {-4, 2, size - 4 * second},
        {100, 0, size - 3 * second},
        {-100, 2, 512},
    };
    run([&] {
        add("tone.mp3", file);
        ASSERT_EQ(drv_mp3_init(), 0);
        ASSERT_EQ(drv_mp3_play("tone.mp3"), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
        // Paused, the position stays where the seek put it; while playing it would move on before
        // the check.
        ASSERT_EQ(drv_mp3_pause(), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_PAUSED);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.seconds << " s, origin " << c.origin);
            ASSERT_EQ(drv_mp3_seek(c.seconds, c.origin), 0);
            ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_SEEKED);
            EXPECT_NEAR(mp3_player_get_position(), c.position, 2);
        }
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

TEST_F(Mp3Player, RepeatPointsSwapClearAndNeedA)
{
    const std::vector<uint8_t> file = store_file(tone_frames(), PLAY_SECONDS);
    const int32_t second = (int32_t(file.size()) - 512) / int32_t(PLAY_SECONDS);
    run([&] {
        add("tone.mp3", file);
        ASSERT_EQ(drv_mp3_init(), 0);
        EXPECT_EQ(drv_mp3_set_repeat_a(), -1); // stopped
        ASSERT_EQ(drv_mp3_play("tone.mp3"), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
        EXPECT_EQ(drv_mp3_set_repeat_b(), -1); // no A
        ASSERT_EQ(drv_mp3_pause(), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_PAUSED);
        // B at A clears.
        ASSERT_EQ(drv_mp3_seek(3, 0), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_SEEKED);
        ASSERT_EQ(drv_mp3_set_repeat_a(), 0);
        // The state counts the points: 0 for none, 1 for A alone, 2 for both.
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 1);
        ASSERT_EQ(drv_mp3_set_repeat_b(), 0);
        // Setting B sends no notice and takes effect at the task's next pass, so the test gives
        // the task time for one.
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 0);
        // B before A swaps.
        ASSERT_EQ(drv_mp3_set_repeat_a(), 0);
        ASSERT_EQ(drv_mp3_seek(1, 0), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_SEEKED);
        ASSERT_EQ(drv_mp3_set_repeat_b(), 0);
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_EQ(drv_mp3_get_repeat_ab_state(), 2);
        // A was set at 3 s and B at 1 s; the engine has exchanged them, so A reads 1 and B reads
        // 3.
        EXPECT_EQ(drv_mp3_get_repeat_a_time(), 1);
        EXPECT_EQ(drv_mp3_get_repeat_b_time(), 3);
        // Repeat keeps the play between A and B.
        ASSERT_EQ(drv_mp3_resume(), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_RESUMED);
        for (int i = 0; i < 40; ++i) {
            machine->sleep(100 * sim::MILLISECOND);
            // 512 is the header and 3 * second is point B; the other 40,960 bytes are the
            // overshoot allowed before the jump back to A.
            EXPECT_LE(mp3_player_get_position(), 512 + 3 * second + 8192 + 32768);
        }
        // Neither the jumps back to A nor the repeat points themselves may tell the UI anything.
        EXPECT_EQ(notice(100), 0u);
        EXPECT_EQ(drv_mp3_clear_repeat_ab(), 0);
        EXPECT_EQ(drv_mp3_stop(), 0);
        EXPECT_EQ(notice(), MSG_UI_MP3_PLAY_STOPPED);
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

TEST_F(Mp3Player, RepeatOneRestartsWithoutAStop)
{
    run([&] {
        add("tone.mp3", store_file(tone_frames(), PLAY_SECONDS));
        ASSERT_EQ(drv_mp3_init(), 0);
        ASSERT_EQ(drv_mp3_set_repeat_one(1), 0);
        EXPECT_EQ(drv_mp3_get_repeat_one(), 1);
        ASSERT_EQ(drv_mp3_play("tone.mp3"), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
        int highest = 0;
        bool restarted = false;
        // 100 polls of 100 ms make about 10 s, enough for the 6 s file to end and start again at
        // least once. The restart shows as a play time below the highest seen so far, and no
        // notice may come with it.
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(notice(100), 0u);
            const int t = drv_mp3_get_play_time();
            restarted |= t < highest;
            highest = std::max(highest, t);
        }
        EXPECT_TRUE(restarted);
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_PLAY);
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

TEST_F(Mp3Player, FilesWithoutAudioEndAtOnceWithTimesZero)
{
    struct Case {
        const char *name;
        size_t bytes;
        bool short_header;
    };
    const Case cases[] = {
        {"empty.mp3", 0, true},
        {"short.mp3", 100, true},
        {"header.mp3", 512, false},
    };
    run([&] {
        for (const Case &c : cases) {
            std::vector<uint8_t> file = store_file("", PLAY_SECONDS);
            // Cuts the 512-byte header down to the size of the case; at 512 the header stays whole
            // and just the audio is missing.
            file.resize(c.bytes);
            add(c.name, file);
        }
        ASSERT_EQ(drv_mp3_init(), 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Empties the console, so that the name looked for below can come from this play
            // alone. It is expected there for files shorter than the header and must be absent for
            // the others.
            machine->take_console();
            ASSERT_EQ(drv_mp3_play(c.name), 0);
            ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
            EXPECT_EQ(drv_mp3_get_play_time(), 0);
            EXPECT_EQ(notice(2000), MSG_UI_MP3_PLAY_STOPPED);
            EXPECT_EQ(machine->take_console().find(c.name) != std::string::npos, c.short_header);
        }
        // The command is queued and so returns 0 even for a name the store does not have; the
        // failure shows in the start notice that does not come.
        EXPECT_EQ(drv_mp3_play("missing.mp3"), 0);
        EXPECT_EQ(notice(), 0u);
        EXPECT_EQ(drv_mp3_play(nullptr), -1);
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

TEST_F(Mp3Player, AFullUiQueueDelaysOnlyTheStopNotice)
{
    run([&] {
        add("tone.mp3", store_file(tone_frames(), PLAY_SECONDS));
        ASSERT_EQ(drv_mp3_init(), 0);
        ASSERT_EQ(drv_mp3_play("tone.mp3"), 0);
        ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
        const manager_msg filler{0x50001, 0, 0, 0, 0, 0};
        // Fills the queue until a send without waiting fails.
        while (os_send_msg(OsdRequestQueue, &filler, sizeof filler, OS_NO_WAIT, 0) == 0) {
        }
        // The play goes on to its end while nobody reads the queue.
        machine->sleep(sim::Time(PLAY_SECONDS + 2) * sim::SECOND);
        // The state is already stopped although no message has been read, so the full queue did
        // not hold up the play.
        EXPECT_EQ(drv_mp3_get_state(), DRV_MP3P_STATE_STOP);
        manager_msg m{};
        // Reading one message frees one place. Up to 31 fillers still lie ahead of the stop
        // notice, so it is read 32nd at the latest, and the 40 tries below leave some room for
        // waiting.
        ASSERT_EQ(os_receive_msg(OsdRequestQueue, &m, sizeof m, 0), int(sizeof m));
        bool stopped = false;
        for (int i = 0; i < 40 && !stopped; ++i)
            stopped = notice(200) == MSG_UI_MP3_PLAY_STOPPED;
        EXPECT_TRUE(stopped);
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

TEST_F(Mp3Player, HostileFilesAreListedSortedAndPlayedInTurn)
{
    const std::string audio = tone_frames().substr(0, 40'000);
    // The fixed seed makes the same files on each run.
    std::mt19937 random(58);
    struct Made {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Made> files;
    const auto header = [&](uint32_t seconds) {
        std::vector<uint8_t> h(MP3_HEADER_BYTES);
        for (auto &byte : h)
            byte = uint8_t(1 + random() % 255); // no field is terminated
        // Genres 146 to 255, which the check further down expects to fall back to entry 0.
        h[127] = uint8_t(146 + random() % 110);
        put_be32(&h[128], seconds);
        return h;
    };
    // The total times are none, the largest 32-bit value and a plausible one. The last decimal
    // digit goes into the name: 4294967295 gives 5, so the names end in 0, 5 and 3 and stay
    // distinct.
    for (const uint32_t seconds : {0u, 0xFFFFFFFFu, 3u}) {
        std::vector<uint8_t> cut = header(seconds); // cut mid-frame
        cut.insert(cut.end(), audio.begin(), audio.begin() + 20'000 + 111);
        files.push_back({"cut" + std::to_string(seconds % 10) + ".mp3", cut});
        std::vector<uint8_t> noise = header(seconds); // random after 512
        for (int i = 0; i < 30'000; ++i)
            noise.push_back(uint8_t(random()));
        files.push_back({"noise" + std::to_string(seconds % 10) + ".mp3", noise});
        std::vector<uint8_t> tag = header(seconds); // an ID3v2 tag sized past the end
        // The four size bytes carry 7 bits each, so the tag claims 268,435,455 bytes in a file of
        // about 10,000.
        const uint8_t id3[] = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
        tag.insert(tag.end(), id3, id3 + sizeof id3);
        tag.insert(tag.end(), audio.begin(), audio.begin() + 10'000);
        files.push_back({"tag" + std::to_string(seconds % 10) + ".mp3", tag});
    }
    // Sizes around the edges of the header: 127 ends just before the genre byte, 131 cuts the last
    // byte of the total time, 511 is one byte short of a whole header and 512 has nothing after
    // it.
    for (const size_t bytes : {0u, 1u, 127u, 131u, 511u, 512u}) {
        std::vector<uint8_t> small = header(uint32_t(random()));
        small.resize(bytes);
        files.push_back({"small" + std::to_string(bytes) + ".mp3", small});
    }
    run([&] {
        for (const Made &made : files)
            add(made.name.c_str(), made.bytes);
        mp3_fav_view = 1;
        // The view takes its number of rows from these group counts, so they have to be taken
        // before the view is made.
        mp3_count_group_files(0);
        read_mp3_file_info();
        ASSERT_EQ(mp3_record_file_num, files.size());
        // Every sort mode, and values that are no sort at all, must keep all the files in the
        // view.
        for (uint8_t sort = 0; sort <= 7; ++sort) {
            mp3_sort_mode = sort;
            mp3_make_view_table();
            EXPECT_EQ(mp3_current_view_item_num, files.size());
        }
        for (uint32_t i = 0; i < mp3_record_file_num; ++i) {
            const mp3_file_info &record = mp3_file_table[i];
            // The header fields have no terminator, so these lengths show that the reader cuts
            // them: 29 characters for the title and 4 for the year.
            EXPECT_LT(std::strlen(record.title), 30u);
            EXPECT_LT(std::strlen(record.year), 5u);
            EXPECT_EQ(mp3_genre_entry(record.genre), 0u);
        }
        ASSERT_EQ(drv_mp3_init(), 0);
        for (const Made &made : files) {
            SCOPED_TRACE(made.name);
            machine->take_console();
            ASSERT_EQ(drv_mp3_play(made.name.c_str()), 0);
            ASSERT_EQ(notice(), MSG_UI_MP3_PLAY_STARTED);
            EXPECT_TRUE(wait_for(MSG_UI_MP3_PLAY_STOPPED, 30));
            const bool short_header = made.bytes.size() < MP3_HEADER_BYTES;
            EXPECT_EQ(machine->take_console().find(made.name) != std::string::npos, short_header);
        }
        EXPECT_EQ(drv_mp3_term(), 0);
    });
}

} // namespace
