// The simulated PC's transfers as blocking steps, for test bodies that run as a task of a machine.
#pragma once

#include <functional>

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

/// Plugs the PC in and waits up to a second for it to enumerate the device.
inline bool usb_pc_enumerate(Machine &machine, sim::UsbPc &pc)
{
    pc.plug();
    for (int i = 0; i < 100 && !pc.enumerated(); ++i)
        machine.sleep(10 * sim::MILLISECOND);
    return pc.enumerated();
}

} // namespace test
