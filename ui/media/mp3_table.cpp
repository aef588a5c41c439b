// The MP3 file table, the favourite groups and their names, the view and the current file.
#include "ui/media/mp3_table.h"

#include <cstdlib>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"

// Reads the MP3 files of one store folder into records and lays them out, together with the
// favourite groups, as rows for the browser. Usually mp3_count_group_files picks the open group,
// read_mp3_file_info loads its folder, mp3_make_view_table sorts the records and builds the rows,
// and mp3_get_display_buffer copies one page of them. Rows point to records by index, so after a
// reload or a sort the view has to be made again. The store's current folder is shared state too:
// several functions work on whichever folder was set last.
mp3_file_info *mp3_file_table = nullptr;
// Tells how many records are valid. Go by this and not by the pointer: for an empty folder it
// becomes 0 while the previous table stays allocated.
uint32_t mp3_record_file_num = 0;
// Entry 0 is group 1, which is folder 1 of the store.
mp3_group_entry mp3_groups[MP3_GROUPS];
mp3_view_row mp3_view_table[MP3_VIEW_ROWS];
uint16_t mp3_current_view_item_num = 0;
uint8_t initial_focus_position = MP3_NO_FOCUS;
mp3_view_row mp3_file_display_buf[MP3_PAGE_ROWS];
// The view row at the top of the page, a multiple of MP3_PAGE_ROWS, and not a page number.
uint32_t mp3_page_index = 0;
uint8_t mp3_fav_view = FAV_ALL;
uint8_t mp3_sort_mode = MP3_SORT_NONE;
uint8_t opened_folder = 0;
uint8_t mp3_focus_row = 0;

