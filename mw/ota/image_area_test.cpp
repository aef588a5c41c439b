// Tests of the image area's write: what the flash and the settings hold, also after a power cut.
#include "mw/ota/image_area.h"

#include "mw/db/ota_block.h"
#include "mw/db/storage.h"
#include "mw/db/testing/db_fixture_testing.h"

namespace
{

using namespace test;
using testing::HasSubstr;

// The area's 1441792 bytes make 22 of these blocks.
constexpr uint32_t BLOCK = 0x10000;
/// One erase and the word programs of a block.
constexpr unsigned BLOCK_OPERATIONS = 1 + BLOCK / 2;
constexpr uint16_t OLD_VERSION = 0x0105, NEW_VERSION = 0x0107;
constexpr char CUT_LINE[] = "ota image incomplete, write flag 0x33\n";

// The shifted term adds 128 from one block to the next, so a block written in its neighbour's
// place would not compare equal.
Bytes image_of(uint32_t length)
{
    Bytes image(length);
    for (uint32_t i = 0; i < length; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return image;
}

/// What the area's first blocks hold after a whole write.
Bytes written(const Bytes &image)
{
    // Rounds the size up to whole blocks: 65537 bytes become 131072, the added ones zero.
    Bytes blocks = image;
    blocks.resize((image.size() + BLOCK - 1) / BLOCK * BLOCK, 0);
    return blocks;
}

// Kept at file level because the progress callback is a plain function pointer, and a lambda that
// captures cannot become one.
std::vector<std::pair<uint32_t, uint32_t>> progress_seen;

int write(const Bytes &image)
{
    progress_seen.clear();
    return ota_image_write(
        image.data(), static_cast<uint32_t>(image.size()), NEW_VERSION, NEW_VERSION,
        [](uint32_t done, uint32_t total) { progress_seen.emplace_back(done, total); });
}

class ImageArea : public DatabaseTest
{
protected:
    /// The flash outside the area's first `blocks` blocks, which a write must leave as it was.
    Bytes outside(uint32_t blocks) const
    {
        // Two pieces are joined: from the start of the flash to the area, and from the end of the
        // written blocks to the top at 0x80000000.
        const uint32_t end = OTA_IMAGE_AREA_ADDRESS + blocks * BLOCK;
        return flash_at(sim::NorFlash::BASE, OTA_IMAGE_AREA_ADDRESS - sim::NorFlash::BASE) +
               flash_at(end, 0x80000000u - end);
    }

    // The two version words lie at EEPROM bytes 132 and 150, high byte first, so 0x0107 reads as
    // 01 07.
    Bytes versions() const { return eeprom_at(132, 2) + eeprom_at(150, 2); }
};

TEST_F(ImageArea, WritesTheImageThenZerosAndStoresTheVersionsAfterTheFlag)
{
    run_empty([&] {
        ota_set_sw_version(OLD_VERSION);
        // One byte more than a block, so the second block holds a single image byte followed by
        // 65535 zeros.
        const Bytes image = image_of(65537);
        const Bytes before = outside(2);
        ASSERT_EQ(write(image), OTA_IMAGE_WRITTEN);
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, 2 * BLOCK), written(image));
        EXPECT_EQ(outside(2), before);
        EXPECT_EQ(board.flash.erase_log(),
                  (std::vector<uint32_t>{OTA_IMAGE_AREA_ADDRESS, OTA_IMAGE_AREA_ADDRESS + BLOCK}));
        EXPECT_EQ(progress_seen, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}));
        // EEPROM byte 140 holds the write flag.
        EXPECT_EQ(eeprom_at(140, 1), Bytes{0});
        EXPECT_EQ(versions(), (Bytes{0x01, 0x07, 0x01, 0x07}));
        EXPECT_FALSE(ota_image_check_cut_write());
    });
    EXPECT_EQ(console(), "");
}

