// The fixture of the playback tests on the board.
#include "mw/dvr/play/testing/play_testing.h"

#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "tests/support/files.h"

namespace test
{

// Builds recordings in memory, writes them to the simulated disk and drives the play manager over
// them, so a test can compare what reaches the decoders with what was recorded. Packets come from
// a numbered or a video stream, are cut into groups of blocks with headers, and are written in
// order by the fixture inside the machine's run. In numbered packets the low four bits of the
// number are also the continuity counter, so a stream begun at any number continues the one before
// it. The helpers that map packets to blocks and back rely on the same group layout.
std::vector<uint8_t> numbered_stream(uint32_t first, uint32_t count, uint16_t pid)
{
    std::vector<uint8_t> bytes(count * 188);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t *p = &bytes[k * 188];
        std::memset(p, 0x5A, 188);
        p[0] = 0x47;
        put_be16(p + 1, pid);
        p[3] = uint8_t(0x10 | ((first + k) & 15));
        put_be32(p + 4, first + k);
    }
    return bytes;
}

// Appends whole passes until there are enough bytes, then trims the last pass to exactly `count`
// packets. The PTS step of 432,000 is 4.8 s at 90 kHz, whatever `file` holds.
std::vector<uint8_t> video_packets(uint32_t count, uint16_t pid, const std::string &file)
{
    const std::string es = test::read_file(std::string(MEDIA_FOLDER) + "/" + file);
    std::vector<uint8_t> bytes;
    uint8_t counter = 0;
    for (uint64_t pts = 90000; bytes.size() < count * 188; pts += 432000) {
        for (size_t off = 0; off < es.size(); off += 4096) {
            // A video PES header with length 0, which the transport stream allows for video, and
            // no optional fields.
            std::string pes = {0, 0, 1, char(0xE0), 0, 0, char(0x80), 0, 0};
            // The first piece of a pass alone carries a PTS: flag 0x80 and five more header bytes,
            // which must precede the payload.
            if (off == 0) {
                pes[7] = char(0x80);
                pes[8] = 5;
                test::append_pes_pts(pes, pts);
            }
            pes += es.substr(off, 4096);
            test::pes_to_ts_packets(pes, pid, counter, [&](const uint8_t *packet) {
                bytes.insert(bytes.end(), packet, packet + 188);
            });
        }
    }
    bytes.resize(count * 188);
    return bytes;
}

