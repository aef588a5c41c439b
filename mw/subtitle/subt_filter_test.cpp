// The subtitle decoder's port, its coded-data buffer and its PES filter.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mw/subtitle/subt_filter.h"
#include "mw/subtitle/subt_segment.h"
#include "mw/subtitle/testing/subt_decoder_testing.h"
#include "platform/chip/xp/packet_testing.h"

namespace
{

using test::Bytes;

// Page that the fixture's stream selects as its composition page, so segments built with it pass
// the filter.
constexpr uint16_t FILTER_PAGE = test::SubtTest::COMPOSITION;

using test::operator+;

// Overlapping matches count, because the search resumes one character after the last hit: "aa" in
// "aaa" gives 2.
int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The port and buffer tests need the simulated machine but call the functions directly, so they
// use the plain machine fixture and not run_decoder().
class SubtPort : public test::MachineTest
{
};

TEST_F(SubtPort, SemaphoresTimeAndMemoryBehaveAsTheDecoderExpects)
{
    // The body runs as a lambda, so a failed ASSERT leaves the lambda and not the test function.
    run([&] {
        const subt_semaphore semaphore = subt_semaphore_create_fifo(0);
        ASSERT_NE(semaphore, 0u);
        // The timeout is passed by pointer. With 0 the wait polls: it gives 1 while the count is
        // 0, and 0 once the signal below has left a unit to take.
        const int32_t no_wait = 0;
        EXPECT_EQ(subt_semaphore_wait_timeout(semaphore, &no_wait), 1);
        subt_semaphore_signal(semaphore);
        EXPECT_EQ(subt_semaphore_wait_timeout(semaphore, &no_wait), 0);
        subt_semaphore_delete(semaphore);
        // Console text so far is taken away first, because the next check compares the whole
        // output and not a part of it.
        take_console();
        subt_semaphore_signal(semaphore);
        // A signal on a deleted semaphore is reported and not acted on. The handle is printed in
        // hex without a prefix or padding.
        EXPECT_EQ(take_console(), "ERROR :: subt_semaphore_signal[" +
                                      (std::ostringstream() << std::hex << semaphore).str() +
                                      "]\n");
        EXPECT_EQ(subt_semaphore_wait(semaphore), -1);

        EXPECT_EQ(subt_time_after(5, 0xFFFFFFF0), 0);
        EXPECT_EQ(subt_time_after(0xFFFFFFF0, 5), 1);
        // The difference is taken modulo 2^32: 3 - 5 is -2, which reads as 0xFFFFFFFE.
        EXPECT_EQ(subt_time_minus(3, 5), 0xFFFFFFFEu);
        EXPECT_EQ(subt_get_stc(nullptr), 1);

        const uint32_t before = subt_memory_total();
        void *block = memory_allocate(100);
        // The total must grow by at least the 100 bytes asked for. An exact figure is not
        // required, so the allocator may add its own overhead, but freeing must bring back the
        // exact earlier total.
        EXPECT_GT(subt_memory_total(), before + 99);
        memory_deallocate(block);
        EXPECT_EQ(subt_memory_total(), before);

        // The registry holds 100; the next is refused as a failed allocation.
        std::vector<subt_semaphore> made;
        // Filling up from the current count keeps the test independent of semaphores that exist
        // already.
        while (subt_semaphore_count() < SUBT_SEMAPHORE_MAX)
            made.push_back(subt_semaphore_create(1));
        EXPECT_EQ(subt_semaphore_create(1), 0u);
        for (subt_semaphore s : made)
            subt_semaphore_delete(s);
        // Deleting must give the registry slots back, otherwise this creation would be refused
        // like the one above.
        EXPECT_NE(subt_semaphore_create(1), 0u);
    });
}

TEST_F(SubtPort, TheCodedDataBufferWrapsRatherThanLeaveFourBytesAndRefusesWhatCannotFit)
{
    run([&] {
        uint32_t rounded = 0;
        // The size is rounded up from 95 to 96, and the positions worked out below rest on 96.
        cBuffer *buffer = cBuffer_Create(95, &rounded);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(rounded, 96u);
        const Bytes a(40, 0xAA), b(8, 0xBB), c(20, 0xCC);
        // Each record takes 8 bytes ahead of its data. A fills 0 to 48 and B 48 to 64, so C, with
        // 8 + 20 = 28 bytes, would end at 92 and leave 4 of the 96.
        ASSERT_EQ(cBuffer_Insert(buffer, a.data(), 40), CBUFFER_OK);
        ASSERT_EQ(cBuffer_Insert(buffer, b.data(), 8), CBUFFER_OK);
        uint32_t size = 0;
        uint8_t *data = nullptr;
        ASSERT_EQ(cBuffer_Peek(buffer, &size, &data), CBUFFER_OK);
        EXPECT_EQ(size, 40u);
        // Releasing the peeked record A frees the first 48 bytes, which is what gives C room at
        // the start.
        cBuffer_Release(buffer);
        // At the tail C would leave 4 bytes before the end: it goes to the start.
        ASSERT_EQ(cBuffer_Insert(buffer, c.data(), 20), CBUFFER_OK);
        // C lies at the start with its 8 bytes of header and 20 of data, so the tail stands at 28.
        EXPECT_EQ(buffer->tail, buffer->start + 28);
        // Records come out in the order they went in: B is next although C now lies at a lower
        // address.
        ASSERT_EQ(cBuffer_Peek(buffer, &size, &data), CBUFFER_OK);
        EXPECT_EQ(Bytes(data, data + size), b);
        cBuffer_Release(buffer);
        ASSERT_EQ(cBuffer_Peek(buffer, &size, &data), CBUFFER_OK);
        EXPECT_EQ(Bytes(data, data + size), c);
        EXPECT_EQ(data, buffer->start + 8);
        cBuffer_Release(buffer);
        // The count returns to 0, so the bytes passed over at the end by the wrap do not stay
        // charged to the buffer.
        EXPECT_EQ(buffer->used, 0u);
        // 89 bytes and the 8 of the header make 97, one more than the whole buffer, so even an
        // empty one refuses them.
        EXPECT_EQ(cBuffer_Insert(buffer, c.data(), 89), CBUFFER_TOO_LARGE);

        cBuffer *coded = cBuffer_Create(SUBT_CODED_DATA_BYTES, &rounded);
        // The same limit at the decoder's real size: 49144 + 8 = 49152 bytes is accepted, one byte
        // more is refused.
        const Bytes big(49145, 0x0F);
        EXPECT_EQ(cBuffer_Insert(coded, big.data(), 49145), CBUFFER_TOO_LARGE);
        EXPECT_EQ(cBuffer_Insert(coded, big.data(), 49144), CBUFFER_OK);
    });
}

TEST(SubtTsPayload, PacketsWithoutPayloadGiveNone)
{
    struct Case {
        const char *name;
        uint8_t control; ///< adaptation_field_control
        // A negative value means that no length byte is written. Otherwise the payload is 184 - 1
        // - length bytes: 183 for a length of 0, 1 for 182 and none for 183.
        int adaptation_length;
        int result;
        uint32_t length;
    };
    const Case cases[] = {
        {"payload only", 1, -1, 0, 184},
        {"adaptation field of 0", 3, 0, 0, 183},
        {"adaptation field of 182", 3, 182, 0, 1},
        {"adaptation field of 183 fills the packet", 3, 183, 2, 0},
        {"adaptation field of 184", 3, 184, 2, 0},
        {"adaptation field of 255", 3, 255, 2, 0},
        {"adaptation only", 2, 183, 2, 0},
        {"reserved control", 0, -1, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packet(188, 0xFF);
        packet[0] = 0x47;
        packet[1] = 0x40;
        // adaptation_field_control sits in bits 5 and 4 of the fourth byte. The shift leaves the
        // scrambling bits and the continuity counter at 0.
        packet[3] = uint8_t(c.control << 4);
        if (c.adaptation_length >= 0)
            packet[4] = uint8_t(c.adaptation_length);
        int pusi = 0;
        const uint8_t *payload = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(ts_packet_payload(packet.data(), &pusi, &payload, &length), c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(payload != nullptr, c.result == 0);
    }
    Bytes packet(188, 0);
    int pusi = 0;
    const uint8_t *payload = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(ts_packet_payload(packet.data(), &pusi, &payload, &length), 2);
}

// These tests feed PES or transport packets and read the result from SubtHandle, the state shared
// by filter and decoder: state shows that a page composition arrived, standard that an end of
// display set did.
class SubtFilter : public test::SubtTest
{
protected:
    // The smallest display set that starts decoding: a page composition without regions, whose
    // page state of 1 makes it an acquisition point, and an end of display set.
    static Bytes small_pes(uint64_t pts)
    {
        return test::subtitle_pes(pts, test::page_composition(FILTER_PAGE, 5, 0, 1, {}) +
                                           test::end_of_display_set(FILTER_PAGE));
    }
    /// Back to the automatic standard, waiting for an acquisition point.
    static void restart()
    {
        const STSUBT_Stream stream = {0, COMPOSITION, ANCILLARY};
        STSUBT_SetStream(&stream, 0);
        SubtHandle.state = DECODER_ACQUIRING;
    }
};

TEST_F(SubtFilter, APesThatIsNoDvbSubtitlePesGivesNothing)
{
    struct Case {
        const char *name;
        size_t offset; ///< from the PES start; 14 is the data_identifier
        uint8_t value;
    };
    const Case cases[] = {
        {"stream_id", 3, 0xBE},
        {"no data_alignment_indicator", 6, 0x80},
        {"no PTS", 7, 0x00},
        {"data_identifier", 14, 0x21},
        {"subtitle_stream_id", 15, 0x01},
        {"start code", 2, 0x02},
    };
    run_decoder([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Bytes pes = small_pes(pts_in(100));
            // One byte differs per case. 0x80 at offset 6 keeps the marker bits and clears the
            // alignment bit; 0x00 at offset 7 clears the PTS flags.
            pes[c.offset] = c.value;
            const uint32_t seen_pts = SubtHandle.pts_low;
            feed_pes(pes);
            settle(50);
            // An unchanged pts_low shows that the header was refused before its PTS was stored;
            // the state shows that no page composition got through.
            EXPECT_EQ(SubtHandle.pts_low, seen_pts);
            EXPECT_EQ(SubtHandle.state, DECODER_ACQUIRING);
        }
        // The undamaged PES is accepted afterwards, so each refusal came from the changed byte and
        // left the filter able to go on.
        feed_pes(small_pes(pts_in(100)));
        settle(50);
        EXPECT_EQ(SubtHandle.state, DECODER_NORMAL);
    });
}

TEST_F(SubtFilter, TheLastSegmentPassesOnceTheByteAfterItArrives)
{
    run_decoder([&] {
        const Bytes pes = small_pes(pts_in(100));
        // All but the end marker in the first packet.
        const Bytes packets = test::ts_packets(PID, pes, &counter_, pes.size() - 1);
        ASSERT_EQ(packets.size(), 2 * 188u);
        subt_filter_packet(packets.data());
        settle(50);
        // The page composition has passed. The end of display set is complete too but is held
        // back, as the byte after it is still to come, so the standard has not changed.
        EXPECT_EQ(SubtHandle.state, DECODER_FIRST_SET);
        EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_NO_EDS);
        subt_filter_packet(packets.data() + 188);
        settle(50);
        EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_EDS);
    });
}

