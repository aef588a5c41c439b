// The fixture of the live A/V tests: a stream from tuner A through XP0 into both decoder models,
// with the drivers as start-up leaves them.
#pragma once

#include <string>
#include <vector>

#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "tests/support/machine.h"

namespace test
{

struct ui_message {
    uint32_t code;
    uint32_t p1;
    bool operator==(const ui_message &) const = default;
};

class LiveAvTest : public MachineTest
{
protected:
    /// Plays `stream` on tuner A, looped at 4 Mbit/s.
    explicit LiveAvTest(const std::string &stream);

    /// Timers, both decoders, the video encoders in PAL, the demultiplexers and a queue that stands
    /// in for the UI's. Call from the test body.
    void start_drivers();
    void start_live(uint16_t pcr, uint16_t video, uint16_t audio);
    /// The UI messages since the last call.
    std::vector<ui_message> take_ui_messages();
    /// The output's mute bit of Audio Control 2.
    bool output_muted();
    void mute_output();

    /// How often `what` stands in `text`.
    static int count(const std::string &text, const std::string &what);

    /// The record start-up fills, as both drivers keep it.
    static decoder_memory config;
};

} // namespace test
