// Tests of the section filters and their chains.
#include "drv/minta/xp/xp_filter.h"

#include <random>

#include "drv/minta/xp/testing/xp_testing.h"

using namespace test;
using testing::ElementsAre;

namespace
{

class XpFilters : public XpTest
{
protected:
    /// The channel's chain in core 0's registers; "|" follows a block that ends a column.
    static std::string chain(uint16_t channel)
    {
        std::string text;
        uint32_t next = xp_dcr_read(0, 0x2201 + 2 * channel) >> 8 & 0x3F;
        for (uint32_t block = 64; next != block && text.size() < 200;) {
            block = next;
            const uint32_t control = xp_dcr_read(0, 0x2300 + 4 * block);
            text += std::to_string(block) + (control & 0x100 ? "|" : " ");
            next = control & 0x3F;
        }
        return text;
    }

    static std::vector<uint32_t> block(uint32_t number)
    {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 4; ++i)
            words.push_back(xp_dcr_read(0, 0x2300 + 4 * number + i));
        return words;
    }
};

TEST_F(XpFilters, PatternsAreLoadedByColumnAndChained)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        open_filter(0, channel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const uint16_t second =
            open_filter(0, channel, {11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6});
        EXPECT_EQ(chain(channel), "0 2|1|");
        EXPECT_THAT(block(0), ElementsAre(0x00000202, 0x01040506, 0xFFFFFFFF, 0xFFFFFFFF));
        EXPECT_THAT(block(2), ElementsAre(0x01000301, 0x0B0E0F10, 0x01040506, 0xFFFFFFFF));
        EXPECT_THAT(block(1), ElementsAre(0x00000301, 0x0708090A, 0xFFFFFFFF, 0xFFFFFFFF));

        const uint16_t third = open_filter(0, channel, Bytes(11, 0x55));
        EXPECT_EQ(chain(channel), "0 2 3|1 4|5|");
        xp_filter_control(0, third, XP_DISABLE);
        EXPECT_EQ(block(3)[0], 0x02000101u);
        EXPECT_THAT(block(5), ElementsAre(0x02000305, 0x55000000, 0xFF000000, 0xFFFFFFFF));

        xp_channel_control(0, channel, XP_DISABLE);
        xp_filter_dissociate(0, channel, 0);
        EXPECT_EQ(chain(channel), "2 3|4|5|");
        xp_filter_dissociate(0, channel, third);
        EXPECT_EQ(chain(channel), "2|");
        xp_filter_dissociate(0, channel, second);
        EXPECT_EQ(block(2)[0], 0x01000102u);

        // Without a new pattern, too, a filter leaves the links of its old chain behind.
        EXPECT_EQ(xp_filter_associate(0, channel, 0), 0);
        EXPECT_EQ(chain(channel), "0|1|");
    });
}

TEST_F(XpFilters, ThereAreSixtyFourFiltersAndBlocks)
{
    run_started([&] {
        for (const auto &[length, blocks] :
             {std::pair{1, 1}, {2, 1}, {3, 1}, {6, 1}, {7, 2}, {10, 2}, {16, 4}})
            EXPECT_EQ(xp_filter_count_available(0, length), 64 / blocks) << length;
        EXPECT_EQ(xp_filter_count_available(0, 0), -31);
        EXPECT_EQ(xp_filter_allocate(0, 0), -31);
        EXPECT_EQ(xp_filter_allocate(0, 0xFFFF), -24);

        for (int filter = 0; filter < 64; ++filter) {
            if (filter == 61) {
                EXPECT_EQ(xp_filter_allocate(0, 16), -24);
            }
            EXPECT_EQ(xp_filter_allocate(0, 6), filter);
        }
        EXPECT_EQ(xp_filter_allocate(0, 6), -24);

        for (int filter = 0; filter < 16; ++filter)
            EXPECT_EQ(xp_filter_allocate(1, 16), filter);
        EXPECT_EQ(xp_filter_allocate(1, 1), -24); // the 65th block
    });
}

TEST_F(XpFilters, EachCallNeedsTheRightState)
{
    run_started([&] {
        const uint8_t match[6] = {};
        const uint16_t channel = open_channel(0, 11), other = open_channel(0, 11, PID + 1);
        EXPECT_EQ(xp_filter_free(0, 64), -25);
        EXPECT_EQ(xp_filter_free(0, 0), -26);
        ASSERT_EQ(xp_filter_allocate(0, 6), 0);
        EXPECT_EQ(xp_filter_associate(0, channel, 0), -29);
        EXPECT_EQ(xp_filter_dissociate(0, channel, 0), -29);
        EXPECT_EQ(xp_filter_set(0, 0, 6, nullptr, match, nullptr), -27);
        EXPECT_EQ(xp_filter_set(0, 0, 5, match, match, nullptr), -31);
        EXPECT_EQ(xp_filter_set(0, 0, 0, match, match, match), 0);
        EXPECT_EQ(xp_filter_control(0, 0, XP_ENABLE), -30);
        EXPECT_EQ(xp_filter_dissociate(0, channel, 0), -30);
        EXPECT_EQ(xp_filter_associate(0, 5, 0), -9);
        EXPECT_EQ(xp_filter_associate(0, channel, 0), 0);
        EXPECT_EQ(xp_filter_associate(0, other, 0), -28);
        EXPECT_EQ(xp_filter_free(0, 0), -28);
        EXPECT_EQ(xp_filter_control(0, 0, 2), -3);
        EXPECT_EQ(xp_filter_control(0, 0, XP_ENABLE), 0);
        EXPECT_EQ(xp_filter_dissociate(0, other, 0), -30);
        EXPECT_TRUE(block(0)[0] & 0x200);

        for (int slot = 1; slot < 32; ++slot)
            open_filter(0, channel, {0});
        xp_filter_request request = {0, 6, match, nullptr, nullptr, XP_ENABLE};
        EXPECT_EQ(xp_filter_open(0, channel, &request), -33);
        EXPECT_EQ(xp_filter_count_available(0, 1), 32);
    });
}