TEST_F(SubtFilter, AHeaderCutAcrossPacketsIsExaminedWhenWhole)
{
    run_decoder([&] {
        const Bytes pes = small_pes(pts_in(100));
        // The cuts fall after the start code, inside the length, before and inside the PTS, after
        // subtitle_stream_id, after the first segment's sync byte and after its type.
        for (size_t split : {3u, 5u, 9u, 12u, 16u, 17u, 18u}) {
            SCOPED_TRACE(split);
            // Each round ends in the normal state with EDS found, so both must be reset or the
            // next round's checks would prove nothing.
            restart();
            const Bytes packets = test::ts_packets(
                PID, Bytes(pes.begin(), pes.begin() + ptrdiff_t(split)), &counter_);
            Bytes rest =
                test::ts_packets(PID, Bytes(pes.begin() + ptrdiff_t(split), pes.end()), &counter_);
            // With the start bit left set, the filter would take the second part for a new PES.
            // The shared counter_ keeps the continuity counters in sequence over both parts.
            rest[1] &= ~0x40; // the same PES goes on
            feed_packets(packets);
            settle(50);
            EXPECT_EQ(SubtHandle.state, DECODER_ACQUIRING);
            feed_packets(rest);
            settle(50);
            EXPECT_EQ(SubtHandle.state, DECODER_NORMAL);
            EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_EDS);
        }
    });
}

