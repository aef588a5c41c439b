// The record manager on a formatted disk, with queues in the places of the DVR manager and the
// channel-HDD manager: a recording's start, file and stop, and the start failures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/fifo/fifo.h"
#include "mw/ci/ci_appl.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/rec/channel_hdd.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/dvr/testing/rec_testing.h"
#include "mw/pxf/pxf.h"
#include "mw/si/si_store.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace
{

using namespace test;

// Every queue holds whole manager_msg records, so a message that the record manager posts to any
// of them fits, and receive() takes one record at a time.
os_queue_id queue()
{
    return msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
}

// Fixture in which the test plays both neighbours of the record manager. It reads the requests
// from the channel-HDD queue and answers them with MSG_RMGR_CHANNEL_RESULT, and it reads the final
// outcome from the DVR queue. Nothing else answers, so a start stays pending until the test
// replies or the manager gives up waiting.
class RecMgr : public testing::Test
{
protected:
    RecMgr()
    {
        sim::BoardConfig config;
        config.disk.master = sim::DiskConfig::Device::Ata;
        config.disk.new_sectors = 8'000'000;
        machine = std::make_unique<Machine>(config);
        machine->time_limit = sim::HOUR;
        program.program_number = 1;
        program.pcr_pid = 0x100;
        program.teletext_pid = 0x1FFF;
        // The record holds only pointers to these lists of one entry. They are members of the
        // fixture, so they stay valid for as long as the manager may read the record whose address
        // a message carried.
        program.video_pids = &video_pid;
        program.video_stream_types = &video_type;
        program.video_count = 1;
        program.audio_pids = &audio_pid;
        program.audio_lang_pairs = &pair;
        program.audio_ca = &audio_ca;
        program.audio_count = 1;
        program.ac3_lang_pairs = &pair;
        program.ac3_ca = ac3_ca;
        std::memcpy(pair.left, "eng", 3);
        std::memcpy(pair.right, "eng", 3);
    }

    // Brings up the drivers, the formatted disk, the database and the manager in that order, then
    // calls the body inside the machine. An ASSERT that fails during set-up leaves the inner
    // lambda, so the body does not run on a half-built system.
    void run(const std::function<void()> &body)
    {
        machine->run(
            [&] {
                start_rec_drivers();
                ASSERT_EQ(Ide_init(), 0);
                hdd_io_init();
                ASSERT_EQ(drv_fs_format(), 0);
                start_empty_database();
                channel = add_channel("Rec");
                // The queues are made before dvr_rec_manager_init(), so that whatever the manager
                // sends from its start on has a place to go.
                qid_dvr_manager = queue();
                qid_dvr_ch_manager = queue();
                OsdRequestQueue = queue();
                ASSERT_EQ(dvr_rec_manager_init(), 0);
                body();
            },
            18);
    }

    // The ASSERT returns from this helper only. After a failed send the test body goes on, and its
    // next receive is what stops it.
    void send(uint32_t code, uint32_t p1, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
    {
        ASSERT_EQ(zel_send_msg_to_rec_manager(code, p1, p2, p3, p4), 0);
    }

    // Only the address of the block travels in the message, so the block is a member and not a
    // local. In the mask the top nibble selects the tuner and the low byte the bucket: 0x04 is
    // bucket 0, 0x08 bucket 1 and 0x10 bucket 2. So 0x1104 asks for bucket 0 and 0x2210 for bucket
    // 2.
    void start(uint16_t mask, uint8_t kind = REC_KIND_USER)
    {
        block.channel = channel;
        block.minutes = 30;
        block.name = "rec";
        send(MSG_RMGR_START_RECORD, address_of(&block), mask, kind);
    }

    // With no message in time the returned code is 0, so a missing answer shows up as a failed
    // comparison of codes and does not hang the test.
    manager_msg dvr(int ms = 2000) { return receive(qid_dvr_manager, ms); }
    manager_msg chm(int ms = 2000) { return receive(qid_dvr_ch_manager, ms); }

    // Laid out as the manager reads it through the address in the start message: channel at byte
    // 0, minutes at 2, lock at 4, and the padding fills bytes 5 to 7 so that the name pointer
    // stands at byte 8. Changing a member's size or order breaks every start.
    struct {
        uint16_t channel;
        uint16_t minutes;
        uint8_t lock = 0;
        uint8_t pad[3] = {};
        const char *name;
    } block{};
    // Built in the constructor's body, because the disk has to be described in the configuration
    // first.
    std::unique_ptr<Machine> machine;
    pid_table_rec program{};
    uint16_t video_pid = 0x100, audio_pid = 0x101;
    uint8_t video_type = 2;
    si_lang_pair pair{};
    si_ca_block audio_ca{}, ac3_ca[3]{};
    uint16_t channel = 0;
};

// The complete exchange of a good recording: start, channel request, channel result, start
// success, stop, stop success. The state of the bucket and of the transport input is checked on
// both sides of it.
TEST_F(RecMgr, StartsRecordsAndStops)
{
    run([&] {
        start(0x1104);
        const manager_msg request = chm();
        ASSERT_EQ(request.code, MSG_HDD_CHM_START_CHANNEL);
        // The request names tuner 1, demultiplexer 1, bucket 0 and the channel, in p1 to p4. The
        // first three come from the mask 0x1104.
        EXPECT_EQ(request.p1, 1u);
        EXPECT_EQ(request.p2, 1u);
        EXPECT_EQ(request.p3, 0u);
        EXPECT_EQ(request.p4, channel);
        // The transport input is claimed as soon as the channel is requested, before the result
        // arrives, so another user already sees it as taken during the wait.
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 1);
        // The result carries its code in p1, the bucket in p2 and the address of the program
        // record in p3.
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_READY, 0, address_of(&program));
        const manager_msg started = dvr();
        ASSERT_EQ(started.code, MSG_DVR_REC_START_SUCCESS);
        EXPECT_EQ(started.p1, channel);
        EXPECT_EQ(started.p2, 0u);
        EXPECT_EQ(started.p3, 0u);
        EXPECT_EQ(rec_buckets[0].state, REC_BUCKET_RECORDING);
        machine->sleep(2 * sim::SECOND);
        send(MSG_RMGR_STOP_RECORD, 0x1104, 0, 0);
        const manager_msg stopped = dvr();
        ASSERT_EQ(stopped.code, MSG_DVR_REC_STOP_SUCCESS) << stopped.p3 << machine->console();
        EXPECT_EQ(stopped.p1, channel);
        EXPECT_EQ(stopped.p2, 0u);
        EXPECT_EQ(rec_buckets[0].state, REC_BUCKET_FREE);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 0);
        uint32_t files = 0;
        // The disk was formatted just before, so the count of 1 is this recording's own file,
        // which remains after the stop.
        ASSERT_EQ(drv_fs_get_total_file_num(&files), 0);
        EXPECT_EQ(files, 1u);
    });
}

