// The recording header and the stream block's header, built from hand-made program records.
#include <cstring>
#include <vector>

#include "drv/common/util/endian.h"
#include "mw/db/fields.h"
#include "mw/db/settings.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_info.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/lang/iso639.h"
#include "mw/si/si_store.h"
#include "mw/teletext/teletext.h"
#include "tests/support/machine.h"

namespace
{

// Exactly three bytes of each side are copied and no terminator, so both strings need at least
// three characters. A missing right language becomes three spaces, which the header shows as
// REC_NO_LANGUAGE.
si_lang_pair pair_of(const char *left, const char *right = "   ")
{
    si_lang_pair p{};
    std::memcpy(p.left, left, 3);
    std::memcpy(p.right, right, 3);
    return p;
}

// The row is cut to one byte because the header's language fields are single bytes.
uint8_t language(const char *code)
{
    return static_cast<uint8_t>(iso639_code_index(code));
}

/// A program record whose lists live here.
struct Program {
    pid_table_rec rec{};
    // The lists start with one empty entry each, so the record's pointers lead to real storage
    // before any add_ call, while the record's counts stay 0.
    std::vector<uint16_t> video{0x1FFF};
    std::vector<uint8_t> video_types{0};
    std::vector<uint16_t> audio{0x1FFF};
    std::vector<si_lang_pair> audio_pairs{pair_of("   ")};
    std::vector<si_ca_block> audio_ca{si_ca_block{}};
    std::vector<si_lang_pair> ac3_pairs{pair_of("   ")};
    // add_ac3() leaves this list alone, so it has a block ready for each of the three AC-3 tracks
    // a header can hold.
    std::vector<si_ca_block> ac3_ca{si_ca_block{}, si_ca_block{}, si_ca_block{}};
    std::vector<uint8_t> ca_bytes;

    // Gives a valid program without components: all counts are zero and the PCR and teletext PIDs
    // are 0x1FFF, the value for no PID.
    Program()
    {
        rec.program_number = 1;
        rec.pcr_pid = 0x1FFF;
        rec.teletext_pid = 0x1FFF;
        rec.flags = SI_FLAG_VALID;
        // The collections point into it: it must never move.
        ca_bytes.reserve(65536);
        link();
    }

    // Puts the vectors' present addresses into the record. It must run after every change that can
    // reallocate a vector, or the record would point to freed memory. For the same reason a
    // Program must not be copied: the copy's record would still point into the first one's
    // vectors.
    void link()
    {
        rec.video_pids = video.data();
        rec.video_stream_types = video_types.data();
        rec.audio_pids = audio.data();
        rec.audio_lang_pairs = audio_pairs.data();
        rec.audio_ca = audio_ca.data();
        rec.ac3_lang_pairs = ac3_pairs.data();
        rec.ac3_ca = ac3_ca.data();
    }

    // Replaces the video list by one track and makes its PID the PCR PID as well, so a test that
    // adds video at 0x100 finds 0x100 in both header fields.
    void add_video(uint16_t pid)
    {
        video = {pid};
        video_types = {2};
        rec.video_count = 1;
        rec.pcr_pid = pid;
        link();
    }

    // Replaces the list, it does not append. An empty argument gives a count of 0, which turns a
    // radio program into one with neither audio nor video.
    void add_audio(std::vector<std::pair<uint16_t, si_lang_pair>> tracks)
    {
        audio.clear();
        audio_pairs.clear();
        for (const auto &[pid, pair] : tracks) {
            audio.push_back(pid);
            audio_pairs.push_back(pair);
        }
        // The tracks get fresh, empty CA blocks, so add_ca() on an audio track has to come after
        // add_audio().
        audio_ca.assign(tracks.size(), si_ca_block{});
        rec.audio_count = static_cast<uint8_t>(tracks.size());
        link();
    }

    // The PIDs go straight into an array inside the record, and only the language pairs are
    // reached through a pointer that link() refreshes. PIDs of an earlier, longer list remain
    // behind the new count.
    void add_ac3(std::vector<std::pair<uint16_t, si_lang_pair>> tracks)
    {
        ac3_pairs.clear();
        for (size_t k = 0; k < tracks.size(); ++k) {
            rec.ac3_pids[k] = tracks[k].first;
            ac3_pairs.push_back(tracks[k].second);
        }
        rec.ac3_count = static_cast<uint8_t>(tracks.size());
        link();
    }

