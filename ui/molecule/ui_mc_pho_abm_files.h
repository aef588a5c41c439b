// The photo album's data: the picture list of the folder shown (read from the "pta" files'
// headers and sorted), the favourite folders with their names in "pho_fav_cfg.sys" and their
// picture counts, and the display rows (folder rows and picture rows in the list's order). UI task
// only; the tables are static.
#pragma once

#include <cstdint>

struct Vela_Region_Chain;

constexpr uint32_t PHO_FILES = 500;
constexpr uint32_t PHO_ROWS = 510;
constexpr uint32_t pho_fav_count = 8;
constexpr uint32_t PHO_NAME_BYTES = 30;
constexpr uint32_t PHO_PAGE_ROWS = 10;
/// A "pta" file: the header, the thumbnail's two planes, then the full picture.
constexpr uint32_t PHO_HEADER_BYTES = 512;
constexpr uint32_t PHO_THUMB_PLANE_BYTES = 176 * 144;
constexpr uint32_t PHO_PICTURE_OFFSET = PHO_HEADER_BYTES + 2 * PHO_THUMB_PLANE_BYTES;

enum : uint8_t { PHO_ROW_PICTURE = 0, PHO_ROW_FOLDER = 1 };
enum : uint16_t {
    PHO_SORT_INDEX = 0,
    PHO_SORT_NAME = 1,
    PHO_SORT_TITLE = 2,
    PHO_SORT_PHOTOGRAPHER = 3,
    PHO_SORT_ALBUM = 4,
};

struct pho_list_entry {
    char title[PHO_NAME_BYTES + 1];
    char photographer[PHO_NAME_BYTES + 1];
    char album[PHO_NAME_BYTES + 1];
    uint16_t index;
    char file_name[PHO_NAME_BYTES + 1];
    int32_t folder;
    int32_t flags[2];
    uint32_t size;
    uint8_t spare[2];
    uint8_t marked;
    int32_t target_folder;
};

struct pho_fav_folder {
    uint16_t picture_count;
    uint8_t expanded;
    char name[PHO_NAME_BYTES + 1];
};

struct pho_view_row {
    uint8_t kind;
    uint8_t expanded;
    uint16_t index;
};

/// What the album's data operations read of the album object: the FAV choice (0 All, 1-8), the
/// sort mode, whether the album is shown (the wait pop-up) and its region chain.
struct pho_abm_files_view {
    uint16_t fav_choice;
    uint16_t sort_mode;
    int32_t shown;
    Vela_Region_Chain *chain;
};

extern pho_list_entry pho_file_list[PHO_FILES];
extern uint32_t pho_file_count;
extern pho_fav_folder pho_fav_folders[pho_fav_count];
extern pho_view_row pho_view_rows[PHO_ROWS];
extern uint32_t pho_view_row_count;
extern uint32_t pho_view_first;
extern uint32_t pho_view_shown;
extern uint32_t pho_list_cache_dir;
extern uint32_t pho_list_cache_count;

/// The failure reports' source file.
extern const char PHO_ABM_SOURCE[];

// Each returns 1, or 0 after an EXCEPTION line (null object: code 0).
int pho_abm_enter_folder(const pho_abm_files_view *album);
int pho_abm_build_file_list(const pho_abm_files_view *album);
int pho_abm_sort_file_list(const pho_abm_files_view *album);
int pho_abm_load_favourites(const pho_abm_files_view *album);
int pho_abm_build_rows(const pho_abm_files_view *album);
/// In the All view: the first folder with pictures is the one expanded, its list built and
/// sorted and the rows made; the row of its first picture (0 without one) into `focus`.
int pho_abm_expand_first_folder(const pho_abm_files_view *album, uint32_t *focus);
/// Forgets the list's cache: the next build reads the headers again.
void pho_abm_forget_list();
/// Writes folder `index`'s (0-7) record of 30 bytes into "pho_fav_cfg.sys".
int pho_abm_write_favourite(uint32_t index, const char *record);