// The skip messages have no answer on the DVR queue: after the edit the next message there has to
// be the stop's success, and a reply to a skip would be read in its place.
TEST_F(RecMgr, ItsTraceFollowsEditsSkipsAndTheStop)
{
    run([&] {
        start(0x1104);
        ASSERT_EQ(chm().code, MSG_HDD_CHM_START_CHANNEL);
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_READY, 0, address_of(&program));
        ASSERT_EQ(dvr().code, MSG_DVR_REC_START_SUCCESS);
        rec_mgr_debug = 1;
        // Empties the console, so that the text searched below comes from the edit, the skips and
        // the stop and not from the start.
        machine->take_console();
        // The duration is given in minutes in p3 and traced in milliseconds: 45 * 60 * 1000 =
        // 2700000.
        send(MSG_RMGR_EDIT_DURATION, 0, 0, 45);
        EXPECT_EQ(dvr().code, MSG_DVR_EDIT_DONE);
        send(MSG_RMGR_SKIP_RECORD, 0, 1);
        send(MSG_RMGR_SKIP_RECORD, 0, 0);
        send(MSG_RMGR_STOP_RECORD, 0x1104, 0, 0);
        EXPECT_EQ(dvr().code, MSG_DVR_REC_STOP_SUCCESS);
        const std::string out = machine->take_console();
        rec_mgr_debug = 0;
        // These texts must match the printed trace letter for letter, including the line break in
        // the middle of the first one.
        EXPECT_THAT(
            out, testing::HasSubstr("edit duration: bucket:0, duration:2700000\n, file_index : "));
        EXPECT_THAT(out, testing::HasSubstr("skip record: buckt = 0\n"));
        EXPECT_THAT(out, testing::HasSubstr("bucket(0) Rec_Data(0x"));
    });
}