    /// A collection of one CA descriptor per PID, of one system, in `block` slot `slot`.
    void add_ca(si_ca_block &block, int slot, uint16_t system, std::vector<uint16_t> pids)
    {
        // The start is kept as an offset and turned into a pointer after the bytes are in place.
        const size_t at = ca_bytes.size();
        for (uint16_t pid : pids) {
            // A CA descriptor is tag 0x09, the length 4, then the system id and the PID, both
            // big-endian: system 0x0100 with PID 0x1E1 gives 09 04 01 00 01 E1. Each PID therefore
            // adds six bytes to the collection.
            const uint8_t d[] = {0x09,
                                 4,
                                 static_cast<uint8_t>(system >> 8),
                                 static_cast<uint8_t>(system),
                                 static_cast<uint8_t>(pid >> 8),
                                 static_cast<uint8_t>(pid)};
            ca_bytes.insert(ca_bytes.end(), d, d + sizeof d);
        }
        EXPECT_LE(ca_bytes.size(), ca_bytes.capacity());
        // The length counts bytes, not descriptors: two PIDs give 12.
        block.length[slot] = static_cast<uint16_t>(ca_bytes.size() - at);
        block.ca_system_id[slot] = system;
        block.descriptors[slot] = ca_bytes.data() + at;
        // The bits are ORed in, so several calls for different systems add up in one mask.
        rec.ca_system_mask |= si_get_ca_system_bit(system);
    }
};

// Holds the memory behind a recording's open file and ties it to bucket 0. The vectors get their
// sizes only in run_header(), so the header and the sector may be read only inside its body. There
// a test shapes the program, sets languages and stored choices, calls build() and reads the fields
// back.
class RecHeader : public test::MachineTest
{
protected:
    void run_header(const std::function<void()> &body)
    {
        run([&] {
            // The empty database comes first because the channel is added to it, and because
            // settings and choices stored by the body must not be wiped afterwards.
            test::start_empty_database();
            channel = test::add_channel("Header");
            // The buffers are cleared once per test, not once per build.
            header.assign(PXF_HEADER_BYTES, 0);
            tail.assign(PXF_TAIL_BYTES, 0);
            sector.assign(512, 0);
            // The file handle keeps raw pointers into the vectors, so a body may change their
            // bytes but must not resize them.
            file.header = header.data();
            file.tail = tail.data();
            file.sector_buffer = sector.data();
            rec_bucket &b = rec_buckets[0];
            b.file = &file;
            b.channel_index = channel;
            b.mode = REC_MODE_TIME_SHIFT; // no programme event: the EPG store is empty here
            b.program = &program.rec;
            body();
        });
    }

    // Can be called repeatedly in one test after the program or the stored choices change. The
    // header still holds the last build's values then, so a second build also shows that the
    // fields are written anew and not just filled in over zeros.
    void build()
    {
        rec_buckets[0].program = &program.rec;
        rec_build_header(rec_buckets[0]);
    }

    uint16_t word(uint32_t offset) const { return be16(header.data() + offset); }

    // Reads n consecutive big-endian words, two bytes apart: five words from RH_AUDIO_PIDS cover
    // bytes 104 to 113 and end where RH_AUDIO_LEFT begins.
    std::vector<uint16_t> words(uint32_t offset, int n) const
    {
        std::vector<uint16_t> out;
        for (int k = 0; k < n; ++k)
            out.push_back(word(offset + 2 * k));
        return out;
    }

    std::vector<uint8_t> bytes(uint32_t offset, int n) const
    {
        return {header.begin() + offset, header.begin() + offset + n};
    }

