// Playback of real pictures on the board: picture steps while paused against ffmpeg's decoding of
// the recorded stream, and PMT changes in a recording (the new PIDs played from their block on,
// one "play pid changed" per change taken, an audio track off and back) as the decoders see them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/testing/play_testing.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "tests/support/files.h"

namespace
{

using namespace test;

constexpr unsigned WIDTH = 720;
constexpr unsigned LINES = 576;
constexpr unsigned MEDIA_PICTURES = 120; // 4.8 s at 25 a second
constexpr uint64_t FIRST_PTS = 90000;    // of video_packets()' first pass
constexpr uint64_t FRAME_TICKS = 3600;   // 90 kHz
constexpr uint16_t NO_PID = 0x1FFF;
constexpr uint16_t NEW_VIDEO_PID = 0x201;
constexpr sim::Time MS = sim::MILLISECOND;
// The PCR and teletext PIDs of the rig's recording header (none), which the PID records repeat.
constexpr uint16_t RECORDED_PCR_PID = 0x1FFF;
constexpr uint16_t RECORDED_TTX_PID = 0x1FFF;

/// Every picture of one of the video model's media as ffmpeg decodes it: its luma rows.
std::vector<std::vector<uint8_t>> ffmpeg_pictures(const std::string &name)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -i " MEDIA_FOLDER "/" + name +
                                " -f rawvideo -pix_fmt yuv420p -";
    FILE *out = popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr) << command;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> picture(WIDTH * LINES * 3 / 2);
    while (out && std::fread(picture.data(), 1, picture.size(), out) == picture.size())
        pictures.emplace_back(picture.begin(), picture.begin() + WIDTH * LINES);
    EXPECT_EQ(out ? pclose(out) : -1, 0) << command;
    EXPECT_EQ(pictures.size(), MEDIA_PICTURES) << name;
    return pictures;
}