// Moves a running recording from bucket 2 to bucket 1, first with a channel that fails and then
// with one that is ready. The message takes the new bucket, the present mask and the new mask.
TEST_F(RecMgr, MovesARecordingToAnotherBucket)
{
    run([&] {
        start(0x2210);
        ASSERT_EQ(chm().code, MSG_HDD_CHM_START_CHANNEL);
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_READY, 2, address_of(&program));
        ASSERT_EQ(dvr().code, MSG_DVR_REC_START_SUCCESS);
        // Kept from before the move, to show afterwards that the new bucket took over this handle
        // and did not open another file.
        pxf_file_handle *file = rec_buckets[2].file;

        // The channel of the new bucket fails every try: the recording stays where it was.
        send(MSG_RMGR_CHANGE_PATH, 1, 0x2210, 0x1108);
        // The first try and three retries make four rounds. Each failure brings a stop of the
        // channel before the next start, so both messages have to be taken in each round, or the
        // next chm() would return the wrong one.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const manager_msg request = chm();
            ASSERT_EQ(request.code, MSG_HDD_CHM_START_CHANNEL) << attempt;
            EXPECT_EQ(request.p3, 1u);
            send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_PAT_FAILED, 1, 0);
            ASSERT_EQ(chm().code, MSG_HDD_CHM_STOP_CHANNEL);
        }
        const manager_msg failed = dvr();
        EXPECT_EQ(failed.code, MSG_DVR_CHANGE_PATH_FAIL);
        // A PAT failure is reported as the PSI error, where a tuning failure has an error of its
        // own.
        EXPECT_EQ(failed.p1, REC_ERR_PSI);
        EXPECT_EQ(rec_buckets[1].state, REC_BUCKET_FREE);
        EXPECT_EQ(rec_buckets[2].state, REC_BUCKET_RECORDING);

        // The very same request is sent again. It is accepted only if the failed move left nothing
        // pending on bucket 1.
        send(MSG_RMGR_CHANGE_PATH, 1, 0x2210, 0x1108);
        ASSERT_EQ(chm().code, MSG_HDD_CHM_START_CHANNEL);
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_READY, 1, address_of(&program));
        const manager_msg moved = dvr(5000);
        ASSERT_EQ(moved.code, MSG_DVR_CHANGE_PATH_SUCCESS);
        EXPECT_EQ(moved.p1, 1u);
        EXPECT_EQ(moved.p2, 0x1108u);
        EXPECT_EQ(rec_buckets[1].state, REC_BUCKET_RECORDING);
        EXPECT_EQ(rec_buckets[1].file, file) << "the same file goes on";
        EXPECT_EQ(rec_buckets[2].state, REC_BUCKET_FREE);
        // The mask 0x2210 used transport input 1 and 0x1108 uses input 0, so the move has to
        // release the one and claim the other.
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(1), 0);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 1);
        // From now on the recording answers to its new mask, and the stop has to name that one.
        send(MSG_RMGR_STOP_RECORD, 0x1108, 0, 0);
        EXPECT_EQ(dvr().code, MSG_DVR_REC_STOP_SUCCESS);
    });
}