namespace
{

constexpr uint8_t MODE = APPL_FS_READ; ///< the store's MP3 mode
constexpr uint32_t HEADER_BYTES = 512;
constexpr uint32_t FAV_FILE_BYTES = 1024;
constexpr uint32_t FAV_FOLDER = 1; ///< where the group names' file lies
constexpr uint8_t FAV_ACCESS = APPL_FS_RDWR;
const char FAV_FILE[] = "mp3_fav.sys";

// The current file is kept by name, so it survives sorting and reloading, which change the
// indexes.
char current_name[MP3_NAME_BYTES + 1];
uint8_t switching = 0;
char group_names[MP3_GROUPS][MP3_GROUP_NAME_BYTES];
bool names_loaded = false;

/// Copies a name of at most 30 characters into a 31-byte field, terminated.
void copy_name(char *out, const char *name)
{
    // Looks at no more than MP3_NAME_BYTES characters, so a longer name is cut.
    const size_t n = strnlen(name, MP3_NAME_BYTES);
    std::memcpy(out, name, n);
    out[n] = 0;
}

/// Copies `count` bytes of a header field and terminates them.
void take_field(char *out, const uint8_t *field, size_t count)
{
    // `out` needs room for count + 1 bytes; the header field itself need not be terminated.
    std::memcpy(out, field, count);
    out[count] = 0;
}

// Title, artist and album start at bytes 3, 33 and 63 and give 29 characters each, the year gives
// 4 from byte 93, and the genre is byte 127. The play time is big-endian in bytes 128 to 131, so
// 00 00 00 06 means 6 s. The header must be at least 132 bytes long.
void fill_record(mp3_file_info &record, const uint8_t *header)
{
    take_field(record.title, header + 3, MP3_NAME_BYTES - 1);
    take_field(record.artist, header + 33, MP3_NAME_BYTES - 1);
    take_field(record.album, header + 63, MP3_NAME_BYTES - 1);
    take_field(record.year, header + 93, 4);
    record.genre = header[127];
    record.play_time = be32(header + 128);
}

/// The folder a read opens: the open group in FAV_ALL, else the group of the view.
uint8_t folder_to_open()
{
    if (mp3_fav_view != FAV_ALL)
        return mp3_fav_view;
    for (uint32_t n = 0; n < MP3_GROUPS; ++n)
        if (mp3_groups[n].open == 1)
            return uint8_t(n + 1);
    // No group is open, so the read takes folder 0.
    return 0;
}

// Counts in the store's current folder, so the caller has to change to the right one first.
uint32_t store_count()
{
    return drv_fs_appl_get_file_num(MODE, "mp3");
}

int compare_text(const char *a, const char *b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Compared as unsigned bytes, so characters from 0x80 up sort after ASCII, and "Z" (0x5A)
        // comes before "a" (0x61).
        const auto x = uint8_t(a[i]);
        const auto y = uint8_t(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

// qsort hands its comparison nothing but the two records, so the key travels in this variable;
// mp3_sort_view_buffer sets it just before the sort.
uint8_t sort_key = 0;

// Records with equal keys compare as 0, and qsort does not promise to keep their order.
int compare_records(const void *left, const void *right)
{
    const auto &a = *static_cast<const mp3_file_info *>(left);
    const auto &b = *static_cast<const mp3_file_info *>(right);
    switch (sort_key) {
    case MP3_SORT_NAME:
        return compare_text(a.name, b.name, MP3_NAME_BYTES);
    case MP3_SORT_TITLE:
        return compare_text(a.title, b.title, MP3_NAME_BYTES);
    case MP3_SORT_ARTIST:
        return compare_text(a.artist, b.artist, MP3_NAME_BYTES);
    case MP3_SORT_ALBUM:
        return compare_text(a.album, b.album, MP3_NAME_BYTES);
    case MP3_SORT_YEAR:
        return compare_text(a.year, b.year, 4);
    // mp3_sort_view_buffer lets no other mode through, so this is the genre. The difference of two
    // bytes cannot overflow an int.
    default:
        return int(a.genre) - int(b.genre);
    }
}

bool names_match(const char *a, const char *b)
{
    // Record names are cut to MP3_NAME_BYTES, so a longer name matches the record that holds its
    // beginning.
    return std::strncmp(a, b, MP3_NAME_BYTES) == 0;
}

/// The first file row whose record bears `name`, or -1.
int row_of(const char *name)
{
    for (uint32_t row = 0; row < mp3_current_view_item_num; ++row) {
        const mp3_view_row &r = mp3_view_table[row];
        // The index check passes over rows left from a larger table when the view has not been
        // made again since the reload.
        if (r.kind == MP3_ROW_FILE && r.index < mp3_record_file_num &&
            names_match(mp3_file_table[r.index].name, name))
            return int(row);
    }
    return -1;
}

// Walks the view from the current file in the given direction, wrapping at both ends and passing
// over group and blank rows. With a group in row 0, files in rows 1 to 4 and the current file in
// row 4, a step forward tries row 5, which wraps to 0, skips the group and returns 1. If the view
// holds one file, that file is its own neighbour.
int step_file(char *name, int make_current, int direction)
{
    const int rows = mp3_current_view_item_num;
    if (rows == 0)
        return -1;
    const int found = row_of(current_name);
    // When the current file is not in the view, `rows` wraps to row 0, so both directions begin at
    // the top; going back then continues from the last row.
    int row = found < 0 ? rows : found + direction;
    for (int walked = 0; walked < rows; ++walked, row += direction) {
        // In C++ -1 % 5 is -1, so adding `rows` before the second remainder turns it into 4, the
        // last of five rows.
        row = ((row % rows) + rows) % rows;
        const mp3_view_row &r = mp3_view_table[row];
        if (r.kind != MP3_ROW_FILE || r.index >= mp3_record_file_num)
            continue;
        const char *found_name = mp3_file_table[r.index].name;
        if (make_current)
            set_cur_mp3_file_name(found_name);
        if (name)
            copy_name(name, found_name);
        return row;
    }
    return -1;
}

/// Runs `body` with the group names' file open for reading and writing (folder 1 made current),
/// then closes it and gives the folder back. False when the file does not open.
template <typename Body>
bool with_fav_file(Body body)
{
    const uint32_t folder = drv_fs_appl_get_cur_dir(FAV_ACCESS);
    drv_fs_appl_change_dir(FAV_ACCESS, FAV_FOLDER);
    const appl_fs_handle handle = drv_fs_appl_open(FAV_FILE, FAV_ACCESS, 0);
    const bool opened = handle != -1;
    if (opened) {
        body(handle);
        drv_fs_appl_close(handle);
    }
    // Done whether or not the file opened, so callers find the folder as they left it.
    drv_fs_appl_change_dir(FAV_ACCESS, folder);
    return opened;
}

void load_names()
{
    // Set before the read, so a load that fails is not tried again at each call.
    names_loaded = true;
    std::memset(group_names, 0, sizeof group_names);
    const bool opened = with_fav_file([](appl_fs_handle handle) {
        for (uint32_t n = 1; n <= MP3_GROUPS; ++n) {
            char name[MP3_GROUP_NAME_BYTES] = {};
            // Group n has its name at n times the name size, which leaves the first slot of the
            // file unused. mp3_fav_name_set writes to the same places.
            drv_fs_appl_seek(handle, int32_t(MP3_GROUP_NAME_BYTES * n), APPL_FS_SEEK_SET);
            // A short read or an empty slot leaves the group's name empty in memory.
            if (drv_fs_appl_read(handle, name, MP3_GROUP_NAME_BYTES) == int(MP3_GROUP_NAME_BYTES) &&
                name[0] != 0) {
                // The file's bytes may fill the whole slot, so the last one is made the
                // terminator.
                name[MP3_GROUP_NAME_BYTES - 1] = 0;
                std::memcpy(group_names[n - 1], name, MP3_GROUP_NAME_BYTES);
            }
        }
    });
    if (opened)
        return;
    // With no file to open, a zero-filled one is created here, because mp3_fav_name_set opens the
    // file but does not create it. with_fav_file has already given the folder back, so it is
    // changed and restored once more.
    const uint32_t folder = drv_fs_appl_get_cur_dir(FAV_ACCESS);
    drv_fs_appl_change_dir(FAV_ACCESS, FAV_FOLDER);
    const appl_fs_handle handle = drv_fs_appl_create(FAV_FILE, FAV_ACCESS);
    if (handle != -1) {
        static const uint8_t zeros[FAV_FILE_BYTES] = {};
        drv_fs_appl_write(handle, zeros, FAV_FILE_BYTES);
        drv_fs_appl_close(handle);
    }
    drv_fs_appl_change_dir(FAV_ACCESS, folder);
}

} // namespace

uint32_t mp3_genre_entry(uint8_t genre)
{
    return genre < MP3_GENRES ? genre : 0;
}

void read_mp3_file_info()
{
    opened_folder = folder_to_open();
    // A single group has no group row above its files, so the focus starts at the top. For FAV_ALL
    // mp3_make_view_table works it out.
    if (mp3_fav_view != FAV_ALL)
        initial_focus_position = 0;
    // This folder stays current after the read; mp3_file_count_changed and mp3_apply_moves rely on
    // that.
    drv_fs_appl_change_dir(MODE, opened_folder);
    const uint32_t count = store_count();
    mp3_record_file_num = count;
    if (count == 0)
        return;
    // From here on pointers into the old table, such as record names, are no longer valid.
    kernel::free(mp3_file_table);
    mp3_file_table = static_cast<mp3_file_info *>(kernel::malloc(count * sizeof(mp3_file_info)));
    if (!mp3_file_table) {
        kernel::printf(" (rvt) MP3 file view buffer malloc Error!!\n");
        mp3_record_file_num = 0;
        return;
    }
    // The zeros keep the text fields empty and terminated in records whose file does not open or
    // whose header is too short.
    std::memset(mp3_file_table, 0, count * sizeof(mp3_file_info));
    uint32_t filled = 0;
    // Stops at `count` records even if the store has gained files since they were counted, so the
    // table cannot overrun.
    for (const char *name = drv_fs_appl_find_first("mp3", 4, MODE); name && filled < count;
         name = filled < count ? drv_fs_appl_find_next("mp3", 4, MODE) : nullptr) {
        mp3_file_info &record = mp3_file_table[filled++];
        copy_name(record.name, name);
        record.folder = opened_folder;
        const appl_fs_handle handle = drv_fs_appl_open(record.name, MODE, 0);
        if (handle == -1)
            continue;
        record.size = drv_fs_appl_get_file_size(handle);
        uint8_t header[HEADER_BYTES] = {};
        // A file whose header cannot be read whole keeps only its name and size.
        if (drv_fs_appl_read(handle, header, HEADER_BYTES) == int(HEADER_BYTES))
            fill_record(record, header);
        drv_fs_appl_close(handle);
    }
    // Files the search did not give (the store changed under it) leave no record behind.
    mp3_record_file_num = filled;
}

// Counts the files of each group and leaves at most one group open. Mode 1 prefers the group of
// the current folder if it has files; otherwise the first group with files is opened. With counts
// 0, 3 and 2 and folder 3 current, mode 1 opens group 3 and any other mode opens group 2.
void mp3_count_group_files(int mode)
{
    const uint32_t remembered = drv_fs_appl_get_cur_dir(MODE);
    for (uint32_t n = 1; n <= MP3_GROUPS; ++n) {
        drv_fs_appl_change_dir(MODE, n);
        mp3_groups[n - 1].count = uint16_t(store_count());
        mp3_groups[n - 1].open = 0;
    }
    drv_fs_appl_change_dir(MODE, remembered);
    // The range check keeps a current folder that belongs to no group, such as 0, from being used
    // as an index.
    if (mode == 1 && remembered >= 1 && remembered <= MP3_GROUPS &&
        mp3_groups[remembered - 1].count > 0) {
        mp3_groups[remembered - 1].open = 1;
        return;
    }
    for (auto &group : mp3_groups) {
        if (group.count > 0) {
            group.open = 1;
            return;
        }
    }
}

// Returns 1 when each group still has the number of files counted last, 0 at the first difference.
// The two ways out leave different folders current: after a difference the one from before the
// call, after a match the one the next read would open.
int check_mp3_folder_file_num()
{
    const uint32_t remembered = drv_fs_appl_get_cur_dir(MODE);
    for (uint32_t n = 1; n <= MP3_GROUPS; ++n) {
        drv_fs_appl_change_dir(MODE, n);
        if (store_count() != mp3_groups[n - 1].count) {
            drv_fs_appl_change_dir(MODE, remembered);
            return 0;
        }
    }
    drv_fs_appl_change_dir(MODE, folder_to_open());
    return 1;
}

void mp3_sort_view_buffer(uint8_t mode)
{
    if (mode < MP3_SORT_NAME || mode > MP3_SORT_GENRE || !mp3_file_table || mp3_record_file_num < 2)
        return;
    sort_key = mode;
    // Sorts the records themselves, so the indexes held by existing rows no longer fit until
    // mp3_make_view_table has filled them again.
    std::qsort(mp3_file_table, mp3_record_file_num, sizeof(mp3_file_info), compare_records);
}

// Rows are reserved by the group counts first and filled from the records afterwards. In FAV_ALL
// with counts 2, 0 and 3 and group 3 open, row 0 is group 1, row 1 is group 3 and rows 2 to 4 are
// its files: groups_before is 1, so the files and the focus start at row 2.
void mp3_make_view_table()
{
    mp3_current_view_item_num = 0;
    mp3_sort_view_buffer(mp3_sort_mode);
    uint32_t rows = 0;
    uint32_t open_group = 0;
    uint32_t groups_before = 0;
    if (mp3_fav_view == FAV_ALL) {
        for (uint32_t n = 1; n <= MP3_GROUPS; ++n) {
            const mp3_group_entry &group = mp3_groups[n - 1];
            if (group.count == 0)
                continue;
            mp3_view_table[rows] = {MP3_ROW_GROUP, group.open, uint16_t(n)};
            ++rows;
            // If more than one group were marked open, the first alone would get file rows.
            if (group.open == 1 && open_group == 0) {
                open_group = n;
                groups_before = rows - 1;
                // The files never take more rows than the table holds.
                rows += group.count < MP3_FOLDER_FILES ? group.count : MP3_FOLDER_FILES;
            }
        }
    } else if (mp3_fav_view <= MP3_GROUPS) {
        open_group = mp3_fav_view;
        rows = mp3_groups[open_group - 1].count;
        if (rows > MP3_FOLDER_FILES)
            rows = MP3_FOLDER_FILES;
    }
    mp3_current_view_item_num = uint16_t(rows);
    if (rows == 0) {
        initial_focus_position = MP3_NO_FOCUS;
        mp3_focus_row = MP3_NO_FOCUS;
        return;
    }
    // All groups are closed, so there are just group rows and the focus stays on the row it had.
    if (open_group == 0) {
        initial_focus_position = mp3_focus_row;
        return;
    }
    if (mp3_fav_view == FAV_ALL)
        initial_focus_position = uint8_t(1 + groups_before);
    if (initial_focus_position == MP3_NO_FOCUS)
        return;
    // The group's rows; those of files the table does not hold are left without an entry.
    const uint32_t first = mp3_fav_view == FAV_ALL ? 1 + groups_before : 0;
    const uint32_t count = mp3_groups[open_group - 1].count < MP3_FOLDER_FILES
                               ? mp3_groups[open_group - 1].count
                               : MP3_FOLDER_FILES;
    // The count and the records may disagree: with a count of 3 and two matching records, the
    // third row stays blank.
    for (uint32_t i = 0; i < count; ++i)
        mp3_view_table[first + i] = {MP3_ROW_NONE, 0, MP3_NO_INDEX};
    uint32_t row = first;
    // The row limit keeps extra records from running over the rows of the groups that follow. The
    // folder test leaves out records marked for another group.
    for (uint32_t i = 0; i < mp3_record_file_num && row < first + count; ++i)
        if (mp3_file_table[i].folder == open_group)
            mp3_view_table[row++] = {MP3_ROW_FILE, 0, uint16_t(i)};
}

// Rows past the end of the view become blank ones, so a page has its full number of rows.
void mp3_get_display_buffer(uint32_t first_row)
{
    for (uint32_t r = 0; r < MP3_PAGE_ROWS; ++r) {
        const uint32_t row = first_row + r;
        mp3_file_display_buf[r] = row < mp3_current_view_item_num
                                      ? mp3_view_table[row]
                                      : mp3_view_row{MP3_ROW_NONE, 0, MP3_NO_INDEX};
    }
}

// Makes the page that holds the file current and returns the row within it. If a page had 10 rows,
// view row 23 would give mp3_page_index 20 and the result 3. A null or unknown name leads to the
// first row of the first page; an empty view returns MP3_NO_FOCUS and leaves the page as it is.
uint8_t mp3_get_cur_file_postion(const char *name)
{
    if (mp3_current_view_item_num == 0)
        return MP3_NO_FOCUS;
    const int found = name ? row_of(name) : -1;
    const uint32_t p = found < 0 ? 0 : uint32_t(found);
    mp3_page_index = p - p % MP3_PAGE_ROWS;
    return uint8_t(p % MP3_PAGE_ROWS);
}

int mp3_get_next_file(char *name, int make_current)
{
    return step_file(name, make_current, 1);
}

int mp3_get_prev_file(char *name, int make_current)
{
    return step_file(name, make_current, -1);
}

void set_cur_mp3_file_name(const char *name)
{
    // Cleared before the copy, so `name` must not be the pointer that get_cur_mp3_file_name
    // returns. A null name leaves no current file.
    std::memset(current_name, 0, sizeof current_name);
    if (name)
        copy_name(current_name, name);
}

const char *get_cur_mp3_file_name()
{
    return current_name;
}

void mp3_set_switching(uint8_t flag)
{
    switching = flag;
}

uint8_t mp3_get_switching()
{
    return switching;
}

// Here `group` counts from 0, unlike the group numbers of the name functions. Closing all the
// others first keeps at most one group open. The records are not reloaded, so the table and the
// view still have to be made for the new group.
uint8_t mp3_toggle_group(uint8_t group)
{
    if (group >= MP3_GROUPS)
        return 0;
    for (uint32_t n = 0; n < MP3_GROUPS; ++n)
        if (n != group)
            mp3_groups[n].open = 0;
    mp3_groups[group].open = mp3_groups[group].open == 1 ? 0 : 1;
    return mp3_groups[group].open;
}

void mp3_fav_name_get(uint32_t group, char *name)
{
    if (!names_loaded) {
        load_names();
        return;
    }
    if (group >= 1 && group <= MP3_GROUPS && name)
        std::memcpy(name, group_names[group - 1], MP3_GROUP_NAME_BYTES);
}

int mp3_fav_name_set(uint32_t group, const char *name)
{
    if (group < 1 || group > MP3_GROUPS || !name)
        return -1;
    char field[MP3_GROUP_NAME_BYTES] = {};
    // Copies one byte less than the field holds, so the zero at the end remains and a longer name
    // is cut.
    std::strncpy(field, name, MP3_GROUP_NAME_BYTES - 1);
    // Stays -1 when the names' file does not open, since the body below does not run then.
    int result = -1;
    with_fav_file([&](appl_fs_handle handle) {
        drv_fs_appl_seek(handle, int32_t(MP3_GROUP_NAME_BYTES * group), APPL_FS_SEEK_SET);
        result = drv_fs_appl_write(handle, field, MP3_GROUP_NAME_BYTES);
    });
    std::memcpy(group_names[group - 1], field, MP3_GROUP_NAME_BYTES);
    return result;
}

// A record's folder is where its file should go, and it is set before this call. When the store
// refuses a move, the record goes back to the current folder, the one the table was read from.
void mp3_apply_moves()
{
    for (uint32_t i = 0; i < mp3_record_file_num; ++i) {
        mp3_file_info &record = mp3_file_table[i];
        if (drv_fs_appl_move(record.name, record.folder) == -1)
            record.folder = uint8_t(drv_fs_appl_get_cur_dir(MODE));
    }
}

// One group fits every record because a table is read from a single folder; the caller passes that
// folder.
void mp3_cancel_moves(uint8_t group)
{
    for (uint32_t i = 0; i < mp3_record_file_num; ++i)
        mp3_file_table[i].folder = group;
}

// Compares numbers alone, and for the current folder, so it is meant for the time after a read
// while that folder is still set.
int mp3_file_count_changed()
{
    return store_count() != mp3_record_file_num ? 1 : 0;
}
