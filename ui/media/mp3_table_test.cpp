// Tests of the MP3 file table, groups, views and group names on the store.
#include "ui/media/mp3_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "tests/support/machine.h"
#include "ui/media/testing/store_testing.h"

namespace
{

// Checks the MP3 table by putting small files with hand-made headers into the store's folders and
// comparing the counts, view rows, pages, sort orders and group names that result. The tests share
// the globals of mp3_table.h, and the steps build on one another: the count fills mp3_groups, the
// read fills mp3_file_table, and the file rows of the view hold indexes into that table. After a
// change of the open group a test therefore builds the view again before it looks at the rows.
struct Song {
    std::string name;
    std::string title;
    std::string year;
    uint8_t genre;
};

// Places each field by byte offset: title at 3, year at 93, genre at 127 and a fixed play time of
// 200, big-endian, at 128. Title and year are cut to 30 and 4 bytes without a terminator; bytes
// not written stay zero.
std::vector<uint8_t> header_of(const Song &song, size_t bytes = 512 + 64)
{
    std::vector<uint8_t> file(bytes);
    // A file too short for the fields stays all zero. The 100-byte cut.mp3 relies on this: its
    // title "Cut" is never written.
    if (bytes < 130)
        return file;
    std::memcpy(&file[3], song.title.data(), std::min<size_t>(song.title.size(), 30));
    std::memcpy(&file[93], song.year.data(), std::min<size_t>(song.year.size(), 4));
    file[127] = song.genre;
    put_be32(&file[128], 200);
    return file;
}

class Mp3Table : public media_testing::StoreTest
{
protected:
    // Selects the write folder first, because the base class's add takes no folder. A failed
    // ASSERT here ends this helper, not the calling test.
    static void add(uint32_t folder, const std::string &name, const std::vector<uint8_t> &data)
    {
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0);
        StoreTest::add(name.c_str(), data);
    }

    // The names carry folder and number, so folder 3 with 11 songs gets f3_0.mp3 to f3_10.mp3. The
    // genre is the number cut to 8 bits, so song 256 has genre 0 again.
    static void add_songs(uint32_t folder, int count)
    {
        for (int i = 0; i < count; ++i) {
            const Song song{"f" + std::to_string(folder) + "_" + std::to_string(i) + ".mp3",
                            "T" + std::to_string(i), "2007", uint8_t(i)};
            add(folder, song.name, header_of(song));
        }
    }

    /// As the browser opens: counts, the table of the open group, the view.
    static void open_view(uint8_t view, int count_mode = 0)
    {
        mp3_fav_view = view;
        mp3_count_group_files(count_mode);
        read_mp3_file_info();
        mp3_make_view_table();
    }

    // Goes from the view row through its index to the table, which gives names in view order. A
    // group row gives an empty string.
    static std::string file_at(uint32_t row)
    {
        const mp3_view_row &r = mp3_view_table[row];
        return r.kind == MP3_ROW_FILE ? mp3_file_table[r.index].name : "";
    }
};

TEST_F(Mp3Table, TheAllGroupsViewListsTheOpenGroupsFilesUnderItsRow)
{
    run([] {
        add_songs(2, 3);
        add_songs(5, 2);
        mp3_fav_view = FAV_ALL;
        mp3_count_group_files(0);
        // mp3_groups counts from 0 and folders from 1: folder 2 is entry 1, folder 5 is entry 4.
        EXPECT_EQ(mp3_groups[1].count, 3u);
        EXPECT_EQ(mp3_groups[4].count, 2u);
        EXPECT_EQ(mp3_groups[1].open, 1u); // the lowest group with files
        // The toggle returns the new state of the group, and opening folder 5 closes folder 2.
        EXPECT_EQ(mp3_toggle_group(4), 1u);
        EXPECT_EQ(mp3_groups[1].open, 0u);
        read_mp3_file_info();
        EXPECT_EQ(opened_folder, 5u);
        mp3_make_view_table();
        // Two group rows and the two files of folder 5; the empty folders get no row. The index of
        // a group row is the folder number, not the entry in mp3_groups.
        ASSERT_EQ(mp3_current_view_item_num, 4u);
        EXPECT_EQ(mp3_view_table[0].kind, MP3_ROW_GROUP);
        EXPECT_EQ(mp3_view_table[0].index, 2u);
        EXPECT_EQ(mp3_view_table[1].kind, MP3_ROW_GROUP);
        EXPECT_EQ(mp3_view_table[1].index, 5u);
        EXPECT_EQ(mp3_view_table[1].open, 1u);
        EXPECT_EQ(file_at(2), "f5_0.mp3");
        EXPECT_EQ(file_at(3), "f5_1.mp3");
        // The focus lands on the first file row of the open group, below the two group rows.
        EXPECT_EQ(initial_focus_position, 2u);
        EXPECT_EQ(check_mp3_folder_file_num(), 1);
        // Nothing is counted again after this, so the stored count of folder 3 is still 0 and the
        // comparison must fail.
        add_songs(3, 1);
        EXPECT_EQ(check_mp3_folder_file_num(), 0);

        // Every group closed: group rows only, the focus kept.
        EXPECT_EQ(mp3_toggle_group(4), 0u);
        mp3_focus_row = 1;
        mp3_count_group_files(0);
        // The groups are closed after the count, since a count can open one by itself, as the
        // first count did.
        for (auto &group : mp3_groups)
            group.open = 0;
        mp3_make_view_table();
        EXPECT_EQ(mp3_current_view_item_num, 3u);
        EXPECT_EQ(initial_focus_position, 1u);
    });
}

