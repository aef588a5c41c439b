// The photo album's picture list, favourite folders and display rows.
#include "ui/molecule/ui_mc_pho_abm_files.h"

#include <cstdlib>
#include <cstring>

#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/media/media.h"
#include "ui/molecule/ui_ev_util.h"

// Reads the pictures of one folder at a time into a table, sorts them and turns them into the rows
// the album displays. The folder comes from the FAV choice or, when that is 0, from the first
// expanded favourite; pho_abm_enter_folder makes it the current directory, which the counting and
// searching then use. The usual path is to load the favourites, which supplies names and picture
// counts, then build the file list, sort it and build the rows. Rows refer to pictures and folders
// by index, so they have to be rebuilt when the list's length or a folder's state changes. All
// tables are globals shared with the rest of the album.
pho_list_entry pho_file_list[PHO_FILES];
uint32_t pho_file_count = 0;
pho_fav_folder pho_fav_folders[pho_fav_count];
// For a picture row the index points into pho_file_list, for a folder row into pho_fav_folders.
pho_view_row pho_view_rows[PHO_ROWS];
uint32_t pho_view_row_count = 0;
// The first row of the visible page and the number of rows on it; pho_abm_build_rows sets both
// back to the top.
uint32_t pho_view_first = 0;
uint32_t pho_view_shown = 0;
// Folder and picture count of the last build. While both still match, pho_abm_build_file_list
// keeps the table as it is.
uint32_t pho_list_cache_dir = 0;
uint32_t pho_list_cache_count = 0;

const char PHO_ABM_SOURCE[] = "C:/Tornado/target/kv_stb/ui/molecule/ui_mc_pho_abm";

