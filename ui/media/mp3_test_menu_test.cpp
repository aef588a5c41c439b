// Tests of the console's MP3 test players.
#include "ui/media/mp3_test_menu.h"

#include <memory>
#include <string>
#include <vector>

#include "drv/minta/ata/ata.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "mw/appl_fs/appl_fs.h"
#include "tests/support/files.h"
#include "tests/support/machine.h"
#include "ui/media/testing/store_testing.h"

namespace
{

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class Mp3Console : public media_testing::StoreTest
{
protected:
    void run(const std::function<void()> &body)
    {
        StoreTest::run([&] {
            decoder_mem_map = mpeg_a_start_up_record();
            body();
        });
    }

    /// Lets the players' tasks run.
    void wait(int seconds) { machine->sleep(seconds * sim::SECOND); }
};

TEST_F(Mp3Console, MissingNamesAndFilesAreReported)
{
    run([&] {
        const std::string wrong = "Incorrect number of arguments was specified\n\r";
        for (auto *menu : {mp3_test_menu, mp2_test_menu}) {
            machine->take_console();
            menu("play");
            menu("play ");
            EXPECT_EQ(machine->take_console(), wrong + wrong);
        }
        mp2_test_menu("debug");
        EXPECT_EQ(machine->take_console(), wrong);

        mp3_test_menu("play x");
        wait(1);
        EXPECT_NE(machine->take_console().find("\nFailed to open file.\n\r"), std::string::npos);

        for (int i = 0; i < 2; ++i) { // the failed play leaves the next one accepted
            mp2_test_menu("play missing.mp3");
            wait(1);
            const std::string out = machine->take_console();
            EXPECT_NE(out.find("\nFailed to open file.\n\r"), std::string::npos);
            EXPECT_NE(out.find("\nADC: missing.mp3 not found\n"), std::string::npos);
        }
        mp2_test_menu(("play " + std::string(300, 'n')).c_str());
        mp3_test_menu(("play " + std::string(300, 'n')).c_str());
        wait(1);
        const std::string out = machine->take_console();
        EXPECT_NE(out.find("\nADC: " + std::string(99, 'n') + " not found\n"), std::string::npos);
        EXPECT_EQ(out.find(std::string(256, 'n')), std::string::npos);

        mp2_test_menu("debug 0");
        EXPECT_EQ(machine->take_console(), "\n\r debug state 0 \n\r");
        mp3h_command_stub();
        mp3_test_menu("help");
        EXPECT_NE(machine->take_console().find("-MP3 Test Menu"), std::string::npos);
    });
}

TEST_F(Mp3Console, TheSecondPlayerPlaysAStoreFileInChunks)
{
    std::string file = test::read_file(std::string(MEDIA_FOLDER) + "/tone.mp3");
    while (file.size() < 100'000)
        file += file;
    file.resize(100'000);
    run([&] {
        const appl_fs_handle handle = drv_fs_appl_create("song.mp3", APPL_FS_WRITE);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(drv_fs_appl_write(handle, file.data(), uint32_t(file.size())), int(file.size()));
        ASSERT_EQ(drv_fs_appl_close(handle), 0);
        machine->take_console();
        mp2_test_menu("play song.mp3");
        wait(10);
        const std::string out = machine->take_console();
        EXPECT_EQ(count(out, "\n\r file song.mp3 read handle"), 4u);
        EXPECT_EQ(count(out, "send message : REMOTE_STOP\n"), 1u);
        EXPECT_NE(out.find("\n\r e2"), std::string::npos);
        EXPECT_NE(out.find("close open file... \n"), std::string::npos);
        EXPECT_NE(out.find("\n\r stop chek"), std::string::npos);
        // A second play is accepted once the first has ended.
        mp2_test_menu("play song.mp3");
        wait(10);
        EXPECT_EQ(machine->take_console().find("Currently playing"), std::string::npos);
    });
    size_t sounding = 0;
    for (size_t i = 0; i < sound.size(); i += 2)
        sounding += sound[i] != 0;
    // Two plays of about 6.2 s of 128 kbit/s frames.
    EXPECT_GT(sounding, size_t(2 * 6 * 48000));
}

} // namespace