// Sends new PMT versions to a running recording and checks that changed components reach the block
// header, the file header and the channel table, while a repeated version leaves them alone. These
// updates post nothing to the DVR queue, so the test sleeps to let the manager work and then reads
// the state.
TEST_F(RecMgr, FollowsANewPmtVersion)
{
    run([&] {
        start(0x1104);
        ASSERT_EQ(chm().code, MSG_HDD_CHM_START_CHANNEL);
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_READY, 0, address_of(&program));
        ASSERT_EQ(dvr().code, MSG_DVR_REC_START_SUCCESS);
        rec_bucket &b = rec_buckets[0];
        // Both pointers look into the open file's own buffers, so each check below sees their
        // present content. They are used only while the recording runs.
        const uint8_t *block = b.file->sector_buffer;
        const uint8_t *header = b.file->header;
        machine->take_console();

        // The audio PID moves and a second track comes: audio entries 0 and 1.
        uint16_t audio[2] = {0x102, 0x103};
        si_lang_pair pairs[2] = {pair, pair};
        si_ca_block audio_cas[2]{};
        // Starts as a copy, so video and PCR stay equal and only the audio differs. The new lists
        // are locals of this body and outlive every message that points to them.
        pid_table_rec next = program;
        next.audio_pids = audio;
        next.audio_lang_pairs = pairs;
        next.audio_ca = audio_cas;
        next.audio_count = 2;
        next.pmt_version = 1;
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_NEW_VERSION, 0, address_of(&next));
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(machine->take_console(), testing::HasSubstr("REC: version change[0x18]\n"));
        EXPECT_EQ(be16(block + RB_AUDIO_COUNT), 2);
        EXPECT_EQ(be16(block + RB_AUDIO_PIDS), 0x102);
        EXPECT_EQ(be16(block + RB_AUDIO_PIDS + 2), 0x103);
        EXPECT_EQ(be16(block + RB_VIDEO_PID), 0x100);
        // The counter goes up once for each accepted change and not for each PID: two audio
        // entries changed here, and it reads 1.
        EXPECT_EQ(be16(block + RB_PID_CHANGES), 1);
        EXPECT_EQ(b.channels.entries[REC_CH_AUDIO].pid, 0x102);
        EXPECT_EQ(b.channels.entries[REC_CH_AUDIO + 1].pid, 0x103);
        EXPECT_GE(b.channels.entries[REC_CH_AUDIO + 1].channel, 0);

        // The same components again: nothing changes.
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_NEW_VERSION, 0, address_of(&next));
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(machine->take_console(), testing::Not(testing::HasSubstr("version change")));
        EXPECT_EQ(be16(block + RB_PID_CHANGES), 1);

        // The service becomes scrambled: the header takes its CA part, the free descrambler
        // is taken (a module's CA session is open to take the service) and the recording goes
        // on in clear.
        ci_appl_resource(CI_RES_CA).slots[0].state = CI_SLOT_OPEN;
        // A CA descriptor: tag 0x09, length 4, system 0x0100, then the PID under three reserved
        // bits. 0xE1F0 & 0x1FFF = 0x1F0, the PID expected in the header and in the channel table
        // below.
        uint8_t descriptor[] = {0x09, 0x04, 0x01, 0x00, 0xE1, 0xF0};
        // The length counts the whole descriptor with its tag and length bytes, 6 here, and not
        // the 4 of its length field.
        next.program_ca.length[0] = sizeof descriptor;
        next.program_ca.descriptors[0] = descriptor;
        next.program_ca.ca_system_id[0] = 0x0100;
        next.ca_system_mask = 1;
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_NEW_VERSION, 0, address_of(&next));
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(machine->take_console(), testing::HasSubstr("REC: version change[0x8000]\n"));
        EXPECT_EQ(header[FH_SCRAMBLE], 1);
        EXPECT_EQ(be16(header + RH_CA_PID_COUNT), 1);
        EXPECT_EQ(be16(header + RH_CA_PIDS), 0x1F0);
        EXPECT_EQ(b.channels.entries[REC_CH_CA].pid, 0x1F0);
        EXPECT_EQ(rec_descramblers[1].state, 1);
        EXPECT_EQ(rec_descramblers[1].first_bucket, 0);
        EXPECT_EQ(b.descrambling, 1);
        // The file header says that the service is scrambled, while the block says that its data
        // is stored in clear, because the descrambler works ahead of the storing.
        EXPECT_EQ(be32(block + RB_SCRAMBLED), 0u);
        EXPECT_EQ(be16(block + RB_PID_CHANGES), 2);
        // Scrambled from now on and descrambled: a further version changes nothing more.
        send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_NEW_VERSION, 0, address_of(&next));
        machine->sleep(200 * sim::MILLISECOND);
        EXPECT_THAT(machine->take_console(), testing::Not(testing::HasSubstr("version change")));

        send(MSG_RMGR_STOP_RECORD, 0x1104, 0, 0);
        EXPECT_EQ(dvr().code, MSG_DVR_REC_STOP_SUCCESS);
        EXPECT_EQ(rec_descramblers[1].state, 0);
    });
}