    uint16_t channel = 0;
    Program program;
    std::vector<uint8_t> header, tail, sector;
    pxf_file_handle file{};
};

using testing::ElementsAre;

// The stored choice 0x104 leads. German, the main language, brings 0x103 and also 0x106, whose
// right channel is German. English brings 0x102, and the fifth place goes to 0x101, the first
// track left. 0x105 and 0x107 find no room.
TEST_F(RecHeader, SevenAudioTracksKeepTheChoiceThenTheTwoLanguagesThenTheFirstOthers)
{
    run_header([&] {
        program.add_video(0x100);
        program.add_audio({{0x101, pair_of("fre")},
                           {0x102, pair_of("eng")},
                           {0x103, pair_of("ger")},
                           {0x104, pair_of("ita")},
                           {0x105, pair_of("spa")},
                           {0x106, pair_of("cze", "ger")},
                           {0x107, pair_of("pol")}});
        set_main_audio_lang(language("ger"));
        set_second_audio_lang(language("eng"));
        // The last argument is the stereo mode that the header is expected to carry.
        db_set_channel_audio(channel, 0x104, DB_SELECT_BY_USER, 3, 2);
        build();
        EXPECT_EQ(word(RH_AUDIO_COUNT), 5);
        EXPECT_THAT(words(RH_AUDIO_PIDS, 5), ElementsAre(0x104, 0x103, 0x106, 0x102, 0x101));
        EXPECT_THAT(bytes(RH_AUDIO_LEFT, 5),
                    ElementsAre(language("ita"), language("ger"), language("cze"), language("eng"),
                                language("fre")));
        // Entry 2 is 0x106, the Czech and German pair, which was taken for its right side; both
        // languages are kept in their places.
        EXPECT_EQ(header[RH_AUDIO_RIGHT + 2], language("ger"));
        EXPECT_EQ(header[RH_AUDIO_RIGHT], REC_NO_LANGUAGE);
        EXPECT_EQ(header[RH_STEREO_MODE], 2);
        // The index refers to the header's own list, where the choice stands first, and not to the
        // program's list, where 0x104 is at position 3.
        EXPECT_EQ(word(RH_AUDIO_INDEX), 0);
        EXPECT_EQ(header[RH_AC3_MODE], 0);
        EXPECT_EQ(header[FH_VIDEO_FLAG], 1);
        EXPECT_EQ(word(FH_VIDEO_PID), 0x100);
        EXPECT_EQ(word(RH_PCR_PID), 0x100);
        EXPECT_EQ(word(RH_AC3_COUNT), 0);
        // Places without a track hold 0x1FFF, not 0.
        EXPECT_THAT(words(RH_AC3_PIDS, 3), ElementsAre(0x1FFF, 0x1FFF, 0x1FFF));
    });
}

// The stored PID 0x112 belongs to an AC-3 track, so it leads that list although French is neither
// audio language; German 0x113 and English 0x111 follow. The other audio list matches no stored
// PID and is ordered by language alone: 0x102, then 0x101.
TEST_F(RecHeader, AStoredAc3ChoiceComesFirstAndSetsTheAc3Mode)
{
    run_header([&] {
        program.add_video(0x100);
        program.add_audio({{0x101, pair_of("eng")}, {0x102, pair_of("ger")}});
        program.add_ac3(
            {{0x111, pair_of("eng")}, {0x112, pair_of("fre")}, {0x113, pair_of("ger")}});
        set_main_audio_lang(language("ger"));
        set_second_audio_lang(language("eng"));
        db_set_channel_audio(channel, 0x112, DB_SELECT_BY_USER, 1, 0);
        build();
        EXPECT_EQ(header[RH_AC3_MODE], 1);
        EXPECT_EQ(word(RH_AC3_COUNT), 3);
        EXPECT_THAT(words(RH_AC3_PIDS, 3), ElementsAre(0x112, 0x113, 0x111));
        EXPECT_THAT(words(RH_AUDIO_PIDS, 2), ElementsAre(0x102, 0x101));
    });
}

// The database starts empty, so no choice is stored for the channel and the Dolby setting alone
// decides the mode, even though the program has nothing but an AC-3 track.
TEST_F(RecHeader, WithoutAStoredChoiceDolbyOffGivesAc3ModeZero)
{
    run_header([&] {
        program.add_ac3({{0x111, pair_of("eng")}});
        set_dolby_digital(0);
        build();
        EXPECT_EQ(header[RH_AC3_MODE], 0);
    });
}

// The same program with the setting reversed: together with the test before, this ties the mode to
// the setting and not to the presence of an AC-3 track.
TEST_F(RecHeader, DolbyOnGivesAc3ModeOne)
{
    run_header([&] {
        program.add_ac3({{0x111, pair_of("eng")}});
        set_dolby_digital(1);
        build();
        EXPECT_EQ(header[RH_AC3_MODE], 1);
    });
}

// A program without video has flag 0 only as long as it has audio; with neither it gets 1, though
// there is no video PID.
TEST_F(RecHeader, TheVideoFlagIsZeroForRadioAndOneForData)
{
    run_header([&] {
        program.add_audio({{0x101, pair_of("eng")}});
        build();
        EXPECT_EQ(header[FH_VIDEO_FLAG], 0);
        EXPECT_EQ(word(FH_VIDEO_PID), 0x1FFF);
        program.add_audio({});
        // This build has to replace the 0 that the first one left in the same header.
        build();
        EXPECT_EQ(header[FH_VIDEO_FLAG], 1);
    });
}

// The offsets follow from the lengths: two descriptors of 6 bytes lie at 0, the second system's
// one descriptor at 12, and the audio track's two at 18, which makes a tail of 30 bytes.
TEST_F(RecHeader, TwoProgramLevelCaSystemsLieBackToBackInTheTail)
{
    run_header([&] {
        program.add_video(0x100);
        program.add_audio({{0x101, pair_of("eng")}});
        program.add_ca(program.rec.program_ca, 0, 0x0100, {0x1E0, 0x1E1});
        program.add_ca(program.rec.program_ca, 1, 0x0500, {0x1E2});
        // PID 0x1E0 is repeated here on purpose; the program level names it already.
        program.add_ca(program.audio_ca[0], 0, 0x0B00, {0x1E0, 0x1E3});
        build();
        EXPECT_EQ(header[FH_SCRAMBLE], 1);
        EXPECT_EQ(header[RH_FREE_TO_AIR], 0);
        EXPECT_THAT(words(RH_CA_PROGRAM_LENGTHS, 3), ElementsAre(12, 6, 0));
        EXPECT_THAT(words(RH_CA_PROGRAM_IDS, 2), ElementsAre(0x0100, 0x0500));
        // An empty slot has offset 0xFFFF because 0 is a real place, that of the first collection.
        EXPECT_THAT(words(RH_CA_PROGRAM_OFFSETS, 3), ElementsAre(0, 12, 0xFFFF));
        EXPECT_EQ(word(RH_CA_AUDIO_LENGTHS), 12);
        EXPECT_EQ(word(RH_CA_AUDIO_OFFSETS), 18);
        EXPECT_EQ(word(RH_CA_VIDEO_OFFSETS), 0xFFFF);
        EXPECT_EQ(word(FH_TAIL_LENGTH), 30);
        // This comparison works because the collections were added in the order the tail stores
        // them, program before audio. Swapping the add_ca() calls would break it.
        EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 30, program.ca_bytes.begin()));
        EXPECT_EQ(word(RH_CA_PID_COUNT), 4);
        // The shared PID 0x1E0 is listed once, so five descriptors give four PIDs, and the next
        // place reads 0x1FFF.
        EXPECT_THAT(words(RH_CA_PIDS, 5), ElementsAre(0x1E0, 0x1E1, 0x1E2, 0x1E3, 0x1FFF));
    });
}

