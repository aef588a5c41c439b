// Section channels: their filters, and which part of a section is delivered, and how.
#include "drv/minta/demux/section_channel.h"

#include <utility>

#include "drv/minta/demux/testing/demux_testing.h"
#include "drv/minta/xp/xp_channel.h"
#include "drv/minta/xp/xp_filter.h"
#include "drv/minta/xp/xp_queue.h"

namespace
{

using test::Bytes;
using test::Sections;
using testing::Each;
using testing::Field;
using testing::HasSubstr;
using testing::SizeIs;

constexpr uint16_t CHANNEL_PID = 0x200;
constexpr uint8_t ALL[16] = {};

struct ChannelDelivery {
    uint32_t tag;
    uint32_t flags;
    Bytes data;
    uint32_t user_word;
    const uint8_t *address;
    size_t released; ///< by the time of the call
};

class SectionChannel : public test::DemuxTest
{
protected:
    /// 100 sections of 301 bytes: in a queue of 4096 they wrap at many different places.
    const Bytes stream =
        test::stream_with("  section pid=0x200 table_id=0x90 extension=1 size=301 every=10ms\n");
    const Bytes section = tsbuild::read_sections(stream, CHANNEL_PID).at(0);

    void open(uint32_t minimum_length = 1)
    {
        channel = demux_allocate_section_channel(0, XP_TYPE_GENERAL, DEMUX_FILTER_6_BYTES, 1);
        EXPECT_EQ(demux_allocate_section_channel_buffer(0, channel, 4096), 0);
        listen(0, minimum_length);
        demux_set_channel_pid(0, channel, CHANNEL_PID);
        filter = demux_allocate_section_filter(0, channel, 6);
        EXPECT_EQ(demux_set_section_filter(0, channel, filter, ALL, ALL), 0);
        EXPECT_EQ(demux_control_section_filter(0, channel, filter, DEMUX_ENABLE), 0);
        EXPECT_EQ(demux_control_channel(0, channel, DEMUX_ENABLE), 0);
    }

    void listen(uint8_t tag, uint32_t minimum_length)
    {
        minimum = minimum_length;
        EXPECT_EQ(demux_register_section_channel_notifications(0, channel, tag, minimum, on_header,
                                                               on_section),
                  0);
    }

    std::vector<ChannelDelivery> receive()
    {
        heads.clear();
        play(stream);
        return std::exchange(deliveries, {});
    }

    Bytes part(size_t offset, size_t length) const
    {
        return Bytes(section.begin() + offset, section.begin() + offset + length);
    }

    static int on_header(uint16_t, uint32_t, const uint8_t *bytes, demux_section_header *header)
    {
        EXPECT_EQ(header->channel, static_cast<uint32_t>(channel));
        heads.emplace_back(bytes, bytes + minimum);
        *header = wanted;
        return accept;
    }

    static void on_section(uint16_t demux, uint32_t tag, uint32_t flags, const uint8_t *data,
                           uint32_t length, uint32_t user_word)
    {
        deliveries.push_back(
            {tag, flags, Bytes(data, data + length), user_word, data, released_bytes()});
        if (!wanted.destination)
            demux_free_section_data(demux, channel, data, length);
    }

