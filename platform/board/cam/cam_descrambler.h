// Model of a module's descrambler: the CA PMTs the host sends decide which elementary PIDs it
// descrambles (DVB-CSA, by libdvbcsa) with which control words.
//
// Modelled: each ca_pmt replaces what was kept of its programme. An elementary PID is descrambled
// when its ES info, or else the programme info, holds CA descriptors of a system the module
// announced; the control words are those descriptors' private data: the even word (8 bytes) then
// the odd (8 bytes). A packet of such a PID whose scrambling control is 10 (even) or 11 (odd) has
// its payload descrambled and its control bits cleared; the adaptation field stays as it is.
// Every other packet passes unchanged. A ca_pmt that does not parse is ignored.
// Read this way: this is the project's test CA system, whose descriptors carry their words in
// clear; a real system's descriptors carry ECM PIDs.
// Not modelled: ECMs, ca_pmt_reply, the cmd_id's query and not_selected, PES-level scrambling.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/ts_port.h"

namespace sim
{

class CamDescrambler
{
public:
    CamDescrambler();
    ~CamDescrambler();
    CamDescrambler(const CamDescrambler &) = delete;
    CamDescrambler &operator=(const CamDescrambler &) = delete;

    /// The systems the module announced.
    void set_systems(std::vector<uint16_t> systems) { systems_ = std::move(systems); }
    /// Knob: never descramble.
    void set_disabled(bool disabled) { disabled_ = disabled; }
    /// A ca_pmt APDU from the host; false when it does not parse.
    bool ca_pmt(const std::vector<uint8_t> &apdu);
    /// Everything kept is forgotten (reset, removal).
    void clear();
    /// The stream through the module: `in` when nothing needs descrambling, else a descrambled
    /// copy valid until the next call.
    const PacketBurst &pass(const PacketBurst &in);
    /// The PIDs being descrambled now.
    std::vector<uint16_t> pids() const;
    /// Descrambles one packet in place; true when it was descrambled.
    bool descramble(uint8_t *packet) const;
    /// The packets descrambled so far.
    uint64_t descrambled() const { return descrambled_; }

private:
    struct Words;
    /// Programme number -> elementary PID -> its key pair.
    std::map<uint16_t, std::map<uint16_t, std::shared_ptr<Words>>> programmes_;
    std::vector<uint16_t> systems_;
    bool disabled_ = false;
    mutable uint64_t descrambled_ = 0;
    std::vector<uint8_t> copy_;
    PacketBurst out_{};
};

} // namespace sim
