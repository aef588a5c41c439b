// The playback components: the blocks' PID records against the played components, the language
// choices, the EPG slot of a recording, and the play test shell.
#include <cstring>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/epg/epg.h"
#include "mw/pxf/pxf.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;
using testing::HasSubstr;

/// A block header whose PID record has the marker, change count `changes`, one video, one PCR
/// and two MPEG audio tracks.
std::vector<uint8_t> block_header(uint16_t changes, uint16_t audio0 = 0x102)
{
    // The zeroed sector leaves the AC3, teletext and subtitle counts at 0, so a test sees just the
    // tracks written below until it adds others itself.
    std::vector<uint8_t> h(REC_SECTOR_BYTES, 0);
    put_be16(h.data() + RB_PID_MARK, REC_PID_RECORD_MARK);
    put_be16(h.data() + RB_PID_CHANGES, changes);
    put_be16(h.data() + RB_VIDEO_PID, 0x101);
    put_be16(h.data() + RB_PCR_PID, 0x101);
    // 0x1FFF is the null PID of an MPEG transport stream, so the record names no teletext stream.
    put_be16(h.data() + RB_TTX_PID, 0x1FFF);
    put_be16(h.data() + RB_AUDIO_COUNT, 2);
    put_be16(h.data() + RB_AUDIO_PIDS, audio0);
    put_be16(h.data() + RB_AUDIO_PIDS + 2, 0x103);
    // Left and right channel get the same language, 5 on the first track and 9 on the second. The
    // language tests below rely on these two numbers.
    h[RB_AUDIO_LEFT] = 5;
    h[RB_AUDIO_RIGHT] = 5;
    h[RB_AUDIO_LEFT + 1] = 9;
    h[RB_AUDIO_RIGHT + 1] = 9;
    return h;
}

// The same components as block_header(0) describes, so a check of the two against each other finds
// no change. Keep both functions in step, or the first expectation of the PID test fails.
dvr_play_av_info played()
{
    dvr_play_av_info av{};
    av.has_video = 1;
    av.video_pid = 0x101;
    av.pcr_pid = 0x101;
    av.ttx_pid = 0x1FFF;
    av.mpeg_audio_count = 2;
    av.mpeg_audio_pid[0] = 0x102;
    av.mpeg_audio_pid[1] = 0x103;
    av.mpeg_audio_lang1[0] = av.mpeg_audio_lang2[0] = 5;
    av.mpeg_audio_lang1[1] = av.mpeg_audio_lang2[1] = 9;
    return av;
}

class PlayComp : public MachineTest
{
};

// Walks one playback state through a series of blocks. The order matters, because an accepted
// change starts a hold-off that decides how the blocks after it are treated.
TEST_F(PlayComp, BlockPidRecordsChangeTheComponentsOnceEveryFiftyBlocks)
{
    run([&] {
        start_empty_database();
        dvr_play_av_info av = played();
        EXPECT_EQ(dvr_play_check_block_pids(&av, block_header(0).data()), 0u) << "the same";

        // This record has a new change count and a different first audio PID; just its marker is
        // wiped. The result 0 and the kept PID 0x102 therefore show that the marker alone decides
        // whether the record is used.
        std::vector<uint8_t> unmarked = block_header(1, 0x1FFF);
        put_be16(unmarked.data() + RB_PID_MARK, 0);
        EXPECT_EQ(dvr_play_check_block_pids(&av, unmarked.data()), 0u) << "no marker";
        EXPECT_EQ(av.mpeg_audio_pid[0], 0x102);

        // Drops the output so far, so that the exact comparison further down sees nothing but the
        // line of this change.
        take_console();
        // The first audio PID is the one component that differs from the played ones, so the mask
        // holds just the audio bit, 0x8.
        EXPECT_EQ(dvr_play_check_block_pids(&av, block_header(1, 0x1FFF).data()), 0x8u);
        EXPECT_EQ(av.mpeg_audio_pid[0], 0x1FFF);
        EXPECT_EQ(av.pid_record_count, 1u);
        EXPECT_EQ(take_console(), "play pid changed : 0x8\n");
        // These blocks bring 0x102 back, which differs from the played 0x1FFF, yet fifty of them
        // are passed over. The fifty-first, after the loop, is the one that takes effect.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(dvr_play_check_block_pids(&av, block_header(2).data()), 0u) << i;
        EXPECT_EQ(dvr_play_check_block_pids(&av, block_header(2).data()), 0x8u) << "track back";
        EXPECT_EQ(av.mpeg_audio_pid[0], 0x102);

        // Counts from the disk are cut to the arrays.
        std::vector<uint8_t> many = block_header(3);
        put_be16(many.data() + RB_AUDIO_COUNT, 200);
        put_be16(many.data() + RB_AC3_COUNT, 9);
        put_be16(many.data() + RB_TTX_COUNT, 7);
        put_be16(many.data() + RB_SUBTITLE_COUNT, 30);
        // The change just accepted has started a new hold-off. Without clearing it the oversized
        // record would be skipped and the counts below would stay as they were.
        av.pid_check_holdoff = 0;
        dvr_play_check_block_pids(&av, many.data());
        EXPECT_EQ(av.mpeg_audio_count, PLAY_MPEG_AUDIO_MAX);
        EXPECT_EQ(av.ac3_count, PLAY_AC3_MAX);
        EXPECT_EQ(av.ttx_count, PLAY_TTX_MAX);
        EXPECT_EQ(av.subt_count, PLAY_SUBTITLE_MAX);
    });
}

