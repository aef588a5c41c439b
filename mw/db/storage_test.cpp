// Tests of loading, saving, recovery and the first start.
#include "mw/db/storage.h"

#include "mw/db/defaults.h"
#include "mw/db/edit.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/settings.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"
#include "tests/support/files.h"

namespace
{

using namespace test;
using testing::HasSubstr;
using Blocks = std::vector<uint32_t>;

// Exercises loading, saving and recovery against simulated flash and EEPROM chips. A test builds a
// database in the mirrors, saves and reloads it, then edits the mirrors, overwrites bytes in a
// chip or makes the chip fail. It then loads or saves again and looks at the result, the raw bytes
// and the list of erased blocks, which shows exactly what was rewritten. The erase log runs on
// through a test, so each check takes the entries added since the previous one, and setup must be
// cleared from it first.
constexpr uint32_t CHANNELS_0 = 0x7FFC0000, CHANNELS_1 = 0x7FFD0000;
// The table block and its backup are 64 KB each and hold the same bytes after a complete save. The
// offsets below apply to either copy.
constexpr uint32_t TABLES = 0x7FFE0000, BACKUP = 0x7FF80000;
constexpr uint32_t NAMES = 0x9000, FAVOURITES = 0xA000;

class DbStorage : public DatabaseTest
{
protected:
    /// Runs `body` on a saved and loaded database of that many channels.
    void run_saved(int channels, const std::function<void()> &body)
    {
        run_empty([&] {
            for (int ch = 0; ch < channels; ++ch)
                add_channel("Channel " + std::to_string(ch));
            // A failed ASSERT leaves just this lambda, which is enough to skip the body on a
            // database that was not set up.
            ASSERT_EQ(db_save_to_flash(), 0);
            ASSERT_EQ(db_load_system_data(), 0);
            // Drops the erases of the setup, so the body's first check sees its own alone.
            take_erases();
            body();
        });
    }

    /// The blocks erased since the last call.
    Blocks take_erases()
    {
        const Blocks &log = board.flash.erase_log();
        // The old count is the start of the range and the new size replaces it: with 3 taken and 5
        // logged, entries 3 and 4 are returned and the count becomes 5.
        return {log.begin() + std::exchange(erases_taken_, log.size()), log.end()};
    }

