// The fixture of the subtitle decoder's tests.
#include "mw/subtitle/testing/subt_decoder_testing.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/subtitle/subt_filter.h"
#include "mw/subtitle/subt_reception.h"
#include "mw/subtitle/subt_segment.h"
#include "platform/chip/xp/packet_testing.h"

namespace test
{

// Shared by the display callbacks, which write it, and by the tests, which read it. The callbacks
// ignore their service handle and reach this object directly.
RecordingService recording;

namespace
{

void *initialize()
{
    ++recording.initialised;
    return &recording;
}

// Copies a finished page into the recording, pixels and colours included, so a test can examine it
// after the decoder has reused its buffers. With fail_prepare set it returns 5 before anything is
// recorded and leaves *display untouched.
uint32_t prepare(const PageRecord *page, void *, void **display)
{
    if (recording.fail_prepare)
        return 5;
    // The two zeros are the shown and hidden ticks, which stay 0 until show and hide stamp them.
    SeenPage seen{page->page_id, page->version, page->kind, page->sequence, tickGet(), 0, 0, {}};
    // A visible entry without a region record is left out, so a recorded page may hold fewer
    // regions than the page lists.
    for (const VisibleRegion *v = page->visible; v; v = v->next) {
        const RegionRecord *r = v->region;
        if (!r)
            continue;
        SeenRegion region{r->id, v->x, v->y, r->width, r->height, r->depth, {}, {}};
        const PixelRecord *p = r->pixels;
        const uint32_t stride = subt_row_bytes(p->width, p->depth);
        for (int y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) {
                // Pixels are packed from the top bit of each byte down. With depth 2, x = 5 is bit
                // 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
                const uint32_t bit = uint32_t(x) * p->depth;
                const uint8_t byte = p->bitmap[y * stride + bit / 8];
                region.codes.push_back(static_cast<uint8_t>((byte >> (8 - p->depth - bit % 8)) &
                                                            ((1 << p->depth) - 1)));
            }
        }
        const ClutEntry *table = r->depth == 2   ? r->clut->table_2bit
                                 : r->depth == 4 ? r->clut->table_4bit
                                                 : r->clut->table_8bit;
        const int entries = r->depth == 2 ? 4 : r->depth == 4 ? 16 : 256;
        // A 1-bit region gets an empty clut, so compare_with_libav checks only its place, size and
        // pixel codes.
        if (r->depth >= 2)
            region.clut.assign(table, table + entries);
        seen.regions.push_back(std::move(region));
    }
    // The display handle is the address of the stored copy, so the container must keep its
    // elements in place while pages are added, and clearing it invalidates handles still held.
    recording.pages.push_back(std::move(seen));
    *display = &recording.pages.back();
    return 0;
}

uint32_t show(void *, void *display)
{
    static_cast<SeenPage *>(display)->shown = tickGet();
    return 0;
}

uint32_t hide(void *, void *display)
{
    static_cast<SeenPage *>(display)->hidden = tickGet();
    return 0;
}

uint32_t terminate(void *)
{
    ++recording.terminated;
    return 0;
}

} // namespace

SubtDisplayService RecordingService::operations()
{
    return {initialize, prepare, show, hide, terminate};
}

// A failed ASSERT leaves only the enclosing lambda, so body is skipped when any step of the setup
// fails.
void SubtTest::run_decoder(const std::function<void()> &body, uint32_t standard, bool show_pages)
{
    run(
        [&] {
            const STSUBT_InitParams params = {0, 0, 0};
            ASSERT_EQ(STSUBT_Init(&params), 0u);
            ASSERT_EQ(STSUBT_Start(), 0u);
            // Replaced before a stream is set or the display enabled, so that pages reach the
            // recorder.
            SubtHandle.service = RecordingService::operations();
            // The clock register pair takes a 33-bit time as its upper 32 bits and its lowest bit:
            // 5 becomes 2 and 1.
            const mpeg_v_clock clock = {STC_START >> 1, STC_START & 1};
            mpeg_v_hw_write_stc(&clock);
            const STSUBT_Stream stream = {0, COMPOSITION, ANCILLARY};
            ASSERT_EQ(STSUBT_SetStream(&stream, standard), 0u);
            if (show_pages) {
                ASSERT_EQ(STSUBT_Show(), 0u);
            }
            body();
        },
        sim::STARTUP_PRIORITY);
}

