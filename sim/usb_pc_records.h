// The simulated PC's recording transfers as the scenario words run them: each step's result is
// told as a line of the PC's log (see tests/system/README.md, usb-pc).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "sim/usb_pc.h"

namespace sim
{

using UsbPcNote = std::function<void(const std::string &line)>;

/// The recording list: "rec-list N", then per record "rec INDEX \"NAME\" MJD SECONDS SECTORS
/// SCRAMBLED LOCKED".
void usb_pc_rec_list(UsbPc &pc, UsbPcNote note);
/// Header, header tail and stream of list entry `index` into `file`.hdr, `file`.tail and `file`:
/// "rec-up header 2560", "rec-up tail N", "rec-up stream BYTES FRAMES".
void usb_pc_rec_up(UsbPc &pc, uint16_t index, const std::filesystem::path &file, UsbPcNote note);
/// "rec-cancel done" once the request is answered.
void usb_pc_rec_cancel(UsbPc &pc, UsbPcNote note);
/// A new recording from three files: "rec-down stream BYTES", "rec-down header", "rec-down tail
/// N". A file that cannot be read: "rec-down failed: cannot read FILE".
void usb_pc_rec_down(UsbPc &pc, const std::filesystem::path &stream,
                     const std::filesystem::path &header, const std::filesystem::path &tail,
                     UsbPcNote note);
/// One list record as its log line.
std::string usb_pc_list_line(const uint8_t *record);

} // namespace sim