// Besides the missing CA part, this checks that a time-shift recording has no event: both event
// words are 0xFFFF.
TEST_F(RecHeader, AFreeServiceHasNoCaPart)
{
    run_header([&] {
        program.add_video(0x100);
        build();
        EXPECT_EQ(header[FH_SCRAMBLE], 0);
        EXPECT_EQ(header[RH_FREE_TO_AIR], 1);
        EXPECT_EQ(word(FH_TAIL_LENGTH), 0);
        EXPECT_EQ(word(RH_CA_PIDS), 0x1FFF);
        EXPECT_EQ(word(FH_EPG_SLOT), 0xFFFF);
        EXPECT_EQ(word(FH_EPG_LENGTH), 0xFFFF);
    });
}

// The two limits are independent. The PID list ends after 19 entries, the last being 0x1C0 + 18,
// yet all 25 descriptors go into the tail, and so does the video collection, whose PID no longer
// finds a place in the list.
TEST_F(RecHeader, TheCaPartStopsAtNineteenPidsAndAtAFullTail)
{
    run_header([&] {
        program.add_video(0x100);
        std::vector<uint16_t> pids;
        for (uint16_t k = 0; k < 25; ++k)
            pids.push_back(static_cast<uint16_t>(0x1C0 + k));
        program.add_ca(program.rec.program_ca, 0, 0x0100, pids);
        program.add_ca(program.rec.video_ca, 0, 0x0500, {0x1F0});
        // A collection longer than the tail's room is left out whole.
        std::vector<uint16_t> many(PXF_TAIL_BYTES / 6, 0x1F1);
        // 14,848 / 6 gives 2,474 descriptors or 14,844 bytes. That would just fit an empty tail,
        // but 156 bytes are taken already.
        program.add_ca(program.rec.teletext_ca, 0, 0x0600, many);
        build();
        EXPECT_EQ(word(RH_CA_PID_COUNT), 19);
        EXPECT_EQ(word(RH_CA_PIDS + 2 * 18), 0x1C0 + 18);
        // A collection left out looks like an empty slot, with length 0 and offset 0xFFFF, so
        // nobody reading the header looks for its bytes.
        EXPECT_EQ(word(RH_CA_TTX_LENGTHS), 0);
        EXPECT_EQ(word(RH_CA_TTX_OFFSETS), 0xFFFF);
        // 150 bytes of the program level plus 6 of the video level; the rejected collection adds
        // nothing.
        EXPECT_EQ(word(FH_TAIL_LENGTH), 25 * 6 + 6);
    });
}

TEST_F(RecHeader, TeletextAndSubtitleTablesTakeTheStoredChoiceFirst)
{
    run_header([&] {
        program.add_video(0x100);
        std::vector<si_ttx_subtitle_entry> ttx = {
            {{'e', 'n', 'g'}, 1, 0x50}, {{'g', 'e', 'r'}, 2, 0x88}, {{'f', 'r', 'e'}, 3, 0x77}};
        // link() does not refresh the teletext and subtitle pointers. They lead to vectors local
        // to this body, so every build that uses them must happen here.
        program.rec.ttx_subtitle_entries = ttx.data();
        program.rec.ttx_count = 3;
        program.rec.teletext_pid = 0x120;
        // The middle entry is German, the main subtitle language, but has no PID. A choice made by
        // language alone would stop at it instead of going on to 0x131.
        std::vector<uint16_t> sub_pids = {0x130, 0x1FFF, 0x131};
        std::vector<si_dvb_subtitle_entry> subs = {{{'e', 'n', 'g'}, 0x10, 1, 2},
                                                   {{'g', 'e', 'r'}, 0x10, 3, 4},
                                                   {{'g', 'e', 'r'}, 0x20, 5, 6}};
        program.rec.dvb_subtitle_pids = sub_pids.data();
        program.rec.dvb_subtitle_entries = subs.data();
        program.rec.dvb_subtitle_count = 3;
        set_main_subtitle_lang(language("ger"));
        set_dvb_subtitling(1);
        // No DVB subtitle of the user's: the entries in the language order, none marked, so that
        // the play takes the one of its languages.
        build();
        EXPECT_EQ(word(RH_SUBTITLE_WANTED), 0);
        // German 0x131 comes before English 0x130, although the program lists English first.
        EXPECT_THAT(words(RH_SUBTITLE_PIDS, 2), ElementsAre(0x131, 0x130));
        // Choices count from 1: the third teletext entry; the user's DVB subtitle None, which
        // keeps the language order and is marked as none chosen.
        db_set_channel_sub_sel(channel, DB_SELECT_BY_USER, 3);
        // In the stored selection 0 means None, while entries count from 1.
        db_set_channel_dvbsub_sel(channel, DB_SELECT_BY_USER, 0);
        build();
        EXPECT_EQ(word(RH_TTX_COUNT), 3);
        EXPECT_EQ(word(RH_TTX_WANTED), 1);
        EXPECT_EQ(word(RH_TTX_PID), 0x120);
        // The chosen third entry (page 0x77) leads, then the main language's 0x88, then 0x50; the
        // free fourth place is 255. The magazines below must follow the same order.
        EXPECT_THAT(bytes(RH_TTX_PAGE, 4), ElementsAre(0x77, 0x88, 0x50, 255));
        EXPECT_THAT(bytes(RH_TTX_MAGAZINE, 4), ElementsAre(3, 2, 1, 255));
        // The count is that of the service and stays 3, though only two entries are written. A
        // reader must therefore expect a PID of 0x1FFF within the count.
        EXPECT_EQ(word(RH_SUBTITLE_COUNT), 3);
        EXPECT_EQ(word(RH_SUBTITLE_WANTED), REC_SUBTITLE_NONE_CHOSEN);
        // The entry without a PID is left out.
        EXPECT_THAT(words(RH_SUBTITLE_PIDS, 4), ElementsAre(0x131, 0x130, 0x1FFF, 0x1FFF));
        // The composition ids move with their PIDs: 5 belongs to 0x131 and 1 to 0x130.
        EXPECT_THAT(words(RH_SUBTITLE_COMPOSITION, 3), ElementsAre(5, 1, 0xFFFF));
        EXPECT_THAT(bytes(RH_SUBTITLE_TYPE, 2), ElementsAre(0x20, 0x10));
        // The user's teletext None is kept as the DVB one is, whatever the languages find.
        db_set_channel_sub_sel(channel, DB_SELECT_BY_USER, 0);
        build();
        EXPECT_EQ(word(RH_TTX_WANTED), REC_SUBTITLE_NONE_CHOSEN);
        dvr_play_av_info av{};
        rec_header_to_play_info(header.data(), &av);
        EXPECT_EQ(av.ttx_index, 0) << "plays none";
        EXPECT_EQ(av.ttx_none_chosen, 1);
        EXPECT_EQ(hdd_ttx_subt_start(&av), 0);
        EXPECT_EQ(osd_ttxt_subtitle_is_on(), 0);
        // The word is patched by hand to the value of an older header; the next build() overwrites
        // it.
        put_be16(header.data() + RH_TTX_WANTED, 1);
        rec_header_to_play_info(header.data(), &av);
        EXPECT_EQ(av.ttx_index, 1) << "a header written before reads as it did";
        EXPECT_EQ(av.ttx_none_chosen, 0);
        // The user's first DVB subtitle entry comes first, before the main language's.
        db_set_channel_dvbsub_sel(channel, DB_SELECT_BY_USER, 1);
        build();
        EXPECT_EQ(word(RH_SUBTITLE_WANTED), 1);
        // Composition 1 is the English entry 0x130, now ahead of German, so the user's choice
        // outranks the language order.
        EXPECT_THAT(words(RH_SUBTITLE_COMPOSITION, 2), ElementsAre(1, 5));
    });
}

