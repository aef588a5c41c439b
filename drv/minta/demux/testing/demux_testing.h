// The fixture of the section and table tests: started demultiplexers with a stream on their inputs.
#pragma once

#include <vector>

#include "drv/minta/demux/drv_demux_table.h"
#include "tests/support/machine.h"
#include "tools/tsbuild/stream_testing.h"

namespace test
{

using tsbuild::Bytes;
using tsbuild::Sections;

/// One call of a table's callback.
struct TableCall {
    uint16_t demux;
    uint8_t section_type;
    uint16_t request_id;
    uint32_t status;
    Bytes section;
    bool on_heap; ///< and not in the demultiplexer's memory
    sim::Time time;
};

class DemuxTest : public MachineTest
{
protected:
    static constexpr uint32_t RATE_BPS = 4'000'000; ///< the stream builder's default

    DemuxTest();

    /// Starts the timers and the demultiplexers, then runs `body` at the priority of a manager.
    /// Afterwards, every section must have been released exactly once.
    void run_started(const std::function<void()> &body);
    /// Plays the stream on tuner A, which all three demultiplexers take at first, and waits for its
    /// end.
    void play(const Bytes &stream, uint32_t rate_bps = RATE_BPS);
    /// Loops it without waiting.
    void loop(const Bytes &stream);

    /// A callback that keeps its calls; `take_calls` gives those since it was last asked.
    static void record(uint16_t demux, uint8_t section_type, uint16_t request_id, uint32_t status,
                       const uint8_t *section, uint32_t length);
    static std::vector<TableCall> take_calls();
    /// The sections of take_calls().
    static Sections take_sections();

    static bool in_chip_memory(const uint8_t *data);
    /// What has been handed back to the queues so far.
    static size_t released_bytes();
    static int free_channels(uint16_t demux);
};

/// A second's stream that has only its PAT, TDT and TOT, and these lines of its transponder.
Bytes stream_with(const std::string &lines);

size_t total_size(const Sections &sections);

} // namespace test
