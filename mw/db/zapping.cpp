// The current channel, the last channels, and the walk through the list view that zapping makes.
#include "mw/db/zapping.h"

#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/settings_live.h"
#include "mw/db/tables.h"

namespace
{

// Keeps the current channel, the current satellite and the last channels in the settings, and
// steps from a channel to its neighbour in the list view. The getters read the live settings,
// while the setters either store a value or change just its live copy. A full channel change runs
// in a fixed order: the channel, then its satellite, then the note in that satellite's record. The
// walkers look up a position in the shared `db_view`, step it around the ends and return the
// channel found there; they change neither the current channel nor the group key.
enum class change { saved, temporary };
enum class step { next, previous };

template <typename Field>
void change_setting(Field field, uint16_t value, change how)
{
    if (how == change::saved)
        settings_store(field, value);
    else
        settings_live.set(field, value);
}

// Without a live tuner neither branch runs, while get_cur_sat() then falls back to tuner A. A
// channel change in that state is therefore noted under tuner A's satellite.
void change_cur_sat(uint8_t sat, change how)
{
    if (DB_GET_LIVE_TUNER_ID() == DB_TUNER_A)
        change_setting(setting::CUR_SAT_A, sat, how);
    else if (DB_GET_LIVE_TUNER_ID() == DB_TUNER_B)
        change_setting(setting::CUR_SAT_B, sat, how);
}

uint16_t get_sat_last_ch(db_sat_rec::u16 field)
{
    const uint8_t sat = get_cur_sat();
    return db_is_valid_sat(sat) ? db_tables.sats[sat].get(field) : DB_NONE;
}

// Changes the table in memory only. The satellite number is checked before it is used as an index.
bool set_sat_last_ch(db_sat_rec::u16 field, uint16_t ch)
{
    const uint8_t sat = get_cur_sat();
    if (!db_is_valid_sat(sat))
        return false;
    db_tables.sats[sat].set(field, ch);
    return true;
}

// The satellite has to change before the last line, because set_sat_last_ch() files the channel
// under whichever satellite is current by then. A result of 0 means just that this note was not
// made: the channel itself has been changed already.
int change_cur_ch(uint16_t ch, change how)
{
    change_setting(setting::CUR_CH, ch, how);
    // An index outside the channel table has no satellite to look up, so the current one stays.
    if (ch < DB_CHANNEL_CAPACITY)
        change_cur_sat(db_get_channel_sat_index(ch), how);
    return set_sat_last_ch(db_is_tv_channel(ch) ? db_sat::LAST_TV_CH : db_sat::LAST_RADIO_CH, ch);
}

/// The view's own count is the bound: it may list a channel several times and so exceed MaxCh.
uint16_t position_beside(uint16_t position, step direction)
{
    // A step back is made as `count - 1` steps forward, which keeps the sum from going negative.
    // With 5 entries, previous from 0 gives (0 + 4) % 5 = 4, and next from 4 gives 0. The view
    // must not be empty; both callers come here only with a position they have found.
    const int distance = direction == step::next ? 1 : db_view.count - 1;
    return static_cast<uint16_t>((position + distance) % db_view.count);
}

uint16_t channel_beside(uint16_t ch, step direction)
{
    if (ch == DB_NONE)
        return db_get_first_list_channel();
    // The lookup goes by channel alone, so it cannot tell which entry of a channel listed several
    // times the user is on; channel_beside_in_groups() can.
    const uint16_t position = db_get_list_index(ch);
    return position == DB_NONE ? ch : db_view.entries[position_beside(position, direction)];
}

uint16_t channel_beside_in_groups(step direction, uint16_t *out_position)
{
    const uint16_t ch = get_cur_ch_index();
    const uint16_t key = get_cur_list_group();
    // Channel and group key must both match. If channel 7 stands at position 1 under key 10 and at
    // 4 under key 20, a current key of 20 steps from 4. A current key of DB_NONE matches no entry,
    // even one that holds that value.
    uint16_t position = db_find_index(db_view.count, [=](uint16_t at) {
        return key != DB_NONE && db_view.group_keys[at] == key && db_view.entries[at] == ch;
    });
    if (position != DB_NONE)
        position = position_beside(position, direction);
    db_output(out_position, position);
    return position == DB_NONE ? ch : db_view.entries[position];
}

} // namespace

uint16_t get_cur_ch_index()
{
    return settings_live.get(setting::CUR_CH);
}

int set_cur_ch_index(uint16_t ch)
{
    return change_cur_ch(ch, change::saved);
}

int set_cur_ch_index_temp(uint16_t ch)
{
    return change_cur_ch(ch, change::temporary);
}

void set_cur_ch_index_only(uint16_t ch)
{
    settings_store(setting::CUR_CH, ch);
}

void set_second_cur_ch_index(uint16_t ch)
{
    settings_store(setting::SECOND_CUR_CH, ch);
}

uint8_t get_cur_sat()
{
    return settings_live.get(DB_GET_LIVE_TUNER_ID() == DB_TUNER_B ? setting::CUR_SAT_B
                                                                  : setting::CUR_SAT_A);
}

void set_cur_sat(uint8_t sat)
{
    change_cur_sat(sat, change::saved);
}

uint16_t db_get_last_tv_ch()
{
    return settings_live.get(setting::LAST_TV_CH);
}

void db_set_last_tv_ch(uint16_t ch)
{
    // The note in the satellite's record may fail without stopping the save below.
    // set_cur_ch_index() makes such a note too, but does not itself set LAST_TV_CH.
    set_sat_last_ch(db_sat::LAST_TV_CH, ch);
    settings_store(setting::LAST_TV_CH, ch);
}

uint16_t db_get_last_radio_ch()
{
    return settings_live.get(setting::LAST_RADIO_CH);
}

void db_set_last_radio_ch(uint16_t ch)
{
    set_sat_last_ch(db_sat::LAST_RADIO_CH, ch);
    settings_store(setting::LAST_RADIO_CH, ch);
}

uint16_t get_sat_last_tv_ch()
{
    return get_sat_last_ch(db_sat::LAST_TV_CH);
}

uint16_t get_sat_last_radio_ch()
{
    return get_sat_last_ch(db_sat::LAST_RADIO_CH);
}

uint16_t get_cur_list_group()
{
    return settings_live.get(setting::CUR_LIST_GROUP);
}

void set_cur_list_group(uint16_t key)
{
    settings_store(setting::CUR_LIST_GROUP, key);
}

uint16_t db_get_first_list_channel()
{
    return db_get_list_channel(0);
}

uint16_t db_get_next_list_channel()
{
    return channel_beside(get_cur_ch_index(), step::next);
}

uint16_t db_get_prev_list_channel()
{
    return channel_beside(get_cur_ch_index(), step::previous);
}

uint16_t db_get_next_list_channel_of(uint16_t ch)
{
    return channel_beside(ch, step::next);
}

uint16_t db_get_prev_list_channel_of(uint16_t ch)
{
    return channel_beside(ch, step::previous);
}

uint16_t db_get_next_list_channel_grp(uint16_t *position)
{
    return channel_beside_in_groups(step::next, position);
}

uint16_t db_get_prev_list_channel_grp(uint16_t *position)
{
    return channel_beside_in_groups(step::previous, position);
}