TEST_F(Mp3Table, PagesNextAndPreviousWrapOverFileRowsOnly)
{
    run([] {
        add_songs(3, 11);
        open_view(3);
        ASSERT_EQ(mp3_current_view_item_num, 11u);
        EXPECT_EQ(initial_focus_position, 0u);
        // Rows 8 to 10 are the last of the eleven, so the page has three file rows and five empty
        // ones.
        mp3_get_display_buffer(8);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(mp3_file_display_buf[r].kind, r < 3 ? MP3_ROW_FILE : MP3_ROW_NONE) << r;
            if (r >= 3) {
                EXPECT_EQ(mp3_file_display_buf[r].index, MP3_NO_INDEX);
            }
        }
        // View row 9 is row 1 of the page that starts at 8.
        EXPECT_EQ(mp3_get_cur_file_postion("f3_9.mp3"), 1u);
        EXPECT_EQ(mp3_page_index, 8u);

        char name[MP3_NAME_BYTES + 1] = {};
        set_cur_mp3_file_name("f3_10.mp3");
        // The current file is in the last row, 10, so the next one wraps to row 0. The flag 1 also
        // makes it the current file.
        EXPECT_EQ(mp3_get_next_file(name, 1), 0);
        EXPECT_STREQ(name, "f3_0.mp3");
        EXPECT_STREQ(get_cur_mp3_file_name(), "f3_0.mp3");
        EXPECT_EQ(mp3_get_prev_file(name, 0), 10);
        EXPECT_STREQ(name, "f3_10.mp3");
        set_cur_mp3_file_name("elsewhere.mp3");
        // A current file that is not in the view makes the next one start at the first file row.
        EXPECT_EQ(mp3_get_next_file(name, 0), 0);

        // In the all-groups view the group rows are passed over.
        add_songs(1, 1);
        mp3_fav_view = FAV_ALL;
        mp3_count_group_files(0);
        mp3_toggle_group(2);
        read_mp3_file_info();
        mp3_make_view_table();
        set_cur_mp3_file_name("f3_0.mp3");
        // Rows 0 and 1 are the groups 1 and 3, and the eleven files take rows 2 to 12. Going back
        // from row 2 therefore wraps to 12, not to a group row.
        EXPECT_EQ(mp3_get_prev_file(name, 0), 12);
        set_cur_mp3_file_name("f3_10.mp3");
        EXPECT_EQ(mp3_get_next_file(name, 0), 2);

        // A view without a file row finds none.
        for (auto &group : mp3_groups)
            group.open = 0;
        mp3_make_view_table();
        EXPECT_EQ(mp3_get_next_file(name, 0), -1);
        EXPECT_EQ(mp3_get_prev_file(name, 0), -1);
    });
}

