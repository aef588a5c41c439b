// Tests of the framed mode and the recording transfers through the simulated PC: frames both
// ways, the list, header, tail and stream uploads, the cancel, the download into a new recording
// and the two throughput tests.
#include "mw/usb/usb_avf.h"

#include <cstring>
#include <random>
#include <string>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/usb/usb_frame.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "mw/usb/usb_debug.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"
#include "sim/usb_pc.h"
#include "tests/support/machine.h"
#include "tests/support/usb_pc_testing.h"
#include "tools/pxfcheck/pxf_check.h"

using namespace testing;
using sim::UsbPc;
using Bytes = std::vector<uint8_t>;

namespace
{

constexpr uint64_t DISK = 6'720'000; ///< a block area of about 48 blocks
// Requests 0x0622 to 0x0625 and 0x0620 make the device send, and the tests issue them through
// read(). Those from 0x0630 up make it receive, mostly through write(). CANCEL carries no frames
// either way.
constexpr uint16_t LIST = 0x0622, HEADER = 0x0623, CAPMT = 0x0624, STREAM = 0x0625;
constexpr uint16_t CANCEL = 0x0626, UPLOAD_TEST = 0x0620, DOWNLOAD_TEST = 0x0630;
constexpr uint16_t DOWN_HEADER = 0x0633, DOWN_CAPMT = 0x0634, DOWN_STREAM = 0x0635;

// Gives the board a new disk as the ATA master. It holds no volume yet, which is why start()
// formats it before anything is recorded.
sim::BoardConfig with_disk(uint64_t sectors)
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = sectors;
    return config;
}

// Without the `i >> 9` term each sector would look the same, because 13 * 512 is a multiple of
// 256. With it, the first bytes of sectors 0, 1 and 2 are seed, seed + 1 and seed + 2, so a
// shifted or swapped sector shows up in a comparison. The pattern repeats after 256 sectors.
// Different seeds keep the data of several recordings apart.
Bytes avf_pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 13 + (i >> 9) + seed);
    return bytes;
}

// Returns an address aligned to 32 bytes. The step forward is 1 to 32 bytes, so the 32 extra bytes
// cover it: an address ending in 0x08 moves by 24, an aligned one by the full 32. The result is
// therefore not the pointer that calloc gave and must not be handed to a free function.
uint8_t *dma_buffer(size_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::calloc(1, bytes + 32));
    return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
}

// The fixture joins the simulated machine with a simulated PC on its USB port. A test body runs
// inside run(), calls start() first, then makes requests through the PC and compares the answers
// with the disk image, which is read without the volume code under test.
class UsbRecordings : public testing::Test, public test::Machine
{
protected:
    explicit UsbRecordings(uint64_t sectors = DISK) : test::Machine(with_disk(sectors))
    {
        // The limit must cover the longest test in simulated time: the damage test alone sleeps 12
        // s after a round, up to 480 s over its 40 rounds.
        time_limit = sim::HOUR;
    }

    // Brings the layers up from the bottom: database and pins, then the disk, a fresh volume on
    // it, the USB driver, and last the PC's enumeration, which needs the driver running. An ASSERT
    // that fails here leaves start() alone; the test body carries on after the call.
    void start()
    {
        test::start_empty_database();
        gpio_init();
        ASSERT_EQ(Ide_init(), 0);
        hdd_io_init();
        ASSERT_EQ(drv_fs_format(), 0);
        ASSERT_EQ(drv_usb_init(), 0);
        ASSERT_TRUE(test::usb_pc_enumerate(*this, pc));
    }

    /// A recording of `data` (whole sectors); its table index.
    uint16_t record(const char *name, const Bytes &data)
    {
        // Stays null when the open fails, and the helper then returns 0xFFFF in place of a table
        // index.
        pxf_file_handle *file = nullptr;
        EXPECT_GE(drv_fs_fopen(&file, 0xFFFF, name, PXF_MODE_WRITE), 0);
        if (!file)
            return 0xFFFF;
        // The division drops a partial sector, hence the rule that `data` is whole sectors.
        const uint32_t sectors = uint32_t(data.size() / 512);
        uint8_t *buffer = dma_buffer(1040 * 512);
        // Writes at most 1040 sectors at a time, the size of the buffer. 600 sectors go in one
        // pass; empty data makes no pass at all and leaves a recording without a stream, which the
        // empty-recording test relies on.
        for (uint32_t done = 0; done < sectors; done += 1040) {
            const uint32_t count = std::min<uint32_t>(1040, sectors - done);
            std::memcpy(buffer, data.data() + size_t(done) * 512, size_t(count) * 512);
            EXPECT_EQ(drv_fs_fwrite(file, done, uint16_t(count), buffer, 1), 0);
        }
        // Looked up before the close, since it needs the handle's file_index and the handle is not
        // touched after drv_fs_fclose.
        const uint16_t t = drv_fs_get_file_table_index(file->file_index);
        EXPECT_EQ(drv_fs_fclose(file), 0);
        return t;
    }

