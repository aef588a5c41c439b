// The command line of stbsim.
#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "sim/text.h"

namespace sim
{

// Turns the argument list into one Options record, or throws std::runtime_error with a text that
// names the bad argument. parse_options walks the arguments once and hands values with a format of
// their own to small parsers, which accept a text whole or throw. Nothing is opened or created
// here: file names are only stored. This text is the first part of what --help prints, so a new
// option needs an entry here as well as a branch in parse_options.
const char USAGE[] = R"(usage: stbsim [OPTION...]
Boots the receiver on the simulated board, with its serial console on this terminal.

  --state DIR          folder of the EEPROM and flash images (default: ./stb-state)
  --state-from DIR     start from a copy of the EEPROM and flash images of DIR, which replaces
                       those of the state folder (disk images stay as they are)
  --network FILE       cable network as a dvbv5 channel file, or a stream builder's description
                       (.tsd) for a head-end (default: the demo network)
  --virtual-time       run as fast as possible instead of in real time
  --decode-all         decode every picture of the video as it comes (default: only those
                       that are looked at: screenshots, the live page, still and step pictures)
  --run-for SECONDS    stop after this much simulated time
  --date DATE          front-panel clock at the start, as YYYY-MM-DDTHH:MM
                       (default: now; on virtual time, a fixed date)
  --keys FILE          press keys at given times; each line is TIME KEY [HOLD]
  --script FILE        run a scenario on virtual time, with fresh images unless --state is given
  --console-port PORT  serve the console on 127.0.0.1:PORT (0: any free port)
  --console-login-delay-cap SECONDS
                       the longest wait before a TCP console login after failed ones
                       (default: 32)
  --live-port PORT     serve a live page with the picture and a remote on 127.0.0.1:PORT
  --live-token TOKEN   the token that the live page asks for (default: a random one)
  --screenshot TIME:FILE
                       write the TV picture as PNG at this simulated time; may be repeated
  --disk SIZE          size of a new disk.img in the state folder, e.g. 4GiB, 80G or 20000s
                       (sectors); "none": no disk (default: 80 GB, 156301488 sectors);
                       an existing image keeps its size
  --sound FILE         write the TV socket's sound as WAV (16-bit stereo, 48 kHz) on simulated
                       time, silence while nothing plays
  --cam [FILE]         put a Common Interface module in slot 1: the built-in one ("Lantern
                       Access"), or one whose CIS is FILE's bytes (at most 256)
  --ci-capture FILE    write what crosses the Common Interface slot (LPDUs both ways, the CIS
                       read, the COR write, insertions and removals) as pcap of link type DVB_CI
  --usb-pcap FILE      write the simulated PC's USB transfers (scenario word usb-pc) as pcap
                       of link type 220 (usbmon)
  --help               show this text and the key names

Ctrl-R switches the keyboard between the console and the remote control; Ctrl-C quits.
Exit status: 0 done, 1 a scenario failed, 2 any other error.
)";

namespace
{

FrontPanel::DateTime parse_date(const std::string &text)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char rest;
    // The last %c is there to catch trailing text: "2031-05-07T08:30" fills 5 fields,
    // "2031-05-07T08:30x" fills 6 and is refused, as is anything that stops early. The widths are
    // upper limits, so "2031-5-7T8:30" is accepted too.
    const int fields = std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u%c", &year, &month, &day,
                                   &hour, &minute, &rest);
    // Knows the length of months and leap years: 2028-02-29 exists, 2031-02-29 does not. After a
    // failed scan the fields not reached are still 0, so this reads no unset value.
    const bool exists = (std::chrono::year(year) / month / day).ok();
    if (fields != 5 || !exists || year < 2000 || year > 2099 || hour > 23 || minute > 59)
        throw std::runtime_error("'" + text + "' is not a date of 2000-2099 as YYYY-MM-DDTHH:MM");
    // The year is kept as an offset from 2000, which the range check above holds to 0-99.
    return {uint8_t(year - 2000), uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute)};
}

Options::Screenshot parse_screenshot(const std::string &text)
{
    // The first colon ends the time, so the file name may contain more of them: "10:a:b.png" is
    // time "10" and file "a:b.png".
    const size_t colon = text.find(':');
    if (colon == text.npos || colon + 1 == text.size())
        throw std::runtime_error("'" + text + "' is not TIME:FILE");
    return {parse_duration(text.substr(0, colon)), text.substr(colon + 1)};
}

