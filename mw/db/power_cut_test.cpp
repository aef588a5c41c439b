// Tests of a power cut during a save: what the next boots find.
#include "mw/db/edit.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"

namespace
{

using namespace test;
using testing::HasSubstr;

// Saves a database twice, cuts the power at a chosen point of the second save, and boots again
// from the same state directory to see what is left. Each row of `CUTS` gives the point and the
// expected survivors, `save_twice_with_cut` produces the situation and `expect_state` checks it
// after each of two boots. 1600 channels are enough to reach into the second channel block. A last
// test cuts a save that makes the table shorter.
constexpr uint16_t CHANNELS = 1600;
constexpr uint16_t CURRENT = 700;
/// One erase and the word programs of a block. The save writes both channel blocks, the table block
/// and the backup.
constexpr unsigned BLOCK = 1 + 32768;

// One of the two cut positions is 0, which leaves that kind of cut unused. `after_operations`
// counts erases and word programs; `in_erase` is the number of the erase, from 1, that is cut
// short.
struct Cut {
    const char *name;
    unsigned after_operations;
    unsigned in_erase;
    /// The channels before `new_end` are new, those from `old_first` on old, those between lost.
    uint16_t new_end, old_first;
    bool new_tables;
};

// A record takes 22 words, so the 32768 words of a block hold 1489 records and 10 words of record
// 1489, whose other 12 lie in the next block. Hence BetweenChannelBlocks loses just 1489.
// InSecondChannelBlock passes the second erase, those 12 words and ten records (1490-1499), then
// stops 3 words into 1500: everything below 1500 is new and the rest is lost. Erases 3 and 4 are
// those of the table block and the backup.
constexpr Cut CUTS[] = {
    {"InFirstErase", 0, 1, 0, 745, false},
    {"AfterFirstErase", 1, 0, 0, 1490, false},
    {"InARecordsName", 1 + 22 * 100 + 15, 0, 100, 1490, false},
    {"BetweenRecords", 1 + 22 * 100, 0, 100, 1490, false},
    {"BetweenChannelBlocks", BLOCK, 0, 1489, 1490, false},
    {"InSecondChannelBlock", BLOCK + 1 + 12 + 22 * 10 + 3, 0, 1500, CHANNELS, false},
    {"AfterChannelBlocks", 2 * BLOCK, 0, CHANNELS, CHANNELS, false},
    {"InTableErase", 0, 3, CHANNELS, CHANNELS, false},
    {"InFavourites", 2 * BLOCK + 0xB000 / 2, 0, CHANNELS, CHANNELS, false},
    {"InBackupErase", 0, 4, CHANNELS, CHANNELS, true},
    {"InBackup", 3 * BLOCK + 0xB000 / 2, 0, CHANNELS, CHANNELS, true},
};

// Both forms have the same length and carry the index, so a record that is torn, stale or in the
// wrong place shows in its name.
std::string name_of(uint16_t ch, bool is_new)
{
    return (is_new ? "New name " : "Old name ") + std::to_string(ch);
}

void save_twice_with_cut(Machine &machine, const Cut &cut)
{
    start_empty_database();
    for (uint16_t ch = 0; ch < CHANNELS; ++ch)
        add_channel(name_of(ch, false));
    set_cur_ch_index(CURRENT);
    db_save_to_flash();

    for (uint16_t ch = 0; ch < CHANNELS; ++ch)
        db_rename_channel(ch, name_of(ch, true).c_str());
    // These two changes live in the tables, not in the channel records, and show later which
    // version of the tables was loaded.
    db_set_tp_nit_version(0, 7);
    db_set_fav_group_name(1, 7, "New");
    // Armed only now, so that the first save completes and the operations are counted from the
    // start of the second.
    machine.board.flash.cut_power_after(cut.after_operations);
    machine.board.flash.cut_power_in_erase(cut.in_erase);
    db_save_to_flash();
}

void expect_state(const sim::Board &board, const Cut &cut)
{
    for (uint16_t ch = 0; ch < CHANNELS; ++ch) {
        // With 100 and 1490, for example, channels 0-99 and 1490-1599 must be there and 100-1489
        // must not.
        const bool kept = ch < cut.new_end || ch >= cut.old_first;
        ASSERT_EQ(db_is_valid_channel(ch), kept) << ch;
        if (kept) {
            ASSERT_EQ(db_get_channel_name(ch), name_of(ch, ch < cut.new_end));
        }
    }
    // Where the cut destroyed channel 700, another valid channel must have become the current one.
    EXPECT_TRUE(db_is_valid_channel(get_cur_ch_index()));
    if (db_is_valid_channel(CURRENT)) {
        EXPECT_EQ(get_cur_ch_index(), CURRENT);
    }

    // Both values must come from the same version of the tables, never one from each.
    EXPECT_EQ(db_get_tp_nit_version(0), cut.new_tables ? 7 : 0);
    EXPECT_EQ(db_get_fav_group(1, 7)->get(db_fav::NAME), cut.new_tables ? "New" : "FAV 8");
    EXPECT_TRUE(std::ranges::equal(board.flash.bytes(0x7FFE0000).first(0x10000),
                                   board.flash.bytes(0x7FF80000).first(0x10000)));
}

class DbPowerCut : public testing::TestWithParam<Cut>
{
};

TEST_P(DbPowerCut, IsReportedOnceAndWhatIsWholeIsKept)
{
    const Cut &cut = GetParam();
    const TempDir state;
    in_fresh_process([&] {
        Machine machine({.state_dir = state.path()});
        // Proves that the cut took place; a save that ran to its end would test nothing.
        EXPECT_NE(machine.run_until_halt([&] { save_twice_with_cut(machine, cut); }),
                  sim::Halt::Stopped);
    });

    // The first boot reports the cut and repairs; the second must be silent and erase nothing,
    // which shows that the repair was completed and the mark cleared.
    for (const bool first_boot_after : {true, false}) {
        in_fresh_process([&] {
            Machine machine({.state_dir = state.path()});
            machine.run([&] {
                start_database();
                expect_state(machine.board, cut);
            });
            if (first_boot_after) {
                EXPECT_THAT(machine.console(), HasSubstr("was interrupted"));
            } else {
                EXPECT_EQ(machine.console(), "");
                EXPECT_TRUE(machine.board.flash.erase_log().empty());
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(, DbPowerCut, testing::ValuesIn(CUTS),
                         [](const auto &info) { return info.param.name; });

TEST(DbPowerCutWhileShrinking, DoesNotBringDroppedChannelsBack)
{
    const TempDir state;
    in_fresh_process([&] {
        Machine machine({.state_dir = state.path()});
        machine.run_until_halt([&] {
            start_empty_database();
            for (uint16_t ch = 0; ch < CHANNELS; ++ch)
                add_channel(name_of(ch, false));
            db_save_to_flash();
            for (uint16_t ch = 10; ch < CHANNELS; ++ch)
                db_set_channel_valid(0, ch, 0);
            // Only the first channel block is rewritten, so the second still holds old channels
            // from 1490 up when the power goes.
            machine.board.flash.cut_power_after(BLOCK);
            db_compress_and_save();
        });
    });

    Machine machine({.state_dir = state.path()});
    machine.run([] {
        start_database();
        EXPECT_EQ(db_get_max_ch(), 10);
        EXPECT_TRUE(db_is_end_marker(db_channel(CHANNELS - 1)));
    });
}

} // namespace
