// Sweeps of power cuts over whole saves: wherever the power goes, the next boot finds the state
// before the save, the state after it, or says that the save was interrupted and runs on a
// database whose parts agree.
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/sys/dbg.h"
#include "mw/db/defaults.h"
#include "mw/db/edit.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/shell.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"
#include "tests/support/files.h"

#include <sstream>

namespace
{

using namespace test;
using testing::HasSubstr;

/// A flash block write: one erase and 32768 word programs.
constexpr unsigned BLOCK_OPERATIONS = 1 + 32768;

struct Save {
    const char *name;
    void (*run)();
    /// A reset to the factory settings: a cut one is done again, so the next boot finds the old
    /// state or the new one, never parts of both.
    bool whole = false;
};

const Save SAVES[] = {
    {"Factory",
     [] {
         db_make_default_db(1);
         db_load_system_data();
         db_init_channel_list_view(get_cur_ch_index());
     },
     true},
    {"CableTestSet", db_make_cable_test_db},
    {"ChannelEditAndSave",
     [] {
         db_rename_channel(3, "Edited");
         db_set_channel_valid(0, 4, 0);
         db_set_tp_nit_version(1, 9);
         db_shell("save");
     }},
    {"Compress",
     [] {
         db_set_channel_valid(0, 1, 0);
         db_compress_and_save();
     }},
    {"SettingsBlock",
     [] {
         set_cur_ch_index_temp(2);
         settings_save_all();
     }},
    {"SettingsField", [] { set_last_ota_check_date(0x1234); }},
    {"DebugSwitches",
     [] {
         dbg_switch_word = 0x1000;
         eeprom_save_debug_flags();
     }},
};

enum class Start { FirstBoot, Channels299 };

/// What a boot finds, as the console and the settings show it.
std::string dump_state()
{
    std::string state;
    for (const char *command : {"read", "ch", "tp", "sat", "view", "mode"})
        db_shell(command);
    state += std::string(reinterpret_cast<const char *>(db_eeprom.settings.bytes),
                         sizeof db_eeprom.settings.bytes);
    state += std::to_string(dbg_switch_word);
    return state;
}

/// Fails unless every reference in the loaded database names a record that is there.
void expect_parts_agree()
{
    const uint16_t channels = db_get_max_ch();
    const uint16_t tps = db_get_max_tp();
    const auto exists = [&](uint16_t ch) {
        return ch < channels && db_channel(ch).get(db_ch::IN_USE);
    };
    for (uint16_t ch = 0; ch < channels; ++ch) {
        if (db_channel(ch).get(db_ch::IN_USE)) {
            ASSERT_LT(db_channel(ch).get(db_ch::TP), tps) << ch;
            ASSERT_EQ(db_channel(ch).get(db_ch::SAT), DB_CABLE_SAT) << ch;
        }
    }
    for (const uint16_t ch : {get_cur_ch_index(), db_get_last_tv_ch(), db_get_last_radio_ch()})
        EXPECT_TRUE(ch == DB_NONE || exists(ch)) << ch;
    for (uint16_t position = 0; position < db_get_list_count(); ++position)
        EXPECT_TRUE(exists(db_get_list_channel(position))) << position;
    for (uint8_t kind : {DB_KIND_RADIO, DB_KIND_TV}) {
        for (uint8_t group = 0; group < DB_FAV_GROUPS; ++group) {
            for (unsigned n = 0; n < DB_FAV_SLOTS; ++n) {
                const uint16_t ch = db_get_fav_group(kind, group)->get(db_fav::slot(n));
                EXPECT_TRUE(ch == DB_NONE || ch < channels) << ch;
            }
        }
    }
    for (const auto &view : db_eeprom.display_modes) {
        const uint16_t tp = view.get(db_mode::TP);
        EXPECT_TRUE(tp == DB_NONE || tp < tps);
    }
    EXPECT_EQ(settings_get_valid_mark(), SETTINGS_MARK);
    EXPECT_EQ(settings_get_first_start_mark(), SETTINGS_MARK);
}

class DbSaveSweep : public testing::TestWithParam<std::tuple<Save, Start>>
{
protected:
    /// Boots on `folder` and runs `body` after the load, in a process of its own.
    static void boot(const std::filesystem::path &folder,
                     const std::function<void(Machine &)> &body)
    {
        in_fresh_process([&] {
            Machine machine({.state_dir = folder});
            machine.run_until_halt([&] {
                start_database();
                body(machine);
            });
        });
    }

