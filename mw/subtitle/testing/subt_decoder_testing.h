// The fixture of the subtitle decoder's tests: the decoder made and started on a fresh board, a
// display service that records every page it is given, and the comparison with libavcodec.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "mw/subtitle/subt_decoder.h"
#include "mw/subtitle/testing/subt_stream_testing.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

namespace test
{

/// One region of a page as the display service was given it.
struct SeenRegion {
    uint8_t id;
    int x, y, w, h, depth;
    std::vector<uint8_t> codes;
    std::vector<ClutEntry> clut;
};

/// One page as the display service was given it, with the ticks of its steps (0: not yet).
struct SeenPage {
    uint16_t page_id;
    uint8_t version;
    uint8_t kind;
    uint32_t sequence;
    uint32_t prepared = 0;
    uint32_t shown = 0;
    uint32_t hidden = 0;
    std::vector<SeenRegion> regions;
};

/// The display service of the tests: records pages; prepare fails while `fail_prepare` is set.
struct RecordingService {
    std::deque<SeenPage> pages;
    bool fail_prepare = false;
    int initialised = 0;
    int terminated = 0;

    static SubtDisplayService operations();
};

extern RecordingService recording;

class SubtTest : public MachineTest
{
public:
    static constexpr uint16_t PID = 0x321;
    static constexpr uint16_t COMPOSITION = 1;
    static constexpr uint16_t ANCILLARY = 2;
    static constexpr uint32_t STC_START = 900000; ///< 10 s

protected:
    /// Makes and starts the decoder with the recording service, the STC at STC_START, the stream
    /// set with `standard`; then runs `body`.
    void run_decoder(const std::function<void()> &body, uint32_t standard = 0, bool show = true);

    /// The STC now (90 kHz).
    static uint32_t stc();
    /// A PTS `ms` from now.
    static uint64_t pts_in(int ms);

    /// Through the PES filter as the filter task takes packets, but in the calling task.
    static void feed_packets(const Bytes &packets);
    void feed_pes(const Bytes &pes, size_t split = 184);
    /// Straight into the coded-data buffer: the PTS pseudo-segment, then each segment.
    static void feed_segments(uint64_t pts, const std::vector<Bytes> &segments);
    /// Lets the decoder tasks run.
    void settle(int ms = 100) { sleep(ms * sim::MILLISECOND); }

    uint8_t counter_ = 0;
};

/// As the control layer will: the demultiplexer started, the decoder made, the recording display
/// service plugged in, the STC at SubtTest::STC_START, presentation on and, with a PID, decoding
/// started on it for pages 1 and 2. In a task of the board.
void start_reception(uint16_t pid);
/// The transport packets arrive at demultiplexer 0 now.
void send_to_demux(Machine &machine, const Bytes &packets);
void send_to_demux(sim::Board &board, const Bytes &packets);

/// The bytes of each segment in a concatenation of segments.
std::vector<Bytes> split_segments(const Bytes &segments);

/// Compares each page with libavcodec's of the same index: regions by place, their sizes, codes
/// and CLUT entries (converted as libavcodec converts, within 2, alpha by transparency class).
/// Returns the differences, empty when equal.
std::string compare_with_libav(const std::deque<SeenPage> &ours, const std::vector<AvPage> &theirs);

} // namespace test