/// A recording of `groups` groups stored scrambled from its start, made as the writer makes one:
/// packets of PIDs 0x100 and 0x101 whose payload bytes count the packets. Its table index.
uint16_t write_scrambled_file(uint32_t groups, std::vector<uint8_t> *data)
{
    // Index 0xFFFF with a name makes a new file; the index returned at the end later opens the
    // same file without a name. Failures are reported with EXPECT, since ASSERT cannot be used in
    // a function that returns a value.
    pxf_file_handle *file = nullptr;
    EXPECT_GE(drv_fs_fopen(&file, 0xFFFF, "scrambled", PXF_MODE_WRITE), 0);
    if (!file)
        return 0xFFFF;
    auto *block = static_cast<uint8_t *>(kernel::malloc(REC_BLOCK_BYTES));
    uint64_t stream_at = 0; ///< bytes of the stream so far; a group holds 1,024 whole packets
    const uint32_t blocks = groups * REC_GROUP_BLOCKS;
    rec_block_marks marks{};
    std::memset(block, 0, REC_SECTOR_BYTES);
    rec_block_header_init(block);
    for (uint32_t n = 0; n < blocks; ++n) {
        // The header is stamped with the block's start sector before the write, and
        // rec_block_end() follows the write, so this order has to stay.
        rec_block_begin(block, &marks, n * REC_BLOCK_SECTORS, 0);
        const uint32_t bytes = rec_block_data_bytes(n);
        uint8_t *payload = block + REC_SECTOR_BYTES;
        // Position and packet number come from stream_at and not from the place in the block,
        // because packets run on across block borders. A group is 1,024 * 188 = 192,512 bytes, so
        // each group starts on a sync byte again.
        for (uint32_t at = 0; at < bytes; ++at, ++stream_at) {
            const auto offset = static_cast<uint32_t>(stream_at % 188);
            const auto number = static_cast<uint32_t>(stream_at / 188);
            // Makes data out of place visible: byte 10 of packet 5 is 5 * 7 + 10 = 45, and the
            // same byte of packet 6 is 52. The first four bytes are then replaced by a packet
            // header.
            uint8_t v = static_cast<uint8_t>(number * 7 + offset);
            if (offset == 0)
                v = 0x47;
            else if (offset == 1)
                v = 0x01;
            else if (offset == 2)
                v = static_cast<uint8_t>(number % 3 == 0 ? 0x01 : 0x00);
            else if (offset == 3)
                v = static_cast<uint8_t>(0x10 | (number & 0xF));
            payload[at] = v;
        }
        std::memset(payload + bytes, 0xFF, REC_BLOCK_BYTES - REC_SECTOR_BYTES - bytes);
        // Collects the stream alone, without block headers and filler, as the reference for the
        // comparison after the pass.
        data->insert(data->end(), payload, payload + bytes);
        EXPECT_EQ(hdd_write_sectors(file, n * REC_BLOCK_SECTORS, REC_BLOCK_SECTORS, block, 1),
                  REC_BLOCK_SECTORS);
        rec_block_end(block, n * REC_BLOCK_SECTORS);
    }
    kernel::free(block);
    uint8_t *h = file->header;
    h[FH_VIDEO_FLAG] = 1;
    h[FH_SCRAMBLE] = 1;
    put_be16(h + FH_VIDEO_PID, 0x100);
    put_be16(h + RH_PCR_PID, 0x100);
    put_be16(h + RH_AUDIO_COUNT, 1);
    put_be16(h + RH_AUDIO_PIDS, 0x101);
    put_be16(h + RH_TTX_PID, REC_NO_PID);
    put_be16(h + RH_CA_PID_COUNT, 0);
    for (int k = 0; k < REC_MAX_CA_PIDS; ++k)
        put_be16(h + RH_CA_PIDS + 2 * k, REC_NO_PID);
    // One scrambled stretch, from block 0 to the highest number, marks the whole file as
    // scrambled. The pass has to bring the count back to 0.
    put_be32(h + FH_SCRAMBLE_BLOCK_NUM, 1);
    put_be32(h + FH_SCRAMBLE_BLOCK_START, 0);
    put_be32(h + FH_SCRAMBLE_BLOCK_END, 0xFFFFFFFF);
    // Taken before the close, since the handle is not used after it.
    const uint16_t index = drv_fs_get_file_table_index(file->file_index);
    drv_fs_fclose(file);
    return index;
}

