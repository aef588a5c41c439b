// The eight saved descriptions of a list view. The screens use record 0 for radio and 1 for TV.
#pragma once

#include <cstdint>

/// In a filter, "any value". The 16-bit filters use DB_NONE.
constexpr uint8_t DB_ANY = 255;
/// In the satellite filter, every satellite except the cable's.
constexpr uint8_t DB_ANY_BUT_CABLE = 254;

struct display_mode_rec {
    uint8_t mode; ///< the kind of channel
    uint8_t fav;  ///< the bit of a favourite group
    uint16_t cas; ///< the CA mask that a channel must equal
    uint16_t tp;
    uint8_t sat;
    uint8_t sort;  ///< list_sort_mode
    uint8_t tuner; ///< a mask of tuners
    uint8_t digital;
    uint8_t lock;
    uint8_t premier; ///< kept for the channel list screen
    char name[19];   ///< a pattern for db_name_match(), always terminated
    uint8_t Hide;    ///< kept for the channel list screen
};

/// Unpacks record `n`, taken modulo 8, from the mirror.
void db_get_display_mode(uint8_t n, display_mode_rec *rec);

/// Stores record `n` (0-7) and writes it through, with the name cut to 18 characters. The record
/// keeps its tuner, which is the channel search's to set: see db_save_display_mode_byte().
void db_set_display_mode(uint8_t n, uint8_t mode, uint8_t fav, uint16_t cas, uint16_t tp,
                         uint8_t sat, uint8_t sort, uint8_t tuner, uint8_t digital, uint8_t lock,
                         uint8_t premier, const char *name, uint8_t hide);
/// Stores every field, the tuner too, in the mirror only.
void db_put_display_mode(uint8_t n, uint8_t mode, uint8_t fav, uint16_t cas, uint16_t tp,
                         uint8_t sat, uint8_t sort, uint8_t tuner, uint8_t digital, uint8_t lock,
                         uint8_t premier, const char *name, uint8_t hide);
/// Sets `Hide` in record `n`, or in all for DB_ANY, and writes through.
void db_set_display_mode_hide(uint8_t n, uint8_t hide);
