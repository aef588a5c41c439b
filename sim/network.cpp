// Reading the cable network's channel file.
#include "sim/network.h"

#include <bit>
#include <stdexcept>

#include "sim/text.h"

namespace sim
{

namespace
{

constexpr uint32_t HIGHEST_SYMBOL_RATE = 100'000'000;

uint32_t parse_qam(std::string_view text)
{
    for (uint32_t qam = 16; qam <= 256; qam *= 2) {
        if (text == "QAM/" + std::to_string(qam))
            return qam;
    }
    throw std::runtime_error("the modulation is not one of QAM/16 to QAM/256");
}

/// What is left of the channel's bits after the Reed-Solomon code: 188 bytes in 204.
uint32_t useful_rate(const Transponder &transponder)
{
    return uint64_t{transponder.symbol_rate} * std::countr_zero(transponder.qam) * 188 / 204;
}

} // namespace

std::vector<Transponder> load_network(const std::filesystem::path &file)
{
    std::vector<Transponder> network;
    std::vector<std::string> places;
    for_each_line(file, [&](std::string_view line, const std::string &place) {
        if (line.front() == '[') {
            network.emplace_back();
            places.push_back(place);
            return;
        }
        const size_t equals = line.find('=');
        if (equals == line.npos || network.empty())
            throw std::runtime_error("expected KEY = VALUE inside a [CHANNEL] block");
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));

        Transponder &transponder = network.back();
        if (key == "DELIVERY_SYSTEM" && value != "DVBC/ANNEX_A")
            throw std::runtime_error("the delivery system is not DVBC/ANNEX_A");
        if (key == "FREQUENCY")
            transponder.frequency_hz = parse_number(value);
        else if (key == "SYMBOL_RATE")
            transponder.symbol_rate = parse_number(value, HIGHEST_SYMBOL_RATE);
        else if (key == "MODULATION")
            transponder.qam = parse_qam(value);
        else if (key == "STREAM")
            transponder.stream = file.parent_path() / value;
        else if (key == "STREAM_RATE")
            transponder.bits_per_second = parse_number(value);
    });

    for (size_t i = 0; i < network.size(); ++i) {
        Transponder &transponder = network[i];
        if (!transponder.frequency_hz || !transponder.symbol_rate || !transponder.qam ||
            transponder.stream.empty())
            throw std::runtime_error(places[i] + ": a channel needs FREQUENCY, SYMBOL_RATE, "
                                                 "MODULATION and STREAM");
        if (!transponder.bits_per_second)
            transponder.bits_per_second = useful_rate(transponder);
    }
    return network;
}

} // namespace sim
