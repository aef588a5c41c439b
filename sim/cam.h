// The Common Interface module of stbsim: which module is in slot 1, its faults, and the capture of
// what crosses the slot as a pcap file of link type DVB_CI (235).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/board/cam/ci_slots.h"
#include "sim/run_state.h"

namespace sim
{

/// The built-in module ("Lantern Access", cam_lantern_access()) with the CIS of the file's bytes
/// (at most 256; none: the built-in CIS). Throws
/// std::runtime_error when the file cannot be read.
std::unique_ptr<CamModule> make_cam(Clock &clock, const std::filesystem::path &cis_file);
/// Sets the module's knobs from the faults.
void apply_cam_faults(CamModule &module, const CamFaults &faults);

/// A line for the module's log of an APDU: "host " or "module ", the object's name and its bytes
/// in hex (at most 16), as "host answ 9f 88 08 05 01 31 32 33 34"; empty for an SPDU.
std::string cam_log_line(const CamLogEntry &entry);

/// Writes every LPDU both ways, the CIS read, the COR write and the insertions and removals as
/// DVB-CI pcap records stamped with simulated time.
class CiCapture
{
public:
    /// `append` continues a file of an earlier boot. Throws std::runtime_error.
    CiCapture(const std::filesystem::path &file, bool append);
    ~CiCapture();
    CiCapture(const CiCapture &) = delete;
    CiCapture &operator=(const CiCapture &) = delete;

    /// Follows a module from now on.
    void watch(const Clock &clock, CamModule &module);
    void hardware_event(Time when, uint8_t event);

    static constexpr uint8_t CAM_IN = 0x01;
    static constexpr uint8_t CAM_OUT = 0x02;

private:
    void record(Time when, uint8_t event, const uint8_t *data, size_t length);

    std::FILE *file_;
};

} // namespace sim