    static inline demux_handle channel;
    static inline demux_handle filter;
    static inline uint32_t minimum;
    static inline demux_section_header wanted = {0, 0, nullptr, 0, 301, 0};
    static inline int accept = 1;
    static inline Sections heads;
    static inline std::vector<ChannelDelivery> deliveries;
};

TEST_F(SectionChannel, DeliversTheWantedPartAndReleasesEveryByteOnce)
{
    const struct {
        uint32_t offset, length, flag_word;
        uint32_t got_offset, got_length, flags;
    } cases[] = {
        {0, 301, 0, 0, 301, 0},     {0, 100, 7, 0, 100, 2},     {8, 289, 0, 8, 289, 0},
        {200, 101, 0, 200, 101, 0}, {200, 102, 1, 200, 101, 3}, {1, 0xFFFFFFFF, 0, 1, 300, 1},
        {301, 1, 0, 301, 0, 1},     {5000, 1, 0, 301, 0, 1},
    };
    run_started([&] {
        open();
        receive();
        const size_t heap = board.kernel.heap_in_use();
        uint8_t buffer[301];
        for (uint8_t *destination : {static_cast<uint8_t *>(nullptr), buffer}) {
            for (const auto &c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.offset << "+" << c.length << " " << !!destination);
                wanted = {0, c.flag_word, destination, c.offset, c.length, 0xCAFE};
                const size_t before = released_bytes();
                const std::vector<ChannelDelivery> got = receive();
                EXPECT_THAT(got, SizeIs(100));
                EXPECT_THAT(got,
                            Each(Field(&ChannelDelivery::data, part(c.got_offset, c.got_length))));
                EXPECT_THAT(got, Each(Field(&ChannelDelivery::flags, c.flags)));
                EXPECT_THAT(got, Each(Field(&ChannelDelivery::user_word, 0xCAFEU)));
                EXPECT_EQ(released_bytes() - before, 100U * 301);
            }
        }
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(SectionChannel, OnlyAPartThatWrapsIsCopiedAndItsQueueSpaceIsReleasedFirst)
{
    run_started([&] {
        open();
        wanted.offset = 8;
        wanted.length = 200;
        const std::vector<ChannelDelivery> got = receive();
        ASSERT_THAT(got, SizeIs(100));
        for (size_t i = 0; i < got.size(); ++i) {
            // Each record is a match word and the section, padded to 308 bytes.
            const bool wraps = (i * 308 + 4 + 8) % 4096 + 200 > 4096;
            EXPECT_EQ(in_chip_memory(got[i].address), !wraps) << i;
            EXPECT_EQ(got[i].released, (i + 1) * 301 - (wraps ? 0 : 200)) << i;
        }
    });
}

TEST_F(SectionChannel, DropsSectionsThatAreUnwantedOrBelowTheMinimumLength)
{
    run_started([&] {
        open(302);
        EXPECT_THAT(receive(), SizeIs(0));
        EXPECT_THAT(heads, SizeIs(0));

        // Some of these headers cross the queue's end.
        listen(0, 301);
        wanted.length = 0;
        EXPECT_THAT(receive(), SizeIs(0));
        EXPECT_EQ(heads, Sections(100, section));
        EXPECT_EQ(released_bytes(), 200U * 301);
    });
}

TEST_F(SectionChannel, ASectionIsDroppedWhenItsCopyFindsNoMemory)
{
    run_started([&] {
        open();
        receive();
        for (const uint32_t minimum_length : {1, 300}) {
            listen(0, minimum_length);
            board.kernel.fail_allocations(0);
            EXPECT_THAT(receive(), SizeIs(99));
            EXPECT_THAT(take_console(),
                        HasSubstr("ERROR, channel_notify_fn(): malloc failed, chid=29, len=" +
                                  std::to_string(minimum_length == 1 ? 301 : 300) + "\r\n"));
        }
        EXPECT_EQ(released_bytes(), 300U * 301);
    });
}

TEST_F(SectionChannel, ARejectionDisablesTheChannelButItsSectionIsDelivered)
{
    run_started([&] {
        open();
        accept = 0;
        EXPECT_THAT(receive(), SizeIs(1));
        accept = 1;
        EXPECT_EQ(demux_control_channel(0, channel, DEMUX_ENABLE), 0);
        EXPECT_THAT(receive(), SizeIs(100));
    });
}

TEST_F(SectionChannel, RegisteringAgainReplacesTheTag)
{
    run_started([&] {
        open();
        listen(1, 1);
        EXPECT_THAT(receive(), testing::AllOf(SizeIs(100), Each(Field(&ChannelDelivery::tag, 1U))));
    });
}

TEST_F(SectionChannel, CommandsReachTheChannelAndTheFilter)
{
    run_started([&] {
        open();
        EXPECT_EQ(demux_control_channel(0, channel, 3), -1);
        EXPECT_EQ(demux_control_section_filter(0, channel, filter, DEMUX_RESET), -1);
        EXPECT_THAT(receive(), SizeIs(100));

        EXPECT_EQ(demux_control_section_filter(0, channel, filter, DEMUX_DISABLE), 0);
        EXPECT_THAT(receive(), SizeIs(0));

        EXPECT_EQ(demux_control_channel(0, channel, DEMUX_RESET), 0);
        uint32_t state = 0;
        xp_queue_get_state(0, channel, &state);
        EXPECT_EQ(state, XP_QUEUE_DISABLED);
        EXPECT_EQ(demux_control_channel(0, 5, DEMUX_ENABLE), XP_ERR_CHANNEL_FREE);
    });
}

TEST_F(SectionChannel, AFilterCanBeReplacedWhileTheChannelRuns)
{
    run_started([&] {
        open();
        for (const uint8_t table_id : {0x91, 0x90, 0x91, 0x90}) {
            demux_free_section_filter(0, channel, filter);
            EXPECT_EQ(demux_allocate_section_filter(0, channel, 1), filter);
            const uint8_t mask = 0xFF;
            EXPECT_EQ(demux_set_section_filter(0, channel, filter, &table_id, &mask), 0);
            EXPECT_EQ(demux_control_section_filter(0, channel, filter, DEMUX_ENABLE), 0);
            EXPECT_THAT(receive(), SizeIs(table_id == 0x90 ? 100 : 0));
        }
    });
}

TEST_F(SectionChannel, HandsOutOnlyItsOwnFiltersAndNoneThatIsTooLong)
{
    run_started([&] {
        const demux_handle two =
            demux_allocate_section_channel(1, XP_TYPE_GENERAL, DEMUX_FILTER_5_BYTES, 2);
        EXPECT_EQ(demux_allocate_section_filter(1, two, 6), -1);
        EXPECT_EQ(
            take_console(),
            "ERROR: demux_hdd_allocate_section_filter : actual_size (6) > max_length (5)\r\n");

        EXPECT_EQ(demux_allocate_section_filter(1, two, 5), 0);
        EXPECT_EQ(demux_allocate_section_filter(1, two, 5), 1);
        demux_free_section_filter(1, two, 2);
        EXPECT_EQ(demux_allocate_section_filter(1, two, 5), -1);
        EXPECT_EQ(demux_set_section_filter(1, two, 2, ALL, ALL), -1);
        EXPECT_EQ(demux_allocate_section_filter(1, DEMUX_NO_HANDLE, 5), -1);
    });
}

TEST_F(SectionChannel, AFailedAllocationKeepsNothing)
{
    run_started([&] {
        const auto resources = [&] {
            return std::tuple(free_channels(0), xp_filter_count_available(0, 1),
                              board.kernel.heap_in_use());
        };
        const auto before = resources();
        EXPECT_EQ(demux_allocate_section_channel(0, XP_TYPE_GENERAL, DEMUX_FILTER_16_BYTES, 17),
                  -1);
        EXPECT_EQ(resources(), before);

        unsigned successes = 0;
        for (;; ++successes) {
            board.kernel.fail_allocations(successes);
            if (demux_allocate_section_channel(0, XP_TYPE_GENERAL, DEMUX_FILTER_6_BYTES, 2) != -1)
                break;
            EXPECT_EQ(resources(), before) << successes;
        }
        EXPECT_GE(successes, 5U);
        EXPECT_EQ(take_console(), "");
    });
}

TEST_F(SectionChannel, InquiriesLookAtDemultiplexerZero)
{
    run_started([&] {
        open();
        demux_allocate_section_channel(1, XP_TYPE_GENERAL, DEMUX_FILTER_6_BYTES, 10);
        EXPECT_EQ(demux_section_channels_available(DEMUX_FILTER_6_BYTES, 1), 27);
        EXPECT_EQ(demux_section_channels_available(DEMUX_FILTER_10_BYTES, 6), 63 / 2 / 6);

        demux_channel_buffer buffer = {1, 1};
        EXPECT_EQ(demux_inquire_channel_buffer(channel, &buffer), 0);
        EXPECT_THAT(buffer, testing::FieldsAre(0, 4096));
        EXPECT_EQ(demux_inquire_channel_buffer(5, &buffer), XP_ERR_CHANNEL_FREE);
    });
}

} // namespace
