// The eight saved descriptions of a list view.
#include "mw/db/display_mode.h"

#include "mw/db/eeprom_blocks.h"

// Moves list view descriptions between the packed EEPROM mirror and the plain struct that callers
// use. Reading unpacks from the mirror; storing packs into the mirror and, except in
// db_put_display_mode, writes the record through at once. The assertion keeps the struct's name
// one byte longer than the stored field, 19 against 18, which leaves room for the terminator.
static_assert(sizeof(display_mode_rec::name) == db_mode::NAME.size + 1);

void db_get_display_mode(uint8_t n, display_mode_rec *rec)
{
    // Reading wraps the number, so 9 gives record 1, whereas the storing functions ignore a number
    // above 7.
    const db_stored_display_mode &stored = db_eeprom.display_modes[n % DB_DISPLAY_MODES];
    *rec = {
        .mode = stored.get(db_mode::KIND),
        .fav = stored.get(db_mode::FAV),
        .cas = stored.get(db_mode::CAS),
        .tp = stored.get(db_mode::TP),
        .sat = stored.get(db_mode::SAT),
        .sort = stored.get(db_mode::SORT),
        .tuner = stored.get(db_mode::TUNER),
        .digital = stored.get(db_mode::DIGITAL),
        .lock = stored.get(db_mode::LOCK),
        .premier = stored.get(db_mode::PREMIER),
        .name = {},
        .Hide = stored.get(db_mode::HIDE),
    };
    // The array was zeroed above and is one byte longer than the field, so even a full name of 18
    // characters ends in 0.
    std::ranges::copy(stored.get(db_mode::NAME), rec->name);
}

void db_set_display_mode(uint8_t n, uint8_t mode, uint8_t fav, uint16_t cas, uint16_t tp,
                         uint8_t sat, uint8_t sort, uint8_t, uint8_t digital, uint8_t lock,
                         uint8_t premier, const char *name, uint8_t hide)
{
    if (n >= DB_DISPLAY_MODES)
        return;
    // The caller's tuner argument is unnamed and ignored; the stored one is read back and put in
    // again.
    const uint8_t tuner = db_eeprom.display_modes[n].get(db_mode::TUNER);
    db_put_display_mode(n, mode, fav, cas, tp, sat, sort, tuner, digital, lock, premier, name,
                        hide);
    db_save_display_mode_rec(n);
}

void db_put_display_mode(uint8_t n, uint8_t mode, uint8_t fav, uint16_t cas, uint16_t tp,
                         uint8_t sat, uint8_t sort, uint8_t tuner, uint8_t digital, uint8_t lock,
                         uint8_t premier, const char *name, uint8_t hide)
{
    if (n >= DB_DISPLAY_MODES)
        return;
    db_stored_display_mode &stored = db_eeprom.display_modes[n];
    stored.set(db_mode::KIND, mode);
    stored.set(db_mode::FAV, fav);
    stored.set(db_mode::CAS, cas);
    stored.set(db_mode::TP, tp);
    stored.set(db_mode::SAT, sat);
    stored.set(db_mode::SORT, sort);
    stored.set(db_mode::TUNER, tuner);
    stored.set(db_mode::DIGITAL, digital);
    stored.set(db_mode::LOCK, lock);
    stored.set(db_mode::PREMIER, premier);
    stored.set(db_mode::NAME, name);
    // Ends a name that fills its whole field.
    stored.set(db_mode::NAME_END, 0);
    stored.set(db_mode::HIDE, hide);
}

void db_set_display_mode_hide(uint8_t n, uint8_t hide)
{
    for (uint8_t each = 0; each < DB_DISPLAY_MODES; ++each) {
        // 255 lets every record through. Another number above 7 matches none, so nothing is
        // changed or written.
        if (n != DB_ANY && n != each)
            continue;
        db_eeprom.display_modes[each].set(db_mode::HIDE, hide);
        db_save_display_mode_rec(each);
    }
}
