// USB downloads and the disk on the whole firmware, on the receiver set up with the demo
// network's channels: a store that no format made takes no file and the disk stays as it was; the
// menu's format makes the store, whose files outlive a power cycle, and the volume checkers find
// nothing on the disk afterwards. The simulated PC sends only the store files that mediapack
// makes. While a download holds the disk, every recording and playback that a user starts is
// refused with its screen's answer; a reserved recording starts and refuses the download.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/rec_timer/rec_timer_msg.h"
#include "mw/time/time_manager.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"
#include "sim/usb_pc.h"
#include "tests/support/files.h"
#include "tests/support/usb_pc_testing.h"
#include "tests/system/testing/demo_channels_testing.h"
#include "tools/applcheck/appl_check.h"
#include "tools/pxfcheck/pxf_check.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"

namespace
{

using sim::UsbPc;
using testing::ElementsAre;
using testing::IsEmpty;

using Status = test::UsbStatus;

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
    /// Sends a store file of type 1 into folder `fav` + 1; the status packets it got.
    std::vector<Status> send(UsbPc &pc, const char *name, const UsbPc::Bytes &data,
                             uint32_t fav = 0)
    {
        std::vector<Status> seen;
        test::usb_pc_send(*machine, pc, UsbPc::file_header(name, uint32_t(data.size()), fav, 1, 1),
                          data, seen);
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
    /// A download that the test paces: the header, then chunks as the test sends them. Each
    /// chunk keeps the transfer (and the busy word) alive for another 30 s.
    struct PacedDownload {
        UsbPc::Bytes data;
        uint32_t sent = 0;
    };
    bool start_paced(UsbPc &pc, PacedDownload &download, const char *name)
    {
        return test::usb_pc_control(
                   *machine, pc, UsbPc::vendor_write(0x0601, 512),
                   UsbPc::file_header(name, uint32_t(download.data.size()), 0, 1, 1))
            .ok();
    }
    bool chunk(UsbPc &pc, PacedDownload &download, uint32_t n)
    {
        const UsbPc::Bytes request = {0, 0, 0, uint8_t(n), uint8_t(n >> 8), 0};
        if (!test::usb_pc_control(*machine, pc, UsbPc::vendor_write(0x0602, 6), request).ok())
            return false;
        const UsbPc::Bytes bytes(download.data.begin() + download.sent,
                                 download.data.begin() + download.sent + n);
        download.sent += n;
        return test::usb_pc_wait(*machine, [&](UsbPc::Done done) { pc.bulk_out(bytes, done); })
            .ok();
    }
    /// The status packet after a block.
    Status status(UsbPc &pc) { return test::usb_pc_status(*machine, pc); }
    /// The rest of the current 64 KB block.
    bool finish_block(UsbPc &pc, PacedDownload &download)
    {
        const uint32_t end =
            std::min<uint32_t>((download.sent / 65536 + 1) * 65536, uint32_t(download.data.size()));
        return chunk(pc, download, end - download.sent);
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

// While a download holds the disk: the REC key and the time shift key in live TV and REC in the
// channel list give their pop-up, a recording of the list does not play, nor does a play that a
// task asks the DVR manager for; the file goes in afterwards, and REC then records.
TEST_F(UsbDiskOnTheDemoChannels, UserStartedRecordingAndPlaybackAreRefusedWhileADownloadRuns)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        ASSERT_EQ(drv_fs_appl_format(), 0);
        // A recording for the list.
        ASSERT_NO_FATAL_FAILURE(record_a_minute());

        UsbPc pc(machine->board.clock, *machine->board.usb);
        ASSERT_TRUE(test::usb_pc_enumerate(*machine, pc));
        PacedDownload download{song("one.mp3")};
        ASSERT_TRUE(start_paced(pc, download, "one.mp3"));
        ASSERT_TRUE(chunk(pc, download, 1000));
        ASSERT_EQ(usb_is_hdd_busy(), 1);
        const auto refusals = [&](const char *text) {
            const std::string console = machine->console();
            size_t count = 0;
            for (size_t at = console.find(text); at != console.npos;
                 at = console.find(text, at + 1))
                ++count;
            return count;
        };
        const char *const no_record = "channel list : can't record , because usb use hdd\n";

        // REC, then TIME SHIFT: the live pop-up that USB holds the disk.
        for (const char *key : {"record", "timeshift"}) {
            const size_t before = refusals(no_record);
            press(key);
            EXPECT_EQ(refusals(no_record), before + 1) << key;
            EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_ICON_MESSAGE)) << key;
            sleep(3 * sim::SECOND);
            EXPECT_EQ(zel_dvr_is_recording(), 0) << key;
            EXPECT_EQ(zel_dvr_get_play_mode(), 0) << key;
            EXPECT_EQ(ui_current_screen(), livetv_handler) << key;
            ASSERT_TRUE(chunk(pc, download, 1000));
        }