    // Performs a whole framed read and returns once the message has ended. The test task waits
    // here, so a test that must act during an upload calls pc.framed_read with a callback.
    UsbPc::Message read(uint16_t request, Bytes stage = {})
    {
        return test::usb_pc_framed_read(*this, pc, request, std::move(stage));
    }
    // Sends the request and then the payload as frames. Success tells that the PC got rid of its
    // frames, not that the device has finished storing them, so callers sleep briefly before they
    // look at the disk.
    UsbPc::Result write(uint16_t request, Bytes payload)
    {
        return test::usb_pc_framed_write(*this, pc, request, std::move(payload));
    }
    // Sends the request without any frames after it. Tests use it to supply their own frames, or
    // to see what a handler does when it has no place for the data.
    UsbPc::Result request(uint16_t request, Bytes stage = {})
    {
        return test::usb_pc_wait(
            *this, [&](UsbPc::Done done) { pc.framed_request(request, std::move(stage), done); });
    }
    // Puts the bytes on the bulk endpoint as they are, so they must already be complete frames, as
    // built by frames_of.
    UsbPc::Result bulk_out(Bytes bytes)
    {
        return test::usb_pc_wait(*this,
                                 [&](UsbPc::Done done) { pc.bulk_out(std::move(bytes), done); });
    }

    sim::DiskImage &image() { return board.disk()->image(); }
    // The callback keeps `this` and must not be used after the fixture is gone.
    pxfcheck::SectorReader reader()
    {
        return [this](uint64_t lba, uint32_t count, uint8_t *out) {
            return image().read(lba, count, out);
        };
    }
    // Checks the structure of the volume straight from the disk image, so a mistake shared by the
    // driver's writing and reading code cannot hide itself.
    void expect_sound()
    {
        const pxfcheck::Report report = pxfcheck::check(image().sectors(), reader());
        EXPECT_TRUE(report.ok()) << PrintToString(report.errors);
    }
    // Reads a recording through the checker, by its table entry, and so gives the tests a second
    // opinion on what the driver stored.
    pxfcheck::File file(uint32_t entry)
    {
        return pxfcheck::read_file(image().sectors(), reader(), entry);
    }
    Bytes sectors_at(uint64_t lba, uint32_t count)
    {
        Bytes bytes(size_t(count) * 512);
        image().read(lba, count, bytes.data());
        return bytes;
    }
    // `slot` is the real file index, not the position in the table; drv_fs_get_real_file_index
    // converts. By default the header alone is read; passing PXF_HEADER_SLOT_SECTORS takes in the
    // tail behind it as well.
    Bytes header_slot(uint16_t slot, uint32_t sectors = PXF_HEADER_SECTORS)
    {
        return sectors_at(PXF_FILE_HEADER_LBA + PXF_HEADER_SLOT_SECTORS * slot, sectors);
    }
    /// Sets a recording's tail length and tail through the volume.
    void set_tail(uint16_t t, const Bytes &tail, uint16_t length)
    {
        // The header is read, changed in one field and written back whole, so the other fields
        // survive.
        uint8_t *header = dma_buffer(PXF_HEADER_BYTES);
        ASSERT_EQ(drv_fs_read_file_header(t, header), 0);
        // The length is independent of the bytes written: the header test stores 1024 bytes and
        // declares 700, to see the upload round up to sectors.
        put_be16(header + FH_TAIL_LENGTH, length);
        ASSERT_EQ(drv_fs_write_file_header(t, header), 0);
        uint8_t *bytes = dma_buffer(PXF_TAIL_BYTES);
        // `tail` may hold at most PXF_TAIL_BYTES, the size of the buffer.
        std::memcpy(bytes, tail.data(), tail.size());
        ASSERT_EQ(drv_fs_write_file_tail(t, bytes, uint32_t(tail.size())), 0);
    }
    // Counts the packets the PC has acknowledged on endpoint 2 IN (0x82, where the top bit means
    // towards the PC). The test that uses it turns on the PC's logging first.
    unsigned data_packets_in() const
    {
        unsigned n = 0;
        for (const auto &t : pc.transactions())
            n += t.endpoint == 0x82 && t.handshake == sim::UsbHandshake::Ack;
        return n;
    }
    // The menu word toggles the flag, so it is sent just when the flag is not yet 1; otherwise a
    // second call would switch the messages off again.
    void debug_on()
    {
        if (avf_up_down_dbg != 1)
            usb_debug_menu("avf_up_down_dbg");
    }

    // Built after the Machine base, whose `board` it refers to.
    UsbPc pc{board.clock, *board.usb};
};

// ---- Frames

TEST_F(UsbRecordings, MessagesAreCutIntoFramesOf8184Bytes)
{
    // The edges of the cut: an empty message still takes one frame, 8184 bytes fill one exactly,
    // one byte more starts a second, and 24557 bytes need three full frames and one with 5 bytes.
    const struct {
        int length;
        unsigned frames;
    } cases[] = {{0, 1}, {1, 1}, {8184, 1}, {8185, 2}, {3 * 8184 + 5, 4}};
    run([&] {
        start();
        // Set by hand because these tests call the frame functions directly, with no framed
        // request from the PC before them.
        g_usb_new_main_active = 1;
        for (const auto &c : cases) {
            const Bytes data = avf_pattern(size_t(c.length), 1);
            UsbPc::Message message;
            bool finished = false;
            // Both ends restart their counters before each message. If just one did, the PC would
            // find the wrong sequence number in the first frame of the second case.
            pc.reset_sequences();
            new_usb_main_begin_send();
            // The PC has to be reading before the send begins, because the send occupies this task
            // and nothing else here would start the reader.
            pc.read_message([&](const UsbPc::Message &m) {
                message = m;
                finished = true;
            });
            EXPECT_EQ(new_usb_main_send(data.data(), c.length, 0), c.length);
            while (!finished)
                sleep(10 * sim::MILLISECOND);
            // The PC checks each frame: size, marker, sequence from 0, zeros after the payload.
            EXPECT_TRUE(message.ok()) << c.length << ": " << message.error;
            EXPECT_EQ(message.frames, c.frames) << c.length;
            EXPECT_EQ(message.data, data) << c.length;
        }
    });
}

