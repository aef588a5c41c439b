// Seeded damage to teletext streams, with the screen's store open and in subtitle mode: nothing
// breaks, the store keeps within its cap and the VBI writes stay inside the field buffers.
#include <random>

#include "mw/teletext/testing/ttx_testing.h"
#include "mw/teletext/ttx_insert.h"
#include "mw/teletext/ttxt_decode.h"
#include "mw/teletext/ttxt_state.h"

namespace
{

using sim::MILLISECOND;
using test::Bytes;

constexpr uint16_t FUZZ_PID = 0x1F4;
// Marks the bytes of a field buffer that the field routine must leave alone.
constexpr uint32_t CANARY = 0x5A;

// The test parameter seeds the generator that makes both the pages and the damage.
class TtxFuzz : public test::MachineTest, public testing::WithParamInterface<int>
{
protected:
    /// A PES of a page: header, rows with control codes, an X/26 and an X/27 packet.
    static Bytes page_pes(std::mt19937 &random, uint64_t pts)
    {
        const int magazine = int(random() % 8);
        // Any byte will do, so page numbers with hexadecimal digits occur as well.
        const uint8_t page = uint8_t(random() % 256);
        std::vector<Bytes> units;
        units.push_back(test::ttx_unit(2, 0, 7,
                                       test::ttx_header(magazine, page, uint16_t(random()),
                                                        uint16_t(random()), "FUZZ 100 101")));
        // Steps of 1 to 4 leave gaps between rows but never repeat one within a page.
        for (int row = 1; row <= 24; row += int(1 + random() % 4)) {
            // The space after \x03 ends the escape; without it the letters abc would be read as
            // more hexadecimal digits.
            std::string text = "\x0d\x12\x7f\x1e\x03 abc 123 \x0b\x0b box \x0a 100/101";
            units.push_back(
                test::ttx_unit(random() % 2 ? 2 : 3, 0, 8, test::ttx_row(magazine, row, text)));
        }
        Bytes raw(40);
        for (uint8_t &b : raw)
            b = uint8_t(random());
        units.push_back(test::ttx_unit(2, 1, 9, test::ttx_raw(magazine, 26, raw)));
        for (uint8_t &b : raw)
            b = uint8_t(random());
        units.push_back(test::ttx_unit(2, 1, 10, test::ttx_raw(magazine, 27, raw)));
        // About half the PES packets have no PTS and take the arrival time instead. One in eight
        // has a random data identifier, which ttx_process_ts_packet refuses outside 0x10 to 0x1F.
        return test::ttx_pes(units, random() % 2 ? std::optional<uint64_t>(pts) : std::nullopt,
                             random() % 8 ? 0x10 : uint8_t(random()));
    }
    static void damage(std::mt19937 &random, Bytes &ts)
    {
        // Up to 11 bytes are hit, transport headers included; with 0 hits the stream passes whole.
        const int hits = int(random() % 12);
        for (int i = 0; i < hits; ++i)
            ts[random() % ts.size()] = uint8_t(random());
    }
    // Runs until null because a packet's pool slot is held until the next ttx_get_packet call; the
    // call that returns null releases the last one.
    static void drain()
    {
        while (const uint8_t *packet = ttx_get_packet())
            osd_ttxt_decode_packet(packet);
    }
};

TEST_P(TtxFuzz, DamagedStreamsBreakNothing)
{
    run([&] {
        test::ttx_start_board(1);
        ASSERT_EQ(drv_ttx_start(0, FUZZ_PID), 0);
        uint8_t *tails[2];
        for (int f = 0; f < 2; ++f) {
            // The field buffers are known only after drv_ttx_start, so the marking must follow it.
            // The check covers what lies beyond the first 1440 bytes.
            tails[f] = reinterpret_cast<uint8_t *>(ttx_context.field_buffer[f]) + 1440;
            std::memset(tails[f], CANARY, ttx_context.field_bytes - 1440);
        }
        std::mt19937 random{uint32_t(GetParam())};
        uint8_t counter = 0;
        for (int mode = 0; mode < 2; ++mode) {
            // The first pass runs with the screen's page store, the second with subtitles of page
            // 888 (magazine 0 stands for 8). The store is allocated before the screen flag is set,
            // and the flag is cleared before the store is freed.
            if (mode == 0) {
                ASSERT_EQ(osd_ttxt_store_alloc(), 1);
                osd_ttxt_start = 1;
                txt_cur_page = 100;
                page_searching = 1;
            } else {
                osd_ttxt_start = 0;
                osd_ttxt_store_free();
                osd_ttxt_subtitle_start(0, 0, 0x88);
            }
            for (int i = 0; i < 300; ++i) {
                Bytes ts = test::ttx_ts(
                    FUZZ_PID, page_pes(random, uint64_t(ttx_now() + random() % 20000) * 2),
                    &counter);
                damage(random, ts);
                test::ttx_send(*this, ts);
                // One round in three leaves the display queue undrained, so that entries and their
                // slots pile up.
                if (random() % 3)
                    drain();
                // 20 ms is one PAL field, time for the field routine to run between bursts.
                sleep(20 * MILLISECOND);
                EXPECT_LE(osd_ttxt_subpage_bytes(), TTXT_SUBPAGE_CAP);
            }
            drain();
        }
        osd_ttxt_subtitle_stop();
        EXPECT_EQ(drv_ttx_stop(), 0);
        // Stopping keeps the addresses and size in ttx_context, and the field buffers are the
        // video decoder's, so the tails can still be read here.
        for (int f = 0; f < 2; ++f)
            for (uint32_t i = 0; i < ttx_context.field_bytes - 1440; ++i)
                ASSERT_EQ(tails[f][i], CANARY) << f << " " << i;
    });
}

// The end of the range is excluded: the seeds are 1 to 4.
INSTANTIATE_TEST_SUITE_P(Seeds, TtxFuzz, testing::Range(1, 5));

} // namespace