TEST_F(Mp3Table, RecordsTakeTheHeaderAndSortBySixKeys)
{
    run([] {
        // Fills the 30 bytes of the header field; the record keeps 29 characters, as the last byte
        // is its terminator.
        const std::string long_title(30, 'x');
        const Song songs[] = {
            {"c.mp3", long_title, "2007", 18},
            {"a.mp3", "Beta", "1999", 0},
            {"b.mp3", "Alpha", "2010", 255},
        };
        for (const Song &song : songs)
            add(4, song.name, header_of(song));
        add(4, "cut.mp3", header_of({"cut.mp3", "Cut", "2001", 5}, 100));
        open_view(4);
        ASSERT_EQ(mp3_record_file_num, 4u);
        const mp3_file_info &first = mp3_file_table[0];
        EXPECT_STREQ(first.name, "c.mp3");
        EXPECT_EQ(std::string(first.title), std::string(29, 'x'));
        EXPECT_STREQ(first.year, "2007");
        EXPECT_EQ(first.play_time, 200u);
        EXPECT_EQ(first.size, 576u);
        const mp3_file_info &cut = mp3_file_table[3];
        EXPECT_STREQ(cut.name, "cut.mp3");
        EXPECT_EQ(cut.size, 100u);
        EXPECT_STREQ(cut.title, "");
        EXPECT_EQ(cut.play_time, 0u);

        struct Case {
            uint8_t mode;
            const char *first;
        };
        // The unreadable file has an empty title and year, which sort before the others. No song
        // has an artist, so that sort leaves nothing to tell the rows apart and no first file is
        // expected.
        for (const Case c : {Case{MP3_SORT_NAME, "a.mp3"}, Case{MP3_SORT_TITLE, "cut.mp3"},
                             Case{MP3_SORT_ARTIST, nullptr}, Case{MP3_SORT_YEAR, "cut.mp3"}}) {
            mp3_sort_mode = c.mode;
            mp3_make_view_table();
            if (c.first) {
                EXPECT_EQ(file_at(0), c.first) << int(c.mode);
            }
        }
        // Genre 0 ("unknown", also the unreadable file's) first, 255 last.
        mp3_sort_mode = MP3_SORT_GENRE;
        mp3_make_view_table();
        // a.mp3 and cut.mp3 both have genre 0, so the genre is compared and not the name.
        EXPECT_EQ(mp3_file_table[mp3_view_table[0].index].genre, 0u);
        EXPECT_EQ(file_at(3), "b.mp3");
        EXPECT_EQ(mp3_genre_entry(1), 1u);
        EXPECT_EQ(mp3_genre_entry(18), 18u);
        EXPECT_EQ(mp3_genre_entry(145), 145u);
        EXPECT_EQ(mp3_genre_entry(146), 0u);
        EXPECT_EQ(mp3_genre_entry(255), 0u);
    });
}

TEST_F(Mp3Table, EightGroupsAndFiveHundredFilesMakeFiveHundredAndEightRows)
{
    run([] {
        for (uint32_t folder = 1; folder <= 7; ++folder)
            add_songs(folder, 1);
        add_songs(8, 500);
        mp3_fav_view = FAV_ALL;
        mp3_count_group_files(0);
        // Entry 7 is folder 8, so the 500 files, and not the single file of a lower folder, are
        // listed after the eight group rows.
        mp3_toggle_group(7);
        read_mp3_file_info();
        mp3_make_view_table();
        EXPECT_EQ(mp3_current_view_item_num, 508u);
        EXPECT_EQ(initial_focus_position, 8u);
        EXPECT_EQ(mp3_view_table[507].kind, MP3_ROW_FILE);
    });
}

TEST_F(Mp3Table, GroupNamesLiveInTheirFile)
{
    run([] {
        char name[MP3_GROUP_NAME_BYTES];
        mp3_fav_name_get(0, nullptr); // the first call loads
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        const appl_fs_handle handle = drv_fs_appl_open("mp3_fav.sys", APPL_FS_READ, 0);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(drv_fs_appl_get_file_size(handle), 1024u);
        // The 0xAA filling shows that the zeros compared below came from the file.
        std::vector<uint8_t> bytes(1024, 0xAA);
        EXPECT_EQ(drv_fs_appl_read(handle, bytes.data(), 1024), 1024);
        EXPECT_EQ(bytes, std::vector<uint8_t>(1024, 0));
        drv_fs_appl_close(handle);

        // Folder 6 is neither the names' folder nor the one last selected, so the check below
        // proves that setting a name leaves the read folder as it was.
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 6), 0);
        // The 20 bytes fill the slot with no room for a terminator, so the last one, "!", gives
        // way to it and 19 characters come back.
        EXPECT_EQ(mp3_fav_name_set(3, "\x06 Twenty bytes name!"), 20); // 20 bytes
        mp3_fav_name_get(3, name);
        EXPECT_STREQ(name, "\x06 Twenty bytes name");
        EXPECT_EQ(drv_fs_appl_get_cur_dir(APPL_FS_READ), 6u);
        ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_READ, 1), 0);
        const appl_fs_handle again = drv_fs_appl_open("mp3_fav.sys", APPL_FS_READ, 0);
        ASSERT_NE(again, -1);
        EXPECT_EQ(drv_fs_appl_read(again, bytes.data(), 1024), 1024);
        // Each name has a slot of 20 bytes, so group 3 starts at byte 60.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(&bytes[60]), 20),
                  std::string("\x06 Twenty bytes name\0", 20));
        drv_fs_appl_close(again);
    });
}

} // namespace