TEST_F(UsbRecordings, AReceiveServesWhatAFrameLeftOver)
{
    run([&] {
        start();
        g_usb_new_main_active = 1;
        // 8194 bytes make two frames, of 8184 and 10 bytes. The first receive takes 100 and leaves
        // 8084 of the first frame; the second gets those and the 10 of the last frame, 8094
        // together.
        const Bytes data = avf_pattern(8184 + 10, 2);
        new_usb_main_begin_recv();
        pc.set_send_sequence(0);
        pc.send_message(data, [](const UsbPc::Result &) {});
        uint8_t buffer[9000];
        // Starts at a value the receive does not report, so an output left unwritten fails the
        // checks.
        int more = 9;
        EXPECT_EQ(new_usb_main_recv(buffer, 100, &more), 100);
        EXPECT_EQ(more, 1);
        EXPECT_EQ(Bytes(buffer, buffer + 100), Bytes(data.begin(), data.begin() + 100));
        EXPECT_EQ(new_usb_main_recv(buffer, 9000, &more), 8094);
        EXPECT_EQ(more, 0);
        EXPECT_EQ(Bytes(buffer, buffer + 8094), Bytes(data.begin() + 100, data.end()));
        // The last frame's rest is served too, and the message ends with it.
        pc.set_send_sequence(0);
        new_usb_main_begin_recv();
        pc.send_message(avf_pattern(300, 3), [](const UsbPc::Result &) {});
        EXPECT_EQ(new_usb_main_recv(buffer, 100, &more), 100);
        // One frame carried all 300 bytes, yet `more` is 1: it also counts bytes already received
        // and not yet handed out.
        EXPECT_EQ(more, 1);
        EXPECT_EQ(new_usb_main_recv(buffer, 1000, &more), 200);
        EXPECT_EQ(more, 0);
    });
}

TEST_F(UsbRecordings, ABrokenFrameEndsTheReceive)
{
    // The second of three frames is damaged in one byte. A bad marker, sequence or length ends the
    // receive with the 8184 bytes of the first frame; a nack gives -1, although that frame had
    // arrived intact.
    const struct {
        const char *what;
        size_t offset;
        uint8_t value;
        int result;
        const char *line;
    } cases[] = {
        {"marker", 0, 0x58, 8184, "Error at drv/minta/usb/usb:1330\n"},
        {"sequence", 3, 7, 8184, "Error at drv/minta/usb/usb:1339\n"},
        {"length", 5, 0x20, 8184, "Error at drv/minta/usb/usb:1346\n"},
        {"nack", 1, 2, -1, "Error at drv/minta/usb/usb:1353\n"},
    };
    run([&] {
        start();
        debug_on();
        g_usb_new_main_active = 1;
        for (const auto &c : cases) {
            new_usb_main_begin_recv();
            // Empties the console so that the line found below belongs to this case.
            take_console();
            std::vector<Bytes> frames = UsbPc::frames_of(avf_pattern(3 * 8184, 4), 0);
            frames[1][c.offset] = c.value;
            // The frames are queued before the receive starts. Their 2 s limit is shorter than the
            // 3 s sleep at the end of the case, so the unread third frame is gone before the next
            // case, which would otherwise take it for its first.
            for (const Bytes &f : frames)
                pc.bulk_out(
                    f, [](const UsbPc::Result &) {}, 2 * sim::SECOND);
            // Static keeps these 32736 bytes off the stack. The buffer is one frame larger than
            // the message, so a full buffer cannot be what ends the receive.
            static uint8_t buffer[4 * 8184];
            int more = 9;
            EXPECT_EQ(new_usb_main_recv(buffer, int(sizeof buffer), &more), c.result) << c.what;
            EXPECT_EQ(more, 0) << c.what;
            EXPECT_THAT(take_console(), HasSubstr(c.line)) << c.what;
            sleep(3 * sim::SECOND); // the PC gives up the frame nobody reads
        }
    });
}

TEST_F(UsbRecordings, AfterTheCounterWrapsAnySequenceNumberIsTaken)
{
    run([&] {
        start();
        g_usb_new_main_active = 1;
        // Puts the receiver's counter in its starting state, in which the first frame may carry
        // any number, here 0x1234. The wrap itself is not played through.
        new_usb_main_begin_recv();
        pc.set_send_sequence(0x1234);
        pc.send_message(avf_pattern(100, 5), [](const UsbPc::Result &) {});
        uint8_t buffer[100];
        int more = 9;
        EXPECT_EQ(new_usb_main_recv(buffer, 100, &more), 100);
        EXPECT_EQ(more, 0);
        // A frame that does not come in time ends the receive too, instead of waiting forever.
        EXPECT_EQ(new_usb_main_recv(buffer, 100, &more), -1);
        EXPECT_EQ(more, 0);
    });
}