uint32_t SubtTest::stc()
{
    uint32_t value = 0;
    subt_get_stc(&value);
    return value;
}

uint64_t SubtTest::pts_in(int ms)
{
    // The PTS clock runs at 90 kHz, so 100 ms adds 9000. The sum is made in 64 bits and may pass
    // 32 bits without wrapping.
    return uint64_t{stc()} + uint64_t(ms) * 90;
}

void SubtTest::feed_packets(const Bytes &packets)
{
    // Only whole 188-byte packets are fed: of 400 bytes, two packets go in and the last 24 are
    // dropped.
    for (size_t at = 0; at + 188 <= packets.size(); at += 188)
        subt_filter_packet(packets.data() + at);
}

void SubtTest::feed_pes(const Bytes &pes, size_t split)
{
    feed_packets(ts_packets(PID, pes, &counter_, split));
}

void SubtTest::feed_segments(uint64_t pts, const std::vector<Bytes> &segments)
{
    // The length 0x0E counts all 14 bytes, header included, while ordinary segments count only
    // their data. The PTS fills the last five bytes, bit 32 first: 0x123456789 gives 01 23 45 67
    // 89.
    const uint8_t pts_segment[14] = {0x0F,
                                     0x0F,
                                     0,
                                     COMPOSITION,
                                     0,
                                     0x0E,
                                     0,
                                     0,
                                     0,
                                     static_cast<uint8_t>((pts >> 32) & 1),
                                     static_cast<uint8_t>(pts >> 24),
                                     static_cast<uint8_t>(pts >> 16),
                                     static_cast<uint8_t>(pts >> 8),
                                     static_cast<uint8_t>(pts)};
    // Bypasses the packet filter. The PTS must go in ahead of the segments it applies to.
    cBuffer_Insert(SubtHandle.coded_data, pts_segment, sizeof pts_segment);
    for (const Bytes &s : segments)
        cBuffer_Insert(SubtHandle.coded_data, s.data(), uint32_t(s.size()));
}

void start_reception(uint16_t pid)
{
    gpio_init();
    drv_demux_init();
    subt_control_mutex = subt_semaphore_create(1);
    subt_main_init();
    SubtHandle.service = RecordingService::operations();
    const mpeg_v_clock clock = {SubtTest::STC_START >> 1, SubtTest::STC_START & 1};
    mpeg_v_hw_write_stc(&clock);
    EXPECT_EQ(STSUBT_Show(), 0u);
    // With PID 0 everything is set up but no stream is started, which leaves the start to the
    // caller.
    if (pid != 0)
        subt_main_start(pid, SubtTest::COMPOSITION, SubtTest::ANCILLARY);
}

void send_to_demux(sim::Board &board, const Bytes &packets)
{
    board.xp.input(sim::Xp::Input::Tss0).receive(burst_of(packets, board.clock.now()));
    board.cpu.step(0);
}

void send_to_demux(Machine &machine, const Bytes &packets)
{
    send_to_demux(machine.board, packets);
}

std::vector<Bytes> split_segments(const Bytes &segments)
{
    std::vector<Bytes> out;
    // Stops at the first byte that is not a sync byte, or when fewer than 6 bytes are left for a
    // header.
    for (size_t at = 0; at + 6 <= segments.size() && segments[at] == 0x0F;) {
        const size_t total = 6 + (segments[at + 4] << 8 | segments[at + 5]);
        out.emplace_back(segments.begin() + ptrdiff_t(at),
                         segments.begin() + ptrdiff_t(std::min(at + total, segments.size())));
        // A last segment whose length runs past the input is kept, cut at the end; the step beyond
        // the end then stops the loop.
        at += total;
    }
    return out;
}