TEST_F(PlayComp, AudioTrackByTheLanguagePreferences)
{
    struct row {
        uint8_t main, second, track;
    };
    // Track 0 speaks language 5 and track 1 language 9. {3, 9} finds no main language and falls to
    // the second, track 1; {3, 4} matches neither and gives track 0; {5, 9} matches both, and the
    // main language wins.
    const row rows[] = {{9, 0, 1}, {3, 9, 1}, {3, 4, 0}, {0, 0, 0}, {5, 9, 0}};
    run([&] {
        start_empty_database();
        dvr_play_av_info av = played();
        for (const row &r : rows) {
            set_main_audio_lang(r.main);
            set_second_audio_lang(r.second);
            // The choice from the played components and the choice straight from a block's header
            // must agree for the same preferences.
            EXPECT_EQ(zel_dvr_select_audio_index(&av, 1, 0), r.track) << int(r.main);
            EXPECT_EQ(hdd_select_block_audio_index(&av, block_header(0).data()), r.track);
        }
        // Language 7 is wanted, but the header lists no subtitles, so the index is 0, which stands
        // for none.
        set_main_subtitle_lang(7);
        EXPECT_EQ(hdd_select_block_subtitle_index(block_header(0).data()), 0) << "none";
    });
}

// Blocks whose PID record lists other subtitle entries than the playback has choose anew by the
// 'Main Subtitle' language, but a recording made under the user's None keeps none while none is
// selected; an entry the user took meanwhile is chosen anew as ever.
TEST_F(PlayComp, ABlocksNewSubtitleEntriesKeepTheUsersNone)
{
    struct row {
        const char *what;
        uint8_t none_chosen;
        uint16_t index_before, index_after;
    };
    // Subtitle indexes count from 1, with 0 for none. The block's second entry has language 7, so
    // a new choice gives 2. Only the pair of None chosen and index 0 keeps 0.
    const row rows[] = {
        {"chosen by the language", 0, 0, 2},
        {"the user's None", 1, 0, 0},
        {"an entry taken in the playback", 1, 1, 2},
    };
    run([&] {
        start_empty_database();
        set_main_subtitle_lang(7);
        std::vector<uint8_t> h = block_header(1);
        put_be16(h.data() + RB_TTX_COUNT, 2);
        h[RB_TTX_LANGUAGE] = 5;
        h[RB_TTX_LANGUAGE + 1] = 7;
        put_be16(h.data() + RB_SUBTITLE_COUNT, 2);
        h[RB_SUBTITLE_LANGUAGE] = 5;
        h[RB_SUBTITLE_LANGUAGE + 1] = 7;
        for (const row &r : rows) {
            // A fresh state for each row, so that the hold-off started by one row's change does
            // not swallow the block of the next.
            dvr_play_av_info av = played();
            // One entry is played while the block lists two. This difference makes the check take
            // the new entries and choose again.
            av.ttx_count = av.subt_count = 1;
            av.ttx_none_chosen = av.subt_none_chosen = r.none_chosen;
            av.ttx_index = av.subt_index = r.index_before;
            dvr_play_check_block_pids(&av, h.data());
            EXPECT_EQ(av.ttx_count, 2) << r.what;
            EXPECT_EQ(av.ttx_index, r.index_after) << "teletext: " << r.what;
            EXPECT_EQ(av.subt_count, 2) << r.what;
            EXPECT_EQ(av.subt_index, r.index_after) << "DVB: " << r.what;
        }
    });
}