// The stored version becomes the program's own just when an image is there, the flag is 0 and both
// words agree; each of the other cases breaks one of these conditions and expects the built-in
// OTA_SW_VERSION.
TEST_F(ImageArea, TheProgramRunsTheVersionOfTheImageAnUpdateWrote)
{
    struct Case {
        const char *name;
        bool write_image;
        uint8_t write_flag;
        uint16_t second_word;
        uint16_t own;
    };
    for (const Case c : {Case{"no image written", false, 0, NEW_VERSION, OTA_SW_VERSION},
                         Case{"an image written", true, 0, NEW_VERSION, NEW_VERSION},
                         Case{"a write cut short", true, 0x33, NEW_VERSION, OTA_SW_VERSION},
                         Case{"words that disagree", true, 0, OLD_VERSION, OTA_SW_VERSION}}) {
        SCOPED_TRACE(c.name);
        // The own version lives on in the running program, so each case gets a process of its own
        // and cannot inherit the one before.
        in_fresh_process([&] {
            run_empty([&] {
                if (c.write_image) {
                    ASSERT_EQ(write(image_of(1000)), OTA_IMAGE_WRITTEN);
                }
                // Set after the write, which has itself stored both words and cleared the flag, so
                // that the case's values are the ones looked at.
                ota_set_sw_version(NEW_VERSION);
                ota_set_sw_version2(c.second_word);
                ota_set_write_flag(c.write_flag);
                EXPECT_EQ(ota_image_note_own_version(), c.own);
                EXPECT_EQ(ota_own_sw_version(), c.own);
                // After this call both stored words are expected to equal the own version, even
                // where they disagreed before.
                db_init_channel_list_view(0);
                EXPECT_EQ(ota_get_sw_version(), c.own);
                EXPECT_EQ(ota_get_sw_version2(), c.own);
            });
        });
    }
}

TEST_F(ImageArea, FillsTheWholeAreaAndRefusesAnEmptyOrLargerImage)
{
    run_empty([&] {
        // A value that the write routine does not itself store, so finding it again shows that a
        // refused image left the flag alone.
        ota_set_write_flag(0x44);
        EXPECT_EQ(write({}), OTA_IMAGE_BAD_SIZE);
        EXPECT_EQ(write(image_of(OTA_IMAGE_AREA_SIZE + 1)), OTA_IMAGE_BAD_SIZE);
        EXPECT_TRUE(board.flash.erase_log().empty());
        EXPECT_EQ(eeprom_at(140, 1), Bytes{0x44});

        const Bytes image = image_of(OTA_IMAGE_AREA_SIZE);
        const Bytes before = outside(22);
        ASSERT_EQ(write(image), OTA_IMAGE_WRITTEN);
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, OTA_IMAGE_AREA_SIZE), image);
        EXPECT_EQ(outside(22), before);
        EXPECT_EQ(board.flash.erase_log().size(), 22u);
    });
}

TEST_F(ImageArea, WritesABlockAgainOnceAndKeepsTheFlagWhenItStillFails)
{
    run_empty([&] {
        const Bytes image = image_of(3 * BLOCK);
        const uint32_t second = OTA_IMAGE_AREA_ADDRESS + BLOCK;
        // The first erase of the second block fails and the repeat succeeds, hence two erases of
        // that block and a whole image.
        board.flash.fail_erase(second, 1);
        ASSERT_EQ(write(image), OTA_IMAGE_WRITTEN);
        EXPECT_EQ(board.flash.erase_count(second), 2u);
        EXPECT_EQ(flash_at(OTA_IMAGE_AREA_ADDRESS, 3 * BLOCK), image);

        // The successful write stored the new version, so the old one is put back to show that a
        // failed write leaves it.
        ota_set_sw_version(OLD_VERSION);
        ota_set_sw_version2(OLD_VERSION);
        // Two failures use up both attempts. The block's erase count goes from 2 to 4, while the
        // third block keeps the single erase of the first write.
        board.flash.fail_erase(second, 2);
        EXPECT_EQ(write(image), OTA_IMAGE_FLASH_FAILED);
        EXPECT_EQ(board.flash.erase_count(second), 4u);
        EXPECT_EQ(board.flash.erase_count(second + BLOCK), 1u) << "nothing after the failed block";
        EXPECT_EQ(eeprom_at(140, 1), Bytes{0x33});
        EXPECT_EQ(versions(), (Bytes{0x01, 0x05, 0x01, 0x05}));
    });
    EXPECT_THAT(console(), HasSubstr("the image block at 0x7fe30000 cannot be written"));
}

