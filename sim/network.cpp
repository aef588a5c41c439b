// Reading the cable network's channel file and its streams.
#include "sim/network.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "platform/board/stream_source/looped_stream.h"
#include "platform/core/format.h"
#include "sim/head_end.h"
#include "sim/text.h"

namespace sim
{

namespace
{

// Turns a channel file into the list of transponders that the tuner sees. load_network first
// gathers all blocks, then checks each one and lets load_stream attach its stream, so the order of
// keys within a block does not matter. A stream file is read whole, cut down to its aligned
// packets, given a rate and wrapped in a factory for looped playback. Errors are exceptions; those
// from a stream gain the block's place and the file's name on the way out.
constexpr uint32_t HIGHEST_SYMBOL_RATE = 100'000'000;
// Below 256, so the casts of level and quality to uint8_t lose nothing.
constexpr uint32_t HIGHEST_SIGNAL_VALUE = 99;
constexpr size_t PACKET = TS_PACKET_SIZE;
constexpr uint8_t SYNC = 0x47;
/// Sync bytes in a row that make the framer trust a position.
constexpr size_t SYNCS_TO_LOCK = 3;
/// A stream is held in memory whole, and this is a 32-bit process.
constexpr uintmax_t MAX_STREAM_BYTES = 1 << 30;
constexpr uint64_t PCR_HZ = 27'000'000;

uint32_t parse_qam(std::string_view text)
{
    // Doubling gives 16, 32, 64, 128 and 256. The whole text must match, so "QAM/064" or "qam/64"
    // is an error.
    for (uint32_t qam = 16; qam <= 256; qam *= 2) {
        if (text == "QAM/" + std::to_string(qam))
            return qam;
    }
    throw std::runtime_error("the modulation is not one of QAM/16 to QAM/256");
}

/// False for `no`, true for `yes`; anything else is an error.
bool parse_choice(std::string_view text, std::string_view no, std::string_view yes)
{
    if (text != no && text != yes)
        throw std::runtime_error("expected " + std::string(no) + " or " + std::string(yes) +
                                 ", not " + std::string(text));
    return text == yes;
}

std::vector<uint8_t> read_stream(const std::filesystem::path &file)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw std::runtime_error(error.message());
    // Checked before the buffer is allocated; a file of exactly 1 << 30 bytes still passes.
    if (size > MAX_STREAM_BYTES)
        throw std::runtime_error("the stream is larger than 1 GB");
    std::vector<uint8_t> bytes(size);
    std::ifstream input(file, std::ios::binary);
    if (!input.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size)))
        throw std::runtime_error("the stream cannot be read");
    return bytes;
}

/// True when a packet starts at `at` and the next ones, as far as they go, start in rhythm.
bool rhythm_at(std::span<const uint8_t> bytes, size_t at)
{
    // Near the end fewer sync bytes are enough: with 376 bytes and `at` 0, positions 0 and 188 are
    // checked and 376 is already outside. The return below still demands one whole packet.
    for (size_t i = 0; i < SYNCS_TO_LOCK && at + i * PACKET < bytes.size(); ++i) {
        if (bytes[at + i * PACKET] != SYNC)
            return false;
    }
    return at + PACKET <= bytes.size();
}

struct Transponder {
    CableTransponder carrier;
    std::filesystem::path stream;
    std::string place;
    bool loop_jumps = false;
    bool live_time = false;
};

void load_stream(Transponder &transponder)
{
    CableTransponder &carrier = transponder.carrier;
    // A block without a stream is valid and keeps its carrier as parsed.
    if (transponder.stream.empty())
        return;
    try {
        // The raw file bytes are a temporary, freed once the packets are copied out; until then
        // both are in memory.
        auto packets =
            std::make_shared<std::vector<uint8_t>>(packets_of(read_stream(transponder.stream)));
        // A rate of 0 means not given, so `STREAM_RATE = 0` is measured as well.
        if (!carrier.stream_rate)
            carrier.stream_rate = rate_from_pcrs(*packets);
        if (!carrier.stream_rate)
            throw std::runtime_error(
                "the stream has no PCRs to measure its rate by: give STREAM_RATE");
        const uint64_t count = packets->size() / PACKET;
        // The time of one pass. Multiplying by SECOND before dividing keeps the fraction of a
        // second. 1,000,000 packets are 1,504,000,000 bits, which at 4,000,000 bit/s last 376
        // seconds.
        const auto period =
            static_cast<Time>(count * PACKET * 8 * uint64_t(SECOND) / carrier.stream_rate);
        LoopedStream::Options options{.restamp = !transponder.loop_jumps};
        if (transponder.live_time) {
            options.clock = first_utc(*packets);
            if (!options.clock)
                throw std::runtime_error("TIME = live, but the stream has no TDT or TOT");
        }
        carrier.stream = packets;
        carrier.restarts_at_lock = transponder.loop_jumps;
        // Captures by value because it is called after this function has returned. Each call makes
        // a LoopedStream of its own, and all of them share the one packet buffer, which the shared
        // pointers keep alive.
        carrier.live = [packets, period, options] {
            return std::make_unique<LoopedStream>(packets, period, options);
        };
    } catch (const std::exception &error) {
        throw std::runtime_error(transponder.place + ": " + transponder.stream.string() + ": " +
                                 error.what());
    }
}

} // namespace

