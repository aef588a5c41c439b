// The fixture of the SI tests that run on streams: drivers and SI tasks started, and a queue in
// the channel manager's place that collects the results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mw/si/testing/si_streams_testing.h"
#include "tests/support/machine.h"

namespace test
{

/// A message of the channel manager's queue: its code and p1.
struct SiResult {
    uint32_t code;
    uint32_t p1;
    bool operator==(const SiResult &) const = default;
};

void PrintTo(const SiResult &result, std::ostream *os);

class SiTest : public MachineTest
{
protected:
    /// Starts the timers, the demultiplexers and si_manager_init(), then runs `body` at the
    /// priority of a manager.
    void run_si(const std::function<void()> &body);
    /// Loops the stream on tuner A, which demultiplexer 0 takes.
    void loop(const Bytes &stream);
    /// The results that reached the channel manager's queue since the last call.
    static std::vector<SiResult> results();
    /// Requests PAT, all PMTs, SDT actual and NIT of transponder `tp` and waits for them.
    void capture_all(uint16_t tp);

    static int count(const std::string &text, const std::string &part);
};

} // namespace test
