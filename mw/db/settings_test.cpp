// Tests of the blocks in the EEPROM: settings, download state, saved views and search entries.
#include "mw/db/settings.h"

#include "mw/db/eeprom_blocks.h"
#include "mw/db/eeprom_defaults.h"
#include "mw/db/lookup.h"
#include "mw/db/ota_block.h"
#include "mw/db/search.h"
#include "mw/db/settings_live.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/testing/db_fixture_testing.h"
#include "mw/db/zapping.h"

namespace
{

using namespace test;

// Tests both directions between the EEPROM and the getters. The settings block starts at address
// 256, so the tests add 256 to a field's offset.
class DbSettings : public DatabaseTest
{
protected:
    void load_setting(size_t offset, const Bytes &bytes)
    {
        // Writes to the EEPROM behind the mirror's back, so the reload is needed before a getter
        // can see the bytes.
        put_eeprom(256 + offset, bytes);
        settings_load();
    }

    /// Checks that `change` stores these bytes at the address and leaves the rest of the EEPROM.
    void expect_write(size_t address, const Bytes &bytes, const std::function<void()> &change)
    {
        // The snapshot is taken before the change and covers all 2048 bytes, so a stray write
        // anywhere fails the check. With empty `bytes` the change may alter nothing. The bytes
        // must fit between the address and the end, as the copy does not check.
        Bytes expected = eeprom_at(0, 2048);
        std::ranges::copy(bytes, expected.begin() + address);
        change();
        EXPECT_EQ(eeprom_at(0, 2048), expected) << "at " << address;
    }
};

TEST_F(DbSettings, DefaultSettings)
{
    run_empty([&] {
        Bytes expected(185, 0);
        // Offset and contents of the stretches that are not all zero; everything between them
        // defaults to 0. In the first run, byte 12 is the mark, so the channel lock starts on,
        // byte 14 sets a parental rating of 14, and bytes 17 and 18 give aspect ratio 1 and banner
        // timeout 2.
        const std::pair<int, Bytes> runs[] = {
            {0, {0x47, 0, 2, 15, 19, 15, 19, 15, 0, 0, 0, 0, 0x47, 0, 14, 0, 0x47, 1, 2}},
            {22, {5, 5, 2, 38, 0, 1, 255, 255, 255, 255}},
            {38, {79, 12, 255, 255, 63, 1, 0, 0, 0, 0, 1}},
            {71, {1}},
            {80, {1, 1, 0x13, 0x88, 0x13, 0x88, 0x13, 0x88, 0x03, 0xE8, 255, 255, 255}},
            {100, {255, 255, 255, 255, 255, 255, 26, 0, 1}},
            {116, {0x14, 0x24}},
            {133, {1, 255, 255, 0, 0, 0, 0, 1, 1, 1}},
            {148, {255, 255, 0, 147}},
            {159, {255, 255, 1, 60}},
            {174, {10}},
        };
        for (const auto &[offset, bytes] : runs)
            std::ranges::copy(bytes, expected.begin() + offset);
        // The block is 185 bytes; the other 71 up to 256 must still be erased.
        EXPECT_EQ(eeprom_at(256, 256), expected + Bytes(71, 0xFF));
    });
}

TEST_F(DbSettings, DefaultsOfTheOtherBlocks)
{
    run_empty([&] {
        EXPECT_EQ(eeprom_at(0, 128), Bytes(128, 0xFF));
        EXPECT_EQ(eeprom_at(128, 32), (Bytes{1, 0, 1, 0, 1,    0,    1, 0, 0x01, 0x23, 0x45, 0x67,
                                             0, 0, 0, 0, 0x1F, 0xFF, 1, 1, 1,    0,    1,    0} +
                                       Bytes(8, 0)));
        // The second of three 16-byte download slots, which start at 128 + 32. Its first four
        // bytes are the frequency, 0x0006BE90 = 442000, and bytes 8 and 9 the symbol rate, 0x1ADB
        // = 6875.
        EXPECT_EQ(eeprom_at(128 + 48, 16),
                  (Bytes{0, 0x06, 0xBE, 0x90, 0, 0, 0, 0, 0x1A, 0xDB, 0xC6, 0x20, 0, 0, 0, 0}));
        EXPECT_EQ(eeprom_at(512, 128), Bytes(128, 0xFF));
        // Saved view 1: the views start at 640 and take 32 bytes each. The name field begins at
        // byte 12.
        EXPECT_EQ(eeprom_at(672, 32),
                  (Bytes{1, 255, 255, 255, 255, 255, 255, 0, 1, 1, 255, 255} + padded("*", 20)));
        EXPECT_EQ(eeprom_at(908, 4), (Bytes{99, 0, 0x80, 0}));
        // Three search entries in a row: manual at 912, auto at 920, network at 929. The auto
        // entry reads channels 1 to 95 with rates 6900 and 5000, the network entry channels 25 to
        // 42 with 6900, 6875 and 6111.
        EXPECT_EQ(eeprom_at(912, 32), (Bytes{0,  0x02, 0x9A, 0x04, 0x13, 0x88, 2,    0,    1,
                                             95, 0x1A, 0xF4, 0x13, 0x88, 0,    0,    0x20, 25,
                                             42, 2,    0x1A, 0xF4, 0x1A, 0xDB, 0x17, 0xDF} +
                                       Bytes(6, 0)));
        EXPECT_EQ(eeprom_at(944, 16),
                  (Bytes{0x02, 0x8A, 0, 2, 0, 0, 0x1B, 0x58, 0x02, 0x9A, 0, 2, 0, 0, 0x1A, 0xF4}));
        EXPECT_EQ(eeprom_at(960, 1088), Bytes(1088, 0xFF));
    });
}

TEST_F(DbSettings, EachByteSettingHasItsOwnPlace)
{
    const struct {
        size_t offset;
        uint8_t (*get)();
        void (*set)(uint8_t);
    } fields[] = {
        {2, get_menu_language, set_menu_language},
        {3, get_main_audio_lang, set_main_audio_lang},
        {4, get_second_audio_lang, set_second_audio_lang},
        {5, get_main_subtitle_lang, set_main_subtitle_lang},
        {6, get_second_subtitle_lang, set_second_subtitle_lang},
        {7, get_teletext_lang, set_teletext_lang},
        {14, get_parental_rating, nullptr},
        {17, get_aspect_ratio, set_aspect_ratio},
        {18, get_banner_timeout, set_banner_timeout},
        {19, get_dolby_digital, set_dolby_digital},
        {22, get_contrast, set_contrast},
        {24, get_power_on_cfg_a, set_power_on_cfg_a},
        {25, get_power_on_cfg_b, set_power_on_cfg_b},
        {42, get_volume, set_volume},
        {48, get_power_state, set_power_state},
        {54, get_video_output, set_video_output},
        {56, get_on_timer_enable, set_on_timer_enable},
        {57, get_off_timer_enable, set_off_timer_enable},
        {71, get_gmt_usage, set_gmt_usage},
        {72, get_summer_time, set_summer_time},
        {152, get_key_legend_off, nullptr},
        {157, get_av_stop_flag, nullptr},
        {161, get_ota_check_flag, nullptr},
        {162, get_timeshift_len, set_timeshift_len},
        {163, get_pvr_list_option, set_pvr_list_option},
        {183, get_aspect_tv_wide, nullptr},
    };
    run_empty([&] {
        for (const auto &field : fields) {
            // The value 3 survives the two-bit mask of the menu language. Fields without a setter
            // are planted in the EEPROM instead, which still proves the getter's offset.
            if (field.set)
                expect_write(256 + field.offset, {3}, [&] { field.set(3); });
            else
                load_setting(field.offset, {3});
            EXPECT_EQ(field.get(), 3) << field.offset;
        }
    });
}

TEST_F(DbSettings, EachWordSettingIsStoredHighByteFirst)
{
    const struct {
        size_t offset;
        uint16_t (*get)();
        void (*set)(uint16_t);
    } fields[] = {
        {8, get_pin_code, set_pin_code},
        {28, db_get_last_tv_ch, db_set_last_tv_ch},
        {30, db_get_last_radio_ch, db_set_last_radio_ch},
        {40, get_cur_ch_index, set_cur_ch_index_only},
        {58, get_on_timer_time, set_on_timer_time},
        {60, get_off_timer_time, set_off_timer_time},
        {155, get_cur_list_group, set_cur_list_group},
        {159, get_last_ota_check_date, set_last_ota_check_date},
        {173, get_hdd_sleep_time, set_hdd_sleep_time},
    };
    run_empty([&] {
        for (const auto &field : fields) {
            // Two different bytes, so a swapped order would show up both in the EEPROM and in the
            // value read back.
            expect_write(256 + field.offset, {1, 2}, [&] { field.set(0x0102); });
            EXPECT_EQ(field.get(), 0x0102) << field.offset;
        }
    });
}

TEST_F(DbSettings, SettingsThatAreNotReadAsStored)
{
    run_empty([&] {
        // The setters here store something other than their plain argument: locks become the mark
        // or 0, the carry keeps bit 0, and the offset goes in as two's complement.
        expect_write(256 + 10, {0x47}, [] { set_stb_lock(5); });
        expect_write(256 + 11, {0x47}, [] { set_install_lock(1); });
        expect_write(256 + 12, {0}, [] { set_channel_lock(0); });
        expect_write(256 + 95, {1}, [] { set_front_month_carry(3); });
        expect_write(256 + 70, {0xE2}, [] { set_time_offset(-30); });
        expect_write(256 + 73, {4}, [] { set_time_zone(4); });
        EXPECT_EQ(get_time_offset(), -30);

        const struct {
            size_t offset;
            uint8_t stored;
            uint8_t (*get)();
            uint8_t read;
        } cases[] = {
            {2, 5, get_menu_language, 1},       {10, 0x47, get_stb_lock, 1},
            {12, 0x46, get_channel_lock, 0},    {73, 4, get_time_zone, 0},
            {107, 3, get_tuner_config, 1},      {140, 2, get_dvb_subtitling, 0},
            {162, 0, get_timeshift_len, 60},    {162, 255, get_timeshift_len, 60},
            {162, 254, get_timeshift_len, 254},
        };
        for (const auto &c : cases) {
            // Planted by a load because a setter could alter the value on the way, as the lock
            // setters do; this way the getter alone is tested.
            load_setting(c.offset, {c.stored});
            EXPECT_EQ(c.get(), c.read) << c.offset;
        }

        // Covers both sides of each change of rule: zero, below the 10-minute minimum, the end of
        // the fine steps at 20, and the half-hour steps.
        for (const auto &[minutes, code] : {std::pair(0, 0),
                                            {5, 120},
                                            {10, 120},
                                            {11, 132},
                                            {20, 240},
                                            {21, 240},
                                            {60, 242},
                                            {300, 250}}) {
            set_hdd_sleep_time(static_cast<uint16_t>(minutes));
            EXPECT_EQ(get_hdd_idle_count(), code) << minutes;
        }
    });
}

TEST_F(DbSettings, AFullWriteStoresTheLiveValuesAndTheCounts)
{
    run_empty([&] {
        add_channel("One");
        db_save_to_flash();
        // Fills the block with a non-zero byte, count fields included, so that whatever the full
        // write replaces stands out against 'G'.
        put_eeprom(256, Bytes(185, 'G'));
        db_load_system_data();
        settings_load();
        // The count comes from the channel table, which holds one channel, and not from the 0x4747
        // now in the block.
        EXPECT_EQ(db_get_max_ch(), 1) << "the stored count is stale";
        db_load_system_data();
        set_cur_ch_index_temp(0);

        Bytes expected(185, 'G');
        // What the full write must change: the table counts from 32 on, the current channel at 40,
        // the volatile fields at 82 and 93, and the five ranges that are cleared at load. The rest
        // has to come back as 'G'.
        const std::pair<int, Bytes> runs[] = {
            {32, {0, 1, 0, 1, 0, 1, 79}},
            {40, {0, 0}},
            {82, {0x13, 0x88, 0x13, 0x88, 0x13, 0x88, 0x03, 0xE8}},
            {93, {255}},
            {96, Bytes(4, 0)},
            {109, Bytes(21, 0)},
            {170, Bytes(2, 0)},
            {175, Bytes(8, 0)},
            {184, {0}},
        };
        for (const auto &[offset, bytes] : runs)
            std::ranges::copy(bytes, expected.begin() + offset);
        expect_write(256, expected, settings_save_all);
        // Clearing is limited to the block as well: 185 zeros and nothing after them.
        expect_write(256, Bytes(185, 0), settings_clear_eeprom);
    });
}

TEST_F(DbSettings, NoWriteLeavesItsBlock)
{
    run_empty([&] {
        // Empty expected bytes mean that the whole EEPROM must stay as it was, whichever call
        // below oversteps.
        expect_write(0, {}, [] {
            // Each call goes just past a limit: 184 + 2 exceeds the 185 bytes of the settings, and
            // 120 + 9 the 128 of the download block. The indexes 8, 4, 2 and 3 are one past the
            // last record of their tables.
            EXPECT_EQ(settings_write_field(184, 2), -1);
            EXPECT_EQ(ota_block_write_field(120, 9), -1);
            EXPECT_EQ(db_save_display_mode_rec(8), -1);
            EXPECT_EQ(db_save_display_mode_byte(8, 1), -1);
            db_set_sat_select_rec(4, 1, 2, 3, 4);
            db_set_ref_tp(2, 1, 2, 3);
            ota_set_tp_info(3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        });
    });
}

TEST_F(DbSettings, SmallRecordsAreWrittenThrough)
{
    run_empty([&] {
        // Records are 4 bytes from 896, so record 1 is at 900. The arguments 1 and 2 share a byte
        // as its high and low half, 0x12.
        expect_write(900, {7, 0x12, 3, 4}, [] { db_set_sat_select_rec(1, 7, 1, 2, 0x0304); });
        expect_write(952, {1, 2, 0, 4, 0, 0, 5, 6}, [] { db_set_ref_tp(1, 0x0102, 0x0506, 4); });
        expect_write(912, {1, 2, 3, 4, 5, 6, 4},
                     [] { set_manual_search_param(0x01020304, 0x0506, 4); });
        // The last five arguments are flags packed from bit 7 down, each reduced to its bit 0: 1,
        // 2, 0, 0, 3 become 1, 0, 0, 0, 1, which is 0x88.
        expect_write(920, {3, 9, 0, 1, 0, 2, 0, 3, 0x88},
                     [] { set_auto_search_param(3, 9, 1, 2, 3, 1, 2, 0, 0, 3); });
        expect_write(929, {4, 8, 1, 0, 5, 0, 6, 0, 7},
                     [] { set_qam_search_param(4, 8, 1, 5, 6, 7); });
        expect_write(128 + 12, {1, 2, 3, 4, 0x12, 0x34}, [] {
            ota_set_write_flag(1);
            ota_set_command_flag(2);
            ota_set_jump_flag(3);
            ota_set_return_value(4);
            ota_set_pid(0x1234);
        });
    });
}

TEST_F(DbSettings, ADownloadSlotKeepsItsFecTypeAnd12VoltFlag)
{
    run_empty([&] {
        // Plants bits 0x0A in byte 11 of slot 1, in the mirror only. The 0x4B expected below still
        // contains them, so the setter has to merge into the mirror's byte instead of replacing
        // it.
        db_eeprom.ota.bytes[48 + 11] = 0x0A;
        ota_set_tp_info(1, 99, 0x01020304, 0x090A, 1, 4, 0x05060708, 1, 77, 1, 0, 1, 1, 6, 5);
        EXPECT_EQ(eeprom_at(128 + 48, 14),
                  (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xC7, 0x4B, 77, 0xA6}));
        // These three bytes belong to one slot each. Only the middle one changes from its default
        // of 1, to the last argument, 5.
        EXPECT_EQ(eeprom_at(128 + 18, 3), (Bytes{1, 5, 1}));

        uint32_t frequency = 0;
        // There are three slots, so index 3 must yield no frequency. Outputs that are not wanted
        // may be null.
        ota_get_tp_info(3, nullptr, &frequency, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 0u);
        ota_get_tp_info(1, nullptr, &frequency, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 0x01020304u);
    });
}

TEST_F(DbSettings, AnAnnouncedDownloadGoesToTheFirstAndThirdSlot)
{
    run_empty([&] {
        db_store_search_tp(99, 346000, 0, 6900, 2, 11, 22, 0, 0);
        // No transponder was stored with the pair 11 and 23, so the call reports 0xFFFF and writes
        // nothing.
        expect_write(0, {}, [] { EXPECT_EQ(ota_set_tp_from_si(11, 23), 0xFFFF); });
        EXPECT_FALSE(ota_is_third_tp(0));

        const Bytes second = eeprom_at(128 + 48, 16);
        // Built from the stored transponder: 0x00054790 = 346000 and 0x1AF4 = 6900.
        const Bytes slot = {0, 0x05, 0x47, 0x90, 0, 0, 0, 0, 0x1A, 0xF4, 0xC6, 0x20, 0, 0, 0, 0};
        ota_set_tp_from_si(11, 22);
        // All three slots in one comparison: the outer two take the new data, while the middle one
        // keeps what was read before the call. The slot bytes at 18 to 20 follow the same pattern.
        EXPECT_EQ(eeprom_at(128 + 32, 48), slot + second + slot);
        EXPECT_EQ(eeprom_at(128 + 18, 3), (Bytes{0, 1, 0}));
        EXPECT_TRUE(ota_is_third_tp(0));
    });
}

TEST_F(DbSettings, ASavedViewKeepsItsTunerAndBoundsItsPattern)
{
    run_empty([&] {
        const std::string long_name(60, 'x');
        // The tuner argument is 2, but byte 8 keeps its default of 1. The 60-character name is cut
        // to 18 plus a terminator, bytes 12 to 30, which leaves byte 31 for the hide value 9.
        expect_write(
            672, Bytes{1, 4, 1, 2, 3, 4, 99, 13, 1, 0, 1, 7} + Bytes(18, 'x') + Bytes{0, 9}, [&] {
                db_set_display_mode(1, 1, 4, 0x0102, 0x0304, 99, 13, 2, 0, 1, 7, long_name.c_str(),
                                    9);
            });
        expect_write(672 + 8, {2}, [] { db_save_display_mode_byte(1, 2); });

        // Overwrites the name and the byte after it, so no terminator is left in the record.
        // Reading must then stop after 18 characters by itself.
        std::fill_n(db_eeprom.display_modes[1].bytes + 12, 20, 'y');
        display_mode_rec rec;
        // Index 9 reads view 1, as the fields checked below show.
        db_get_display_mode(9, &rec);
        EXPECT_EQ(rec.tuner, 1) << "the mirror takes the tuner at the next load";
        EXPECT_EQ(rec.cas, 0x0102);
        EXPECT_EQ(rec.name, std::string(18, 'y'));

        db_set_display_mode_hide(255, 3);
        // With index 255 the hide byte changes in the first view, at 640 + 31, and in the last, at
        // 640 + 7 * 32 + 31 = 640 + 255.
        EXPECT_EQ(eeprom_at(640 + 31, 1) + eeprom_at(640 + 255, 1), (Bytes{3, 3}));
    });
}

} // namespace