    Blocks save()
    {
        EXPECT_EQ(db_save_to_flash(), 0);
        return take_erases();
    }

private:
    size_t erases_taken_ = 0;
};

TEST_F(DbStorage, SaveRewritesOnlyTheChangedBlocks)
{
    // 1500 records of 44 bytes take 66000 bytes, more than one 64 KB block, so both channel blocks
    // are in use.
    run_saved(1500, [&] {
        const unsigned eeprom_writes = board.eeprom.write_cycles();
        EXPECT_EQ(save(), Blocks{});
        // A save that finds no difference must not wear the EEPROM either.
        EXPECT_EQ(board.eeprom.write_cycles(), eeprom_writes);

        db_set_channel_lock(0, 1);
        EXPECT_EQ(save(), Blocks{CHANNELS_0});

        db_set_tp_nit_version(0, 9);
        // The order counts: the table block is written first and its backup after it, so one of
        // the two is whole at any moment.
        EXPECT_EQ(save(), (Blocks{TABLES, BACKUP}));
        EXPECT_EQ(flash_at(TABLES + 7, 1), Bytes{9});
        EXPECT_EQ(flash_at(BACKUP, 0x10000), flash_at(TABLES, 0x10000));
        EXPECT_EQ(flash_at(TABLES + 0xE000, 0x2000), Bytes(0x2000, 0xFF));
    });
}

// Record 1489 starts at 1489 * 44 = 65516, so its first 20 bytes end the first block and the other
// 24 begin the second.
TEST_F(DbStorage, Record1489LiesInBothChannelBlocks)
{
    run_saved(1500, [&] {
        db_set_channel_pcr_pid(1489, 0x1234);
        EXPECT_EQ(save(), Blocks{CHANNELS_0});
        // The name starts at byte 18 of the record, so its first two letters lie in the first
        // block. "Channel 1489" and "Change" share them, and only the second block differs.
        db_rename_channel(1489, "Change");
        EXPECT_EQ(save(), Blocks{CHANNELS_1});

        const Bytes record = bytes_of(db_channel(1489));
        EXPECT_EQ(flash_at(CHANNELS_0 + 65516, 44), record);
        // Empties the mirrors, so the record compared below can come from nowhere but the two
        // flash blocks.
        db_clear_channels();
        db_load_system_data();
        EXPECT_EQ(bytes_of(db_channel(1489)), record);
        EXPECT_EQ(db_get_max_ch(), 1500);
    });
}

TEST_F(DbStorage, ASaveLeavesTheUnusedBytesAsTheyWere)
{
    // 2978 whole records end at 131032, which leaves 40 bytes at the end of the second channel
    // block that belong to no record.
    put_flash(CHANNELS_0 + 131032, Bytes(40, 0x5A));
    // Zeros in this area must not be read as the trace of an interrupted save, which the console
    // check at the end confirms.
    put_eeprom(960, Bytes(960, 0x00));
    run_empty([&] {
        db_load_system_data();
        add_channel("One");
        save();
        EXPECT_EQ(flash_at(CHANNELS_0 + 131032, 40), Bytes(40, 0x5A));
        EXPECT_EQ(eeprom_at(960, 960), Bytes(960, 0x00));
        EXPECT_THAT(console(), testing::Not(HasSubstr("interrupted")));
    });
}

TEST_F(DbStorage, ValidationDisablesRecordsOutOfRange)
{
    // The transponders sit on each limit and one step beyond it: 860000 kHz and the rates 1000 and
    // 8000 pass, while 860001, 999 and 8001 fail.
    run_empty([] {
        const struct {
            uint32_t khz;
            uint16_t rate;
            bool valid;
        } tps[] = {{860000, 1000, true},
                   {860000, 8000, true},
                   {860001, 6900, false},
                   {100000, 999, false},
                   {100000, 8001, false}};
        for (const auto &tp : tps)
            db_find_or_add_tp(99, tp.khz, 0, tp.rate, 2);
        for (const char *name : {"kept", "no transponder", "no cable"})
            add_channel(name);
        // The count is the first index past the end, so this is the smallest transponder number
        // that is out of range.
        db_edit_channel(1).set(db_ch::TP, db_get_max_tp());
        db_edit_channel(2).set(db_ch::SAT, 12);
        // Each of these three satellites breaks one limit by one: 3999 below 4000, 15001 above
        // 15000 and 17 above 16. Satellite 0 is left alone for comparison.
        db_tables.sats[1].set(db_sat::LNB_1.low_osc, 3999);
        db_tables.sats[2].set(db_sat::LNB_1.high_osc, 15001);
        db_tables.sats[3].set(db_sat::LNB_1.param8, 17);

        db_validate();

        for (uint16_t tp = 0; tp < std::size(tps); ++tp)
            EXPECT_EQ(db_is_valid_tp(tp), tps[tp].valid) << tp;
        for (uint16_t ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(db_is_valid_channel(ch), ch == 0) << ch;
            EXPECT_STREQ(db_get_channel_name(ch), ch == 0 ? "kept" : "");
        }
        for (int sat = 0; sat < 4; ++sat) {
            // Byte 28 carries the valid flag and byte 30 is the first letter of the name;
            // validation clears both.
            EXPECT_EQ(db_tables.sats[sat].bytes[28], sat == 0 ? 0x80 : 0) << sat;
            EXPECT_EQ(db_tables.sats[sat].bytes[30], sat == 0 ? 'A' : 0) << sat;
        }
    });
}

TEST_F(DbStorage, AFailedBlockIsTriedOnceMore)
{
    run_saved(2, [&] {
        db_set_channel_lock(0, 1);
        // One failure is used up by the first try, so the second succeeds and the block shows up
        // twice in the log.
        board.flash.fail_erase(CHANNELS_0, 1);
        EXPECT_EQ(save(), (Blocks{CHANNELS_0, CHANNELS_0}));

        db_set_channel_lock(1, 1);
        // Without a count the failure persists, so both tries fail and the save gives up with -1.
        board.flash.fail_program(CHANNELS_0 + 44);
        EXPECT_EQ(db_save_to_flash(), -1);
        EXPECT_EQ(take_erases(), (Blocks{CHANNELS_0, CHANNELS_0}));
        EXPECT_THAT(console(), HasSubstr("0x7ffc0000 cannot be written"));

        board.flash.fail_program(CHANNELS_0 + 44, 0);
        // The flash still differs from the mirrors after the failed save, so the next one writes
        // the block without a further edit.
        EXPECT_EQ(save(), Blocks{CHANNELS_0});
        EXPECT_EQ(eeprom_at(960, 16), Bytes(16, 0xFF));
    });
}

TEST_F(DbStorage, ABlockThatReadsBackWrongIsRewritten)
{
    run_saved(2, [&] {
        // A cell loses its charge after the driver has polled it.
        sim::Event decay(board.clock, [&] {
            // Looks once per simulated millisecond until the new first byte 0xF1 has been
            // programmed, then spoils it. The event does not schedule itself again after that, so
            // the second write stays intact.
            if (flash_at(CHANNELS_0, 1) == Bytes{0xF1})
                put_flash(CHANNELS_0, {0xFF});
            else
                decay.schedule_in(sim::MILLISECOND);
        });
        decay.schedule_in(sim::MILLISECOND);
        db_set_channel_lock(0, 1);
        EXPECT_EQ(save(), (Blocks{CHANNELS_0, CHANNELS_0}));
        EXPECT_EQ(flash_at(CHANNELS_0, 1), Bytes{0xF1});
    });
}

TEST_F(DbStorage, AFailedTableBlockLeavesTheBackupAndAFailedBackupIsMadeUpFor)
{
    run_saved(2, [&] {
        db_set_tp_nit_version(0, 1);
        board.flash.fail_program(TABLES + NAMES);
        EXPECT_EQ(db_save_to_flash(), -1);
        // The backup is missing from the list: it is not touched until the table block has been
        // written, so a good copy remains.
        EXPECT_EQ(take_erases(), (Blocks{TABLES, TABLES}));

        board.flash.fail_program(BACKUP + NAMES);
        EXPECT_EQ(db_save_to_flash(), -1);
        take_erases();

        board.flash.fail_program(BACKUP + NAMES, 0);
        // The failed save before this one had already written the table block, so the backup alone
        // is left to bring up to date.
        EXPECT_EQ(save(), Blocks{BACKUP});
        EXPECT_EQ(flash_at(BACKUP, 0x10000), flash_at(TABLES, 0x10000));
    });
}

TEST_F(DbStorage, WithoutMemoryTheTableBlockIsLeftAlone)
{
    run_saved(2, [&] {
        // The new frequency adds a transponder, so both the channel block and the table block have
        // changes to save. The channel block goes out without the allocation that the table block
        // needs.
        add_channel("New", true, 402000);
        board.kernel.fail_allocations(0);
        EXPECT_EQ(db_save_to_flash(), -1);
        EXPECT_EQ(take_erases(), Blocks{CHANNELS_0});

        // A damaged table block would be restored from the backup, but that needs memory too. The
        // load reports -1 and erases nothing, so the flash waits for a later try.
        put_flash(TABLES + NAMES, {'X'});
        board.kernel.fail_allocations(0);
        EXPECT_EQ(db_load_system_data(), -1);
        EXPECT_EQ(take_erases(), Blocks{});
    });
}

TEST_F(DbStorage, ADamagedTableBlockComesBackFromTheBackup)
{
    run_saved(3, [&] {
        const Bytes sound = flash_at(TABLES, 0x10000);
        // Each pass ends with the block restored, so the second kind of damage starts from sound
        // flash again.
        for (const uint32_t damaged : {NAMES, FAVOURITES}) {
            put_flash(TABLES + damaged, Bytes(4, 0xFF));
            EXPECT_EQ(db_load_system_data(), 0);
            EXPECT_EQ(take_erases(), Blocks{TABLES});
            EXPECT_EQ(flash_at(TABLES, 0x10000), sound);
            EXPECT_EQ(db_get_max_ch(), 3);
            EXPECT_EQ(db_get_max_tp(), 1);
        }
    });
}

TEST_F(DbStorage, TheBackupServesEvenWhenItCannotBeCopied)
{
    run_saved(3, [&] {
        put_flash(TABLES, Bytes(0x10000, 0xFF));
        // The repair of the flash fails, hence the -1, yet the mirrors are filled from the backup
        // and the channels stay usable.
        board.flash.fail_erase(TABLES);
        EXPECT_EQ(db_load_system_data(), -1);
        EXPECT_EQ(db_get_max_ch(), 3);
        EXPECT_EQ(db_get_max_tp(), 1);
    });
}

TEST_F(DbStorage, WithBothCopiesDamagedTheDefaultsRunAndTheFlashIsKept)
{
    run_saved(3, [&] {
        set_cur_ch_index(2);
        // The copies are damaged with different letters, so a copy of one over the other would
        // show in the comparisons below.
        put_flash(TABLES + NAMES, {'X'});
        put_flash(BACKUP + NAMES, {'Y'});
        const auto tables = flash_at(TABLES, 0x10000);
        const auto backup = flash_at(BACKUP, 0x10000);
        EXPECT_EQ(db_load_system_data(), 0);

        EXPECT_EQ(db_get_max_ch(), 0);
        EXPECT_EQ(db_get_max_tp(), 0);
        EXPECT_EQ(db_counts.sats, 79);
        EXPECT_EQ(db_counts.network_names, 1);
        EXPECT_EQ(get_cur_ch_index(), 0xFFFF);
        // The load returns 0 although both copies are bad: the storage is held, which keeps the
        // damaged blocks for inspection until a save or a factory reset.
        EXPECT_TRUE(db_storage_is_read_only());
        EXPECT_EQ(flash_at(TABLES, 0x10000), tables);
        EXPECT_EQ(flash_at(BACKUP, 0x10000), backup);
    });
}

TEST_F(DbStorage, NoRecoveryWithoutTheValidMarkOrWithTheFactoryTestSet)
{
    run_saved(2, [&] {
        put_flash(TABLES + NAMES, {'X'});
        // Clears one marker and leaves the other. The settings are then neither erased nor
        // cleared, so the check for a first start must keep the two channels.
        put_eeprom(256, {0});
        db_load_system_data();
        db_check_first_boot(); // the other marker is there
        EXPECT_EQ(db_get_max_ch(), 2);

        put_eeprom(256, {'G'});
        // With the marker back, the names of the first two channels are turned into those of the
        // factory-test set. That set is exempt from recovery, so the damaged table block stays.
        // The check below covers both loads.
        put_flash(CHANNELS_0 + 18, padded("TRT 1", 26));
        put_flash(CHANNELS_0 + 44 + 18, padded("NTV", 26));
        db_load_system_data();
        EXPECT_EQ(take_erases(), Blocks{});
    });
}

TEST_F(DbStorage, WithoutTheEepromNothingIsStored)
{
    run_saved(3, [&] {
        set_volume(11);
        // A load that is allowed to write would repair this block, so an erase would betray it.
        put_flash(TABLES + NAMES, {'X'});
        const Bytes stored = eeprom_at(0, 2048);

        board.eeprom.set_present(false);
        EXPECT_EQ(db_load_system_data(), -1);
        EXPECT_THAT(console(), HasSubstr("the EEPROM cannot be read"));
        // The chip answers again, but writing stays barred until a load succeeds. The setters
        // therefore change the mirrors alone, and a save and even a factory reset return -1.
        board.eeprom.set_present(true);
        db_check_first_boot();
        db_init_channel_list_view(get_cur_ch_index());
        EXPECT_EQ(get_volume(), 63);
        EXPECT_EQ(db_get_list_count(), 3);

        set_volume(20);
        EXPECT_EQ(get_volume(), 20);
        db_rename_channel(0, "Lost");
        EXPECT_EQ(db_save_to_flash(), -1);
        EXPECT_EQ(db_make_default_db(1), -1);
        EXPECT_EQ(take_erases(), Blocks{});
        EXPECT_EQ(eeprom_at(0, 2048), stored);

        // A load with the chip present ends the default run: the stored volume 11 and the old
        // channel name return, and the edits made meanwhile are gone.
        EXPECT_EQ(db_load_system_data(), 0);
        EXPECT_EQ(get_volume(), 11);
        EXPECT_STREQ(db_get_channel_name(0), "Channel 0");
    });
}

TEST_F(DbStorage, AFailedSecondReadOfTheSettingsIsNoFirstStart)
{
    run_saved(3, [&] {
        // Zeroed settings lose both markers. The first load can still read them; the second look
        // in db_check_first_boot() then fails, and that failure must not lead to storing the
        // defaults over the channels.
        put_eeprom(256, Bytes(185, 0));
        db_load_system_data();
        board.eeprom.set_present(false);
        db_check_first_boot();
        EXPECT_EQ(take_erases(), Blocks{});
        EXPECT_EQ(db_get_max_ch(), 3);
    });
}

TEST_F(DbStorage, TheFirstStartStoresTheFactoryTestSet)
{
    run([&] {
        start_database();

        EXPECT_TRUE(db_is_factory_test_db());
        EXPECT_EQ(db_get_max_ch(), 11);
        EXPECT_EQ(db_get_max_tp(), 7);
        EXPECT_EQ(db_get_list_count(), 11);
        EXPECT_EQ(get_cur_ch_index(), 0);
        EXPECT_EQ(get_menu_language(), 0);
        EXPECT_FALSE(db_is_cpld_test_channel());
        // Channel 6 is the FIFO test channel of the set; channel 0, current after the start, is
        // not.
        set_cur_ch_index_temp(6);
        EXPECT_TRUE(db_is_cpld_test_channel());

        EXPECT_EQ(flash_at(CHANNELS_0 + 9 * 44, 44),
                  (Bytes{0xE1, 0xE3, 0, 0, 0x70, 6, 0x25, 0x10, 0x05, 0x11, 0x05, 0x10, 0x09, 0xCE,
                         0, 0, 1, 0} +
                   padded("APSTAR2R VIA-2", 26)));
        EXPECT_EQ(flash_at(TABLES + 20, 20),
                  (Bytes{0, 0x05, 0xA5, 0x50, 0x1A, 0x38, 0, 0, 0, 99, 0x80, 3} + Bytes(8, 0)));
        // Names take 16 bytes each. The erased byte behind the second shows that the list ends
        // there.
        EXPECT_EQ(flash_at(TABLES + NAMES, 33),
                  padded("None", 16) + padded("test", 16) + Bytes{0xFF});
        EXPECT_EQ(eeprom_at(256 + 104, 2), (Bytes{0, 0}));

        take_erases();
        db_load_system_data();
        db_check_first_boot();
        // A second start finds the marker and changes nothing, so the save after it has no block
        // to write.
        EXPECT_EQ(save(), Blocks{});
    });
}

/// A damaged EEPROM: zeros, or random bytes without the marker.
class DbStorageDamaged : public DbStorage, public testing::WithParamInterface<bool>
{
protected:
    static Bytes damaged_eeprom(bool random)
    {
        Bytes bytes(2048);
        if (random) {
            uint32_t seed = 14;
            // A fixed seed makes the same bytes in every run, so a failure can be repeated. The
            // arithmetic is unsigned and wraps.
            for (uint8_t &byte : bytes)
                byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
            // Clears both marker bytes, so chance cannot produce settings that count as valid.
            bytes[256] = bytes[272] = 0; // no marker
        }
        return bytes;
    }
};

INSTANTIATE_TEST_SUITE_P(Eeprom, DbStorageDamaged, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "Random" : "Zeros";
                         });