namespace
{

constexpr uint8_t MODE = APPL_FS_READ;
constexpr uint32_t FAV_MODE = APPL_FS_RDWR;
const char FAV_FILE[] = "pho_fav_cfg.sys";
constexpr uint32_t WAIT_FILES = 100;
constexpr int32_t POPUP_DEPTH = 200;
constexpr uint16_t TEXT_PLEASE_WAIT = 615;
/// The widget set's debug switch for these tables: off.
constexpr int DEBUG = 0;

// The operations' lines in their reports.
constexpr int LINE_ENTER = 10731;
constexpr int LINE_BUILD = 9387;
constexpr int LINE_SORT = 9458;
constexpr int LINE_FAVOURITES = 9633;
constexpr int LINE_ROWS = 9720;
constexpr int LINE_EXPAND = 11226;
constexpr int LINE_RENAME = 7319;

int fail(int code, int line)
{
    EXCEPTION(1, code, PHO_ABM_SOURCE, line);
    return 0;
}

/// Copies a header text of at most 30 bytes, terminated.
void take_text(char *out, const uint8_t *field)
{
    std::memcpy(out, field, PHO_NAME_BYTES);
    // A field that uses all 30 bytes carries no terminator, so out needs room for 31.
    out[PHO_NAME_BYTES] = 0;
}

int compare_text(const char *a, const char *b)
{
    // Compares bytes as unsigned values, at most 30 of them, so capitals come before small letters
    // ("Zoo" before "apple") and bytes above 127 after both. An empty text comes first.
    for (uint32_t i = 0; i < PHO_NAME_BYTES; ++i) {
        const auto x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

const pho_list_entry &entry_of(const void *p)
{
    return *static_cast<const pho_list_entry *>(p);
}

int pho_abm_cmp_index(const void *a, const void *b)
{
    // The index is the order in which the files were found, so this comparison brings that order
    // back after another sort.
    return int(entry_of(a).index) - int(entry_of(b).index);
}

int pho_abm_cmp_name(const void *a, const void *b)
{
    return compare_text(entry_of(a).file_name, entry_of(b).file_name);
}

int pho_abm_cmp_title(const void *a, const void *b)
{
    return compare_text(entry_of(a).title, entry_of(b).title);
}

int pho_abm_cmp_photographer(const void *a, const void *b)
{
    return compare_text(entry_of(a).photographer, entry_of(b).photographer);
}

int pho_abm_cmp_album(const void *a, const void *b)
{
    return compare_text(entry_of(a).album, entry_of(b).album);
}

/// Fills entry `i` of the list from the file `name`; a file that cannot be opened or whose header
/// is short is listed without texts, its failure printed.
void take_file(uint32_t i, const char *name)
{
    pho_list_entry &e = pho_file_list[i];
    // Clearing first leaves the texts empty and the size 0 on the failure paths below.
    std::memset(&e, 0, sizeof e);
    e.index = uint16_t(i);
    std::strncpy(e.file_name, name, PHO_NAME_BYTES);
    e.flags[0] = e.flags[1] = 1;
    // A provisional value, replaced by the file's own folder once the file is open.
    e.folder = int32_t(drv_fs_appl_get_cur_dir(MODE));
    e.target_folder = e.folder;
    const appl_fs_handle handle = drv_fs_appl_open(e.file_name, MODE, 0);
    uint8_t header[PHO_HEADER_BYTES] = {};
    if (handle == -1) {
        if (DEBUG)
            kernel::printf("file name: %s\n", e.file_name);
        // The entry stays in the list: the function returns nothing, so one unreadable file does
        // not fail the build.
        fail(9, LINE_BUILD);
        return;
    }
    e.folder = drv_fs_appl_get_file_dir(handle);
    e.target_folder = e.folder;
    e.size = drv_fs_appl_get_file_size(handle);
    if (drv_fs_appl_read(handle, header, PHO_HEADER_BYTES) < int(PHO_HEADER_BYTES)) {
        ui_ev_debug_printf(DEBUG, "hFile: %x, header addr: %x, sizeof(header): %d\n", handle, 0,
                           int(PHO_HEADER_BYTES));
        fail(11, LINE_BUILD);
    } else {
        // Three fields of 30 bytes each follow the first 3 bytes of the header: 3 to 32, 33 to 62
        // and 63 to 92.
        take_text(e.title, header + 3);
        take_text(e.photographer, header + 33);
        take_text(e.album, header + 63);
    }
    drv_fs_appl_close(handle);
}

} // namespace

int pho_abm_enter_folder(const pho_abm_files_view *album)
{
    if (!album)
        return fail(0, LINE_ENTER);
    // The choice is itself the folder number. Favourites are numbered from 1 but indexed from 0,
    // hence the i + 1 below.
    if (album->fav_choice != 0) {
        drv_fs_appl_change_dir(MODE, album->fav_choice);
        return 1;
    }
    // Only the first expanded folder counts. With none expanded the current directory stays as it
    // was, and the result is still 1.
    for (uint32_t i = 0; i < pho_fav_count; ++i) {
        if (pho_fav_folders[i].expanded) {
            drv_fs_appl_change_dir(MODE, i + 1);
            break;
        }
    }
    return 1;
}

void pho_abm_forget_list()
{
    // Makes the next build read the folder again, for changes that leave the count the same, such
    // as a renamed file. The folders entered by number start at 1, so 0 matches none of them.
    pho_list_cache_dir = 0;
    pho_list_cache_count = 0;
}

int pho_abm_build_file_list(const pho_abm_files_view *album)
{
    if (!album)
        return fail(0, LINE_BUILD);
    if (!pho_abm_enter_folder(album))
        return fail(7, LINE_BUILD);
    const uint32_t folder = drv_fs_appl_get_cur_dir(MODE);
    const uint32_t count = drv_fs_appl_get_file_num(MODE, "pta");
    // This early return also skips the sort, so after a change of sort mode the caller has to call
    // pho_abm_sort_file_list itself.
    if (folder == pho_list_cache_dir && count == pho_list_cache_count)
        return 1;
    pho_list_cache_dir = folder;
    // Keeps the count the file system gave, not the capped number of entries, so a folder with
    // more than PHO_FILES pictures still matches next time.
    pho_list_cache_count = count;
    // The waiting message appears only over a visible album and from 100 pictures on.
    const bool wait = album->shown && count >= WAIT_FILES;
    if (wait)
        osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(pho_abm_handler), -1,
                       album->chain, POPUP_DEPTH, 1, ui_text_table(TEXT_PLEASE_WAIT), nullptr, 0,
                       VELA_POPUP_CENTRED);
    pho_file_count = 0;
    const uint32_t n = count < PHO_FILES ? count : PHO_FILES;
    for (uint32_t i = 0; i < n; ++i) {
        const char *name =
            i == 0 ? drv_fs_appl_find_first("pta", 3, MODE) : drv_fs_appl_find_next("pta", 3, MODE);
        if (!name) {
            ui_ev_debug_printf(DEBUG, "return file name is null \n");
            // The search can end before the count is reached; pho_file_count then holds just the
            // entries filled.
            break;
        }
        take_file(i, name);
        ++pho_file_count;
    }
    // A failure is held in result instead of returned at once, so that the pop-up is closed on
    // this path too.
    int result = 1;
    if (!pho_abm_sort_file_list(album))
        result = fail(14, LINE_BUILD);
    if (wait)
        osd_popup_close();
    return result;
}

int pho_abm_sort_file_list(const pho_abm_files_view *album)
{
    if (!album)
        return fail(0, LINE_SORT);
    using comparator = int (*)(const void *, const void *);
    static constexpr comparator COMPARATORS[] = {pho_abm_cmp_index, pho_abm_cmp_name,
                                                 pho_abm_cmp_title, pho_abm_cmp_photographer,
                                                 pho_abm_cmp_album};
    // The sort mode indexes COMPARATORS, whose order must follow the modes; a mode past the last
    // one leaves the list unsorted. The order of entries that compare equal is not defined, as
    // qsort is not stable.
    if (album->sort_mode <= PHO_SORT_ALBUM && pho_file_count > 1)
        std::qsort(pho_file_list, pho_file_count, sizeof(pho_list_entry),
                   COMPARATORS[album->sort_mode]);
    return 1;
}

int pho_abm_load_favourites(const pho_abm_files_view *album)
{
    if (!album)
        return fail(0, LINE_FAVOURITES);
    // The names live in a file in folder 1, so the current directory is remembered and set back
    // once the file is closed, also after a failure.
    const uint32_t remembered = drv_fs_appl_get_cur_dir(uint8_t(FAV_MODE));
    drv_fs_appl_change_dir(uint8_t(FAV_MODE), 1);
    uint8_t records[pho_fav_count * PHO_NAME_BYTES] = {};
    appl_fs_handle handle = drv_fs_appl_open(FAV_FILE, FAV_MODE, 0);
    int code = 0;
    if (handle == -1) {
        // A missing file is created with zeroed records, which read back as empty names.
        handle = drv_fs_appl_create(FAV_FILE, uint8_t(FAV_MODE));
        if (handle == -1 ||
            drv_fs_appl_write(handle, records, sizeof records) != int(sizeof records))
            code = 24;
    }
    // Needed after a creation, where the write has left the position at the end. Each step runs
    // only while code is 0, so the first failure is the one reported.
    if (code == 0 && drv_fs_appl_seek(handle, 0, APPL_FS_SEEK_SET) != 0)
        code = 27;
    if (code == 0 && drv_fs_appl_read(handle, records, sizeof records) != int(sizeof records))
        code = 30;
    if (handle != -1)
        drv_fs_appl_close(handle);
    drv_fs_appl_change_dir(uint8_t(FAV_MODE), remembered);
    // Leaves before the table is touched, so a failed load keeps the former names and counts.
    if (code != 0)
        return fail(code, LINE_FAVOURITES);
    for (uint32_t i = 0; i < pho_fav_count; ++i) {
        take_text(pho_fav_folders[i].name, records + PHO_NAME_BYTES * i);
        // Counting works on the current directory, so the loop visits each folder in turn;
        // pho_abm_enter_folder afterwards selects the album's own again.
        drv_fs_appl_change_dir(MODE, i + 1);
        const uint32_t pictures = drv_fs_appl_get_file_num(MODE, "pta");
        // Capped at what pho_file_list can hold.
        pho_fav_folders[i].picture_count = uint16_t(pictures < PHO_FILES ? pictures : PHO_FILES);
    }
    if (!pho_abm_enter_folder(album))
        return fail(7, LINE_FAVOURITES);
    return 1;
}

int pho_abm_build_rows(const pho_abm_files_view *album)
{
    if (!album)
        return fail(0, LINE_ROWS);
    uint32_t rows = 0;
    // Rows beyond the table's size are dropped silently.
    const auto add = [&rows](uint8_t kind, uint8_t expanded, uint32_t index) {
        if (rows < PHO_ROWS)
            pho_view_rows[rows++] = {kind, expanded, uint16_t(index)};
    };
    if (album->fav_choice != 0) {
        for (uint32_t i = 0; i < pho_file_count; ++i)
            add(PHO_ROW_PICTURE, 0, i);
    } else {
        // Empty folders get no row. With 2 pictures in folder 0, 5 in folder 2 and folder 0
        // expanded, the rows are folder 0, pictures 0 and 1, folder 2. The file list holds one
        // folder's pictures, so no more than one folder may be expanded, or the same pictures
        // would appear under each.
        for (uint32_t f = 0; f < pho_fav_count; ++f) {
            const pho_fav_folder &folder = pho_fav_folders[f];
            if (folder.picture_count == 0)
                continue;
            add(PHO_ROW_FOLDER, folder.expanded, f);
            if (folder.expanded)
                for (uint32_t i = 0; i < pho_file_count; ++i)
                    add(PHO_ROW_PICTURE, 0, i);
        }
    }
    pho_view_row_count = rows;
    pho_view_first = 0;
    pho_view_shown = rows < PHO_PAGE_ROWS ? rows : PHO_PAGE_ROWS;
    return 1;
}

// Relies on the picture counts from pho_abm_load_favourites. With a FAV choice there are no folder
// rows, so it sets the focus to 0 and builds nothing.
int pho_abm_expand_first_folder(const pho_abm_files_view *album, uint32_t *focus)
{
    if (!album)
        return fail(0, LINE_EXPAND);
    if (focus)
        *focus = 0;
    if (album->fav_choice != 0)
        return 1;
    uint32_t first = pho_fav_count;
    for (uint32_t i = 0; i < pho_fav_count && first == pho_fav_count; ++i)
        if (pho_fav_folders[i].picture_count > 0)
            first = i;
    if (first == pho_fav_count)
        return pho_abm_enter_folder(album);
    // Collapses all the others, which keeps the single expanded folder that the rows depend on.
    for (uint32_t i = 0; i < pho_fav_count; ++i)
        pho_fav_folders[i].expanded = i == first ? 1 : 0;
    if (!pho_abm_build_file_list(album))
        return fail(56, LINE_EXPAND);
    // Not redundant: the build returns without sorting when its cached folder and count still
    // match.
    if (!pho_abm_sort_file_list(album))
        return fail(57, LINE_EXPAND);
    if (!pho_abm_build_rows(album))
        return fail(58, LINE_EXPAND);
    for (uint32_t r = 0; r < pho_view_row_count; ++r) {
        if (pho_view_rows[r].kind == PHO_ROW_FOLDER && pho_view_rows[r].expanded) {
            // Focuses the row after the folder's own, its first picture. Empty folders have no
            // rows, so the expanded one is row 0 and the focus becomes 1; if no row follows, it
            // stays 0.
            if (focus)
                *focus = r + 1 < pho_view_row_count ? r + 1 : 0;
            break;
        }
    }
    return 1;
}

// Overwrites one name record in the file and leaves pho_fav_folders alone. PHO_NAME_BYTES bytes
// are written whatever the text's length, so record must supply that many. A missing file is an
// error here (code 2), not created as on loading.
int pho_abm_write_favourite(uint32_t index, const char *record)
{
    if (index >= pho_fav_count || !record)
        return fail(3, LINE_RENAME);
    const uint32_t remembered = drv_fs_appl_get_cur_dir(uint8_t(FAV_MODE));
    drv_fs_appl_change_dir(uint8_t(FAV_MODE), 1);
    const appl_fs_handle handle = drv_fs_appl_open(FAV_FILE, FAV_MODE, 0);
    int code = handle == -1 ? 2 : 0;
    // A seek returns the new position, so success is the offset itself: index 2 must give 60.
    if (code == 0 && drv_fs_appl_seek(handle, int32_t(index * PHO_NAME_BYTES), APPL_FS_SEEK_SET) !=
                         int(index * PHO_NAME_BYTES))
        code = 6;
    if (code == 0 && drv_fs_appl_write(handle, record, PHO_NAME_BYTES) != int(PHO_NAME_BYTES))
        code = 9;
    // The file is closed on failure paths too, but a failing close is reported only if nothing
    // failed before it.
    if (handle != -1 && drv_fs_appl_close(handle) != 0 && code == 0)
        code = 11;
    drv_fs_appl_change_dir(uint8_t(FAV_MODE), remembered);
    return code ? fail(code, LINE_RENAME) : 1;
}