// ---- The list, header and tail

TEST_F(UsbRecordings, TheListDescribesEachRecording)
{
    run([&] {
        start();
        EXPECT_THAT(read(LIST).data, IsEmpty());
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x85 escape. The list is expected to leave out the space and the 0x85 byte
        // in front of the name.
        record(" \x85"
               "Evening News",
               avf_pattern(512 * 3, 1));
        record("A name longer than thirty characters", avf_pattern(512 * 5, 2));
        record("Third", avf_pattern(512 * 7, 3));
        // The lock goes to recording 2 and the scramble flag to recording 1, so that the
        // comparisons in the loop are not all zero against zero and swapped fields would show.
        ASSERT_EQ(drv_fs_set_lock_info(2, 1), 0);
        ASSERT_EQ(drv_fs_set_scramble_info(1, 1), 0);
        const UsbPc::Message list = read(LIST);
        ASSERT_TRUE(list.ok()) << list.error;
        // Three records of 52 bytes, which fit in a single frame.
        ASSERT_EQ(list.data.size(), 156u);
        EXPECT_EQ(list.frames, 1u);
        const char *names[] = {"Evening News", "A name longer than thirty char", "Third"};
        for (uint16_t i = 0; i < 3; ++i) {
            const uint8_t *r = list.data.data() + 52 * i;
            uint32_t time = 0, mjd = 0, seconds = 0, sectors = 0;
            uint8_t lock = 0, scramble = 0;
            drv_fs_get_file_info(i, nullptr, &time, &mjd, &seconds, &lock, &scramble);
            drv_fs_get_file_size(i, &sectors);
            EXPECT_EQ(be16(r), i);
            // A name cut to 30 characters fills its field with no zero behind it, as the second
            // recording's does, so the length must be bounded by the field.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(r + 2),
                                  strnlen(reinterpret_cast<const char *>(r + 2), 30)),
                      names[i]);
            EXPECT_EQ(be32(r + 32), mjd);
            EXPECT_EQ(be32(r + 36), seconds);
            EXPECT_EQ(be32(r + 40), sectors);
            // The recordings were made with 3, 5 and 7 sectors.
            EXPECT_EQ(sectors, 3u + 2 * i);
            EXPECT_EQ(be32(r + 44), 0u);
            EXPECT_EQ(r[48], scramble);
            EXPECT_EQ(r[49], lock);
            EXPECT_EQ(be16(r + 50), 0);
        }
        // Reads the flags at fixed places: byte 153 is the lock of record 2, byte 100 the scramble
        // flag of record 1.
        EXPECT_EQ(list.data[49 + 52 * 2], 1);
        EXPECT_EQ(list.data[48 + 52], 1);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
    });
}

TEST_F(UsbRecordings, HeaderAndTailComeFromTheHeaderSlot)
{
    run([&] {
        start();
        // Three recordings, so that the one asked for has a neighbour on either side and an index
        // off by one would return the wrong header.
        for (int i = 0; i < 3; ++i)
            record("rec", avf_pattern(512 * 2, uint8_t(i)));
        const Bytes tail = avf_pattern(1024, 9);
        set_tail(1, tail, 700);
        // The request carries the table index, while the place on disk follows the real file
        // index, so the expected slot has to be converted.
        const uint16_t slot = drv_fs_get_real_file_index(1);
        const UsbPc::Message header = read(HEADER, UsbPc::index_stage(1));
        ASSERT_TRUE(header.ok()) << header.error;
        EXPECT_EQ(header.data, header_slot(slot));
        const UsbPc::Message capmt = read(CAPMT, UsbPc::index_stage(1));
        ASSERT_TRUE(capmt.ok()) << capmt.error;
        EXPECT_EQ(capmt.data, tail) << "700 bytes are two sectors";
        // A recording without a tail is a valid request: the answer is one empty frame, not the
        // nack that a bad index gets.
        const UsbPc::Message none = read(CAPMT, UsbPc::index_stage(0));
        EXPECT_TRUE(none.ok());
        EXPECT_EQ(none.frames, 1u);
        EXPECT_THAT(none.data, IsEmpty());
        // Indexes the PC invents are answered with a nack and read nothing.
        for (const uint16_t request : {HEADER, CAPMT, STREAM}) {
            // With three recordings, 3 is the first index past the end; the others lie far beyond
            // it.
            for (const uint16_t index : {3, 1999, 0xFFFF}) {
                const UsbPc::Message refused = read(request, UsbPc::index_stage(index));
                EXPECT_EQ(refused.end, UsbPc::Message::End::Nack) << request << " " << index;
                EXPECT_EQ(refused.frames, 0u);
            }
        }
        EXPECT_EQ(usb_get_hdd_busy(), 0);
    });
}

// ---- The stream upload

