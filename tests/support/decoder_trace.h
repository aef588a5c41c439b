// What the firmware asks of the decoders, in order and with the simulated time of each step, for
// tests that check a sequence of register writes and commands (a playback's start, a trick mode)
// rather than only the state it ends in. It follows the bus's device-control accesses
// (sim::Bus::on_dcr_write, on_dcr_read) while it lives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/board.h"

namespace test
{

class DecoderTrace
{
public:
    enum class Kind {
        Write,   ///< a device-control register of the video or the audio decoder
        Command, ///< a video decoder command, when its start is written
        Xp,      ///< an internal register of a demultiplexer core
        Events,  ///< the video decoder's Interrupt Stat as read (not 0): the events it took
    };

    struct Entry {
        sim::Time time;
        Kind kind;
        /// The register (DCR, or a core's internal register), or the command number.
        uint32_t number;
        /// The value written or read. A command's: parameter 1 << 16 | parameter 0, as written for
        /// this command (0 where not written).
        uint32_t value;
        unsigned core = 0; ///< of an Xp entry

        std::string text() const;
    };

    using Match = std::function<bool(const Entry &)>;
    struct Step {
        std::string what; ///< named in a failure
        Match match;
    };

    /// Follows the board's accesses from now on; the board must outlive the trace.
    explicit DecoderTrace(sim::Board &board);
    ~DecoderTrace();
    DecoderTrace(const DecoderTrace &) = delete;
    DecoderTrace &operator=(const DecoderTrace &) = delete;

    const std::vector<Entry> &entries() const { return entries_; }
    /// The entries from `from` on, one a line, with their times in milliseconds.
    std::string text(size_t from = 0) const;

    static constexpr size_t npos = ~size_t{0};
    /// The first entry at or after `from` that matches, or npos.
    size_t find(const Match &match, size_t from = 0) const;
    /// Each step's entry, each found after the previous one's, from `from` on. A missing step fails
    /// the test with the trace; the result then holds the steps found before it.
    std::vector<size_t> find_in_order(std::initializer_list<Step> steps, size_t from = 0) const;

    // Matches.
    /// A write of `value` to the decoder register.
    static Match write(uint32_t number, uint32_t value);
    /// A write to the decoder register that has every bit of `set` set and every bit of `clear`
    /// clear.
    static Match bits(uint32_t number, uint32_t set, uint32_t clear);
    /// Video command `number` with parameter 1 << 16 | parameter 0 `parameter`.
    static Match command(uint32_t number, uint32_t parameter);
    /// A write of `value` to the internal register of core `core`.
    static Match xp(unsigned core, uint32_t number, uint32_t value);
    /// Video events with any bit of `events`.
    static Match events(uint32_t events);

private:
    void on_write(uint32_t number, uint32_t value);
    void on_read(uint32_t number, uint32_t value);
    void add(Kind kind, uint32_t number, uint32_t value, unsigned core = 0);

    sim::Board &board_;
    std::vector<Entry> entries_;
    std::array<uint32_t, 3> xp_address_{};
    uint32_t parameter_address_ = 0;
    uint32_t parameters_ = 0; ///< written since the last command
    uint32_t command_word_ = 0;
};

} // namespace test