// The stored packets carry no scrambling mark although the file header says scrambled, so a
// correct pass has to return exactly the bytes that were written. The two refused starts come
// first and must leave nothing claimed.
TEST_F(RecMgr, TheDescramblePassPutsEveryBlockBackInPlace)
{
    run([&] {
        ASSERT_EQ(drv_fifo_init(), 0);
        std::vector<uint8_t> data;
        const uint16_t index = write_scrambled_file(7, &data);
        machine->take_console();
        // No bucket in the mask; then the descrambler of demultiplexer 1 busy.
        send(MSG_RMGR_START_DESCRAMBLE, index, 0x0100);
        EXPECT_EQ(dvr().p1, REC_ERR_NO_BUCKET);
        // Set by hand to stand for another user of the descrambler. It has to be put back to 0
        // before the good start below.
        rec_descramblers[1].state = 1;
        send(MSG_RMGR_START_DESCRAMBLE, index, 0x0104);
        const manager_msg busy = dvr();
        EXPECT_EQ(busy.code, MSG_DVR_DESCREC_START_FAIL);
        EXPECT_EQ(busy.p1, REC_ERR_DESCRAMBLER_BUSY);
        EXPECT_EQ(rec_buckets[0].state, REC_BUCKET_FREE);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 0);
        rec_descramblers[1].state = 0;

        // The mask 0x0104 has no tuner nibble. That is accepted here, since the data comes from
        // the disk, while a normal recording with the same mask is refused for want of a tuner.
        send(MSG_RMGR_START_DESCRAMBLE, index, 0x0104);
        const manager_msg started = dvr();
        ASSERT_EQ(started.code, MSG_DVR_DESCREC_START_SUCCESS) << machine->console();
        EXPECT_EQ(started.p1, 0u);
        EXPECT_EQ(rec_buckets[0].mode, REC_MODE_DESCRAMBLE);
        EXPECT_EQ(rec_descramblers[1].state, 1);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 1);
        // The pass ends by itself and has the recording stopped.
        const manager_msg stopped = dvr(60000);
        ASSERT_EQ(stopped.code, MSG_DVR_REC_STOP_SUCCESS) << machine->console();
        EXPECT_EQ(stopped.p2, 0u);
        EXPECT_EQ(rec_buckets[0].state, REC_BUCKET_FREE);
        EXPECT_EQ(rec_descramblers[1].state, 0);
        EXPECT_EQ(zel_dvr_is_ts_used_by_rec(0), 0);

        // Every block is back where it was, and the file says it is clear.
        pxf_file_handle *file = nullptr;
        ASSERT_GE(drv_fs_fopen(&file, index, nullptr, PXF_MODE_READ), 0);
        EXPECT_EQ(file->header[FH_SCRAMBLE], 0);
        EXPECT_EQ(be32(file->header + FH_SCRAMBLE_BLOCK_NUM), 0u);
        // Seven groups of six blocks give the 42 blocks read below, and 390 / 6 = 65 is the size
        // of one block in the same unit.
        EXPECT_EQ(be32(file->header + FH_FILE_SIZE), 7u * 390);
        auto *block = static_cast<uint8_t *>(kernel::malloc(REC_BLOCK_BYTES));
        size_t at = 0;
        for (uint32_t n = 0; n < 42; ++n) {
            SCOPED_TRACE(n);
            ASSERT_EQ(hdd_read_sectors(file, n * REC_BLOCK_SECTORS, REC_BLOCK_SECTORS, block),
                      REC_BLOCK_SECTORS);
            EXPECT_EQ(std::memcmp(block, REC_BLOCK_MAGIC, sizeof REC_BLOCK_MAGIC), 0);
            EXPECT_EQ(be32(block + RB_START), n * REC_BLOCK_SECTORS);
            const uint32_t bytes = rec_block_data_bytes(n);
            EXPECT_EQ(std::memcmp(block + REC_SECTOR_BYTES, data.data() + at, bytes), 0);
            // The header went through the pass: at a group's start it names the first packet's
            // header, marked clear.
            if (n % 6 == 0) {
                EXPECT_EQ(std::memcmp(block + 12, data.data() + at, 3), 0);
                // The mask clears the two scrambling control bits. A group starts at a packet
                // number divisible by 1,024, so its counter is 0 and the byte is 0x10 both before
                // and after.
                EXPECT_EQ(block[15], data[at + 3] & 0x3F);
            }
            at += bytes;
            // Only the sixth block of a group is short of data, so the filler is looked for in
            // blocks 5, 11, 17 and so on.
            if (n % 6 == 5) {
                uint8_t *filler = block + REC_SECTOR_BYTES + bytes;
                EXPECT_TRUE(std::all_of(filler, block + REC_BLOCK_BYTES,
                                        [](uint8_t v) { return v == 0xFF; }));
            }
            // Leaves the loop at the first bad block but not the test, so the block is still freed
            // and the file closed.
            if (HasFailure())
                break;
        }
        kernel::free(block);
        drv_fs_fclose(file);
        EXPECT_EQ(machine->console().find("DES["), std::string::npos) << machine->console();
        EXPECT_EQ(machine->console().find("Write Error Des"), std::string::npos);
    });
}