// Each row of CUTS sets one of the two numbers and leaves the other 0. `after_operations` counts
// erases and word programs together, `in_erase` counts erases from 1.
struct Cut {
    const char *name;
    unsigned after_operations;
    unsigned in_erase;
};

/// A write of three blocks, the last one half image and half zeros.
constexpr uint32_t CUT_IMAGE = 2 * BLOCK + BLOCK / 2;

// A block takes 32769 operations, one erase and 32768 words. The last block's image half is 16384
// words, so the cut in its zeros comes after 2 * 32769 + 1 + 16384 + 100 = 82023 operations, and
// the one at the last word after 98306 of 98307.
constexpr Cut CUTS[] = {
    {"InFirstErase", 0, 1},
    {"AfterFirstErase", 1, 0},
    {"InFirstBlock", 1 + 1000, 0},
    {"BetweenBlocks", BLOCK_OPERATIONS, 0},
    {"InSecondErase", 0, 2},
    {"InLastBlocksImage", 2 * BLOCK_OPERATIONS + 1 + 100, 0},
    {"InLastBlocksZeros", 2 * BLOCK_OPERATIONS + 1 + BLOCK / 4 + 100, 0},
    {"AtTheLastWord", 3 * BLOCK_OPERATIONS - 1, 0},
};

class ImageAreaPowerCut : public testing::TestWithParam<Cut>
{
};

// Two processes share one state directory: the first loses power during the write, and the second
// starts from the flash and settings it left.
TEST_P(ImageAreaPowerCut, IsFoundAtStartUpAndTheNextWriteIsWhole)
{
    const Cut &cut = GetParam();
    const TempDir state;
    const Bytes image = image_of(CUT_IMAGE);
    in_fresh_process([&] {
        Machine machine({.state_dir = state.path()});
        // The run must end in something other than an ordinary stop; otherwise the cut did not
        // happen and the second half would prove nothing.
        EXPECT_NE(machine.run_until_halt([&] {
            start_database();
            ota_set_sw_version(OLD_VERSION);
            ota_set_sw_version2(OLD_VERSION);
            // Armed once the database has started and the old versions are stored, so that the cut
            // falls in the image write.
            machine.board.flash.cut_power_after(cut.after_operations);
            machine.board.flash.cut_power_in_erase(cut.in_erase);
            write(image);
        }),
                  sim::Halt::Stopped);
    });

    in_fresh_process([&] {
        Machine machine({.state_dir = state.path()});
        const auto outside = [&] {
            const uint32_t end = OTA_IMAGE_AREA_ADDRESS + 3 * BLOCK;
            const auto low =
                machine.board.flash.bytes().first(OTA_IMAGE_AREA_ADDRESS - sim::NorFlash::BASE);
            const auto high = machine.board.flash.bytes(end);
            return Bytes(low.begin(), low.end()) + Bytes(high.begin(), high.end());
        };
        machine.run([&] {
            start_database();
            EXPECT_TRUE(ota_image_check_cut_write());
            EXPECT_EQ(ota_get_return_value(), OTA_RESULT_IMAGE_INVALID);
            EXPECT_EQ(ota_get_sw_version(), 0);
            EXPECT_EQ(ota_get_sw_version2(), 0);
            // Taken after start-up, so that anything the database does to its own blocks while
            // starting is not blamed on the image write.
            const Bytes unchanged = outside();

            ASSERT_EQ(write(image), OTA_IMAGE_WRITTEN);
            EXPECT_EQ(outside(), unchanged);
            EXPECT_FALSE(ota_image_check_cut_write());
        });
        EXPECT_THAT(machine.console(), HasSubstr(CUT_LINE));
        const auto eeprom = machine.board.eeprom.bytes();
        EXPECT_EQ(eeprom[140], 0);
        // The return value stays at 0x25 after the good write, since ota_image_write() clears the
        // flag and stores the versions but does not touch this value.
        EXPECT_EQ(eeprom[143], OTA_RESULT_IMAGE_INVALID);
        const auto area = machine.board.flash.bytes(OTA_IMAGE_AREA_ADDRESS).first(3 * BLOCK);
        EXPECT_EQ(Bytes(area.begin(), area.end()), written(image));
    });
}

// The rows' names become part of the test names, so they must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(, ImageAreaPowerCut, testing::ValuesIn(CUTS),
                         [](const auto &info) { return info.param.name; });

} // namespace