// Zeros throughout are no cleared settings: that case requires some other block to hold data. Both
// patterns therefore count as damaged and hold the storage.
TEST_P(DbStorageDamaged, EepromIsNoFirstStartAndNothingIsStoredUntilAFactoryReset)
{
    const Bytes damaged = damaged_eeprom(GetParam());
    run_saved(288, [&] {
        set_cur_ch_index(5);
        put_eeprom(0, damaged);
        // Two megabytes from this address reach 0x7FFFFFFF, so a change in any block would be
        // noticed.
        const Bytes flash = flash_at(0x7FE00000, 2 << 20);
        take_console();

        db_load_system_data();
        db_check_first_boot();
        db_init_channel_list_view(get_cur_ch_index());
        EXPECT_THAT(take_console(), HasSubstr("the EEPROM holds no valid settings"));
        EXPECT_EQ(db_get_max_ch(), 288);
        EXPECT_EQ(db_get_list_count(), 288);
        EXPECT_EQ(get_volume(), 63);
        set_volume(20);
        set_cur_ch_index(7);
        EXPECT_EQ(get_volume(), 20);
        EXPECT_EQ(flash_at(0x7FE00000, 2 << 20), flash);
        EXPECT_EQ(eeprom_at(0, 2048), damaged);
        EXPECT_EQ(take_erases(), Blocks{});

        // A factory reset is accepted while the storage is merely held, unlike when the EEPROM
        // cannot be read.
        EXPECT_EQ(db_make_default_db(1), 0);
        db_load_system_data();
        db_check_first_boot();
        // 288 records take 12672 bytes, so the second channel block has no difference and is not
        // erased.
        EXPECT_EQ(take_erases(), (Blocks{CHANNELS_0, TABLES, BACKUP}));
        EXPECT_EQ(settings_get_valid_mark(), 'G');
        EXPECT_EQ(eeprom_at(256, 1), Bytes{'G'});
        EXPECT_EQ(db_get_max_ch(), 0);
        EXPECT_THAT(take_console(), testing::Not(HasSubstr("EEPROM")));
    });
}