// Copies the packets on as one run of bytes, so a packet may begin in one block and end in the
// next. `source` must reach to the end of the group asked for.
std::vector<std::vector<uint8_t>> group_blocks(uint32_t group, uint32_t duration_ms, uint16_t pid,
                                               const std::vector<uint8_t> *source)
{
    const std::vector<uint8_t> stream =
        source ? std::vector<uint8_t>(source->begin() + group * REC_GROUP_PACKETS * 188,
                                      source->begin() + (group + 1) * REC_GROUP_PACKETS * 188)
               : numbered_stream(group * REC_GROUP_PACKETS, REC_GROUP_PACKETS, pid);
    std::vector<std::vector<uint8_t>> blocks;
    rec_block_marks marks{};
    size_t at = 0;
    for (uint32_t k = 0; k < REC_GROUP_BLOCKS; ++k) {
        // Numbered over the whole recording: group 2, k 3 is block 15, and its header gets that
        // position.
        const uint32_t b = group * REC_GROUP_BLOCKS + k;
        // Data that fall short of the block's end leave 0xFF behind them as filler.
        std::vector<uint8_t> block(REC_BLOCK_BYTES, 0xFF);
        std::memset(block.data(), 0, REC_SECTOR_BYTES);
        rec_block_header_init(block.data());
        rec_block_begin(block.data(), &marks, b * REC_BLOCK_SECTORS, duration_ms);
        const uint32_t n = rec_block_data_bytes(b);
        EXPECT_EQ(be32(block.data() + RB_DATA_BYTES), n);
        std::memcpy(block.data() + REC_SECTOR_BYTES, stream.data() + at, n);
        at += n;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Goes by the packet's first byte. With 1,024 packets and six blocks a group, packet 1,024 has k 0
// in group 1, so block 6.
uint32_t block_of_packet(uint32_t number)
{
    const uint32_t offset = number * 188;
    const uint32_t group_bytes = REC_GROUP_PACKETS * 188;
    const uint32_t k = offset % group_bytes / DATA_BYTES;
    return offset / group_bytes * REC_GROUP_BLOCKS + (k < 5 ? k : 5);
}

// The machine is declared after the two recorders and so is destroyed before the sinks connected
// to it.
PlayRig::PlayRig()
{
    machine = std::make_unique<Machine>(play_board());
    machine->time_limit = sim::HOUR;
    machine->board.xp.connect(sim::Xp::Decoder::Audio, audio);
    machine->board.xp.connect(sim::Xp::Decoder::Video, video);
}

void PlayRig::play_run(const std::function<void()> &body)
{
    machine->run(
        [&] {
            start_play_engine();
            // A fatal assertion in record() leaves only record(), so `body` still runs.
            record();
            body();
        },
        30);
}

void PlayRig::record()
{
    pxf_file_handle *file = nullptr;
    ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, "played", PXF_MODE_WRITE), 0);
    auto *raw = static_cast<uint8_t *>(kernel::malloc(REC_BLOCK_BYTES + 32));
    // Rounds up to a 32-byte boundary, 0x1004 to 0x1020; the raw pointer is kept for the free.
    uint8_t *block = pointer_to<uint8_t>((address_of(raw) + 31) & ~31u);
    // Divides before multiplying, so the duration is in whole seconds: 1,996,800 bytes at 400,000
    // a second give 4,000 ms, not 4,992.
    const uint32_t duration = GROUPS * REC_GROUP_BLOCKS * REC_BLOCK_BYTES / RATE * 1000;
    for (uint32_t g = 0; g < GROUPS; ++g) {
        const auto blocks = group_blocks(g, duration * g / GROUPS, tv ? VIDEO_PID : AUDIO_PID,
                                         source.empty() ? nullptr : &source);
        for (uint32_t k = 0; k < REC_GROUP_BLOCKS; ++k) {
            std::memcpy(block, blocks[k].data(), REC_BLOCK_BYTES);
            const uint32_t b = g * REC_GROUP_BLOCKS + k;
            if (edit_header)
                edit_header(b, block);
            ASSERT_EQ(drv_fs_fwrite(file, b * REC_BLOCK_SECTORS, REC_BLOCK_SECTORS, block, 1), 0);
        }
    }
    kernel::free(raw);
    // The fields are set in memory first; the header write below puts them on the disk and must
    // come before the close.
    uint8_t *h = file->header;
    h[FH_VIDEO_FLAG] = tv ? 1 : 0;
    put_be16(h + FH_VIDEO_PID, tv ? VIDEO_PID : 0x1FFF);
    put_be16(h + RH_PCR_PID, 0x1FFF); // none, and no teletext
    put_be16(h + RH_TTX_PID, 0x1FFF);
    put_be32(h + FH_RESUME_SECTOR, resume_sector);
    put_be16(h + RH_AUDIO_COUNT, 1);
    put_be16(h + RH_AUDIO_PIDS, AUDIO_PID);
    put_be32(h + FH_DURATION_MS, duration);
    put_be32(h + FH_BYTE_RATE, RATE);
    ASSERT_EQ(drv_fs_fwrite_header(file), 0);
    ASSERT_EQ(drv_fs_fclose(file), 0);
}

void PlayRig::send(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3)
{
    ASSERT_EQ(zel_send_msg_to_play_manager(code, p1, p2, p3, 0), 0);
}

// Code 0 counts as nothing received yet, and is what the caller sees if no message came.
manager_msg PlayRig::play_to_the_end()
{
    send(MSG_PMGR_START_PLAY, 0, 0);
    manager_msg stop{};
    for (int i = 0; i < 100 && stop.code == 0; ++i)
        stop = receive(qid_dvr_manager, 1000);
    return stop;
}

void PlayRig::play_then_pause(sim::Time played)
{
    send(MSG_PMGR_START_PLAY, 0, 0);
    machine->sleep(played);
    ASSERT_EQ(c.status, PLAY_STATUS_PLAY);
    send(MSG_PMGR_SET_ACTION, PLAY_STATUS_PAUSE);
    // The status changes in the play manager's task, so it is polled for up to 500 ms.
    for (int i = 0; i < 50 && c.status != PLAY_STATUS_PAUSE; ++i)
        machine->sleep(10 * sim::MILLISECOND);
    ASSERT_EQ(c.status, PLAY_STATUS_PAUSE);
}

std::vector<uint8_t> PlayRig::packets_of_blocks(uint32_t first, uint32_t last)
{
    uint32_t start = 0, end = 0;
    for (uint32_t b = 0; b < last; ++b) {
        (b < first ? start : end) += rec_block_data_bytes(b);
    }
    end += start;
    return numbered_stream(start / 188, (end - start) / 188);
}

} // namespace test