        // REC in the channel list (OK opens it): the same pop-up.
        press("ok");
        ASSERT_EQ(ui_current_screen(), channel_color_key_real_action);
        const size_t before = refusals(no_record);
        press("record");
        EXPECT_EQ(refusals(no_record), before + 1);
        EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_ICON_MESSAGE));
        sleep(3 * sim::SECOND);
        EXPECT_EQ(zel_dvr_is_recording(), 0);
        press("exit");
        ASSERT_EQ(ui_current_screen(), livetv_handler);
        ASSERT_TRUE(chunk(pc, download, 1000));

        // OK on the list's recording: the list's pop-up.
        press("dvr");
        ASSERT_EQ(ui_current_screen(), pvr_list_handler);
        press("ok");
        EXPECT_EQ(refusals("can't play , because usb used by hdd\n"), 1u);
        EXPECT_EQ(osd_popup_get_kind(), uint32_t(OSD_POPUP_ICON_MESSAGE));
        sleep(3 * sim::SECOND);
        EXPECT_EQ(zel_dvr_get_play_mode(), 0);
        EXPECT_EQ(ui_current_screen(), pvr_list_handler);
        press("exit");
        press("exit");
        ASSERT_TRUE(chunk(pc, download, 1000));

        // A play asked of the DVR manager by a task.
        ASSERT_EQ(zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START, 0, 0, 0, 0), 0);
        sleep(3 * sim::SECOND);
        EXPECT_EQ(refusals("dvr manager : can't play , because usb used by hdd\n"), 1u);
        EXPECT_EQ(zel_dvr_get_play_mode(), 0);

        // The file goes in; REC then records.
        ASSERT_EQ(usb_is_hdd_busy(), 1);
        while (download.sent < download.data.size()) {
            ASSERT_TRUE(finish_block(pc, download));
            EXPECT_EQ(status(pc), (Status{download.sent, 1}));
        }
        EXPECT_EQ(usb_is_hdd_busy(), 0);
        press("record");
        EXPECT_TRUE(wait_for([] { return zel_dvr_is_recording() == 1; }));
        expect_disk_sound(true);
    });
}

// A reserved recording is due while a download holds the disk: it starts, and the download's next
// block is refused with result 4, writing nothing of the file.
TEST_F(UsbDiskOnTheDemoChannels, AReservedRecordingStartsDuringADownloadWhichIsThenRefused)
{
    boot_on_a_formatted_disk(state.path(), DEMO_CHANNELS, DEMO_NETWORK, [&] {
        ASSERT_EQ(drv_fs_appl_format(), 0);
        const uint32_t now = time_get_local_packed();
        auto *item = static_cast<uint8_t *>(kernel::malloc(RR_ITEM_BYTES));
        ASSERT_NE(item, nullptr);
        reserved_rec_item_clear(item);
        rr_set_channel(item, get_cur_ch_index());
        rr_set_update_type(item, RR_ONCE);
        rr_set_start(item, now + 2);
        rr_set_end(item, now + 4);
        rr_set_name(item, "Rezervace-001");
        ASSERT_EQ(zel_send_msg_to_rec_timer_manager(MSG_RTM_ADD_ITEM,
                                                    reinterpret_cast<uint32_t>(item), 0, 0, 0),
                  0);
        ASSERT_TRUE(wait_for([] { return reserved_rec_get_count() == 1; }));

        UsbPc pc(machine->board.clock, *machine->board.usb);
        ASSERT_TRUE(test::usb_pc_enumerate(*machine, pc));
        PacedDownload download{song("one.mp3")};
        ASSERT_TRUE(start_paced(pc, download, "one.mp3"));
        // Chunks every 10 s until the reserved recording runs (its question times out to Yes).
        for (int i = 0; i < 30 && zel_dvr_is_recording() == 0; ++i) {
            ASSERT_TRUE(chunk(pc, download, 1000));
            ASSERT_EQ(usb_is_hdd_busy(), 1);
            sleep(10 * sim::SECOND);
        }
        ASSERT_EQ(zel_dvr_is_recording(), 1);
        ASSERT_TRUE(finish_block(pc, download));
        EXPECT_EQ(status(pc), (Status{65536, 4}));
        EXPECT_EQ(usb_get_hdd_busy(), 0);
        sleep(3 * sim::SECOND);
        EXPECT_EQ(zel_dvr_is_recording(), 1);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        EXPECT_EQ(drv_fs_appl_get_file_num(APPL_FS_READ, "mp3"), 0u);
        expect_disk_sound(true);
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