TEST_F(DbStorage, AUserSaveStoresWhatADamagedEepromRanOn)
{
    run_saved(3, [&] {
        put_eeprom(256, Bytes(185, 0x5A));
        db_load_system_data();
        set_volume(21);
        db_rename_channel(0, "Kept");
        // The user's own save releases the held storage and writes the default settings along with
        // the edits. The reload below proves that they reached the chips.
        EXPECT_EQ(db_save_to_flash(), 0);

        db_load_system_data();
        db_check_first_boot();
        EXPECT_EQ(get_volume(), 21);
        EXPECT_STREQ(db_get_channel_name(0), "Kept");
        EXPECT_EQ(eeprom_at(256, 1), Bytes{'G'});
    });
}

TEST(DbFirstStart, AnErasedOrMissingEepromIsAFirstStartThatSaysSo)
{
    for (const bool missing : {false, true}) {
        const TempDir state;
        // Each case gets its own process and state directory, so no mirror or chip content passes
        // from one to the other.
        in_fresh_process([&] {
            if (!missing) {
                std::filesystem::create_directories(state.path());
                write_file(state.path() / "eeprom.bin", std::string(2048, '\xFF'));
            }
            Machine machine({.state_dir = state.path()});
            machine.run([] { start_database(); });
            EXPECT_THAT(machine.console(), HasSubstr("The EEPROM is blank: first start"));
            EXPECT_EQ(machine.board.eeprom.bytes()[256], 'G');
        });
    }
}

