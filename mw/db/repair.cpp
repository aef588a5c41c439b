// After a save that did not finish: making the parts of the database agree again.
#include "mw/db/repair.h"

#include "mw/db/eeprom_blocks.h"
#include "mw/db/settings.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "platform/kernel/kernel.h"

namespace
{

/// Deletes them as validation would.
int delete_channels_without_transponder(uint16_t channels, uint16_t tps)
{
    int deleted = 0;
    for (uint16_t ch = 0; ch < channels; ++ch) {
        db_channel_rec &rec = db_channels.records[ch];
        // Channels are valid on the cable satellite only, and a transponder index must lie below
        // the count.
        if (rec.get(db_ch::IN_USE) &&
            (rec.get(db_ch::SAT) != DB_CABLE_SAT || rec.get(db_ch::TP) >= tps)) {
            // The record stays where it is, so the indexes held in favourites and settings still
            // name the same channels.
            rec.set(db_ch::IN_USE, 0);
            rec.bytes[db_ch::NAME.offset] = 0;
            ++deleted;
        }
    }
    return deleted;
}

/// Takes out the slots of channels that are not there, keeping the others in their order.
void drop_missing_favourites(uint16_t channels)
{
    for (auto &kind : db_tables.favourites) {
        for (db_fav_group &group : kind) {
            // Compacts in place: `kept` never passes `n`, so no slot is overwritten before it is
            // read. With 800 channels, the slots 5, 900, 7 become 5, 7, DB_NONE.
            unsigned kept = 0;
            for (unsigned n = 0; n < DB_FAV_SLOTS; ++n) {
                const uint16_t ch = group.get(db_fav::slot(n));
                if (ch == DB_NONE)
                    break;
                if (ch < channels)
                    group.set(db_fav::slot(kept++), ch);
            }
            // Clears what the compaction left behind, and stops at the first DB_NONE because the
            // list ended there.
            for (unsigned n = kept; n < DB_FAV_SLOTS && group.get(db_fav::slot(n)) != DB_NONE; ++n)
                group.set(db_fav::slot(n), DB_NONE);
        }
    }
}

void forget_missing_transponders_in_views(uint16_t tps)
{
    for (uint8_t n = 0; n < DB_DISPLAY_MODES; ++n) {
        db_stored_display_mode &view = db_eeprom.display_modes[n];
        const uint16_t tp = view.get(db_mode::TP);
        // DB_NONE is tested apart, since as a number it would pass for an index beyond the count.
        // Only a view that changes is written to the EEPROM.
        if (tp != DB_NONE && tp >= tps) {
            view.set(db_mode::TP, DB_NONE);
            db_save_display_mode_rec(n);
        }
    }
}

} // namespace

void db_make_parts_agree()
{
    const uint16_t channels = db_count_channels();
    const uint16_t tps = db_count_tps();
    // Has to come before the checks below: `exists` reads the in-use field, and so also turns away
    // channels deleted here.
    const int deleted = delete_channels_without_transponder(channels, tps);
    if (deleted > 0) {
        kernel::printf("Warning: %d channels named a transponder that is not stored and are "
                       "deleted\n",
                       deleted);
    }

    const auto exists = [channels](uint16_t ch) {
        return ch < channels && db_channel(ch).get(db_ch::IN_USE);
    };
    const uint16_t current = get_cur_ch_index();
    if (current != DB_NONE && !exists(current))
        set_cur_ch_index_only(db_find_index(channels, exists));
    for (const auto field : {setting::LAST_TV_CH, setting::LAST_RADIO_CH}) {
        const uint16_t ch = settings_live.get(field);
        if (ch != DB_NONE && !exists(ch))
            settings_store(field, DB_NONE);
    }
    // These records belong to the flash tables, so the change stays in the mirror until the caller
    // saves.
    for (db_sat_rec &sat : db_tables.sats) {
        for (const auto field : {db_sat::LAST_TV_CH, db_sat::LAST_RADIO_CH}) {
            if (sat.get(field) != DB_NONE && !exists(sat.get(field)))
                sat.set(field, DB_NONE);
        }
    }
    drop_missing_favourites(channels);
    forget_missing_transponders_in_views(tps);
}
