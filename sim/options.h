// The command line of stbsim.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/board/front/front_panel.h"
#include "platform/core/clock.h"

namespace sim
{

/// An empty path or optional: the option was not given.
struct Options {
    std::filesystem::path state_dir;
    std::filesystem::path state_from;
    std::filesystem::path network;
    std::filesystem::path script;
    std::filesystem::path keys;
    std::optional<FrontPanel::DateTime> date;
    std::optional<uint16_t> console_port;
    std::optional<uint16_t> live_port;
    /// What the live page's requests must carry; empty: one from the host's random source, made
    /// at the start of the run. Letters, digits, '-' and '_' only.
    std::string live_token;
    /// The longest wait before a login on the TCP console after failed ones.
    Time login_delay_cap = 32 * SECOND;
    struct Screenshot {
        Time time;
        std::filesystem::path file;
    };
    std::vector<Screenshot> screenshots; ///< in order of time
    std::filesystem::path sound;
    /// --cam: a module in slot 1, with the CIS of `cam_file` (empty: the built-in one).
    bool cam = false;
    std::filesystem::path cam_file;
    std::filesystem::path ci_capture;
    std::filesystem::path usb_pcap;
    Time run_for = NEVER;
    /// Sectors of a new disk image; 0: no disk.
    uint64_t disk_sectors = 156'301'488;
    bool virtual_time = false;
    bool decode_all = false;
    bool help = false;
};

/// A disk size: "none" (0), or a number with an optional unit: "s" sectors, K M G T (powers of
/// 1000 bytes), KiB MiB GiB TiB (powers of 1024); plain bytes otherwise. Whole sectors, at least
/// one. Throws std::runtime_error.
uint64_t parse_disk_size(const std::string &text);

/// `arguments` is without the program's name. Throws std::runtime_error.
Options parse_options(std::span<const char *const> arguments);

extern const char USAGE[];

} // namespace sim
