// Tests of the console's "db" command.
#include "mw/db/shell.h"

#include "drv/minta/sys/dbg.h"
#include "mw/db/settings.h"
#include "mw/db/si_calls.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"

namespace
{

/// The live PMT lists two audio streams.
const bool SI_INSTALLED = [] {
    // Runs console commands on a small database and compares the printed text. The audio calls of
    // db_si are replaced while the program starts, before any test body, so the channel details
    // can list two streams, 1a0 and 1a1. Each test fills the database through the fixture, sends
    // commands through shell() and checks the text it returns. Short answers are compared whole,
    // long dumps by their start and end, and the commands that change data also by the mirrors,
    // the flash and the EEPROM.
    db_si.audio_count = [](uint16_t) { return 2; };
    db_si.audio_pid = [](uint16_t, int i) { return static_cast<uint16_t>(0x1A0 + i); };
    return true;
}();

} // namespace

namespace
{

using namespace test;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class DbShell : public DatabaseTest
{
protected:
    // The transponder is stored before the channel that uses the same frequency, so the dumps show
    // one transponder with the search values and one channel on it. Channel and view are then made
    // current, since several dumps print them.
    void run_with_a_channel(const std::function<void()> &body)
    {
        run_empty([&] {
            db_store_search_tp(99, 47000, 0, 6900, 2, 0x1A, 0x2B, 0x3C, 77);
            set_cur_ch_index(add_channel("One", true, 47000, 0x40, "Net"));
            tv_view(0);
            body();
        });
    }

    // Taking the console text after each command keeps the answers apart, which the exact
    // comparisons need. The result is expected to be 0 even for an unknown command.
    std::string shell(const char *text)
    {
        EXPECT_EQ(db_shell(text), 0);
        return take_console();
    }
};

TEST_F(DbShell, ShortAnswers)
{
    run_with_a_channel([&] {
        // The last four values are the arguments given to db_store_search_tp(), here in decimal:
        // 0x1A is 26, 0x2B is 43, 0x3C is 60, then 77. The "read" dump prints the first three in
        // hexadecimal.
        const char *const all_tps =
            "\n MaxTp = 1\n 0 : 1 099 47000, 6900, 0, 2, 0, 0, 26, 43, 60, 77";
        const std::pair<const char *, const char *> answers[] = {
            {"what", "db command error: what\n"},
            {"curtp", ""},
            {"tp", all_tps},
            {"tp0", all_tps},
            {"tp 0",
             "< 0 >\nFreq: 47000\nSymbolRate: 6900\nModulation: 2\nValid: 1\nLockStatus: 0\n"},
            {"tp 1638", "Error: there is no transponder 1638\n"},
            {"ch", "\n0000:0001,0100,0101,0100,0000,001,1,0,1, 1,0040,1 One"
                   "\n ******* Networt Name *******\n 0. None\n 1. Net"},
            {"view", "\n view : 1\n 0. 0. One"},
            {"copy", "scanf error\n"},
            {"rdhddcnt", "[db] hdd_idle_count : 120\n"},
            {"chinfo",
             " current channel index = 0, TP_index = 0, program number = 1, pid_index = 65535\n"
             " db_get_last_tv_ch = 65535, db_get_last_radio_ch = 65535\n"
             " video PID = 100, \n audio PID = 101, <1a0, 1a1, >\n pcr PID = 100, Digital = 1\n"
             " Tv = 1, Audio user select = 0, Audio PID index = 0, Video PID index = 0\n"
             " Subtitle user select = 0, Subtitle PID index = 0, DVB Subtitle PID index = 0,"
             " StereoMode = 0\n ServiceType = 1, VolOffset = 7\n"},
        };
        for (const auto &[command, answer] : answers)
            EXPECT_EQ(shell(command), answer) << command;

        // Three ways to the help text: the check for an empty text, the table's blank word and the
        // word "help". The blank wins over the "tp" behind it.
        for (const char *command : {"", " tp", "help"})
            EXPECT_THAT(shell(command), StartsWith("db tp\ndb curtp\n"));
        // This comes after the table of answers because it changes what "tp 0" prints, and the
        // table expects the plain form.
        dbg_login_set(1);
        EXPECT_THAT(shell("tp 0"), HasSubstr("TP_INFO"));
    });
}

TEST_F(DbShell, LongDumps)
{
    run_with_a_channel([&] {
        // The middle of each dump is not compared. The "sat" dump counts 79 satellites but ends
        // with number 99, so the last entry lies outside the counted range.
        const struct {
            const char *command, *start, *end;
        } dumps[] = {
            {"read",
             "Sat 99 :  SMATV 0 1\n\nMaxTp = 1\nTp 0 :  47/2/6900 1a, 2b, 3c\n"
             "\ncur_ch_index = 0, MaxCh = 1\ndispaly mode:0, fav:255 cas:65535 tp:65535 sat:255"
             " sort:0 tuner:1 digital:1 lock:255 name:*\n",
             "name:*\nTuner configuration : SEPRATE\n"},
            {"hdd",
             "*** SAT INFOMATION ***\nSat 99 :  SMATV 0 1\n\n*** TP INFOMATION ***\nMaxTp = 1\n"
             "Tp 0 :  47/2/6900 1a, 2b, 3c\n\n*** CHANNEL INFOMATION ***\n"
             "0 CH(val 1) [ SMATV(T)-TUNER A] : [47000/V/6900], pid[0100,0101,0100] - One\n"
             "CUR CHANNEL INDEX = 0\nDISPLAY MODE : T/R:0, FAV:255 CAS:65535",
             "NAME:*\nlive_tuner_id = 0, prev_live_tuner_id = 0, DB_GET_LIVE_TUNER_ID = 0\n"},
            {"sat",
             "\n MaxSat = 79\n 0 : Searched:0, Default:2, TV/Radio[65535,65535], A.Bird1, 3475",
             "\n 99 : Searched:1, Default:0, TV/Radio[0000,65535],  SMATV, 0"},
            {"mode", "dispaly mode:0,", "lock:255 name:* Hide:0\n"},
            {"ota",
             "\nLast Check Date = ffff\nOTA Check flag = 1\n\n== OTA Information ==\n"
             " MyBootVersion = 0x0100\n MyOTAVersion = 0x0100\n MySWversion = 0x0100\n"
             " MyDataVersion = 0x00000100\n MyTransactionID = 0x1234567\n",
             "\n -- Third TP --\n  Frequency = 666000\n  IFFrequency = 0\n  Symbolrate = 6900\n"
             "  Satellite = 99\n  Polarization = 0\n  Modulation = 2\n  FECtype = 0\n  Tuner = 0\n"
             "  LNBSkew = 0\n  LNBPower = 0\n  LNB13_18V = 0\n  LNB0_22K = 0\n  LNB0_12V = 0\n"
             "  DiSEqC_Index = 0\n"},
        };
        for (const auto &dump : dumps)
            EXPECT_THAT(shell(dump.command), AllOf(StartsWith(dump.start), EndsWith(dump.end)));
    });
}

TEST_F(DbShell, NoDumpShowsThePinOrTripsOverDamagedRecords)
{
    run_with_a_channel([&] {
        // 7351 is 0x1cb7, so the search below looks for the PIN in decimal and in lower-case
        // hexadecimal.
        set_pin_code(7351);
        // All 44 bytes of the record are overwritten, so its name has no terminating zero and its
        // indexes are nonsense. The network name below loses its terminator too, and no channel is
        // current; the dumps have to cope with all three.
        std::fill_n(db_edit_channel(0).bytes, 44, 0xFE);
        db_tables.network_names[1].fill('n');
        set_cur_ch_index(0xFFFF);
        for (const char *command :
             {"read", "hdd", "ch", "chinfo", "sat", "mode", "view", "ota", "tp"})
            EXPECT_THAT(shell(command), Not(AnyOf(HasSubstr("7351"), HasSubstr("1cb7"))))
                << command;
    });
}

TEST_F(DbShell, BootTexts)
{
    run_empty([&] {
        // With no boot texts placed in the flash yet, the answer still ends with an empty line.
        EXPECT_THAT(shell("boot"), EndsWith("\n\n"));
        put_flash(0x7FFF0101, padded("KORVEL boot string of more than 30 characters", 64));
        // This text lies below the place where the version is looked for and must not appear in
        // the answer. The one after it fills the last 33 bytes of the flash, 0x7FFFFFDF to
        // 0x7FFFFFFF, and is the one printed. The boot string is cut to 30 characters.
        put_flash(0x7FFF7000, padded("Boot Version too early", 64));
        put_flash(0x7FFFFFDF, padded("Boot Version 1.02", 33));
        EXPECT_EQ(shell("boot"), "Option : KORVEL_PAL_VKR_CZE_PVR_32C_24M\n"
                                 "BootStr : KORVEL boot string of more tha\nBoot Version 1.02\n");
    });
}

TEST_F(DbShell, CopySaveAndInit)
{
    run_with_a_channel([&] {
        EXPECT_EQ(shell("copy 1"), "tuner channel copy data = 1\n");
        // The first byte tells the two copies apart: 0xE1 after "copy 1" and 0xE3 once "copy 0"
        // has been saved, a difference of the bit 0x02.
        EXPECT_EQ(db_channel(0).bytes[0], 0xE1);
        shell("copy 0");
        EXPECT_EQ(shell("save"), "");
        EXPECT_EQ(flash_at(0x7FFC0000, 1), Bytes{0xE3});
        EXPECT_EQ(eeprom_at(256 + 34, 2), (Bytes{0, 1}));

        EXPECT_EQ(shell("init"), "");
        // The factory-test set is not part of "init": no channel is left, the list is empty and
        // 0xFFFF says that none is current.
        EXPECT_EQ(db_get_max_ch(), 0);
        EXPECT_EQ(db_get_list_count(), 0);
        EXPECT_EQ(get_cur_ch_index(), 0xFFFF);
    });
}

} // namespace