TEST_F(DbStorage, TheListViewStartRepairsTheVersionAndABadSavedView)
{
    run_saved(2, [&] {
        const Bytes views = eeprom_at(640, 256);
        // The two addresses lie in the saved view at 672: byte 7 is the sort order, where 17
        // exceeds the limit of 16, and byte 12 is the first letter of the name, where 255 means
        // erased. Either one makes the view unsound.
        for (const auto &[address, value] : {std::pair(672 + 7, 17), std::pair(672 + 12, 255)}) {
            put_eeprom(128 + 4, {2, 0});
            put_eeprom(128 + 22, {3, 0});
            put_eeprom(address, {static_cast<uint8_t>(value)});
            db_load_system_data();
            db_init_channel_list_view(0);

            EXPECT_EQ(eeprom_at(128 + 4, 2) + eeprom_at(128 + 22, 2), (Bytes{1, 0, 1, 0}));
            // The saved views were the defaults, so the repair must give back the same 256 bytes.
            EXPECT_EQ(eeprom_at(640, 256), views);
            EXPECT_EQ(db_get_list_count(), 2);
        }
    });
}

TEST_F(DbStorage, DefaultTables)
{
    run_empty([] {
        const Bytes reserved = {0, 0, 0x2D, 0x87, 0x2D, 0x87, 0x2D, 0x87};
        const Bytes universal = {0x4C, 0x2C, 0x52, 0xD0, 0x01, 0x22};
        const Bytes no_last = {0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(bytes_of(db_tables.sats[12]),
                  (Bytes{0, 192} + reserved + universal + Bytes{5, 5} + universal + no_last +
                   Bytes{0x80, 46} + padded("Astra1", 10)));
        EXPECT_EQ(bytes_of(db_tables.sats[99]),
                  (Bytes{0, 0} + reserved + universal + Bytes{5, 5} + universal + no_last +
                   Bytes{0x81, 0} + padded(" SMATV", 10)));
        // The default satellites end at 78, and the cable entry stands apart at 99. The records
        // between are tested here by one that must still be erased.
        EXPECT_EQ(bytes_of(db_tables.sats[79]), Bytes(40, 0xFF));

        const std::pair<int, Bytes> lnbs[] = {
            {7, {0x58, 0x48, 0x58, 0x49, 0x31, 0x03, 0, 0, 0x58, 0x48, 0x58, 0x49, 0x31, 0x02}},
            {10, {0x28, 0x3C, 0x28, 0x3D, 0x31, 0x02, 12, 12, 0x28, 0x3C, 0x28, 0x3D, 0x31, 0x02}},
            {11, {0x28, 0x3C, 0x28, 0x3C, 0x31, 0x02, 12, 12, 0x28, 0x3C, 0x28, 0x3C, 0x31, 0x02}},
            {26, Bytes{0x4C, 0x2C, 0x52, 0xD0, 0x01, 0x23, 5, 5} + universal},
        };
        for (const auto &[sat, expected] : lnbs)
            EXPECT_EQ(Bytes(db_tables.sats[sat].bytes + 10, db_tables.sats[sat].bytes + 24),
                      expected);

        // With the 15 bytes of the name before it, this makes a group of 512 bytes. A slot of
        // 0xFFFF holds no channel.
        const Bytes empty_list = Bytes{0x80} + Bytes(496, 0xFF);
        EXPECT_EQ(bytes_of(*db_get_fav_group(1, 7)), padded("FAV 8", 15) + empty_list);
        EXPECT_EQ(bytes_of(*db_get_fav_group(2, 0)), padded("", 15) + empty_list);
    });
}

TEST_F(DbStorage, DeletingAllChannelsKeepsTheTransponders)
{
    run_saved(2, [&] {
        db_set_live_tuner_id(1);
        db_store_search_tp(99, 346000, 0, 6900, 2, 1, 2, 3, 4);
        set_cur_ch_index(add_channel("Named", true, 346000, 0, "Network"));
        db_set_channel_fav_mask(0, 1);

        db_delete_all_channels();
        // The reload makes the checks below speak for what was stored, not for what the mirrors
        // held after the deletion.
        db_load_system_data();

        EXPECT_EQ(db_get_max_ch(), 0);
        EXPECT_EQ(get_cur_ch_index(), 0xFFFF);
        EXPECT_EQ(db_get_max_tp(), 1);
        EXPECT_EQ(flash_at(TABLES + 12, 8), Bytes(8, 0));
        EXPECT_EQ(db_counts.network_names, 1);
        // The last channels of the cable satellite, two bytes each, are back to none, while its
        // flag byte 0x81 is kept.
        EXPECT_EQ(flash_at(TABLES + 0x8000 + 99 * 40 + 24, 5), (Bytes{255, 255, 255, 255, 0x81}));
        EXPECT_EQ(db_get_fav_group(1, 0)->get(db_fav::slot(0)), 0xFFFF);
    });
}

TEST_F(DbStorage, TheCableTestSet)
{
    run_empty([] {
        db_make_cable_test_db();
        EXPECT_EQ(db_get_max_tp(), 288);
        EXPECT_EQ(db_get_max_ch(), 288);
        EXPECT_EQ(db_get_list_count(), 288);
        // The samples from the start, the middle and the end cover the three modulations and show
        // how a name is made from frequency, modulation and symbol rate.
        EXPECT_STREQ(db_get_channel_name(0), "47MHz 64QAM 6875");
        EXPECT_STREQ(db_get_channel_name(97), "114MHz 128QAM 5893");
        EXPECT_STREQ(db_get_channel_name(287), "864MHz 256QAM 5156");
        EXPECT_EQ(db_get_last_tv_ch(), 287);
        EXPECT_EQ(get_cur_ch_index(), 0);
    });
}

} // namespace
