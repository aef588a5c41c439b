// USB downloads and the disk on the whole firmware, on the receiver set up with the demo
// network's channels: a store that no format made takes no file and the disk stays as it was; the
// menu's format makes the store, whose files outlive a power cycle, and the volume checkers find
// nothing on the disk afterwards. The simulated PC sends only the store files that mediapack
// makes.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mw/appl_fs/appl_fs.h"
#include "mw/usb/usb_file.h"
#include "sim/usb_pc.h"
#include "tests/support/files.h"
#include "tests/support/usb_pc_testing.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tools/applcheck/appl_check.h"
#include "tools/pxfcheck/pxf_check.h"
#include "ui/framework/ui.h"
#include "ui/pvr/pvr.h"

namespace
{

using sim::UsbPc;
using testing::ElementsAre;
using testing::IsEmpty;

struct Status {
    uint32_t total;
    uint8_t workout;
    bool operator==(const Status &) const = default;
};

void PrintTo(const Status &status, std::ostream *out)
{
    *out << "{" << status.total << ", " << int(status.workout) << "}";
}

/// A store file that tools/mediapack made at build time.
UsbPc::Bytes song(const char *name)
{
    const std::string bytes = test::read_file(std::string(MEDIA_SONGS) + "/" + name);
    return {bytes.begin(), bytes.end()};
}

/// The parts of a sparse disk image that hold data, with their offsets: what was ever written.
std::string written_parts(const std::filesystem::path &image)
{
    std::string parts;
    const int fd = ::open(image.c_str(), O_RDONLY);
    if (fd < 0)
        return "cannot open " + image.string();
    for (off_t at = 0;;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        parts += std::to_string(data) + ":";
        std::string bytes(size_t(hole - data), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), data) != ssize_t(bytes.size()))
            parts += "unreadable";
        parts += bytes;
        at = hole;
    }
    ::close(fd);
    return parts;
}

class UsbDiskOnTheDemoChannels : public system_testing::DemoChannelsTest
{
protected:
    /// Sends a file with the unframed download; the status packets it got.
    std::vector<Status> send(UsbPc &pc, const char *name, const UsbPc::Bytes &data,
                             uint32_t fav = 0)
    {
        std::vector<Status> seen;
        test::usb_pc_wait(*machine, [&](UsbPc::Done done) {
            UsbPc::Download download;
            download.header = UsbPc::file_header(name, uint32_t(data.size()), fav, 1, 1);
            download.data = data;
            download.on_status = [&](uint32_t total, uint8_t workout) {
                seen.push_back({total, workout});
            };
            download.done = done;
            pc.download(std::move(download));
        });
        return seen;
    }
    /// The recording volume and the store as the checkers outside the firmware read them.
    void expect_disk_sound(bool store_formatted)
    {
        sim::DiskImage &image = machine->board.disk()->image();
        const auto read = [&](uint64_t lba, uint32_t count, uint8_t *out) {
            return image.read(lba, count, out);
        };
        const pxfcheck::Report volume = pxfcheck::check(image.sectors(), read);
        EXPECT_TRUE(volume.ok()) << testing::PrintToString(volume.errors);
        const applcheck::Report store = applcheck::check(read);
        EXPECT_THAT(store.errors, IsEmpty());
        EXPECT_EQ(store.formatted, store_formatted);
    }
    static void copy_demo_state(const std::filesystem::path &state)
    {
        for (const char *image : {"eeprom.bin", "flash.bin"})
            std::filesystem::copy_file(std::filesystem::path(DEMO_CHANNELS) / image, state / image);
    }

    test::TempDir state;
};

TEST_F(UsbDiskOnTheDemoChannels, AStoreThatNoFormatMadeTakesNoFileAndTheDiskStaysAsItWas)
{
    // The console's "hdd format" makes the recording volume alone.
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        UsbPc pc(machine->board.clock, *machine->board.usb);
        ASSERT_TRUE(test::usb_pc_enumerate(*machine, pc));
        machine->board.disk()->image().sync();
        const std::string before = written_parts(state.path() / "disk.img");
        EXPECT_THAT(send(pc, "one.mp3", song("one.mp3"), 1), ElementsAre(Status{65536, 2}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        sleep(2 * sim::SECOND);
        machine->board.disk()->image().sync();
        EXPECT_TRUE(written_parts(state.path() / "disk.img") == before) << "the disk changed";
        EXPECT_THAT(machine->console(),
                    testing::HasSubstr("file create error.. the store is not formatted\n"));
        expect_disk_sound(false);
    });
}

TEST_F(UsbDiskOnTheDemoChannels, TheMenusFormatMakesAStoreWhoseFilesOutliveAPowerCycle)
{
    copy_demo_state(state.path());
    const char *const names[] = {"one.mp3", "two.mp3", "three.mp3"};
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                // DVR on a disk without a recording volume opens HDD Format.
                press("dvr");
                ASSERT_EQ(ui_current_screen(), hdd_format_handler);
                sleep(3 * sim::SECOND);
                press("right");
                press("up");
                press("ok");
                ASSERT_TRUE(wait_for([] { return ui_current_screen() == hdd_info_handler; }));
                press("exit");
                UsbPc pc(machine->board.clock, *machine->board.usb);
                ASSERT_TRUE(test::usb_pc_enumerate(*machine, pc));
                for (const char *name : names) {
                    const UsbPc::Bytes data = song(name);
                    const std::vector<Status> statuses = send(pc, name, data, 1);
                    ASSERT_FALSE(statuses.empty()) << name;
                    EXPECT_EQ(statuses.back(), (Status{uint32_t(data.size()), 1})) << name;
                }
                sleep(3 * sim::SECOND);
            },
            true);
    });
    test::in_fresh_process([&] {
        boot(
            state.path(), DEMO_NETWORK,
            [&] {
                ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 2), 0);
                std::vector<std::string> listed;
                for (const char *name = drv_fs_appl_find_first("mp3", 3, APPL_FS_READ); name;
                     name = drv_fs_appl_find_next("mp3", 3, APPL_FS_READ))
                    listed.emplace_back(name);
                EXPECT_THAT(listed,
                            testing::UnorderedElementsAre("one.mp3", "two.mp3", "three.mp3"));
                EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 3u);
                expect_disk_sound(true);
            },
            true);
    });
}

TEST(UsbPcStoreFiles, WhatMediapackMadeIsSentAndFfmpegsOwnFileIsNot)
{
    const UsbPc::Bytes packed = song("one.mp3");
    EXPECT_EQ(UsbPc::store_file_refusal("one.mp3", packed), "");
    // ffmpeg's file begins with its ID3 tag; without the tag it begins with a frame.
    UsbPc::Bytes plain = song("one_source.mp3");
    ASSERT_TRUE(plain.size() > 10 && std::memcmp(plain.data(), "ID3", 3) == 0);
    EXPECT_EQ(UsbPc::store_file_refusal("one.mp3", plain),
              "no 512-byte header before an MPEG audio frame");
    const size_t tag =
        10 + (size_t(plain[6]) << 21 | size_t(plain[7]) << 14 | size_t(plain[8]) << 7 | plain[9]);
    plain.erase(plain.begin(), plain.begin() + std::ptrdiff_t(tag));
    ASSERT_EQ(plain[0], 0xFF);
    EXPECT_NE(UsbPc::store_file_refusal("one.mp3", plain), "");
    // The store file's frames are ffmpeg's frames.
    EXPECT_TRUE(std::equal(packed.begin() + 512, packed.end(), plain.begin(), plain.end()));
}

} // namespace