    std::filesystem::path copy_of_start(const std::string &name) const
    {
        const std::filesystem::path folder = work.path() / name;
        std::filesystem::copy(start(), folder);
        return folder;
    }

    std::filesystem::path start() const { return work.path() / "start"; }

    /// The state that a boot on `folder` finds (the dump's console lines and the settings), and
    /// whether it said that a save was interrupted.
    std::pair<std::string, bool> state_of(const std::filesystem::path &folder) const
    {
        const std::filesystem::path result = work.path() / "state";
        boot(folder, [&](Machine &machine) {
            const bool reported =
                machine.take_console().find("was interrupted") != std::string::npos;
            if (reported)
                expect_parts_agree();
            const std::string state = dump_state();
            write_file(result, (reported ? "1" : "0") + machine.take_console() + state);
        });
        const std::string text = read_file(result);
        return {text.substr(1), text[0] == '1'};
    }

    TempDir work;
};

TEST_P(DbSaveSweep, EveryCutLeavesTheOldStateTheNewOneOrAReportedOneThatAgrees)
{
    const auto &[save, start_kind] = GetParam();
    std::filesystem::create_directory(start());
    boot(start(), [&](Machine &) {
        if (start_kind == Start::Channels299)
            db_make_cable_test_db();
    });
    const auto [old_state, old_reported] = state_of(start());
    ASSERT_FALSE(old_reported);

    // The save once without a cut, counting its writes.
    const std::filesystem::path whole = copy_of_start("whole");
    const std::filesystem::path counts = work.path() / "counts";
    boot(whole, [&](Machine &machine) {
        const unsigned page_writes = machine.board.eeprom.write_cycles();
        const size_t erases = machine.board.flash.erase_log().size();
        save.run();
        write_file(counts, std::to_string(machine.board.eeprom.write_cycles() - page_writes) + " " +
                               std::to_string(machine.board.flash.erase_log().size() - erases));
    });
    unsigned page_writes = 0, block_writes = 0;
    std::istringstream(read_file(counts)) >> page_writes >> block_writes;
    const auto [new_state, new_reported] = state_of(whole);
    ASSERT_FALSE(new_reported);
    ASSERT_GT(page_writes + block_writes, 0u);

    // Power goes after each page write of the EEPROM, and in each flash block's erase, after it,
    // halfway through its programming and at its end.
    std::vector<std::function<void(sim::Board &)>> cuts;
    for (unsigned n = 1; n <= page_writes; ++n)
        cuts.push_back([n](sim::Board &board) { board.eeprom.cut_power_after(n); });
    for (unsigned block = 0; block < block_writes; ++block) {
        cuts.push_back([block](sim::Board &board) { board.flash.cut_power_in_erase(block + 1); });
        for (const unsigned operations : {1u, 1 + BLOCK_OPERATIONS / 2, BLOCK_OPERATIONS}) {
            cuts.push_back([=](sim::Board &board) {
                board.flash.cut_power_after(block * BLOCK_OPERATIONS + operations);
            });
        }
    }

    unsigned reported = 0;
    for (size_t n = 0; n < cuts.size(); ++n) {
        SCOPED_TRACE("cut " + std::to_string(n));
        const std::filesystem::path folder = copy_of_start("cut" + std::to_string(n));
        boot(folder, [&](Machine &machine) {
            cuts[n](machine.board);
            save.run();
            ADD_FAILURE() << "the power stayed on";
        });
        const auto [state, was_reported] = state_of(folder);
        reported += was_reported;
        if (!was_reported || save.whole) {
            EXPECT_TRUE(state == old_state || state == new_state);
        }
        std::filesystem::remove_all(folder);
        if (HasFailure())
            break;
    }
    RecordProperty("cuts", std::to_string(cuts.size()));
    RecordProperty("reported", std::to_string(reported));
}

INSTANTIATE_TEST_SUITE_P(, DbSaveSweep,
                         testing::Combine(testing::ValuesIn(SAVES),
                                          testing::Values(Start::FirstBoot, Start::Channels299)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Start::FirstBoot
                                         ? "AfterFirstBoot"
                                         : "From299Channels");
                         });

} // namespace
