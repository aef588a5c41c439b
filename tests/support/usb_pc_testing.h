// The simulated PC's transfers as blocking steps, for test bodies that run as a task of a machine.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "sim/usb_pc.h"
#include "tests/support/machine.h"

namespace test
{

/// Starts a transfer and sleeps in steps of 10 ms until its result comes.
inline sim::UsbPc::Result usb_pc_wait(Machine &machine,
                                      const std::function<void(sim::UsbPc::Done)> &start)
{
    bool finished = false;
    sim::UsbPc::Result result;
    start([&](const sim::UsbPc::Result &r) {
        result = r;
        finished = true;
    });
    while (!finished)
        machine.sleep(10 * sim::MILLISECOND);
    return result;
}

inline sim::UsbPc::Result usb_pc_control(Machine &machine, sim::UsbPc &pc,
                                         const sim::UsbPc::Setup &setup, sim::UsbPc::Bytes out = {})
{
    return usb_pc_wait(machine, [&](sim::UsbPc::Done done) { pc.control(setup, out, done); });
}

/// A status packet of the unframed download: the bytes received and the block's result.
struct UsbStatus {
    uint32_t total;
    uint8_t workout;
    bool operator==(const UsbStatus &) const = default;
};

inline void PrintTo(const UsbStatus &status, std::ostream *out)
{
    *out << "{" << status.total << ", " << int(status.workout) << "}";
}

/// Sends a file with the unframed download in chunks of at most `chunk` bytes; `seen` gets each
/// status packet as it comes (kept when the receiver restarts on the way). The download's result.
inline sim::UsbPc::Result usb_pc_send(Machine &machine, sim::UsbPc &pc,
                                      const sim::UsbPc::Bytes &header,
                                      const sim::UsbPc::Bytes &data, std::vector<UsbStatus> &seen,
                                      uint32_t chunk = 32768)
{
    seen.clear();
    return usb_pc_wait(machine, [&](sim::UsbPc::Done done) {
        sim::UsbPc::Download download;
        download.header = header;
        download.data = data;
        download.chunk = chunk;
        download.on_status = [&seen](uint32_t total, uint8_t workout) {
            seen.push_back({total, workout});
        };
        download.done = done;
        pc.download(std::move(download));
    });
}

/// The next status packet on endpoint 1; {0, 0xFF} when none comes.
inline UsbStatus usb_pc_status(Machine &machine, sim::UsbPc &pc)
{
    const sim::UsbPc::Result r =
        usb_pc_wait(machine, [&](sim::UsbPc::Done done) { pc.interrupt_in(done); });
    if (!r.ok() || r.data.size() < 8)
        return {0, 0xFF};
    return {uint32_t(r.data[0] << 24 | r.data[1] << 16 | r.data[2] << 8 | r.data[3]), r.data[4]};
}

/// A framed request of the receiver and the message it answers with.
inline sim::UsbPc::Message usb_pc_framed_read(Machine &machine, sim::UsbPc &pc, uint16_t request,
                                              sim::UsbPc::Bytes stage = {})
{
    sim::UsbPc::Message message;
    bool finished = false;
    pc.framed_read(request, std::move(stage), [&](const sim::UsbPc::Message &m) {
        message = m;
        finished = true;
    });
    while (!finished)
        machine.sleep(10 * sim::MILLISECOND);
    return message;
}

/// A framed request of the receiver followed by `payload` as one message.
inline sim::UsbPc::Result usb_pc_framed_write(Machine &machine, sim::UsbPc &pc, uint16_t request,
                                              sim::UsbPc::Bytes payload)
{
    return usb_pc_wait(machine, [&](sim::UsbPc::Done done) {
        pc.framed_write(request, std::move(payload), done);
    });
}

/// Plugs the PC in and waits up to a second for it to enumerate the device.
inline bool usb_pc_enumerate(Machine &machine, sim::UsbPc &pc)
{
    pc.plug();
    for (int i = 0; i < 100 && !pc.enumerated(); ++i)
        machine.sleep(10 * sim::MILLISECOND);
    return pc.enumerated();
}

} // namespace test
