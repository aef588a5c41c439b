// Recordings over USB on the whole firmware, on the demo channels with a formatted disk: a
// recording that the engine made of live TV goes up to the simulated PC byte for byte as the
// volume checker reads it from disk.img, the REC key is refused while it does, and the PC's copy
// comes back as a second recording with its own slot and the stream unchanged.
#include <cstring>
#include <filesystem>

#include "drv/common/msg/msg.h"
#include "drv/common/util/endian.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/pxf/pxf.h"
#include "mw/usb/usb_file.h"
#include "sim/usb_pc.h"
#include "tests/support/usb_pc_testing.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tools/pxfcheck/pxf_check.h"

namespace
{

using sim::UsbPc;

// Each helper drives one side of the comparison: read() and write() go through the simulated PC
// and the firmware's USB handling, while on_disk() goes straight to the disk image, so the two
// results are obtained independently.
class UsbRecordingsOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    UsbPc::Message read(UsbPc &pc, uint16_t request, UsbPc::Bytes stage)
    {
        return test::usb_pc_framed_read(*machine, pc, request, std::move(stage));
    }
    bool write(UsbPc &pc, uint16_t request, UsbPc::Bytes payload)
    {
        return test::usb_pc_framed_write(*machine, pc, request, std::move(payload)).ok();
    }
    // Entries count from 0: the test reads the recording it made as entry 0 and the copy as entry
    // 1.
    pxfcheck::File on_disk(uint32_t entry)
    {
        sim::DiskImage &image = machine->board.disk()->image();
        return pxfcheck::read_file(
            image.sectors(),
            [&](uint64_t lba, uint32_t count, uint8_t *out) { return image.read(lba, count, out); },
            entry);
    }
    static uint32_t recordings()
    {
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        return count;
    }

    test::TempDir state;
};

TEST_F(UsbRecordingsOnTheDemoChannels, ARecordingGoesUpByteForByteAndComesBackAsACopy)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        ASSERT_NO_FATAL_FAILURE(record_a_minute());
        ASSERT_EQ(recordings(), 1u);
        const pxfcheck::File original = on_disk(0);
        ASSERT_THAT(original.errors, testing::IsEmpty());
        // Without a size floor, an empty or tiny recording would let the byte comparisons below
        // pass while proving little.
        ASSERT_GT(original.data.size(), 1'000'000u);

        UsbPc pc(machine->board.clock, *machine->board.usb);
        ASSERT_TRUE(test::usb_pc_enumerate(*machine, pc));
        const UsbPc::Message header = read(pc, 0x0623, UsbPc::index_stage(0));
        const UsbPc::Message tail = read(pc, 0x0624, UsbPc::index_stage(0));
        ASSERT_TRUE(header.ok() && tail.ok()) << header.error << tail.error;
        UsbPc::Message stream;
        bool finished = false;
        // Started without waiting, unlike the reads above: the callback only stores the message
        // and sets the flag, leaving the test free to press a key while the transfer runs.
        pc.framed_read(0x0625, UsbPc::index_stage(0), [&](const UsbPc::Message &m) {
            stream = m;
            finished = true;
        });
        // The key must come after the transfer has marked the disk busy; pressed earlier, it could
        // start a recording.
        ASSERT_TRUE(wait_for([] { return usb_is_hdd_busy() == 1; }));
        // The REC key meanwhile starts nothing.
        press("record");
        sleep(3 * sim::SECOND);
        EXPECT_THAT(machine->console(), testing::HasSubstr("because usb use hdd\n"));
        EXPECT_EQ(zel_dvr_is_recording(), 0);
        ASSERT_TRUE(wait_for([&] { return finished; }, 5 * sim::MINUTE));
        ASSERT_TRUE(stream.ok()) << stream.error;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(stream.data == original.data) << "the stream as the disk holds it";
        // The PC having the last data does not show that the firmware has released the disk, so
        // the busy flag is awaited before the copy is sent.
        ASSERT_TRUE(wait_for([] { return usb_get_hdd_busy() == 0; }));

        ASSERT_TRUE(write(pc, 0x0635, stream.data));
        ASSERT_TRUE(write(pc, 0x0633, header.data));
        // The tail read from the original may be empty, in which case its request is not sent.
        if (!tail.data.empty()) {
            ASSERT_TRUE(write(pc, 0x0634, tail.data));
        }
        sleep(sim::SECOND);
        ASSERT_EQ(recordings(), 2u);
        const pxfcheck::File copy = on_disk(1);
        EXPECT_THAT(copy.errors, testing::IsEmpty());
        EXPECT_TRUE(copy.data == original.data) << "the copy's stream";
        const uint8_t *h = copy.header.data();
        // The copy's header carries its own index and name, so the headers are compared field by
        // field and not as a whole.
        EXPECT_EQ(be16(h + FH_HEADER_INDEX), copy.index);
        EXPECT_NE(copy.index, original.index);
        // The size field counts 512-byte units: 1,048,576 bytes of stream give 2048.
        EXPECT_EQ(be32(h + FH_FILE_SIZE), copy.data.size() / 512);
        // The name is a NUL-terminated string from byte 2 on; a recording called News must come
        // back as News-001.
        const std::string name(reinterpret_cast<const char *>(original.header.data() + 2));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(h + 2)), name + "-001");
        EXPECT_EQ(std::memcmp(h + FH_TAIL_LENGTH, original.header.data() + FH_TAIL_LENGTH, 2), 0);
        EXPECT_TRUE(pxfcheck::check(machine->board.disk()->image().sectors(), [&](uint64_t lba,
                                                                                  uint32_t count,
                                                                                  uint8_t *out) {
                        return machine->board.disk()->image().read(lba, count, out);
                    }).ok());
    });
}

} // namespace