TEST_F(UsbRecordings, AStreamUploadSendsTheRecordingInChunksOf17Frames)
{
    run([&] {
        start();
        const Bytes data = avf_pattern(512 * 600, 7);
        record("film", data);
        debug_on();
        take_console();
        UsbPc::Message stream;
        bool finished = false;
        // The read runs through a callback, which leaves this task free to make other requests
        // while the upload is under way.
        pc.framed_read(STREAM, UsbPc::index_stage(0), [&](const UsbPc::Message &m) {
            stream = m;
            finished = true;
        });
        // The upload runs in its own task, so the busy word is awaited before the refusals are
        // tested.
        while (usb_get_hdd_busy() == 0)
            sleep(10 * sim::MILLISECOND);
        // Meanwhile the other bulk requests are refused and the busy word stays.
        // (Plain control transfers: the PC's frame counters belong to the upload.)
        EXPECT_EQ(test::usb_pc_control(*this, pc, UsbPc::vendor_write(LIST, 0)).outcome,
                  UsbPc::Outcome::Stalled);
        EXPECT_EQ(test::usb_pc_control(*this, pc, UsbPc::vendor_write(DOWN_STREAM, 0)).outcome,
                  UsbPc::Outcome::Stalled);
        EXPECT_EQ(test::usb_pc_control(*this, pc, UsbPc::vendor_write(0x0601, 512),
                                       UsbPc::file_header("x.mp3", 10, 0, 1, 1))
                      .outcome,
                  UsbPc::Outcome::Stalled);
        EXPECT_EQ(usb_get_hdd_busy(), 1);
        EXPECT_EQ(usb_is_hdd_busy(), 1);
        while (!finished)
            sleep(10 * sim::MILLISECOND);
        ASSERT_TRUE(stream.ok()) << stream.error;
        EXPECT_EQ(stream.data, file(0).data);
        EXPECT_EQ(stream.data, data);
        // Every chunk begins a new frame: 131072 bytes take 17 frames and the last 45056 take 6,
        // 40 in all. Cut as one message, the 307200 bytes would need 38.
        EXPECT_EQ(stream.frames, 17u + 17u + 6u) << "256, 256 and 88 sectors";
        // The PC can have the last frame before the upload task has ended, and the busy word is
        // checked after the task's end.
        while (usb_avf_upload_running())
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_THAT(take_console(), HasSubstr("usb upload size: 307200 byte\n"));
        // The endpoint is free again.
        EXPECT_TRUE(read(LIST).ok());
    });
}

TEST_F(UsbRecordings, ACancelStopsTheUploadBeforeItsNextChunk)
{
    run([&] {
        start();
        record("film", avf_pattern(512 * 600, 7));
        pc.set_logging(true);
        UsbPc::Message stream;
        bool finished = false;
        pc.framed_read(STREAM, UsbPc::index_stage(0), [&](const UsbPc::Message &m) {
            stream = m;
            finished = true;
        });
        // A bulk packet carries at most 512 bytes, so 128 of them are at most 65536 of the first
        // chunk's 131072. The cancel thus arrives in the middle of that chunk, which is still sent
        // to its end: 17 frames, then the nack.
        while (data_packets_in() < 128)
            sleep(1 * sim::MILLISECOND);
        const sim::Time asked = now();
        sim::Time answered = 0;
        // Not waited for here, since the answer takes about a second; the callback notes when it
        // came.
        pc.control(UsbPc::vendor_write(CANCEL, 0), {}, [&](const UsbPc::Result &r) {
            EXPECT_TRUE(r.ok());
            answered = now();
        });
        while (!finished)
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(stream.end, UsbPc::Message::End::Nack);
        EXPECT_EQ(stream.frames, 17u);
        // `answered` is still 0 if the stream ended before the cancel was answered, so the two
        // bounds also demand that the answer comes no later than the nack is seen.
        EXPECT_GE(answered - asked, 1000 * sim::MILLISECOND);
        EXPECT_LT(answered - asked, 1100 * sim::MILLISECOND);
        while (usb_avf_upload_running())
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        expect_sound();
    });
}

TEST_F(UsbRecordings, AnEmptyRecordingIsAnsweredWithANack)
{
    run([&] {
        start();
        record("empty", {});
        const UsbPc::Message stream = read(STREAM, UsbPc::index_stage(0));
        EXPECT_EQ(stream.end, UsbPc::Message::End::Nack);
        // Even with nothing to send the upload task is started, so its end is awaited before the
        // busy word is read.
        while (usb_avf_upload_running())
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
    });
}

// ---- The download