std::string parse_token(const std::string &text)
{
    const bool plain =
        text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can have for bytes above 127.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
    if (!plain)
        throw std::runtime_error("'" + text +
                                 "' is not a token of up to 128 letters, digits, '-' and '_'");
    return text;
}

} // namespace

uint64_t parse_disk_size(const std::string &text)
{
    // The only way to get 0: a number that comes to less than one sector is an error, so a caller
    // can read 0 as "no disk".
    if (text == "none")
        return 0;
    uint64_t value = 0;
    // Takes decimal digits only, with no sign or space before them. Everything from the first
    // other character on is the unit, which must match an entry exactly, upper and lower case
    // included.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const std::string unit(end, text.data() + text.size());
    static const std::pair<const char *, uint64_t> UNITS[] = {
        {"", 1},
        {"s", 512},
        {"K", 1000},
        {"M", 1000'000},
        {"G", 1000'000'000},
        {"T", 1000'000'000'000},
        {"KiB", 1ull << 10},
        {"MiB", 1ull << 20},
        {"GiB", 1ull << 30},
        {"TiB", 1ull << 40},
    };
    for (const auto &[name, bytes] : UNITS) {
        // Failures of all kinds fall through to the one throw below. The limit keeps the product
        // under 2^54, so it cannot overflow, and is tested before the product is formed. "4GiB" is
        // 4 * 2^30 / 512 = 8,388,608 sectors and "80G" is 156,250,000. A part of a sector is
        // dropped: 700 bytes give 1 sector, while 511 are refused.
        if (error == std::errc() && end != text.data() && unit == name &&
            value <= (UINT64_MAX >> 10) / bytes && value * bytes >= 512)
            return value * bytes / 512;
    }
    throw std::runtime_error("'" + text + "' is not a disk size such as 4GiB, 80G or 20000s");
}

Options parse_options(std::span<const char *const> arguments)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string name = arguments[i];
        // Moves `i` on to the option's value, and the loop's own step then passes over it. It must
        // therefore be called exactly once, and only in the branch that matched. The next argument
        // is taken whatever it looks like: "--state --help" names a folder "--help".
        const auto value = [&]() -> std::string {
            // An empty value is refused because an empty path in Options means that the option was
            // not given.
            if (++i == arguments.size() || !*arguments[i])
                throw std::runtime_error(name + " needs a value");
            return arguments[i];
        };
        if (name == "--state")
            options.state_dir = value();
        else if (name == "--state-from")
            options.state_from = value();
        else if (name == "--network")
            options.network = value();
        else if (name == "--virtual-time")
            options.virtual_time = true;
        else if (name == "--decode-all")
            options.decode_all = true;
        else if (name == "--run-for")
            options.run_for = parse_duration(value());
        else if (name == "--date")
            options.date = parse_date(value());
        else if (name == "--keys")
            options.keys = value();
        else if (name == "--script")
            options.script = value();
        else if (name == "--console-port")
            options.console_port = parse_number(value(), UINT16_MAX);
        else if (name == "--live-port")
            options.live_port = parse_number(value(), UINT16_MAX);
        else if (name == "--live-token")
            options.live_token = parse_token(value());
        else if (name == "--console-login-delay-cap")
            options.login_delay_cap = parse_duration(value());
        else if (name == "--screenshot")
            options.screenshots.push_back(parse_screenshot(value()));
        else if (name == "--disk")
            options.disk_sectors = parse_disk_size(value());
        else if (name == "--sound")
            options.sound = value();
        else if (name == "--cam") {
            options.cam = true;
            // The file is optional, so the next argument is taken only if it is not empty and does
            // not look like an option. A file whose name begins with '-' has to be written with a
            // path, as in "./-cis.bin".
            if (i + 1 < arguments.size() && arguments[i + 1][0] != '-' && *arguments[i + 1])
                options.cam_file = arguments[++i];
        } else if (name == "--ci-capture")
            options.ci_capture = value();
        else if (name == "--usb-pcap")
            options.usb_pcap = value();
        else if (name == "--help" || name == "-h")
            options.help = true;
        else
            throw std::runtime_error("unknown option '" + name + "'; try --help");
    }
    // Done after the loop so that it holds wherever --script stands on the command line.
    options.virtual_time = options.virtual_time || !options.script.empty();
    // Options promises the screenshots in order of time. The stable sort keeps those of the same
    // time in the order in which they were given.
    std::stable_sort(options.screenshots.begin(), options.screenshots.end(),
                     [](const auto &a, const auto &b) { return a.time < b.time; });
    return options;
}

} // namespace sim
