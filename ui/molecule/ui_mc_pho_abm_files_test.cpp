// Tests of the photo album's picture list, favourite folders and rows on the disk's store.
#include "ui/molecule/ui_mc_pho_abm_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "mw/appl_fs/appl_fs.h"
#include "tests/support/files.h"
#include "ui/media/testing/store_testing.h"

namespace
{

// Makes a "pta" file in memory, all zeros but for the title, which starts at byte 3 and is cut to
// 30 bytes. The other header texts stay zero and so read as empty.
std::vector<uint8_t> picture(const std::string &title, size_t bytes = PHO_PICTURE_OFFSET + 100)
{
    std::vector<uint8_t> file(bytes);
    // The title field ends at byte 3 + 30 = 33, so a smaller file gets no title instead of a copy
    // past its end.
    if (bytes >= 33)
        std::memcpy(&file[3], title.data(), std::min<size_t>(title.size(), 30));
    return file;
}

class PhotoFiles : public media_testing::StoreTest
{
protected:
    // Hides the base fixture's `add`: the write directory is changed first, so the base's version
    // stores the file in `folder`. A failed assertion in here or in `reload` ends the helper, not
    // the test that called it.
    static void add(uint32_t folder, const std::string &name, const std::vector<uint8_t> &data)
    {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
        StoreTest::add(name.c_str(), data);
    }
    /// The album's usual reload.
    static void reload(pho_abm_files_view &album)
    {
        // The rows come last because they are made from the list and from the folders' picture
        // counts.
        ASSERT_EQ(pho_abm_build_file_list(&album), 1);
        ASSERT_EQ(pho_abm_sort_file_list(&album), 1);
        ASSERT_EQ(pho_abm_load_favourites(&album), 1);
        ASSERT_EQ(pho_abm_build_rows(&album), 1);
    }
    // The file names in the list's present order, which is what the sort tests compare.
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < pho_file_count; ++i)
            out.push_back(pho_file_list[i].file_name);
        return out;
    }
    void SetUp() override
    {
        // The album's tables are static and outlive a test. Without this, a folder with the same
        // number and picture count as the last test's would keep the old list.
        pho_abm_forget_list();
        for (pho_fav_folder &f : pho_fav_folders)
            f = {};
    }
};

TEST_F(PhotoFiles, AFirstOpeningMakesTheFolderNamesAndListsTheFirstFolderWithPictures)
{
    run([&] {
        // "b.pta" goes in before "a.pta", so that the order by index below can be told from the
        // order by name.
        add(3, "b.pta", picture("Bee"));
        add(3, "a.pta", picture("Ay"));
        add(5, "c.pta", picture("Sea"));
        pho_abm_files_view album{0, PHO_SORT_INDEX, 0, nullptr};
        ASSERT_EQ(pho_abm_load_favourites(&album), 1);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        const appl_fs_handle fav = drv_fs_appl_open("pho_fav_cfg.sys", APPL_FS_READ, 0);
        ASSERT_NE(fav, -1);
        // Eight folder records of 30 bytes each make 240.
        EXPECT_EQ(drv_fs_appl_get_file_size(fav), 240u);
        drv_fs_appl_close(fav);
        // Folders are numbered from 1 and the table from 0: folder 3 is entry 2 and folder 5 is
        // entry 4.
        EXPECT_EQ(pho_fav_folders[2].picture_count, 2);
        EXPECT_EQ(pho_fav_folders[4].picture_count, 1);
        // 99 is no row of this view, so the check for 1 below proves that the call wrote the
        // value.
        uint32_t focus = 99;
        ASSERT_EQ(pho_abm_expand_first_folder(&album, &focus), 1);
        EXPECT_EQ(pho_fav_folders[2].expanded, 1);
        // Folder 3, its two pictures, folder 5; empty folders have no row.
        ASSERT_EQ(pho_view_row_count, 4u);
        EXPECT_EQ(pho_view_rows[0].kind, PHO_ROW_FOLDER);
        EXPECT_EQ(pho_view_rows[0].index, 2);
        EXPECT_EQ(pho_view_rows[1].kind, PHO_ROW_PICTURE);
        EXPECT_EQ(pho_view_rows[3].index, 4);
        // Row 0 is folder 3's own row, so its first picture is on row 1.
        EXPECT_EQ(focus, 1u);
        EXPECT_EQ(names(), (std::vector<std::string>{"b.pta", "a.pta"}));
        EXPECT_STREQ(pho_file_list[0].title, "Bee");
        EXPECT_EQ(pho_file_list[0].folder, 3);
        EXPECT_EQ(pho_file_list[0].size, PHO_PICTURE_OFFSET + 100);
        // One folder alone: its pictures, no folder row.
        album.fav_choice = 5;
        reload(album);
        EXPECT_EQ(names(), (std::vector<std::string>{"c.pta"}));
        EXPECT_EQ(pho_view_row_count, 1u);
    });
}

