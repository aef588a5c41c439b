// Reading the runner's options and text files.
#include "sim/text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

namespace sim
{

uint32_t parse_number(std::string_view text, uint32_t largest)
{
    const bool hex = text.starts_with("0x");
    uint32_t value = 0;
    // from_chars takes neither a 0x prefix nor a minus sign for an unsigned value, so the prefix
    // is skipped here and "-1" is refused.
    const auto [end, error] =
        std::from_chars(text.begin() + (hex ? 2 : 0), text.end(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.end() || value > largest) {
        throw std::runtime_error("'" + std::string(text) + "' is not a number from 0 to " +
                                 std::to_string(largest));
    }
    return value;
}

Time parse_duration(std::string_view text)
{
    constexpr double LONGEST = 1e6 * HOUR;
    static const std::map<std::string_view, Time> units = {
        {"", SECOND}, {"ms", MILLISECOND}, {"s", SECOND}, {"m", MINUTE}, {"h", HOUR}};

    double count = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), count);
    // What follows the number must be a unit as a whole: "1.5s" leaves "s", "10" leaves "", which
    // counts as seconds.
    const auto unit = units.find({end, text.end()});
    // The negated comparison also refuses NaN, which from_chars can parse.
    if (error != std::errc() || unit == units.end() ||
        !(count >= 0 && count * unit->second <= LONGEST))
        throw std::runtime_error("'" + std::string(text) + "' is not a duration");
    return std::llround(count * unit->second);
}

std::string_view trim(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\r";
    const size_t first = text.find_first_not_of(BLANKS);
    return first == text.npos ? "" : text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

void for_each_line(const std::filesystem::path &file,
                   const std::function<void(std::string_view, const std::string &)> &handle)
{
    std::ifstream input(file);
    std::string text;
    for (int number = 1; std::getline(input, text); ++number) {
        // A view into `text`, which the next getline overwrites: `handle` must copy what it keeps.
        const std::string_view line = trim(text);
        if (line.empty() || line.front() == '#')
            continue;
        const std::string place = file.string() + ":" + std::to_string(number);
        try {
            handle(line, place);
        } catch (const std::runtime_error &error) {
            // Only runtime_error and types derived from it get the place; other exceptions pass
            // unchanged.
            throw std::runtime_error(place + ": " + error.what());
        }
    }
    // Reading to the end sets eof; a file that did not open fails without it, so both errors end
    // here.
    if (!input.eof())
        throw std::runtime_error("cannot read " + file.string());
}

} // namespace sim