TEST_F(PlayComp, OnlyAnEpgSlotOfTheAreaAndANowNextLengthAreLoaded)
{
    struct row {
        uint16_t slot, length;
        bool loaded;
    };
    run([&] {
        start_empty_database();
        uint8_t header[PXF_HEADER_BYTES] = {};
        pxf_file_handle file{};
        file.header = header;
        // The first three rows vary the slot at a modest length; the last two keep slot 1 and vary
        // the length, so a refusal can be traced to one of the two values.
        const row rows[] = {
            {0, 100, false},  {4000, 100, false}, {0xFFFF, 100, false},
            {1, 9763, false}, {1, 60000, false},
        };
        epg_now_next_info *info = epg_get_now_next_info();
        // The pattern reveals a write to the result: if a load filled the structure to its end,
        // the last byte would no longer be 0x5A.
        std::memset(info, 0x5A, sizeof *info);
        dvr_trace_switch = 1;
        for (const row &r : rows) {
            put_be16(header + FH_EPG_SLOT, r.slot);
            put_be16(header + FH_EPG_LENGTH, r.length);
            take_console();
            dvr_play_load_epg(&file);
            EXPECT_THAT(take_console(), HasSubstr("NO EPG INFORMATION\n")) << r.slot;
            EXPECT_EQ(reinterpret_cast<uint8_t *>(info)[sizeof *info - 1], 0x5A) << r.slot;
        }
        // The switch is shared with the rest of the program, so it is put back to keep later tests
        // free of trace output.
        dvr_trace_switch = 0;
    });
}

class PlayShell : public MachineTest
{
protected:
    // The whole input, with the closing exit, is queued before the shell starts, because the shell
    // runs in this same call and returns on exit. Output from before the start is dropped, so the
    // result holds just this session.
    std::string dialogue(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            type(line + "\r");
        type("exit\r");
        take_console();
        play_step_shell();
        return take_console();
    }
};

TEST_F(PlayShell, StepControlAndParameters)
{
    run([&] {
        EXPECT_THAT(dialogue({"next 2"}), HasSubstr("ERROR: rewind step control is not on\n"));
        EXPECT_EQ(rew_step_count, 0);
        // The step mode outlives the shell session: it is still on in the dialogues that follow,
        // until the last rewstep turns it off.
        const std::string on = dialogue({"rewstep", "next 2"});
        EXPECT_THAT(on, HasSubstr("rewind step control on\n"));
        EXPECT_THAT(on, HasSubstr("rew go 2 step\n"));
        EXPECT_EQ(rew_step_mode, 1);
        EXPECT_EQ(rew_step_count, 2);
        EXPECT_THAT(dialogue({"next"}), HasSubstr("Incorrect number of arguments was specified\n\r"
                                                  "Usage: next <n step>, ex) next 1 \n\r"));
        EXPECT_THAT(dialogue({"rewsize 30"}),
                    HasSubstr("rewind block size = 30 (= 30 X (1+65) sectors)\n"));
        EXPECT_THAT(dialogue({"fspeed 20000"}), HasSubstr("fast rew speed parameter = 20000\n"));
        EXPECT_THAT(dialogue({"sspeed"}), HasSubstr("Usage: speed <value>, ex) sspeed 20000 \n\r"));
        // Both the long word and a lone h give the help, while hx is refused, so a leading h is
        // not enough.
        EXPECT_THAT(dialogue({"helpme"}), HasSubstr("exit/rewstep/next/rewsize \n"));
        EXPECT_THAT(dialogue({"h"}), HasSubstr("exit/rewstep/next/rewsize \n"));
        EXPECT_THAT(dialogue({"hx"}), HasSubstr("unknow command\r\n"));
        // The same command that turned step control on turns it off again, as it toggles the mode.
        const std::string off = dialogue({"rewstep"});
        EXPECT_THAT(off, HasSubstr("rewind step control off\n"));
        EXPECT_THAT(off, HasSubstr("PLAY>"));
    });
}

} // namespace