TEST_F(UsbRecordings, ADownloadedRecordingIsACopyOfTheUploadedOne)
{
    run([&] {
        start();
        const Bytes data = avf_pattern(512 * 700, 3);
        record("Evening News", data);
        // A length of 1100 bytes is uploaded as three sectors, the 1536 bytes that the copy must
        // have as its tail.
        set_tail(0, avf_pattern(1536, 4), 1100);
        const Bytes header = read(HEADER, UsbPc::index_stage(0)).data;
        const Bytes tail = read(CAPMT, UsbPc::index_stage(0)).data;
        const Bytes stream = read(STREAM, UsbPc::index_stage(0)).data;
        ASSERT_EQ(stream, data);
        // Until the upload task ends, the download request would be stalled.
        while (usb_avf_upload_running())
            sleep(10 * sim::MILLISECOND);

        // The stream comes first because it creates the recording; the header and the tail are
        // then stored in that recording and have nowhere to go without it.
        ASSERT_TRUE(write(DOWN_STREAM, stream).ok());
        ASSERT_TRUE(write(DOWN_HEADER, header).ok());
        ASSERT_TRUE(write(DOWN_CAPMT, tail).ok());
        // Gives the driver task time to store what it received after the PC's last frame was
        // taken.
        sleep(100 * sim::MILLISECOND);
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        ASSERT_EQ(count, 2u);
        expect_sound();
        const pxfcheck::File copy = file(1);
        EXPECT_THAT(copy.errors, IsEmpty());
        EXPECT_EQ(copy.data, data);
        const uint8_t *h = copy.header.data();
        EXPECT_STREQ(reinterpret_cast<const char *>(h + FH_FILE_NAME), "Evening News-001");
        // The fields that tie a header to its place are not copied: the index, size and first
        // block are the new recording's own, and the resume point starts at zero. Keeping the
        // sender's first block would make two recordings claim the same blocks.
        EXPECT_EQ(be16(h + FH_HEADER_INDEX), copy.index);
        EXPECT_EQ(be32(h + FH_FILE_SIZE), 700u);
        EXPECT_NE(be32(h + FH_FIRST_BLOCK), be32(header.data() + FH_FIRST_BLOCK));
        EXPECT_EQ(be32(h + FH_RESUME_SECTOR), 0u);
        EXPECT_EQ(be32(h + FH_RESUME_MS), 0u);
        // The tail lies directly behind the 2560 bytes of the header.
        EXPECT_EQ(Bytes(copy.header.begin() + 2560, copy.header.begin() + 2560 + 1536), tail);
        char name[40] = {};
        drv_fs_get_file_info(1, name, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(name, "Evening News-001");
        EXPECT_EQ(usb_get_hdd_busy(), 0);
    });
}

TEST_F(UsbRecordings, ADownloadKeepsEveryByteAndTrustsNoSize)
{
    run([&] {
        start();
        const Bytes data = avf_pattern(1000, 5);
        ASSERT_TRUE(write(DOWN_STREAM, data).ok());
        sleep(100 * sim::MILLISECOND);
        // A header built by hand whose numbers do not fit the stream: index, size, first block and
        // resume sector are invented, and the tail length of 40000 exceeds the 14848 bytes of the
        // tail.
        Bytes header(2560, 0);
        std::memcpy(header.data() + FH_FILE_NAME, "odd", 3);
        put_be16(header.data() + FH_HEADER_INDEX, 1234);
        put_be16(header.data() + FH_TAIL_LENGTH, 40000);
        put_be32(header.data() + FH_FILE_SIZE, 999999);
        put_be32(header.data() + FH_FIRST_BLOCK, 77);
        put_be32(header.data() + FH_RESUME_SECTOR, 5000);
        ASSERT_TRUE(write(DOWN_HEADER, header).ok());
        ASSERT_TRUE(write(DOWN_CAPMT, avf_pattern(14848, 6)).ok());
        sleep(100 * sim::MILLISECOND);
        expect_sound();
        const pxfcheck::File copy = file(0);
        ASSERT_EQ(copy.data.size(), 1024u) << "1000 bytes are two sectors";
        EXPECT_EQ(Bytes(copy.data.begin(), copy.data.begin() + 1000), data);
        // The last sector is filled up with zeros: 1024 - 1000 = 24 bytes.
        EXPECT_EQ(Bytes(copy.data.begin() + 1000, copy.data.end()), Bytes(24, 0));
        const uint8_t *h = copy.header.data();
        // The size follows from the stream received, two sectors, and not from the 999999 in the
        // header.
        EXPECT_EQ(be32(h + FH_FILE_SIZE), 2u);
        EXPECT_EQ(be16(h + FH_TAIL_LENGTH), 14848);
        EXPECT_EQ(be16(h + FH_HEADER_INDEX), copy.index);
        EXPECT_EQ(be32(h + FH_RESUME_SECTOR), 0u);
        EXPECT_EQ(Bytes(copy.header.begin() + 2560, copy.header.end()), avf_pattern(14848, 6));
    });
}

TEST_F(UsbRecordings, ANackDuringTheStreamLeavesNoRecording)
{
    run([&] {
        start();
        record("kept", avf_pattern(512 * 4, 1));
        // The request goes alone, because the test sends the frames itself and ends them with a
        // nack.
        ASSERT_TRUE(request(DOWN_STREAM).ok());
        for (const Bytes &f : UsbPc::frames_of(avf_pattern(3 * 65536, 2), 0, true))
            ASSERT_TRUE(bulk_out(f).ok());
        // The nack continues the numbering of the data. 196608 bytes make 25 frames, numbered 0 to
        // 24, so it carries 25; with another number it would be refused as out of sequence.
        pc.set_send_sequence(uint16_t(UsbPc::frames_of(avf_pattern(3 * 65536, 2), 0).size()));
        ASSERT_TRUE(test::usb_pc_wait(*this, [&](UsbPc::Done d) { pc.send_nack(d); }).ok());
        sleep(500 * sim::MILLISECOND);
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        // What remains is "kept"; the recording begun for the stream has been removed.
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        expect_sound();
        // The header and tail that follow have no recording to go to.
        const Bytes before = header_slot(0, PXF_HEADER_SLOT_SECTORS);
        debug_on();
        take_console();
        // The control transfer still succeeds. The refusal shows in the console lines and in the
        // unchanged header slot.
        EXPECT_TRUE(request(DOWN_HEADER).ok());
        EXPECT_TRUE(request(DOWN_CAPMT).ok());
        sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(header_slot(0, PXF_HEADER_SLOT_SECTORS), before);
        EXPECT_THAT(take_console(), AllOf(HasSubstr("Error drv/minta/usb/usb 2190: error\n"),
                                          HasSubstr("Error drv/minta/usb/usb 2272: error\n")));
    });
}

TEST_F(UsbRecordings, AFullVolumeTakesNoDownload)
{
    run([&] {
        start();
        // Fill every block.
        pxf_file_handle *big = nullptr;
        ASSERT_GE(drv_fs_fopen(&big, 0xFFFF, "big", PXF_MODE_WRITE), 0);
        uint8_t *buffer = dma_buffer(1040 * 512);
        // The write in the condition does the work and the loop ends with the first one that
        // fails, so the body is empty.
        for (uint32_t at = 0; drv_fs_fwrite(big, at, 1040, buffer, 1) == 0; at += 1040) {
        }
        ASSERT_EQ(drv_fs_fclose(big), 0);
        pxf_file_handle *none = nullptr;
        // Confirms that the volume is really full before the download is tried; otherwise the
        // download could succeed and the test would prove nothing.
        ASSERT_LT(drv_fs_fopen(&none, 0xFFFF, "more", PXF_MODE_WRITE), 0);
        debug_on();
        take_console();
        const Bytes before = header_slot(1, PXF_HEADER_SLOT_SECTORS);
        // The request is answered before the recording is opened, so the PC sees success; the
        // failure appears in the console and in the busy word's return to 0.
        EXPECT_TRUE(request(DOWN_STREAM).ok());
        sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_THAT(take_console(), HasSubstr("drv/minta/usb/usb 2366: error\n"));
        EXPECT_TRUE(request(DOWN_HEADER).ok());
        sleep(100 * sim::MILLISECOND);
        EXPECT_EQ(header_slot(1, PXF_HEADER_SLOT_SECTORS), before);
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        EXPECT_EQ(count, 1u);
        expect_sound();
    });
}

// ---- The throughput tests

TEST_F(UsbRecordings, TheUploadTestSends8MegabytesOfCountingBytes)
{
    run([&] {
        start();
        debug_on();
        take_console();
        const UsbPc::Message message = read(UPLOAD_TEST);
        ASSERT_TRUE(message.ok()) << message.error;
        ASSERT_EQ(message.data.size(), 8'388'608u);
        // The test sends 128 pieces of 65536 bytes, each cut into frames on its own: 9 frames a
        // piece, 1152 in all.
        EXPECT_EQ(message.frames, 128u * 9u);
        // Checks a sample of about 2050 bytes. The step is odd, so the sample runs through all 256
        // byte values.
        for (size_t i = 0; i < message.data.size(); i += 4093)
            ASSERT_EQ(message.data[i], uint8_t(i)) << i;
        EXPECT_THAT(take_console(), HasSubstr("usb upload size: 8388608 byte\n"));
    });
}

TEST_F(UsbRecordings, TheDownloadTestPointsAtAWrongByte)
{
    run([&] {
        start();
        debug_on();
        take_console();
        Bytes data(3 * 65536);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i);
        // Byte 70000 is byte 4464 of the second 65536-byte piece and should be 0x70. Each byte is
        // compared with the one before it, so a single wrong byte is reported twice: as the second
        // of one pair and the first of the next.
        data[70000] = 0x55;
        ASSERT_TRUE(write(DOWNLOAD_TEST, data).ok());
        sleep(100 * sim::MILLISECOND);
        const std::string console = take_console();
        EXPECT_THAT(console, HasSubstr("\n read size = 65536 new_usb_main_recv error! "
                                       "p_buf[4463]=0x6f p_buf[4464]=0x55\n"));
        EXPECT_THAT(console, HasSubstr("\n read size = 65536 new_usb_main_recv error! "
                                       "p_buf[4464]=0x55 p_buf[4465]=0x71\n"));
        EXPECT_THAT(console, HasSubstr("new usb main recv data total size = 196608\n"));
    });
}