/// `count` packets of video on `pid`: the elementary stream `file` of the video model's media
/// over and over, a PES packet for each picture (with the sequence and GOP headers before it),
/// each with its PTS as a broadcast has it: in display order at 25 a second, the first pass's
/// first picture at 90,000, as in video_packets().
std::vector<uint8_t> timed_video_packets(uint32_t count, uint16_t pid, const std::string &file)
{
    const std::string es = read_file(MEDIA_FOLDER "/" + file);
    std::vector<size_t> starts;      // of each picture's piece of the stream
    std::vector<unsigned> positions; // of each picture in display order
    unsigned pictures = 0, group_first = 0;
    size_t headers = std::string::npos;
    for (size_t at = 0; at + 6 <= es.size(); ++at) {
        if (es[at] != 0 || es[at + 1] != 0 || es[at + 2] != 1)
            continue;
        const auto code = uint8_t(es[at + 3]);
        if ((code == 0xB3 || code == 0xB8) && headers == std::string::npos)
            headers = at;
        if (code == 0xB8)
            group_first = pictures;
        if (code == 0x00) {
            const unsigned temporal_reference = uint8_t(es[at + 4]) << 2 | uint8_t(es[at + 5]) >> 6;
            starts.push_back(headers == std::string::npos ? at : headers);
            positions.push_back(group_first + temporal_reference);
            headers = std::string::npos;
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, MEDIA_PICTURES) << file;
    starts.push_back(es.size());
    std::vector<uint8_t> bytes;
    uint8_t counter = 0;
    for (uint64_t pass = 0; bytes.size() < count * 188; ++pass) {
        for (size_t k = 0; k < pictures; ++k) {
            std::string pes = {0, 0, 1, char(0xE0), 0, 0, char(0x80), char(0x80), 5};
            append_pes_pts(pes, FIRST_PTS + (pass * MEDIA_PICTURES + positions[k]) * FRAME_TICKS);
            pes += es.substr(starts[k], starts[k + 1] - starts[k]);
            pes_to_ts_packets(pes, pid, counter, [&](const uint8_t *packet) {
                bytes.insert(bytes.end(), packet, packet + 188);
            });
        }
    }
    bytes.resize(count * 188);
    return bytes;
}

/// Which picture of a stream of video_packets() or timed_video_packets() has `pts`.
unsigned picture_index(uint64_t pts)
{
    return unsigned((pts - FIRST_PTS) / FRAME_TICKS % MEDIA_PICTURES);
}

/// The mean difference of the shown picture's luma from `reference`.
double luma_difference(const sim::VideoDecoder::Picture &shown,
                       const std::vector<uint8_t> &reference)
{
    double sum = 0;
    for (size_t i = 0; i < WIDTH * LINES; ++i)
        sum += std::abs(int(shown.luma[i]) - int(reference[i]));
    return sum / (WIDTH * LINES);
}

/// The shown picture is ffmpeg's picture of its PTS in `media`, within the tolerance; with
/// `distinct`, plainly not the one after it.
void expect_shown(const sim::VideoDecoder &video, const std::vector<std::vector<uint8_t>> &media,
                  const std::string &what, bool distinct = true)
{
    const sim::VideoDecoder::Picture shown = video.picture();
    ASSERT_NE(shown.luma, nullptr) << what;
    ASSERT_EQ(shown.width, WIDTH) << what;
    ASSERT_EQ(shown.lines, LINES) << what;
    ASSERT_EQ(media.size(), MEDIA_PICTURES) << what;
    const unsigned index = picture_index(shown.pts);
    const double difference = luma_difference(shown, media[index]);
    EXPECT_LT(difference, 1.0) << what << ": picture " << index;
    if (distinct) {
        EXPECT_LT(difference * 2, luma_difference(shown, media[(index + 1) % MEDIA_PICTURES]))
            << what << ": picture " << index << " against the next";
    }
}

class PlayVideo : public PlayRig
{
protected:
    /// Feeds the video path to the real decoder, which paces the play as real pictures do.
    void connect_video_decoder() { machine->board.xp.connect(sim::Xp::Decoder::Video, decoder); }

    TeeSink decoder{machine->board.video};
};

TEST_F(PlayVideo, FrameWhilePausedShowsTheNextPictureInDisplayOrderEachTime)
{
    GROUPS = 20;
    tv = true;
    source = video_packets(GROUPS * REC_GROUP_PACKETS, VIDEO_PID, "pattern.m2v");
    connect_video_decoder();
    const std::vector<std::vector<uint8_t>> pattern = ffmpeg_pictures("pattern.m2v");
    ASSERT_EQ(pattern.size(), MEDIA_PICTURES);
    const sim::VideoDecoder &video = machine->board.video;
    play_run([&] {
        play_then_pause(3 * sim::SECOND);
        if (HasFatalFailure())
            return;
        machine->sleep(sim::SECOND);
        uint64_t pts = video.picture().pts;
        expect_shown(video, pattern, "paused");
        machine->sleep(sim::SECOND);
        EXPECT_EQ(video.picture().pts, pts) << "the paused picture stays";

        // Steps over I, P and B pictures, each the next in display order.
        for (int step = 1; step <= 8; ++step) {
            const sim::Time asked = machine->now();
            send(MSG_PMGR_SET_ACTION, PLAY_STATUS_FRAME);
            while (machine->now() - asked < 2 * sim::SECOND &&
                   (video.picture().pts == pts || (video.reg(VID_REG_CONTROL) & 1)))
                machine->sleep(MS);
            EXPECT_LE(machine->now() - asked, 1000 * MS) << "step " << step;
            EXPECT_EQ(video.reg(VID_REG_CONTROL) & 1, 0u) << "step " << step;
            EXPECT_EQ(picture_index(video.picture().pts), (picture_index(pts) + 1) % MEDIA_PICTURES)
                << "step " << step;
            expect_shown(video, pattern, "step " + std::to_string(step));
            pts = video.picture().pts;
            machine->sleep(300 * MS);
            EXPECT_EQ(video.picture().pts, pts) << "one picture a step";
            EXPECT_EQ(c.status, PLAY_STATUS_PAUSE) << "step " << step;
        }
    });
}

/// The PIDs that a recording's PMT gave from `block` on, as the block headers' PID records carry
/// them (audio: the one MPEG track).
struct pid_record {
    uint32_t block;
    uint16_t video;
    uint16_t audio;
    bool marked = true; ///< with the record's 0x1234 marker
};

/// A recording with PMT changes: the records written, the masks of the "play pid changed" lines
/// they give, and the records played, each from the block that plays it.
struct pmt_row {
    const char *name;
    bool tv;
    uint32_t groups;
    std::vector<pid_record> written;
    std::vector<uint16_t> masks;
    std::vector<pid_record> played;
};

/// What the audio decoder would sound like.
struct sound {
    bool muted = false;
    bool paused = false;
    bool running = false; ///< the play control's audio flag
    bool on(bool tv) const { return tv ? running : !muted && !paused; }
};

/// The audio path: every packet with the sound as it was when the packet came.
struct SoundSink final : sim::PacketSink {
    struct arrival {
        uint16_t pid;
        uint32_t number;
        sound heard;
    };
    void receive(const sim::PacketBurst &burst) override
    {
        for (size_t i = 0; i < burst.count; ++i) {
            const uint8_t *p = burst.data + i * 188;
            packets.push_back({uint16_t(be16(p + 1) & 0x1FFF), be32(p + 4), probe()});
        }
    }
    std::function<sound()> probe;
    std::vector<arrival> packets;
};

/// Which record holds at block `b`: the last one from `b` or before, else `first`.
pid_record in_force(const std::vector<pid_record> &records, uint32_t b, pid_record first)
{
    for (const pid_record &r : records)
        if (r.block <= b)
            first = r;
    return first;
}

class PlayPmt : public PlayVideo
{
protected:
    /// A TV stream has a numbered audio packet after every 15 of video.
    static bool audio_slot(bool tv, uint32_t n) { return !tv || n % 16 == 15; }

    /// The PIDs before any record.
    pid_record first() const { return {0, tv ? VIDEO_PID : NO_PID, AUDIO_PID}; }

    /// The recording's stream: each packet on the PIDs its block was written with; pattern.m2v on
    /// the first video PID, light.m2v on the new one, each picture with its PTS. The packets of an
    /// audio track gone to 0x1FFF stay on its old PID.
    std::vector<uint8_t> pmt_stream(const pmt_row &row)
    {
        const uint32_t count = row.groups * REC_GROUP_PACKETS;
        const std::vector<uint8_t> pattern = timed_video_packets(count, VIDEO_PID, "pattern.m2v");
        const std::vector<uint8_t> light = timed_video_packets(count, NEW_VIDEO_PID, "light.m2v");
        size_t pattern_at = 0, light_at = 0;
        std::vector<uint8_t> stream;
        for (uint32_t n = 0; n < count; ++n) {
            const pid_record r = in_force(row.written, block_of_packet(n), first());
            if (audio_slot(row.tv, n)) {
                const std::vector<uint8_t> p =
                    numbered_stream(n, 1, r.audio == NO_PID ? AUDIO_PID : r.audio);
                stream.insert(stream.end(), p.begin(), p.end());
            } else {
                const bool is_new = r.video == NEW_VIDEO_PID;
                size_t &at = is_new ? light_at : pattern_at;
                const uint8_t *p = (is_new ? light : pattern).data() + at;
                stream.insert(stream.end(), p, p + 188);
                at += 188;
            }
        }
        return stream;
    }

    sound sound_now() const
    {
        const sim::AudioDecoder &a = machine->board.audio;
        return {(a.reg(AUD_REG_CONTROL1) & AUD_CTL1_MUTE) ||
                    (a.reg(AUD_REG_CONTROL2) & AUD_CTL2_MUTE),
                (a.reg(AUD_REG_CONTROL2) & AUD_CTL2_PAUSE) != 0, c.av.audio_running != 0};
    }

    /// The recording of `row`, which outlives the play.
    void record_with(const pmt_row &row)
    {
        GROUPS = row.groups;
        tv = row.tv;
        source = pmt_stream(row);
        edit_header = [&row](uint32_t b, uint8_t *h) {
            for (size_t k = 0; k < row.written.size(); ++k) {
                const pid_record &r = row.written[k];
                if (r.block > b || (k + 1 < row.written.size() && row.written[k + 1].block <= b))
                    continue;
                put_be16(h + RB_PID_MARK, r.marked ? REC_PID_RECORD_MARK : 0);
                put_be16(h + RB_PID_CHANGES, uint16_t(k + 1));
                put_be16(h + RB_VIDEO_PID, r.video);
                put_be16(h + RB_PCR_PID, RECORDED_PCR_PID);
                put_be16(h + RB_TTX_PID, RECORDED_TTX_PID);
                put_be16(h + RB_AUDIO_COUNT, 1);
                put_be16(h + RB_AUDIO_PIDS, r.audio);
            }
        };
        if (tv)
            connect_video_decoder();
        heard.probe = [this] { return sound_now(); };
        machine->board.xp.connect(sim::Xp::Decoder::Audio, heard);
    }

    /// The masks of the "play pid changed" lines so far.
    std::vector<uint16_t> changed_masks()
    {
        std::vector<uint16_t> masks;
        const std::string out = machine->console();
        const std::string line = "play pid changed : 0x";
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            masks.push_back(uint16_t(std::stoul(out.substr(at + line.size()), nullptr, 16)));
        return masks;
    }

    SoundSink heard;
};

class PlayPmtChange : public PlayPmt, public testing::WithParamInterface<pmt_row>
{
};

// Video and audio PIDs changed (mask 0x1 | 0x8); the audio track gone (0x1FFF) and back on a new
// PID once the 50 blocks after the first change are past; changed PIDs without the marker.
INSTANTIATE_TEST_SUITE_P(
    Recordings, PlayPmtChange,
    testing::Values(pmt_row{"TvVideoAndAudio",
                            true,
                            8,
                            {{20, NEW_VIDEO_PID, 0x103}},
                            {0x9},
                            {{20, NEW_VIDEO_PID, 0x103}}},
                    pmt_row{"TvAudioOffAndBack",
                            true,
                            18,
                            {{10, VIDEO_PID, NO_PID}, {61, VIDEO_PID, 0x103}},
                            {0x8, 0x8},
                            {{10, VIDEO_PID, NO_PID}, {61, VIDEO_PID, 0x103}}},
                    pmt_row{"RadioAudioOffAndBack",
                            false,
                            13,
                            {{10, NO_PID, NO_PID}, {61, NO_PID, 0x103}},
                            {0x8, 0x8},
                            {{10, NO_PID, NO_PID}, {61, NO_PID, 0x103}}},
                    pmt_row{
                        "TvWithoutMarker", true, 12, {{60, NEW_VIDEO_PID, 0x103, false}}, {}, {}}),
    [](const testing::TestParamInfo<pmt_row> &info) { return std::string(info.param.name); });

TEST_P(PlayPmtChange, PlaysTheNewPidsFromTheirBlockOnWithOneLinePerChange)
{
    const pmt_row &row = GetParam();
    record_with(row);
    const std::vector<std::vector<uint8_t>> pattern = ffmpeg_pictures("pattern.m2v");
    const std::vector<std::vector<uint8_t>> light = ffmpeg_pictures("light.m2v");
    const uint32_t last_block = GROUPS * REC_GROUP_BLOCKS - 1; // stays unread
    const pid_record last = in_force(row.played, last_block, first());
    play_run([&] {
        // Till the end, with the sound while the playing track is gone (from half a second after
        // the record took it: its audio step comes after the video's restart).
        send(MSG_PMGR_START_PLAY, 0, 0);
        manager_msg stop{};
        std::vector<sound> while_gone;
        sim::Time gone_since = 0;
        for (int i = 0; i < 2000 && stop.code == 0; ++i) {
            stop = receive(qid_dvr_manager, 50);
            if (c.av.mpeg_audio_pid[0] != NO_PID) {
                gone_since = 0;
            } else if (gone_since == 0) {
                gone_since = machine->now();
            } else if (machine->now() - gone_since >= 500 * MS) {
                while_gone.push_back(sound_now());
            }
        }
        EXPECT_EQ(c.av.pcr_pid, RECORDED_PCR_PID);
        EXPECT_EQ(c.av.ttx_pid, RECORDED_TTX_PID);
        ASSERT_EQ(stop.code, MSG_DVR_PLAY_STOP);
        const sound at_end = sound_now();
        // The buffers read before the stop go out, at the pace of the pictures.
        for (int i = 0; i < 300 && stbq_count(stream_buff_que) < int(PLAY_STREAM_BUFFERS); ++i)
            machine->sleep(100 * MS);
        EXPECT_EQ(stbq_count(stream_buff_que), int(PLAY_STREAM_BUFFERS));
        if (tv) {
            if (last.video == NEW_VIDEO_PID)
                expect_shown(machine->board.video, light, "at the end", false);
            else
                expect_shown(machine->board.video, pattern, "at the end");
        }
        send(MSG_PMGR_STOP_PLAY, 0);
        EXPECT_EQ(receive(qid_dvr_manager, 5000).code, MSG_DVR_TSHIFT_DISCARD);

        // One line per change taken.
        EXPECT_EQ(changed_masks(), row.masks) << machine->console();

        // Sound: off while the track is gone, on at the end when it came back.
        for (const sound &s : while_gone)
            EXPECT_FALSE(s.on(tv)) << "while the track is 0x1FFF";
        if (last.audio != NO_PID) {
            EXPECT_FALSE(at_end.muted);
            EXPECT_FALSE(at_end.paused);
            EXPECT_TRUE(at_end.running || !tv);
        }
    });
    if (HasFatalFailure())
        return;

    // A packet goes by the PIDs in force when its last byte comes: one that began in the block
    // before a change is taken or dropped by the new PIDs.
    const std::vector<uint8_t> &stream = source;
    auto pids_for = [&](uint32_t n) {
        return in_force(row.played, block_of_packet(n + 1), first());
    };
    auto pid_of = [&](uint32_t n) { return uint16_t(be16(&stream[n * 188 + 1]) & 0x1FFF); };
    // Audio: every packet of the played track, in order, each with the sound on once a record was
    // taken; a gone track's packets reach only a radio recording's paused decoder.
    std::vector<uint32_t> expected, got;
    for (uint32_t n = 0; block_of_packet(n + 1) < last_block; ++n) {
        const uint16_t played = pids_for(n).audio;
        if (audio_slot(tv, n) &&
            (pid_of(n) == played || (!tv && played == NO_PID && pid_of(n) == AUDIO_PID)))
            expected.push_back(n);
    }
    for (const SoundSink::arrival &a : heard.packets) {
        const uint16_t played = pids_for(a.number).audio;
        if (played == NO_PID) {
            EXPECT_FALSE(tv) << a.number;
            EXPECT_FALSE(a.heard.on(tv)) << a.number;
        } else {
            EXPECT_EQ(a.pid, played) << a.number;
            if (!row.played.empty() && block_of_packet(a.number + 1) >= row.played[0].block) {
                EXPECT_TRUE(a.heard.on(tv)) << a.number;
            }
        }
        got.push_back(a.number);
    }
    EXPECT_EQ(got, expected);

    // Video: every packet of the played PID, in order.
    if (!tv)
        return;
    std::vector<uint8_t> video_expected;
    for (uint32_t n = 0; block_of_packet(n + 1) < last_block; ++n) {
        if (!audio_slot(tv, n) && pid_of(n) == pids_for(n).video)
            video_expected.insert(video_expected.end(), &stream[n * 188], &stream[n * 188 + 188]);
    }
    EXPECT_TRUE(decoder.kept.bytes == video_expected)
        << decoder.kept.bytes.size() << " bytes fed, " << video_expected.size() << " expected";
}

TEST_F(PlayPmt, InFastForwardTheNewVideoPidPlaysFastAndTheSoundStaysOff)
{
    // Video and audio move at block 40, reached in fast forward at 2x.
    const pmt_row row{"", true, 12, {{40, NEW_VIDEO_PID, 0x103}}, {0x9}, {}};
    record_with(row);
    const std::vector<std::vector<uint8_t>> light = ffmpeg_pictures("light.m2v");
    const sim::VideoDecoder &video = machine->board.video;
    auto fast_commands = [&] {
        const std::vector<uint32_t> &words = video.completed_commands();
        return std::count(words.begin(), words.end(), uint32_t(VID_CMD_FAST_FORWARD << 1));
    };
    play_run([&] {
        send(MSG_PMGR_START_PLAY, 0, 0);
        machine->sleep(sim::SECOND);
        send(MSG_PMGR_SET_ACTION, PLAY_FAMILY_FF + 1);
        for (int i = 0; i < 50 && c.status != PLAY_FAMILY_FF + 1; ++i)
            machine->sleep(10 * MS);
        ASSERT_EQ(c.status, PLAY_FAMILY_FF + 1);
        const auto before = fast_commands();
        const size_t heard_before = heard.packets.size();
        for (int i = 0; i < 300 && changed_masks().empty(); ++i)
            machine->sleep(100 * MS);
        ASSERT_EQ(changed_masks(), row.masks) << machine->console();
        machine->sleep(2 * sim::SECOND);
        EXPECT_EQ(c.status, PLAY_FAMILY_FF + 1);
        EXPECT_EQ(c.play_engine_state, PLAY_ENGINE_FF);
        EXPECT_EQ(fast_commands(), before + 1) << "fast forward again on the new PID";
        EXPECT_NE(video.reg(VID_REG_DISPLAY_MODE) & 0x20, 0u);
        EXPECT_NE(video.reg(VID_REG_CONTROL) & 0x8, 0u) << "the plane shown";
        expect_shown(video, light, "the new video", false);
        EXPECT_EQ(heard.packets.size(), heard_before) << "no sound in fast forward";
        EXPECT_EQ(c.av.audio_running, 0);
    });
}

} // namespace