TEST_F(PhotoFiles, SortsByteWiseAndKeepsTheListWhileTheCountStays)
{
    run([&] {
        add(1, "apple.pta", picture("t2"));
        add(1, "Banana.pta", picture("t1"));
        add(1, "cherry.pta", picture("t3"));
        pho_abm_files_view album{1, PHO_SORT_NAME, 0, nullptr};
        reload(album);
        // Bytes are compared, not letters: 'B' is 0x42 and 'a' is 0x61, so "Banana.pta" comes
        // before "apple.pta".
        EXPECT_EQ(names(), (std::vector<std::string>{"Banana.pta", "apple.pta", "cherry.pta"}));
        const struct {
            uint16_t sort;
            std::vector<std::string> order;
        } cases[] = {{PHO_SORT_INDEX, {"apple.pta", "Banana.pta", "cherry.pta"}},
                     {PHO_SORT_TITLE, {"Banana.pta", "apple.pta", "cherry.pta"}},
                     {7, {"Banana.pta", "apple.pta", "cherry.pta"}}};
        // The cases run in order on one list. Sorting by index brings back the order of adding
        // after the sort by name; mode 7, which is none of the five, is expected to leave what the
        // title sort made.
        for (const auto &c : cases) {
            album.sort_mode = c.sort;
            ASSERT_EQ(pho_abm_sort_file_list(&album), 1);
            EXPECT_EQ(names(), c.order) << c.sort;
        }
        // A rename keeps the count: the list and its order stay. A delete rebuilds it.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        // The cached list is matched by folder and count. Three pictures stay three after a
        // rename, so the build keeps "apple.pta"; the delete makes two, and the headers are read
        // again.
        ASSERT_EQ(drv_fs_appl_rename("apple.pta", "zebra.pta"), 0);
        album.sort_mode = PHO_SORT_NAME;
        ASSERT_EQ(pho_abm_build_file_list(&album), 1);
        EXPECT_EQ(names(), (std::vector<std::string>{"Banana.pta", "apple.pta", "cherry.pta"}));
        ASSERT_EQ(drv_fs_appl_delete("cherry.pta"), 0);
        ASSERT_EQ(pho_abm_build_file_list(&album), 1);
        EXPECT_EQ(names(), (std::vector<std::string>{"Banana.pta", "zebra.pta"}));
    });
}

TEST_F(PhotoFiles, AShortFileIsListedWithoutTextsAndTheLaterOnesStay)
{
    run([&] {
        add(2, "one.pta", picture("One"));
        // 100 bytes is less than the header's 512, so the title that `picture` put in it must not
        // show up in the list.
        add(2, "short.pta", picture("Short", 100));
        add(2, "empty.pta", {});
        add(2, "three.pta", picture("Three"));
        // Drops what was printed so far, so that the exception found below comes from the reload.
        machine->take_console();
        pho_abm_files_view album{2, PHO_SORT_INDEX, 0, nullptr};
        reload(album);
        ASSERT_EQ(pho_file_count, 4u);
        EXPECT_STREQ(pho_file_list[1].file_name, "short.pta");
        EXPECT_STREQ(pho_file_list[1].title, "");
        EXPECT_EQ(pho_file_list[1].size, 100u);
        EXPECT_STREQ(pho_file_list[3].title, "Three");
        const std::string console = machine->take_console();
        EXPECT_NE(
            console.find("EXCEPTION 11 at C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm:"),
            std::string::npos)
            << console;
        EXPECT_EQ(pho_abm_build_rows(nullptr), 0);
        EXPECT_NE(machine->take_console().find("EXCEPTION 0 at"), std::string::npos);
    });
}

TEST_F(PhotoFiles, APackedPictureIsListedWithItsTexts)
{
    const std::string card = test::read_file(PHO_CARD);
    ASSERT_GT(card.size(), size_t(PHO_PICTURE_OFFSET));
    // The length 4 is given because the text starts with zero bytes and would otherwise end at
    // once. The picture starts at 512 + 2 * 25344 = 51200.
    EXPECT_EQ(card.compare(PHO_PICTURE_OFFSET, 4, std::string("\0\0\1\xB3", 4)), 0)
        << "the still's sequence header follows the thumbnail";
    run([&] {
        add(7, "card.pta", std::vector<uint8_t>(card.begin(), card.end()));
        pho_abm_files_view album{7, PHO_SORT_INDEX, 0, nullptr};
        reload(album);
        ASSERT_EQ(pho_file_count, 1u);
        EXPECT_STREQ(pho_file_list[0].title, "Test card");
        EXPECT_STREQ(pho_file_list[0].photographer, "Lavfi");
        EXPECT_STREQ(pho_file_list[0].album, "Sources");
        EXPECT_EQ(pho_file_list[0].size, card.size());
    });
}

TEST_F(PhotoFiles, HeaderTextsOfThirtyBytesAreTerminated)
{
    run([&] {
        std::vector<uint8_t> file(PHO_PICTURE_OFFSET);
        // No header text has a zero byte here, so the end has to come from the list entry's 31st
        // byte; without it the length would run on into the next field.
        std::memset(file.data(), 'x', PHO_HEADER_BYTES);
        add(4, "long.pta", file);
        pho_abm_files_view album{4, PHO_SORT_INDEX, 0, nullptr};
        reload(album);
        ASSERT_EQ(pho_file_count, 1u);
        EXPECT_EQ(std::strlen(pho_file_list[0].title), 30u);
        EXPECT_EQ(std::strlen(pho_file_list[0].photographer), 30u);
        EXPECT_EQ(std::strlen(pho_file_list[0].album), 30u);
    });
}

} // namespace