// ---- The playback's component record

TEST(RecHeaderToPlayInfo, CopiesTheComponentsOfTheHeader)
{
    // Each array gets its own range of values (10 and up, 20 and up, and so on), so a field copied
    // from a wrong offset shows as a wrong number.
    std::vector<uint8_t> h(PXF_HEADER_BYTES, 0);
    h[FH_VIDEO_FLAG] = 1;
    h[RH_VIDEO_TYPE] = 2;
    put_be16(&h[FH_VIDEO_PID], 0x100);
    put_be16(&h[RH_PCR_PID], 0x101);
    h[RH_AC3_MODE] = 1;
    h[RH_STEREO_MODE] = 2;
    put_be16(&h[RH_AUDIO_INDEX], 1);
    put_be16(&h[RH_AUDIO_COUNT], 2);
    put_be16(&h[RH_AC3_COUNT], 2);
    for (int k = 0; k < 5; ++k) {
        put_be16(&h[RH_AUDIO_PIDS + 2 * k], k < 2 ? 0x110 + k : 0x1FFF);
        h[RH_AUDIO_LEFT + k] = static_cast<uint8_t>(10 + k);
        h[RH_AUDIO_RIGHT + k] = static_cast<uint8_t>(20 + k);
    }
    for (int k = 0; k < 3; ++k) {
        put_be16(&h[RH_AC3_PIDS + 2 * k], k < 2 ? 0x120 + k : 0x1FFF);
        h[RH_AC3_LEFT + k] = static_cast<uint8_t>(30 + k);
        h[RH_AC3_RIGHT + k] = static_cast<uint8_t>(40 + k);
    }
    put_be16(&h[RH_TTX_COUNT], 2);
    put_be16(&h[RH_TTX_WANTED], 1);
    put_be16(&h[RH_TTX_PID], 0x130);
    for (int k = 0; k < 4; ++k) {
        h[RH_TTX_MAGAZINE + k] = static_cast<uint8_t>(k + 1);
        h[RH_TTX_PAGE + k] = static_cast<uint8_t>(0x50 + k);
        put_be16(&h[RH_SUBTITLE_PIDS + 2 * k], static_cast<uint16_t>(0x140 + k));
        h[RH_SUBTITLE_TYPE + k] = static_cast<uint8_t>(0x10 + k);
        h[RH_SUBTITLE_LANGUAGE + k] = static_cast<uint8_t>(50 + k);
        put_be16(&h[RH_SUBTITLE_COMPOSITION + 2 * k], static_cast<uint16_t>(k + 1));
        put_be16(&h[RH_SUBTITLE_ANCILLARY + 2 * k], static_cast<uint16_t>(k + 5));
    }
    // Count and choice are both 4: choices count from 1, so the last entry is still valid.
    put_be16(&h[RH_SUBTITLE_COUNT], 4);
    put_be16(&h[RH_SUBTITLE_WANTED], 4);
    // The sixteen bytes run from 0xA0 to 0xAF, so every expected value tells its own position in
    // the list.
    for (int k = 0; k < 16; ++k)
        h[RH_COMPONENT_LIST + k] = static_cast<uint8_t>(0xA0 + k);

    dvr_play_av_info av{};
    // These two are set beforehand to prove that the conversion leaves them alone.
    av.pid_record_count = 7;
    av.audio_running = 1;
    rec_header_to_play_info(h.data(), &av);
    EXPECT_EQ(av.has_video, 1);
    EXPECT_EQ(av.video_type, 2);
    EXPECT_EQ(av.video_pid, 0x100);
    EXPECT_EQ(av.pcr_pid, 0x101);
    EXPECT_EQ(av.ac3_selected, 1);
    EXPECT_EQ(av.channel_mode, 2);
    EXPECT_EQ(av.audio_index, 1);
    EXPECT_EQ(av.mpeg_audio_count, 2);
    EXPECT_EQ(av.ac3_count, 2);
    EXPECT_THAT(av.mpeg_audio_pid, ElementsAre(0x110, 0x111, 0x1FFF, 0x1FFF, 0x1FFF));
    // All five places are copied, also those behind the count of 2.
    EXPECT_THAT(av.mpeg_audio_lang1, ElementsAre(10, 11, 12, 13, 14));
    EXPECT_THAT(av.mpeg_audio_lang2, ElementsAre(20, 21, 22, 23, 24));
    EXPECT_THAT(av.ac3_pid, ElementsAre(0x120, 0x121, 0x1FFF));
    EXPECT_THAT(av.ac3_lang1, ElementsAre(30, 31, 32));
    EXPECT_THAT(av.ac3_lang2, ElementsAre(40, 41, 42));
    EXPECT_EQ(av.ttx_count, 2);
    EXPECT_EQ(av.ttx_index, 1);
    EXPECT_EQ(av.ttx_pid, 0x130);
    // The header has one teletext PID for the whole service, and it is repeated for each of the
    // four entries.
    EXPECT_THAT(av.ttx_entry_pid, ElementsAre(0x130, 0x130, 0x130, 0x130));
    EXPECT_THAT(av.ttx_magazine, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(av.ttx_page, ElementsAre(0x50, 0x51, 0x52, 0x53));
    EXPECT_EQ(av.subt_count, 4);
    EXPECT_EQ(av.subt_index, 4);
    EXPECT_THAT(av.subt_pid, ElementsAre(0x140, 0x141, 0x142, 0x143));
    EXPECT_THAT(av.subt_type, ElementsAre(0x10, 0x11, 0x12, 0x13));
    EXPECT_THAT(av.subt_language, ElementsAre(50, 51, 52, 53));
    EXPECT_THAT(av.subt_composition, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(av.subt_ancillary, ElementsAre(5, 6, 7, 8));
    // The list is read as six big-endian words (two single ones and an array of four) and then
    // four bytes, 16 in all.
    EXPECT_EQ(av.component_count, 0xA0A1);
    EXPECT_EQ(av.component_index, 0xA2A3);
    EXPECT_THAT(av.component_words, ElementsAre(0xA4A5, 0xA6A7, 0xA8A9, 0xAAAB));
    EXPECT_THAT(av.component_bytes, ElementsAre(0xAC, 0xAD, 0xAE, 0xAF));
    // The playback's own state is not the header's.
    EXPECT_EQ(av.pid_record_count, 7);
    EXPECT_EQ(av.audio_running, 1u);
}

TEST(RecHeaderToPlayInfo, CountsFromTheDiskAreCutToTheArraysAndIndexesBeyondThemAreNone)
{
    // The rows are filled by position: counts, mode and indexes of the header first, then the
    // expected results. In the fourth row the audio index 1 would suit the two MPEG tracks, but
    // the AC-3 mode is on and there is only one AC-3 track, so the index falls back to 0.
    const struct {
        uint16_t audio, ac3, ttx, subtitles;
        uint8_t ac3_mode;
        uint16_t audio_index, ttx_wanted, subtitle_wanted;
        uint16_t want_audio, want_ac3, want_ttx, want_subtitles;
        uint16_t want_audio_index, want_ttx_index, want_subtitle_index, header_ttx;
    } cases[] = {
        // Counts beyond the arrays, from a damaged or foreign header.
        {9, 7, 12, 300, 0, 4, 3, 4, 5, 3, 4, 4, 4, 3, 4, 4},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 2, 0xFFFF, 0xFFFF, 5, 3, 4, 4, 2, 0, 0, 4},
        // Indexes beyond their lists: an audio track past the count is the first one.
        {2, 1, 1, 1, 0, 2, 2, 2, 2, 1, 1, 1, 0, 0, 0, 1},
        {2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 0, 1, 1, 1},
        {2, 0, 4, 0, 0, 1, 4, 0, 2, 0, 4, 0, 1, 0, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << "/" << c.ac3 << "/" << c.ttx << "/"
                                        << c.subtitles << " index " << c.audio_index);
        // Each case needs a new header because the conversion changes the one it is given.
        std::vector<uint8_t> h(PXF_HEADER_BYTES, 0);
        put_be16(&h[RH_AUDIO_COUNT], c.audio);
        put_be16(&h[RH_AC3_COUNT], c.ac3);
        put_be16(&h[RH_TTX_COUNT], c.ttx);
        put_be16(&h[RH_SUBTITLE_COUNT], c.subtitles);
        h[RH_AC3_MODE] = c.ac3_mode;
        put_be16(&h[RH_AUDIO_INDEX], c.audio_index);
        put_be16(&h[RH_TTX_WANTED], c.ttx_wanted);
        put_be16(&h[RH_SUBTITLE_WANTED], c.subtitle_wanted);
        dvr_play_av_info av{};
        rec_header_to_play_info(h.data(), &av);
        EXPECT_EQ(av.mpeg_audio_count, c.want_audio);
        EXPECT_EQ(av.ac3_count, c.want_ac3);
        EXPECT_EQ(av.ttx_count, c.want_ttx);
        EXPECT_EQ(av.subt_count, c.want_subtitles);
        EXPECT_EQ(av.audio_index, c.want_audio_index);
        EXPECT_EQ(av.ttx_index, c.want_ttx_index);
        EXPECT_EQ(av.subt_index, c.want_subtitle_index);
        // The cut teletext count is also written back into the header: 12 becomes 4 there.
        EXPECT_EQ(be16(&h[RH_TTX_COUNT]), c.header_ttx);
        // The other counts on the disk stay as they were.
        EXPECT_EQ(be16(&h[RH_AUDIO_COUNT]), c.audio);
    }
}

// The played DVB subtitle entry: the user's, none when the user chose none, and without a choice
// of the user's the first entry with a PID in the main, else the second subtitle language at the
// time of the play, as live TV chooses.
TEST(RecHeaderToPlayInfo, WithoutTheUsersChoiceTheSubtitleLanguagesChooseTheEntry)
{
    // Two entries are offered, English and then Czech with PID 0x141; German matches neither. The
    // expected index counts from 1, with 0 for none, and a language setting of 0 means not set. In
    // the last case English matches the first entry, but its PID is 0x1FFF, so the second language
    // finds entry 2.
    const uint8_t eng = language("eng"), cze = language("cze"), ger = language("ger");
    const struct {
        const char *what;
        uint16_t wanted;
        uint8_t main, second;
        uint16_t first_pid;
        uint16_t want_index;
    } cases[] = {
        {"the user's entry", 1, cze, 0, 0x140, 1},
        {"none chosen by the user", REC_SUBTITLE_NONE_CHOSEN, cze, eng, 0x140, 0},
        {"the main language", 0, cze, eng, 0x140, 2},
        {"the main language first", 0, eng, cze, 0x140, 1},
        {"the second language", 0, ger, cze, 0x140, 2},
        {"only the second language set", 0, 0, eng, 0x140, 1},
        {"no language matches", 0, ger, 0, 0x140, 0},
        {"no language set", 0, 0, 0, 0x140, 0},
        {"an entry without a PID is passed over", 0, eng, cze, 0x1FFF, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> h(PXF_HEADER_BYTES, 0);
        put_be16(&h[RH_SUBTITLE_COUNT], 2);
        put_be16(&h[RH_SUBTITLE_WANTED], c.wanted);
        put_be16(&h[RH_SUBTITLE_PIDS], c.first_pid);
        put_be16(&h[RH_SUBTITLE_PIDS + 2], 0x141);
        h[RH_SUBTITLE_LANGUAGE] = eng;
        h[RH_SUBTITLE_LANGUAGE + 1] = cze;
        // The languages are set before the conversion because it reads them at that moment; the
        // header does not hold them.
        set_main_subtitle_lang(c.main);
        set_second_subtitle_lang(c.second);
        dvr_play_av_info av{};
        rec_header_to_play_info(h.data(), &av);
        EXPECT_EQ(av.subt_index, c.want_index);
        // Index 0 can mean that nothing matched or that the user wanted none; only this flag tells
        // the two apart.
        EXPECT_EQ(av.subt_none_chosen, c.wanted == REC_SUBTITLE_NONE_CHOSEN);
    }
    // This test runs without the fixture that starts an empty database, so it puts the settings
    // back itself; otherwise the last case's languages would stay for the tests that follow.
    set_main_subtitle_lang(0);
    set_second_subtitle_lang(0);
}

// Runs both directions on one header, so that builder and reader agree on the offsets. The audio
// PIDs are compared with the header's own words, which keeps the check independent of the order
// chosen.
TEST_F(RecHeader, APlayedRecordingGetsTheComponentsItsHeaderWasBuiltWith)
{
    run_header([&] {
        program.add_video(0x100);
        program.add_audio({{0x110, pair_of("eng")}, {0x111, pair_of("ger")}});
        build();
        dvr_play_av_info av{};
        rec_header_to_play_info(header.data(), &av);
        EXPECT_EQ(av.has_video, 1);
        EXPECT_EQ(av.video_pid, 0x100);
        EXPECT_EQ(av.pcr_pid, 0x100);
        EXPECT_EQ(av.mpeg_audio_count, 2);
        EXPECT_EQ(av.audio_index, 0);
        EXPECT_EQ(av.mpeg_audio_pid[0], word(RH_AUDIO_PIDS));
        EXPECT_EQ(av.mpeg_audio_pid[1], word(RH_AUDIO_PIDS + 2));
        EXPECT_EQ(av.mpeg_audio_lang1[0], header[RH_AUDIO_LEFT]);
        EXPECT_EQ(av.ac3_count, 0);
        EXPECT_EQ(av.ttx_pid, 0x1FFF);
    });
}

// ---- The stream block's header

TEST_F(RecHeader, BlockHeadersCarryTheirPlaceMarksAndSequence)
{
    run_header([&] {
        uint8_t *h = sector.data();
        // The fixed part is set up once; each block is then begun and ended in the same buffer, as
        // the marks and the previous block's place carry over from one block to the next.
        rec_block_header_init(h);
        rec_block_marks marks{};
        uint32_t duration = 0;
        // These two follow the expected marks independently of the code under test.
        uint32_t last_mark = 0;
        uint32_t position_mark = 0;
        for (uint32_t n = 0; n < 20; ++n) {
            const uint32_t start = n * REC_BLOCK_SECTORS;
            rec_block_begin(h, &marks, start, duration);
            EXPECT_EQ(std::memcmp(h, "[MURAX A", 8), 0);
            EXPECT_EQ(be32(h + RB_HEADER_LENGTH), 512u);
            // Every sixth block (n = 5, 11, 17) carries less data, 0x7000 bytes, yet its next-data
            // position is still start + 66.
            EXPECT_EQ(be32(h + RB_DATA_BYTES), n % 6 == 5 ? 0x7000u : 0x8000u) << n;
            // The first block has no predecessor and names 0.
            EXPECT_EQ(be32(h + RB_PREVIOUS), n == 0 ? 0 : start - REC_BLOCK_SECTORS);
            EXPECT_EQ(be32(h + RB_START), start);
            EXPECT_EQ(be32(h + RB_NEXT_DATA), start + 66);
            EXPECT_EQ(be32(h + RB_SEQUENCE), n + 1);
            EXPECT_EQ(be32(h + RB_DURATION), duration);
            // Marks count steps of 500 ms: the blocks at 0 and 300 ms have mark 0, those at 600
            // and 900 ms mark 1, and the one at 1200 ms mark 2.
            EXPECT_EQ(be32(h + RB_TIME_MARK), duration / 500);
            EXPECT_EQ(be32(h + RB_PREVIOUS_TIME_MARK), last_mark);
            // The position mark names the first block of its 500 ms step.
            EXPECT_EQ(be32(h + RB_PREVIOUS_POSITION_MARK), position_mark);
            // The expected position moves only after the previous mark was compared. At n = 2 the
            // step changes, so that block still names 0 as the previous position and its own start
            // as the new one; block 3 keeps it.
            if (duration / 500 != last_mark)
                position_mark = start;
            EXPECT_EQ(be32(h + RB_POSITION_MARK), position_mark);
            last_mark = duration / 500;
            rec_block_end(h, start);
            // The duration grows after the block has ended, so a block carries the time at its
            // start. Steps of 300 ms put sometimes two blocks and sometimes one into a 500 ms
            // step, which tests both cases.
            duration += 300;
        }
    });
}

TEST_F(RecHeader, ThePidRecordFollowsTheProgramAndCountsItsChanges)
{
    run_header([&] {
        program.add_video(0x100);
        program.add_audio({{0x101, pair_of("eng")}, {0x102, pair_of("ger")}});
        build();
        // With 0 as the second argument the change count stays 0; the later call with 1 raises it
        // to 1.
        rec_update_block_pids(0, 0);
        const uint8_t *h = sector.data();
        EXPECT_EQ(be16(h + RB_PID_MARK), 0x1234);
        EXPECT_EQ(be16(h + RB_PID_CHANGES), 0);
        EXPECT_EQ(be16(h + RB_VIDEO_PID), 0x100);
        EXPECT_EQ(be16(h + RB_AUDIO_COUNT), 2);
        EXPECT_EQ(be16(h + RB_AUDIO_PIDS + 2), 0x102);
        EXPECT_EQ(be16(h + RB_AC3_PIDS), 0x1FFF);
        EXPECT_EQ(h[RB_AUDIO_LEFT + 1], language("ger"));
        EXPECT_EQ(h[RB_AUDIO_LEFT + 2], 255);
        // Only the program changes here. The header is not built again and keeps its two tracks,
        // which the last part of the test relies on.
        program.add_audio({{0x105, pair_of("eng")}});
        rec_update_block_pids(0, 1);
        EXPECT_EQ(be16(h + RB_PID_CHANGES), 1);
        EXPECT_EQ(be16(h + RB_AUDIO_COUNT), 1);
        EXPECT_EQ(be16(h + RB_AUDIO_PIDS), 0x105);
        // The second place must be emptied again, or the removed track 0x102 would stay in the
        // record.
        EXPECT_EQ(be16(h + RB_AUDIO_PIDS + 2), 0x1FFF);
        // A descramble recording's record comes from its header.
        std::memset(sector.data() + 64, 0, 108);
        rec_init_block_pids(0, 0);
        // 0x102 can only come from the header now, as the program has just the track 0x105 and the
        // record was cleared before.
        EXPECT_EQ(be16(h + RB_AUDIO_PIDS + 2), 0x102);
        EXPECT_EQ(be16(h + RB_PCR_PID), 0x100);
        EXPECT_EQ(be16(h + RB_PID_MARK), 0x1234);
    });
}

} // namespace
