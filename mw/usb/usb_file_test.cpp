// Tests of the unframed USB transfers through the simulated PC: files into the store, software
// images into the image area, the disk questions and the busy word.
#include "mw/usb/usb_file.h"

#include <random>
#include <string>

#include "drv/minta/ata/ata.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/usb/usb.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/testing/db_testing.h"
#include "mw/ota/image_area.h"
#include "mw/ota/testing/signed_image_testing.h"
#include "sim/usb_pc.h"
#include "tests/support/machine.h"
#include "tests/support/usb_pc_testing.h"
#include "tools/applcheck/appl_check.h"

using namespace testing;
using sim::UsbPc;
using Bytes = std::vector<uint8_t>;
using test::signed_image;

namespace
{

sim::BoardConfig with_disk()
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 6'700'000;
    return config;
}

Bytes pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8));
    return bytes;
}

using Status = test::UsbStatus;

class UsbTransfer : public testing::Test, public test::Machine
{
protected:
    UsbTransfer() : test::Machine(with_disk()) { time_limit = sim::HOUR; }

    UsbPc::Result sync(const std::function<void(UsbPc::Done)> &start)
    {
        return test::usb_pc_wait(*this, start);
    }
    UsbPc::Result control(const UsbPc::Setup &setup, UsbPc::Bytes out = {})
    {
        return test::usb_pc_control(*this, pc, setup, std::move(out));
    }
    /// Sends a file; the status packets it got.
    std::vector<Status> send(const Bytes &header, const Bytes &data, uint32_t chunk = 32768)
    {
        test::usb_pc_send(*this, pc, header, data, statuses, chunk);
        return statuses;
    }
    uint8_t workout()
    {
        const UsbPc::Result flag = control(UsbPc::vendor_read(0x0503, 8));
        return flag.data.size() == 8 ? flag.data[4] : 0xFF;
    }
    /// The drivers, a store (formatted unless told) and an enumerated device.
    void start(bool format = true)
    {
        test::start_empty_database();
        gpio_init();
        ASSERT_EQ(Ide_init(), 0);
        ASSERT_EQ(appl_file_system_mount(APPL_FS_SIZE), 0);
        if (format) {
            ASSERT_EQ(drv_fs_appl_format(), 0);
        }
        drv_fs_appl_init();
        ASSERT_EQ(drv_usb_init(), 0);
        ASSERT_TRUE(test::usb_pc_enumerate(*this, pc));
    }
    Bytes read_file(const char *name, uint32_t folder)
    {
        drv_fs_appl_change_dir(APPL_FS_READ, folder);
        const appl_fs_handle handle = drv_fs_appl_open(name, APPL_FS_READ, 0);
        if (handle == -1)
            return {};
        Bytes bytes;
        uint8_t buffer[4096];
        for (int n; (n = drv_fs_appl_read(handle, buffer, sizeof buffer)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        drv_fs_appl_close(handle);
        return bytes;
    }
    /// The store as a checker outside the firmware reads it from the disk.
    void expect_store_sound()
    {
        const applcheck::Report report =
            applcheck::check([&](uint64_t lba, uint32_t count, uint8_t *out) {
                return board.disk()->image().read(lba, count, out);
            });
        EXPECT_TRUE(report.ok()) << PrintToString(report.errors);
    }
    /// The store's table, its headers and its first clusters as they lie on the disk.
    Bytes store_sectors()
    {
        const uint32_t count =
            appl_fs_geom.data_lba + 4 * appl_fs_geom.cluster_size - APPL_FS_FAT_LBA;
        Bytes bytes(size_t(count) * 512);
        EXPECT_TRUE(board.disk()->image().read(APPL_FS_FAT_LBA, count, bytes.data()));
        return bytes;
    }
    Bytes flash_at(uint32_t address, size_t length) const
    {
        const auto range = board.flash.bytes(address).first(length);
        return {range.begin(), range.end()};
    }

    UsbPc pc{board.clock, *board.usb};
    std::vector<Status> statuses; ///< of the last send
};

TEST_F(UsbTransfer, StoresAnMp3InItsFolder)
{
    run([&] {
        start();
        const Bytes data = pattern(70000);
        const auto statuses = send(UsbPc::file_header("song.mp3", 70000, 2, 1, 1), data);
        EXPECT_THAT(statuses, ElementsAre(Status{65536, 1}, Status{70000, 1}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_EQ(read_file("song.mp3", 3), data);
        expect_store_sound();
        const UsbPc::Result list = control(UsbPc::vendor_read(0x0501, 128));
        ASSERT_EQ(list.data.size(), 128u);
        EXPECT_EQ(list.data[16], 0);
        EXPECT_EQ(list.data[17], 1);
        EXPECT_EQ(std::string(list.data.begin() + 44, list.data.begin() + 74),
                  "KORVEL_PAL_VKR_CZE_PVR_32C_24M");
    });
}

TEST_F(UsbTransfer, ChunksOf65535AndOneCompleteABlock)
{
    run([&] {
        start();
        const Bytes data = pattern(65537);
        const auto statuses = send(UsbPc::file_header("a.pta", 65537, 0, 1, 1), data, 65535);
        EXPECT_THAT(statuses, ElementsAre(Status{65536, 1}, Status{65537, 1}));
        EXPECT_EQ(read_file("a.pta", 1), data);
    });
}

TEST_F(UsbTransfer, HeadersThatStartNothingLeaveTheBusyWordZero)
{
    const struct {
        uint32_t size, fav;
        uint8_t type, subtype, action;
        uint8_t workout;
        const char *console;
    } cases[] = {
        {10, 8, 1, 1, 1, 2, ""},                    // folder 9
        {0, 0, 1, 1, 1, 2, ""},                     // nothing to send
        {10, 0, 1, 1, 2, 2, ""},                    // delete: no listing
        {10, 0, 5, 1, 1, 0, "Unknown file type\n"}, // workout as before
        {63, 0, 2, 2, 0, 2, ""},                    // an image below 64 bytes
        {1441793, 0, 2, 2, 0, 2, ""},               // an image larger than the area
    };
    run([&] {
        start();
        for (const auto &c : cases) {
            take_console();
            const Bytes header =
                UsbPc::file_header("x.mp3", c.size, c.fav, c.type, c.subtype, c.action);
            ASSERT_TRUE(control(UsbPc::vendor_write(0x0601, 512), header).ok());
            EXPECT_EQ(usb_get_hdd_busy(), 0) << int(c.type);
            if (c.workout != 0) {
                EXPECT_EQ(workout(), c.workout) << int(c.type);
            }
            EXPECT_THAT(take_console(), HasSubstr(c.console));
        }
        EXPECT_TRUE(read_file("x.mp3", 1).empty());
    });
}

TEST_F(UsbTransfer, AnAbandonedTransferEndsAfter30Seconds)
{
    run([&] {
        start();
        const Bytes header = UsbPc::file_header("half.mp3", 200000, 0, 1, 1);
        ASSERT_TRUE(control(UsbPc::vendor_write(0x0601, 512), header).ok());
        ASSERT_TRUE(control(UsbPc::vendor_write(0x0602, 6), {0, 0, 0, 0xFF, 0xFF, 0}).ok());
        ASSERT_TRUE(sync([&](UsbPc::Done done) { pc.bulk_out(pattern(65535), done); }).ok());
        ASSERT_TRUE(control(UsbPc::vendor_write(0x0602, 6), {0, 0, 0, 1, 0, 0}).ok());
        ASSERT_TRUE(sync([&](UsbPc::Done done) { pc.bulk_out({1}, done); }).ok());
        sleep(sim::SECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 1);
        pc.unplug();
        sleep(29 * sim::SECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 1);
        sleep(2 * sim::SECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_TRUE(read_file("half.mp3", 1).empty());
    });
}

TEST_F(UsbTransfer, ANewHeaderDropsTheUnfinishedFile)
{
    run([&] {
        start();
        const Bytes first = UsbPc::file_header("one.mp3", 200000, 0, 1, 1);
        ASSERT_TRUE(control(UsbPc::vendor_write(0x0601, 512), first).ok());
        ASSERT_TRUE(control(UsbPc::vendor_write(0x0602, 6), {0, 0, 0, 0, 0x80, 0}).ok());
        // Part of a chunk: bytes that must not reach the next file.
        ASSERT_TRUE(sync([&](UsbPc::Done done) { pc.bulk_out(Bytes(1000, 0xEE), done); }).ok());
        const Bytes data = pattern(3000);
        EXPECT_THAT(send(UsbPc::file_header("two.mp3", 3000, 0, 1, 1), data),
                    ElementsAre(Status{3000, 1}));
        EXPECT_EQ(read_file("two.mp3", 1), data);
        EXPECT_TRUE(read_file("one.mp3", 1).empty());
    });
}

TEST_F(UsbTransfer, AStatusThatThePcNeverTookIsNotTheNextTransfersFirst)
{
    run([&] {
        start();
        // More bytes than the header announced: the block completes at 1000 and its status waits
        // on endpoint 1 while the rest of the bulk transfer is refused until its time-out.
        const Bytes data = pattern(2000);
        EXPECT_THAT(send(UsbPc::file_header("over.mp3", 1000, 0, 1, 1), data), IsEmpty());
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_EQ(read_file("over.mp3", 1), Bytes(data.begin(), data.begin() + 1000));
        const Bytes song = pattern(70000);
        EXPECT_THAT(send(UsbPc::file_header("song.mp3", 70000, 0, 1, 1), song),
                    ElementsAre(Status{65536, 1}, Status{70000, 1}));
        EXPECT_EQ(read_file("song.mp3", 1), song);
        EXPECT_THAT(send(UsbPc::file_header("next.mp3", 3000, 0, 1, 1), pattern(3000)),
                    ElementsAre(Status{3000, 1}));
        expect_store_sound();
    });
}

TEST_F(UsbTransfer, AStoreThatNoFormatMadeTakesNoFile)
{
    run([&] {
        start(false);
        const Bytes before = store_sectors();
        const Bytes data = pattern(70000);
        take_console();
        EXPECT_THAT(send(UsbPc::file_header("song.mp3", 70000, 0, 1, 1), data),
                    ElementsAre(Status{65536, 2}));
        EXPECT_THAT(take_console(), HasSubstr("file create error.. the store is not formatted\n"));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_EQ(workout(), 2);
        EXPECT_TRUE(store_sectors() == before) << "the store's sectors";
        EXPECT_TRUE(read_file("song.mp3", 1).empty());
        // Type 6 alike; a format then makes the store that takes the file.
        EXPECT_THAT(send(UsbPc::file_header("a.pta", 3000, 0, 6, 1), pattern(3000)),
                    ElementsAre(Status{3000, 2}));
        EXPECT_TRUE(store_sectors() == before) << "the store's sectors";
        ASSERT_EQ(drv_fs_appl_format(), 0);
        EXPECT_THAT(send(UsbPc::file_header("song.mp3", 70000, 0, 1, 1), data),
                    ElementsAre(Status{65536, 1}, Status{70000, 1}));
        EXPECT_EQ(read_file("song.mp3", 1), data);
        expect_store_sound();
    });
}

TEST_F(UsbTransfer, ASignedImageIsWrittenToTheImageAreaAndRestarts)
{
    Bytes image;
    const sim::Halt halt = run_until_halt([&] {
        start();
        image = signed_image(131073 - 64);
        send(UsbPc::file_header("sw.bin", uint32_t(image.size()), 0, 2, 2), image);
        sleep(sim::SECOND);
    });
    EXPECT_EQ(halt, sim::Halt::Reset);
    EXPECT_THAT(statuses, ElementsAre(Status{65536, 1}, Status{131072, 1}, Status{131073, 1}));
    EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, image.size()), image);
}

TEST_F(UsbTransfer, AnImageThatIsNotSignedIsRefused)
{
    run([&] {
        start();
        const Bytes before = flash_at(0x7FE00000, 0x200000);
        Bytes image = signed_image(70000);
        image[100] ^= 1;
        const auto statuses =
            send(UsbPc::file_header("sw.bin", uint32_t(image.size()), 0, 2, 2), image);
        EXPECT_THAT(statuses, ElementsAre(Status{65536, 1}, Status{70064, 2}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_TRUE(board.flash.erase_log().empty());
        EXPECT_EQ(flash_at(0x7FE00000, 0x200000), before);
    });
}

TEST_F(UsbTransfer, SeededFuzzingLeavesTheDeviceUsable)
{
    run([&] {
        start();
        std::mt19937 random(60);
        const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
        for (int round = 0; round < 300; ++round) {
            switch (pick(6)) {
            case 0: {
                // Codes of the standard and beyond, whose low four bits name one.
                const uint8_t request = uint8_t(pick(2) ? pick(16) : pick(256));
                UsbPc::Setup setup{uint8_t(random()), request, uint16_t(random()),
                                   uint16_t(random()), uint16_t(pick(600))};
                if ((setup.request_type & 0x60) == 0 && (setup.request == 5 || setup.request == 9))
                    break; // an address or configuration the PC does not follow
                const size_t data = (setup.request_type & 0x80) ? 0 : pick(600);
                control(setup, Bytes(data, uint8_t(random())));
                break;
            }
            case 1: {
                const Bytes header = UsbPc::file_header(
                    std::string(pick(300), char('a' + pick(26))), pick(200000), pick(12),
                    uint8_t(pick(8)), uint8_t(pick(3)), uint8_t(pick(3)), pick(3));
                control(UsbPc::vendor_write(0x0601, 512), header);
                break;
            }
            case 2: {
                const uint32_t n = pick(70000);
                control(UsbPc::vendor_write(0x0602, 6), {0, 0, 0, uint8_t(n), uint8_t(n >> 8), 0});
                break;
            }
            case 3:
                sync([&](UsbPc::Done done) {
                    pc.bulk_out(Bytes(pick(400), uint8_t(random())), done, 50 * sim::MILLISECOND);
                });
                break;
            case 4:
                control(UsbPc::vendor_read(uint16_t(0x0500 + pick(0x150)), uint16_t(pick(200))));
                break;
            default:
                if (pick(10) == 0) {
                    pc.unplug();
                    sleep(20 * sim::MILLISECOND);
                    pc.plug();
                    sleep(300 * sim::MILLISECOND);
                }
                break;
            }
        }
        pc.unplug();
        sleep(31 * sim::SECOND);
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        pc.plug();
        sleep(sim::SECOND);
        EXPECT_TRUE(pc.enumerated());
        EXPECT_TRUE(board.flash.erase_log().empty());
        // The store still takes a file.
        const Bytes data = pattern(5000);
        EXPECT_THAT(send(UsbPc::file_header("after.mp3", 5000, 0, 1, 1), data),
                    ElementsAre(Status{5000, 1}));
        EXPECT_EQ(read_file("after.mp3", 1), data);
        expect_store_sound();
    });
}

TEST_F(UsbTransfer, ThroughputTestRunsAtHalfFullSpeedAndWritesNothing)
{
    run([&] {
        start();
        usb_bps_test = 1;
        const uint32_t size = 1 << 20;
        const auto statuses =
            send(UsbPc::file_header("fast.mp3", size, 0, 1, 1), pattern(size), 65535);
        ASSERT_EQ(statuses.size(), 16u);
        EXPECT_EQ(statuses.back(), (Status{size, 1}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_TRUE(read_file("fast.mp3", 1).empty());
        const std::string text = console();
        const size_t at = text.find("usb download Bps: ");
        ASSERT_NE(at, text.npos) << text;
        EXPECT_GE(std::stoul(text.substr(at + 18)), 608000u) << text.substr(at);
        EXPECT_THAT(text, HasSubstr("usb bps test start.\nusb bps test end.\n"
                                    "usb download filesize: 1048576\n"));
    });
}

TEST_F(UsbTransfer, ThroughputTestOfAnImageCountsBlocksAndRestartsNothing)
{
    run([&] {
        start();
        usb_bps_test = 1;
        const auto statuses = send(UsbPc::file_header("sw.bin", 131073, 0, 2, 2), pattern(131073));
        EXPECT_EQ(statuses.back(), (Status{131073, 1}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        EXPECT_THAT(console(), HasSubstr("usb download filesize: 131073, blocks: 3\n"
                                         "usb download timen sec: 0\n"));
        EXPECT_TRUE(board.flash.erase_log().empty());
    });
}

} // namespace
