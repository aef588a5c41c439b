// Tests of the key registers and of descrambling by kind of stream.
#include "drv/minta/xp/descrambler.h"

#include "drv/minta/xp/testing/xp_testing.h"
#include "drv/minta/xp/xp_key.h"

using testing::ElementsAre;

namespace
{

class XpKeys : public test::XpTest
{
protected:
    static constexpr uint32_t KEY[2] = {0x11111111, 0x22222222};
    static constexpr uint32_t ONES[8] = {1, 1, 1, 1, 1, 1, 1, 1};

    /// The slots whose pair holds the key, as digits.
    static std::string slots_with(uint16_t xp, uint32_t pair, const uint32_t *key)
    {
        std::string slots;
        for (int16_t slot = 0; slot < 9; ++slot) {
            uint32_t words[2] = {};
            xp_key_read(xp, slot, pair, words);
            if (std::equal(words, words + 2, key))
                slots += std::to_string(slot);
        }
        return slots;
    }

    /// The slot with which the channel is descrambled once its PID is set; -1 for none.
    static int slot_of(uint16_t xp, uint16_t channel)
    {
        xp_channel_set_pid(xp, channel, PID);
        const uint32_t word = xp_dcr_read(xp, 0x100 + channel);
        return word >> 16 == 2 ? word >> 13 & 7 : -1;
    }
};

TEST_F(XpKeys, PairsAndSlotsHaveTheirRegisters)
{
    run_started([&] {
        EXPECT_EQ(xp_key_write(1, 9, 0, KEY), -38);
        EXPECT_EQ(xp_key_write(1, -1, 0, KEY), -38);
        EXPECT_EQ(xp_key_write(1, 0, 3, KEY), -39);
        EXPECT_EQ(xp_key_write(1, 2, 1, KEY), 0);
        EXPECT_EQ(xp_dcr_read(1, 0x2512), KEY[0]);
        EXPECT_EQ(xp_dcr_read(1, 0x2513), KEY[1]);

        uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(xp_key_write_slot(1, 8, words), 0);
        EXPECT_EQ(xp_dcr_read(1, 0x2540), 1u);
        EXPECT_EQ(xp_dcr_read(1, 0x2547), 8u);
        EXPECT_EQ(xp_key_read_slot(1, 2, words), 0);
        EXPECT_THAT(words, ElementsAre(0, 0, KEY[0], KEY[1], 0, 0, 0, 0));
    });
}

TEST_F(XpKeys, KeysGoToTheSlotsOfTheirKindAndAreClearedFromThem)
{
    const struct {
        void (*load)(const uint32_t *, uint8_t);
        uint32_t pair;
        const char *live, *recording;
    } cases[] = {
        {drv_demux_set_video_key1, 1, "0", "0"},      {drv_demux_set_video_key2, 2, "0", "0"},
        {drv_demux_set_audio_key1, 1, "1", "123456"}, {drv_demux_set_audio_key2, 2, "1", "123456"},
        {drv_demux_set_ttx_key1, 1, "7", "7"},        {drv_demux_set_ttx_key2, 2, "7", "7"},
    };
    run_started([&] {
        for (const uint8_t xp : {0, 2}) {
            for (const auto &[load, pair, live, recording] : cases) {
                for (int16_t slot = 0; slot < 9; ++slot)
                    xp_key_write_slot(xp, slot, ONES);
                load(KEY, xp);
                EXPECT_EQ(slots_with(xp, pair, KEY), xp == 0 ? live : recording);
                EXPECT_EQ(slots_with(xp, 3 - pair, KEY), "");
            }
            drv_demux_clear_keys(xp);
            for (uint32_t pair = 0; pair < 3; ++pair)
                EXPECT_EQ(slots_with(xp, pair, std::array<uint32_t, 2>{}.data()),
                          xp == 0 ? "017" : "01234567");
        }
    });
}

TEST_F(XpKeys, LiveChannelsHaveFixedSlotsForGood)
{
    run_started([&] {
        for (const uint32_t type : {0x01, 0x80, 0x40})
            xp_channel_allocate(0, type);
        drv_demux_set_video_key(0, 5);
        drv_demux_set_audio_key(0, 5);
        drv_demux_set_ttxt_key(0, 1);
        drv_demux_free_key(0, 31);
        EXPECT_EQ(slot_of(0, 31), 0);
        EXPECT_EQ(slot_of(0, 30), 1);
        EXPECT_EQ(slot_of(0, 1), 7);
    });
}

TEST_F(XpKeys, RecordingChannelsShareEightSlots)
{
    run_started([&] {
        for (int slot = 0; slot < 9; ++slot) {
            const uint16_t channel = xp_channel_allocate(2, 0x08);
            drv_demux_set_audio_key(2, channel);
            EXPECT_EQ(slot_of(2, channel), slot < 8 ? slot : -1);
        }
        drv_demux_free_key(2, 23);
        drv_demux_set_video_key(2, 29);
        EXPECT_EQ(take_console(),
                  "demux_audio_descrambler_set_key error![-1] : demux = 2, chid = 23\n"
                  "demux_descrambler_free_key error! [-1] : demux = 2, chid = 23\n"
                  "demux_video_descrambler_set_key error![-2] : demux = 2, chid = 29\n");
        EXPECT_EQ(slot_of(2, 29), 2);

        EXPECT_EQ(xp_key_slot_free(2, 30, 0), 255);
        EXPECT_EQ(xp_key_slot_free(2, 30, 8), -2);
        drv_demux_free_key(2, 5); // never bound: its entry names slot 0
        EXPECT_EQ(slot_of(2, 31), 0);

        drv_demux_free_key(2, 29); // also after the refused second binding
        EXPECT_EQ(slot_of(2, 29), -1);
        drv_demux_set_ttxt_key(2, 23);
        EXPECT_EQ(slot_of(2, 23), 2);
        EXPECT_EQ(take_console(), "");

        drv_demux_set_ttxt_key(1, 0xFFFF);
        drv_demux_free_key(3, 0);
        EXPECT_EQ(take_console(),
                  "demux_ttxt_descrambler_set_key error![-10] : demux = 1, chid = 65535\n"
                  "demux_descrambler_free_key error! [-10] : demux = 3, chid = 0\n");
    });
}

} // namespace