// Each refused or failed start has to give its own error and leave the bucket usable, since the
// same bucket 0 is started again in the next step.
TEST_F(RecMgr, StartFailures)
{
    run([&] {
        // No tuner, no bucket.
        start(0x0104);
        // The mask 0x0104 lacks the tuner and 0x1100 lacks the bucket. Both are refused without a
        // channel request; one left in the queue would upset the start and stop pairs counted
        // below.
        EXPECT_EQ(dvr().p1, REC_ERR_NO_TUNER);
        start(0x1100);
        EXPECT_EQ(dvr().p1, REC_ERR_NO_BUCKET);

        // Tuning fails: three retries, then error 5.
        start(0x1104);
        for (int attempt = 0; attempt < 4; ++attempt) {
            manager_msg request = chm();
            ASSERT_EQ(request.code, MSG_HDD_CHM_START_CHANNEL) << attempt;
            send(MSG_RMGR_CHANNEL_RESULT, CHANNEL_HDD_TUNE_FAILED, 0, 0);
            ASSERT_EQ(chm().code, MSG_HDD_CHM_STOP_CHANNEL);
        }
        const manager_msg failed = dvr();
        EXPECT_EQ(failed.code, MSG_DVR_REC_START_FAIL);
        EXPECT_EQ(failed.p1, REC_ERR_TUNING);
        EXPECT_EQ(rec_buckets[0].state, REC_BUCKET_FREE);

        // A bucket with a request pending; then no answer at all: error 6.
        start(0x1104);
        ASSERT_EQ(chm().code, MSG_HDD_CHM_START_CHANNEL);
        // The second start is refused, but the first stays pending: its own failure arrives later,
        // when no channel result has come.
        start(0x1104);
        EXPECT_EQ(dvr().p1, REC_ERR_REQUEST_PENDING);
        const manager_msg timeout = dvr(10000);
        EXPECT_EQ(timeout.code, MSG_DVR_REC_START_FAIL) << machine->console();
        EXPECT_EQ(timeout.p1, REC_ERR_PSI);

        // An unmounted volume: answered, so that the slot is freed.
        file_system_mounted = 0;
        start(0x1104);
        const manager_msg dropped = dvr();
        EXPECT_EQ(dropped.code, MSG_DVR_REC_START_FAIL);
        // An unmounted volume is reported with the same error as a full disk, so the receiver
        // cannot tell the two apart by p1.
        EXPECT_EQ(dropped.p1, REC_ERR_DISK_FULL);
        file_system_mounted = 1;

        // Edits of bucket 255 touch nothing.
        send(MSG_RMGR_EDIT_DURATION, 255, 0, 10);
        EXPECT_EQ(dvr().code, MSG_DVR_EDIT_FAIL);
    });
}

} // namespace
