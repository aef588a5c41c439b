// The fixture of the playback tests on the board: recordings written block by block as the disk
// writer lays them out (numbered packets, or a given stream such as real pictures), and the play
// manager with its feeding tasks on a formatted disk; the DVR manager's, the UI's and the channel
// manager's queues are the test's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drv/common/msg/msg.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/rec_block.h"
#include "platform/core/ts_port_testing.h"
#include "tests/support/machine.h"
#include "tests/support/ts_packets.h"

namespace test
{

constexpr uint16_t AUDIO_PID = 0x102;
constexpr uint16_t VIDEO_PID = 0x101;
constexpr uint32_t DATA_BYTES = REC_BLOCK_DATA_SECTORS * REC_SECTOR_BYTES;

/// `count` packets on `pid`, each numbered in its payload (bytes 4-7) from `first` on.
std::vector<uint8_t> numbered_stream(uint32_t first, uint32_t count, uint16_t pid = AUDIO_PID);

/// `count` packets of video on `pid`: the elementary stream `file` of the video model's media
/// folder (light.m2v: 4.8 s at 1 Mbit/s) over and over, in PES packets of 4,096 bytes, each pass
/// with its own PTS at its start: 90,000 for the first, then 4.8 s (the light stream's length)
/// more each.
std::vector<uint8_t> video_packets(uint32_t count, uint16_t pid = VIDEO_PID,
                                   const std::string &file = "light.m2v");

/// Lays a group's 1,024 packets out into its six blocks, each with the writer's header: numbered
/// packets, or the group's part of `source`.
std::vector<std::vector<uint8_t>> group_blocks(uint32_t group, uint32_t duration_ms,
                                               uint16_t pid = AUDIO_PID,
                                               const std::vector<uint8_t> *source = nullptr);

/// The block of a recording of group_blocks() that holds packet `number`.
uint32_t block_of_packet(uint32_t number);

/// Keeps what reaches a decoder and hands it on to it, which paces it.
struct TeeSink final : sim::PacketSink {
    explicit TeeSink(sim::PacketSink &next) : next(next) {}
    void receive(const sim::PacketBurst &burst) override
    {
        kept.receive(burst);
        next.receive(burst);
    }
    void selection_changed() override { next.selection_changed(); }
    bool ready_for(const uint8_t *packet) const override { return next.ready_for(packet); }

    sim::PacketSink &next;
    PacketRecorder kept;
};

/// The play manager with the feeding tasks on a formatted disk and one recording, "played", of
/// GROUPS groups at RATE bytes per second, without PCR or teletext PIDs. The decoder paths are
/// recorders that take every packet at once, unless a test connects the real decoders (through a
/// TeeSink) before play_run().
class PlayRig : public testing::Test
{
protected:
    uint32_t GROUPS = 10;
    bool tv = false;
    uint32_t resume_sector = 0;
    std::vector<uint8_t> source; ///< the recording's packets when not numbered ones
    /// Changes the header of block `block` before it is written, when set.
    std::function<void(uint32_t block, uint8_t *header)> edit_header;
    static constexpr uint32_t RATE = 400'000; ///< bytes per second

    PlayRig();

    /// Starts the engine, writes the recording, then runs `body` above the play manager's
    /// priority.
    void play_run(const std::function<void()> &body);

    /// Writes the recording: radio on the audio PID, TV on the video PID.
    void record();

    void send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0);

    /// Starts a file play and returns the DVR manager's first message, within 100 s.
    manager_msg play_to_the_end();

    /// Starts a file play, lets it play for `played`, then pauses it (status 3).
    void play_then_pause(sim::Time played);

    /// The payload of blocks [first, last) of a recording of numbered packets.
    static std::vector<uint8_t> packets_of_blocks(uint32_t first, uint32_t last);

    dvr_play_ctrl &c = dvr_play_ctrl_block;
    PacketRecorder audio;
    PacketRecorder video;
    std::unique_ptr<Machine> machine;
};

} // namespace test