std::vector<uint8_t> packets_of(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> packets;
    bool in_rhythm = false; // inside the rhythm one sync byte is enough
    for (size_t at = 0; at + PACKET <= bytes.size();) {
        // A 0x47 can also occur inside a packet, so outside the rhythm the following packets must
        // confirm it. With 3 stray bytes in front, `at` steps through 0, 1 and 2 and locks at 3. A
        // packet whose sync byte is damaged is dropped, and the search goes on byte by byte.
        if (bytes[at] == SYNC && (in_rhythm || rhythm_at(bytes, at))) {
            packets.insert(packets.end(), bytes.begin() + at, bytes.begin() + at + PACKET);
            at += PACKET;
            in_rhythm = true;
        } else {
            in_rhythm = false;
            ++at;
        }
    }
    if (packets.empty())
        throw std::runtime_error("no transport packets: no sync bytes 188 bytes apart");
    return packets;
}

uint32_t rate_from_pcrs(std::span<const uint8_t> packets)
{
    const double step = pcr_step_per_packet(packets);
    if (step <= 0)
        return 0;
    // `step` is in ticks of 27 MHz per packet: 10,152 ticks for the 1,504 bits of a packet give
    // 4,000,000 bit/s.
    return static_cast<uint32_t>(std::llround(double(PACKET * 8 * PCR_HZ) / step));
}

CableNetwork load_network(const std::filesystem::path &file)
{
    if (file.extension() == ".tsd")
        return load_head_end(file, file.parent_path());

    std::vector<Transponder> blocks;
    for_each_line(file, [&](std::string_view line, const std::string &place) {
        // Any line that begins with '[' opens a block; the name inside is not looked at. The
        // defaults are set here so that later keys can replace them.
        if (line.front() == '[') {
            Transponder &block = blocks.emplace_back();
            block.carrier.signal_level = DEFAULT_SIGNAL_LEVEL;
            block.carrier.signal_quality = DEFAULT_SIGNAL_QUALITY;
            block.place = place;
            return;
        }
        // Splits at the first '=', so a value may itself contain one.
        const size_t equals = line.find('=');
        if (equals == line.npos || blocks.empty())
            throw std::runtime_error("expected KEY = VALUE inside a [CHANNEL] block");
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));

        CableTransponder &carrier = blocks.back().carrier;
        // Only checked, not stored: a block without this key is accepted.
        if (key == "DELIVERY_SYSTEM" && value != "DVBC/ANNEX_A")
            throw std::runtime_error("the delivery system is not DVBC/ANNEX_A");
        if (key == "FREQUENCY")
            carrier.frequency_hz = parse_number(value);
        else if (key == "SYMBOL_RATE")
            carrier.symbol_rate = parse_number(value, HIGHEST_SYMBOL_RATE);
        else if (key == "MODULATION")
            carrier.qam = parse_qam(value);
        else if (key == "STREAM")
            blocks.back().stream = file.parent_path() / value;
        else if (key == "STREAM_RATE")
            carrier.stream_rate = parse_number(value);
        else if (key == "LOOP")
            blocks.back().loop_jumps = parse_choice(value, "restamp", "jump");
        else if (key == "TIME")
            blocks.back().live_time = parse_choice(value, "stream", "live");
        else if (key == "SIGNAL_LEVEL")
            carrier.signal_level = static_cast<uint8_t>(parse_number(value, HIGHEST_SIGNAL_VALUE));
        else if (key == "SIGNAL_QUALITY")
            carrier.signal_quality =
                static_cast<uint8_t>(parse_number(value, HIGHEST_SIGNAL_VALUE));
    });

    CableNetwork network;
    for (Transponder &block : blocks) {
        const CableTransponder &carrier = block.carrier;
        // A value of 0 counts as missing here.
        if (!carrier.frequency_hz || !carrier.symbol_rate || !carrier.qam)
            throw std::runtime_error(block.place +
                                     ": a channel needs FREQUENCY, SYMBOL_RATE and MODULATION");
        // Must come before the push, which copies the carrier with the rate and stream filled in
        // here.
        load_stream(block);
        network.push_back(block.carrier);
    }
    return network;
}

} // namespace sim
