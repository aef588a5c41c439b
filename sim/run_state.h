// What a run of stbsim carries from one boot to the next.
//
// Each boot is a process of its own, because only that gives the firmware's static data its
// power-on values. This record lives in memory that all of them share, so it holds no pointers.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/board/front/front_panel.h"
#include "platform/chip/xp/xp.h"
#include "platform/core/clock.h"

namespace sim
{

/// The latest text of a stream of text, with a mark that tells how far it has been read.
template <size_t CAPACITY>
class TextTail
{
public:
    /// When there is no room, the older half is forgotten.
    void append(char c)
    {
        if (size_ == CAPACITY) {
            size_ = CAPACITY / 2;
            std::memcpy(text_.data(), text_.data() + size_, size_);
            mark_ -= std::min(mark_, size_);
        }
        text_[size_++] = c;
    }

    std::string_view read() const { return {text_.data(), mark_}; }
    std::string_view unread() const { return {text_.data() + mark_, size_ - mark_}; }
    void advance(size_t count) { mark_ += count; }

private:
    std::array<char, CAPACITY> text_;
    size_t size_ = 0;
    size_t mark_ = 0;
};

/// How far a script has been played.
struct ScriptPosition {
    size_t step = 0;
    Time step_start = 0;
};

/// What a scenario has done to one of the cable front ends.
struct TunerFaults {
    std::array<unsigned, 4> refusals{}; ///< by CableTuner::Transfer: transfers not acknowledged
    bool pll_stuck = false;
};

/// Sectors of the disk that fail every transfer.
struct BadSectors {
    uint64_t first;
    uint64_t count;
};

/// Hardware that a scenario has broken.
struct Faults {
    static constexpr size_t MAX_BAD_SECTOR_RANGES = 16;

    bool eeprom_absent = false;
    bool usb_absent = false;
    std::array<BadSectors, MAX_BAD_SECTOR_RANGES> disk_bad_sectors{};
    size_t disk_bad_sector_ranges = 0;
    std::bitset<Xp::CORE_COUNT> dead_demux_cores;
    std::array<TunerFaults, 2> tuners{}; ///< A, B
    bool video_microcode = false;        ///< a microcode word reads back wrong
    bool video_busy = false;             ///< video decoder commands never finish
};

/// What a scenario has done to the module; carried from boot to boot.
struct CamFaults {
    bool silent = false;
    bool write_error = false;
    bool never_free = false;
    bool no_size_data = false;
    bool size_65535 = false;
    bool endless_more = false;
    unsigned connection_requests = 0;
    unsigned ready_ms = 50;
};

/// The module of a run: in slot 1 or not, and the file of its CIS (empty: the built-in one).
struct CamState {
    bool inserted = false;
    std::array<char, 512> cis_file{};
    CamFaults faults;
};

struct RunState {
    Time now = 0;
    Time host_start = 0; ///< the host's monotonic clock at simulated time 0
    unsigned boots = 0;
    bool prompted = false; ///< the console has shown its prompt in this boot: start-up is over
    FrontPanel::State front;
    Faults faults;
    bool cable_out = false;
    CamState cam;
    bool usb_pc_plugged = false; ///< the simulated PC's cable is in
    /// The live page's port as the first boot had it (with --live-port 0, the one the host gave),
    /// which every later boot of the run takes again; 0 before.
    uint16_t live_port = 0;

    TextTail<1 << 20> transcript;
    TextTail<1 << 14> usb_log; ///< what the simulated PC saw; read up to the last expected text
    TextTail<1 << 14> cam_log; ///< the module's APDUs, a line each; read likewise
                               ///< ///< console output; read up to the last expected text
    TextTail<1 << 16> typed;   ///< console input; read as far as the firmware has taken it
    bool keyboard_is_remote = false;
    bool console_client = false;  ///< on the TCP console: whether a client is connected
    bool console_escaped = false; ///< the last byte from the TCP console began a pair
    bool console_refused = false; ///< a login has failed, and the next client has not come yet

    ScriptPosition scenario;
    ScriptPosition keys;
    size_t screenshots_taken = 0;
};

static_assert(std::is_trivially_copyable_v<RunState>);

} // namespace sim