TEST_F(XpFilters, RunningOutOfMemoryLeaksNothing)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        const size_t heap = board.kernel.heap_in_use();
        const uint8_t match[16] = {};
        for (unsigned successes = 0; successes < 4; ++successes) {
            board.kernel.fail_allocations(successes);
            xp_filter_request request = {0, 16, match, nullptr, nullptr, XP_ENABLE};
            EXPECT_EQ(xp_filter_open(0, channel, &request), -3) << successes;
            EXPECT_EQ(board.kernel.heap_in_use(), heap);
        }
        open_filter(0, channel, {0});
        EXPECT_EQ(chain(channel), "0|");
    });
}

TEST_F(XpFilters, RemovalFromARunningChannelWaitsForTheHardware)
{
    run_started([&] {
        const uint16_t channel = open_channel(0, 11);
        Packetizer packets(PID);
        const std::function<void()> endings[] = {
            [&] { send(packets({make_section(0x42, 20)})); },
            [&] { sleep(sim::MILLISECOND), xp_filter_count_available(0, 1); },
            [&] {
                xp_queue_control(0, channel, XP_DISABLE), xp_queue_control(0, channel, XP_ENABLE);
            },
            [&] { xp_channel_control(0, channel, XP_DISABLE); },
        };
        open_filter(0, channel, {0x42});
        for (const auto &ending : endings) {
            const uint16_t filter = open_filter(0, channel, {0x46});
            EXPECT_EQ(xp_filter_dissociate(0, channel, filter), 0);
            EXPECT_EQ(xp_filter_count_available(0, 1), 62);
            EXPECT_EQ(chain(channel), "0 1|");
            EXPECT_EQ(xp_filter_associate(0, channel, filter), -32);
            EXPECT_EQ(xp_filter_dissociate(0, channel, filter), -32);
            EXPECT_EQ(xp_filter_free(0, filter), 0);
            EXPECT_EQ(xp_filter_set(0, filter, 0, Bytes{0}.data(), nullptr, nullptr), -32);
            EXPECT_EQ(xp_filter_control(0, filter, XP_ENABLE), -32);

            ending();
            EXPECT_EQ(chain(channel), "0|");
            EXPECT_EQ(xp_filter_free(0, filter), -26);
        }

        xp_channel_control(0, channel, XP_ENABLE);
        EXPECT_EQ(xp_channel_free_filters(0, channel), 0);
        EXPECT_EQ(xp_filter_free(0, 0), -26);
    });
}

/// Filters of every length come and go; the match word must always be what their patterns say.
TEST_F(XpFilters, AnyOrderOfChangesLeavesAChainThatMatchesRight)
{
    struct Filter {
        uint16_t id;
        Bytes match, mask;
    };
    std::mt19937 random(7);
    const auto two_valued = [&](size_t size, unsigned one_in) {
        Bytes bytes(size);
        std::ranges::generate(bytes, [&] { return random() % one_in == 0; });
        return bytes;
    };

    run_started([&] {
        const uint16_t channel = open_channel(0, 14);
        Packetizer packets(PID);
        std::optional<Filter> slots[10];
        for (int step = 0; step < 400; ++step) {
            if (auto &victim = slots[random() % 10]) {
                ASSERT_EQ(xp_filter_dissociate(0, channel, victim->id), 0);
                xp_filter_free(0, std::exchange(victim, std::nullopt)->id);
                xp_filter_process_pending(0, channel);
            } else {
                const size_t length = 1 + random() % 20;
                Filter filter = {0, two_valued(length, 2), two_valued(length, 5)};
                filter.id = open_filter(0, channel, filter.match, filter.mask);
                *std::ranges::find_if(slots, std::logical_not()) = filter;
            }

            const Bytes section = make_section(random() % 2, 30, two_valued(20, 2));
            uint32_t expected = 0;
            for (int slot = 0; slot < 10; ++slot) {
                bool passes = slots[slot].has_value();
                for (size_t i = 0; passes && i < slots[slot]->match.size(); i += i == 0 ? 3 : 1)
                    passes = !((section[i] ^ slots[slot]->match[i]) & slots[slot]->mask[i]);
                expected |= passes ? 0x80000000u >> slot : 0;
            }
            deliveries.clear();
            send(packets({section}));
            ASSERT_EQ(deliveries.empty() ? 0 : deliveries[0].match_word, expected) << step;
        }
    });
}

} // namespace