TEST_F(SubtFilter, SegmentsOfOtherPagesAreSkipped)
{
    run_decoder([&] {
        // Two segments on two foreign pages, each with its own check: the composition would end
        // the acquiring state, the end of display set would change the standard.
        feed_pes(test::subtitle_pes(pts_in(100), test::page_composition(3, 5, 0, 1, {}) +
                                                     test::end_of_display_set(4)));
        settle(50);
        EXPECT_EQ(SubtHandle.state, DECODER_ACQUIRING);
        EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_NO_EDS);
        // The ancillary page is selected as well, and its end of display set changes the standard
        // even before any page composition was accepted.
        feed_pes(test::subtitle_pes(pts_in(100), test::end_of_display_set(ANCILLARY)));
        settle(50);
        EXPECT_EQ(SubtHandle.standard, STSUBT_MODE_EDS);
    });
}

TEST_F(SubtFilter, APesLargerThanItsBufferIsLostWithAWarning)
{
    run_decoder([&] {
        Bytes pes =
            test::subtitle_pes(pts_in(100), test::page_composition(FILTER_PAGE, 5, 0, 1, {}));
        pes.resize(SUBT_PES_BUFFER_BYTES + 200, 0xFF);
        feed_pes(pes);
        settle(50);
        EXPECT_THAT(
            console(),
            testing::HasSubstr(" WARNING :: get_ts_packet :: SubtHandle.pes_buffer overflow\n"));
        // A PES of 6 + 65535 bytes fits.
        restart();
        Bytes largest = small_pes(pts_in(100));
        largest.pop_back();
        // PES_packet_length has 16 bits and does not count the first 6 bytes, which makes 6 +
        // 65535 the largest PES it can describe.
        largest.resize(6 + 65535, 0xFF);
        feed_pes(largest);
        settle(50);
        EXPECT_EQ(SubtHandle.state, DECODER_NORMAL);
        // The one match is the warning of the first PES, still in the console text, so the largest
        // PES added none.
        EXPECT_EQ(count_of(console(), "overflow"), 1);
    });
}

} // namespace