namespace
{

/// The transparency class of a libavcodec alpha, as the decoder classes a full-range T.
int class_of_alpha(uint32_t alpha)
{
    // Alpha is opacity and T transparency, hence the inversion: alpha 255 gives class 0, alpha 0
    // gives 255, and alpha 155 gives T 100, class 2.
    const uint32_t t = 255 - alpha;
    return t == 255 ? 255 : t == 0 ? 0 : t <= 62 ? 1 : t <= 126 ? 2 : 3;
}

} // namespace

// Returns one line of text per difference found, so an empty string means the two agree.
std::string compare_with_libav(const std::deque<SeenPage> &ours, const std::vector<AvPage> &theirs)
{
    std::string out;
    char line[200];
    if (ours.size() != theirs.size()) {
        std::snprintf(line, sizeof line, "%zu pages, libavcodec %zu\n", ours.size(), theirs.size());
        out += line;
    }
    // Pages are paired by index, so one page missing early on makes the later pairs differ too.
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        std::map<std::pair<int, int>, const AvRect *> by_place;
        // Rectangles at the same place collapse to the last one, and the count compared below is
        // that of distinct places.
        for (const AvRect &rect : theirs[i].rects)
            by_place[{rect.x, rect.y}] = &rect;
        if (by_place.size() != ours[i].regions.size()) {
            std::snprintf(line, sizeof line, "page %zu: %zu regions, libavcodec %zu\n", i,
                          ours[i].regions.size(), by_place.size());
            out += line;
        }
        for (const SeenRegion &region : ours[i].regions) {
            const auto found = by_place.find({region.x, region.y});
            if (found == by_place.end()) {
                std::snprintf(line, sizeof line,
                              "page %zu: region %d at %d,%d not in libavcodec's\n", i, region.id,
                              region.x, region.y);
                out += line;
                continue;
            }
            const AvRect &rect = *found->second;
            if (rect.w != region.w || rect.h != region.h) {
                std::snprintf(line, sizeof line, "page %zu region %d: %dx%d, libavcodec %dx%d\n", i,
                              region.id, region.w, region.h, rect.w, rect.h);
                out += line;
                continue;
            }
            // Only the first differing pixel of a region is reported. The index runs row by row:
            // in a region 40 wide, 85 is pixel 5,2.
            for (size_t p = 0; p < region.codes.size(); ++p) {
                if (region.codes[p] != rect.codes[p]) {
                    std::snprintf(line, sizeof line,
                                  "page %zu region %d: pixel %zu,%zu is %d, libavcodec %d\n", i,
                                  region.id, p % region.w, p / region.w, region.codes[p],
                                  rect.codes[p]);
                    out += line;
                    break;
                }
            }
            for (size_t c = 0; c < region.clut.size() && c < rect.palette.size(); ++c) {
                const ClutEntry &entry = region.clut[c];
                // An entry no CLUT definition has set has no colour to compare.
                if (entry.version == SUBT_CLUT_ENTRY_UNDEFINED)
                    continue;
                const uint32_t mine = libav_argb(entry.y, entry.cr, entry.cb, 0);
                const uint32_t theirs_argb = rect.palette[c];
                bool close = true;
                // Each colour channel may differ by up to 2, but the transparency class must match
                // exactly. Alpha is left out here, as mine is built with 0.
                for (int shift : {0, 8, 16})
                    close &= std::abs(int((mine >> shift) & 0xFF) -
                                      int((theirs_argb >> shift) & 0xFF)) <= 2;
                const int their_class = class_of_alpha(theirs_argb >> 24);
                if (!close || their_class != entry.transparency) {
                    std::snprintf(line, sizeof line,
                                  "page %zu region %d: colour %zu %06x/%d, libavcodec %08x\n", i,
                                  region.id, c, mine & 0xFFFFFF, entry.transparency, theirs_argb);
                    out += line;
                }
            }
        }
    }
    return out;
}

} // namespace test