// ---- The debug menu's framed words

TEST_F(UsbRecordings, TheDebugMenuSendsAndReceivesFrames)
{
    run([&] {
        start();
        g_usb_new_main_active = 1;
        take_console();
        usb_debug_menu("new_usb_state");
        EXPECT_THAT(take_console(), HasSubstr("g_usb_new_main_tx_size = "));
        UsbPc::Message nack;
        bool finished = false;
        pc.reset_sequences();
        new_usb_main_begin_send();
        pc.read_message([&](const UsbPc::Message &m) {
            nack = m;
            finished = true;
        });
        usb_debug_menu("new_main_send_nack");
        while (!finished)
            sleep(10 * sim::MILLISECOND);
        EXPECT_EQ(nack.end, UsbPc::Message::End::Nack);
        // Sent twice to see both states, which also leaves the messages off as they were.
        usb_debug_menu("avf_up_down_dbg");
        usb_debug_menu("avf_up_down_dbg");
        EXPECT_THAT(take_console(), HasSubstr("avf up down debug: on\navf up down debug: off\n"));
        new_usb_main_begin_recv();
        bool sent = false;
        pc.set_send_sequence(0);
        // 20000 bytes are three frames. `sent` turns true once the device has taken them all,
        // which shows that the menu's receive went on to the end of the message.
        pc.send_message(avf_pattern(20000, 1), [&](const UsbPc::Result &r) { sent = r.ok(); });
        usb_debug_menu("recv");
        sleep(100 * sim::MILLISECOND);
        EXPECT_TRUE(sent);
    });
}

// ---- Damage of every kind, seeded

TEST_F(UsbRecordings, DamagedFramesAndRequestsLeaveTheVolumeSound)
{
    run([&] {
        start();
        record("seed", avf_pattern(512 * 300, 1));
        // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
        // Adding or removing a call to random() changes all the rounds after it.
        std::mt19937 random(61);
        const uint16_t requests[] = {LIST,       HEADER,      CAPMT,         STREAM,
                                     CANCEL,     UPLOAD_TEST, DOWNLOAD_TEST, DOWN_HEADER,
                                     DOWN_CAPMT, DOWN_STREAM};
        for (int round = 0; round < 40; ++round) {
            const uint16_t r = requests[random() % std::size(requests)];
            const bool reads =
                r == LIST || r == HEADER || r == CAPMT || r == STREAM || r == UPLOAD_TEST;
            // Indexes 0 to 2 mix valid requests with ones beyond the end of the table, since the
            // volume starts with one recording.
            const Bytes stage = (r == HEADER || r == CAPMT || r == STREAM)
                                    ? UsbPc::index_stage(uint16_t(random() % 3))
                                    : Bytes{};
            if (r == UPLOAD_TEST)
                continue; // 8 MB: long, and tested above
            pc.framed_request(r, stage, [](const UsbPc::Result &) {});
            if (reads) {
                bool finished = false;
                pc.read_message([&](const UsbPc::Message &) { finished = true; });
                // One read in four is interrupted by pulling the cable at a random moment within
                // 300 ms; the PC must enumerate again before it can make the next request.
                if (random() % 4 == 0) {
                    sleep(sim::Time(random() % 300) * sim::MILLISECOND);
                    pc.unplug();
                    sleep(100 * sim::MILLISECOND);
                    ASSERT_TRUE(test::usb_pc_enumerate(*this, pc));
                } else {
                    while (!finished)
                        sleep(10 * sim::MILLISECOND);
                }
            } else if (r != CANCEL) {
                std::vector<Bytes> frames =
                    UsbPc::frames_of(avf_pattern(size_t(random() % 70000), uint8_t(round)), 0);
                for (Bytes &f : frames) {
                    // One frame in eight gets a random byte among its first eight, and one in
                    // eight is cut short, possibly to nothing. The others stay whole.
                    switch (random() % 8) {
                    case 0:
                        f[random() % 8] = uint8_t(random());
                        break;
                    case 1:
                        f.resize(random() % f.size());
                        break;
                    default:
                        break;
                    }
                    if (random() % 10 == 0)
                        continue; // a missing frame
                    // A message here has at most 9 frames. With a limit of 1 s each, even frames
                    // given up one after another are gone within the 12 s at the end of the round.
                    pc.bulk_out(
                        f, [](const UsbPc::Result &) {}, 1 * sim::SECOND);
                }
                if (random() % 5 == 0) {
                    sleep(sim::Time(random() % 200) * sim::MILLISECOND);
                    pc.unplug();
                    sleep(100 * sim::MILLISECOND);
                    ASSERT_TRUE(test::usb_pc_enumerate(*this, pc));
                }
            }
            // Whatever came, the receiver is free again within the frames' time-out.
            sleep(12 * sim::SECOND);
            ASSERT_EQ(usb_get_hdd_busy(), 0) << round;
            ASSERT_EQ(usb_avf_upload_running(), 0) << round;
        }
        expect_sound();
        EXPECT_TRUE(read(LIST).ok());
    });
}

} // namespace

namespace
{

/// Room for a thousand recordings: each takes a block when it is made.
class UsbRecordingsOnALargeDisk : public UsbRecordings
{
protected:
    UsbRecordingsOnALargeDisk() : UsbRecordings(7'800'000) {}
};

TEST_F(UsbRecordingsOnALargeDisk, WithoutAFreeNameTheReceivedNameStays)
{
    run([&] {
        start();
        char name[24];
        // Takes every suffix from 001 to 999, so none is left of the kind that made "Evening
        // News-001" in the copy test. The thousandth name has four digits, as %03d sets just the
        // minimum width.
        for (int n = 1; n <= 1000; ++n) {
            std::snprintf(name, sizeof name, "Full-%03d", n);
            pxf_file_handle *file = nullptr;
            ASSERT_GE(drv_fs_fopen(&file, 0xFFFF, name, PXF_MODE_WRITE), 0) << n;
            ASSERT_EQ(drv_fs_fclose(file), 0);
        }
        ASSERT_TRUE(write(DOWN_STREAM, avf_pattern(512, 1)).ok());
        Bytes header(2560, 0);
        std::memcpy(header.data() + FH_FILE_NAME, "Full", 4);
        ASSERT_TRUE(write(DOWN_HEADER, header).ok());
        sleep(100 * sim::MILLISECOND);
        char got[40] = {};
        // Table indexes 0 to 999 belong to the recordings made above, so the download is entry
        // 1000.
        drv_fs_get_file_info(1000, got, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(got, "Full");
        expect_sound();
    });
}

} // namespace
