// What the firmware asks of the decoders, in order and with the simulated time of each step.
#include "tests/support/decoder_trace.h"

#include <gtest/gtest.h>

#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/core/format.h"

namespace test
{
namespace
{

// Turns the bus's device-control traffic into a list of timed entries that tests can print or
// search. The constructor hooks the bus's two callbacks and the destructor clears them; in
// between, on_write and on_read filter the accesses and keep a little state, which folds several
// register writes into one demultiplexer or command entry. Tests build predicates with the static
// matchers and hand them to find or find_in_order.
constexpr std::array<uint32_t, 3> XP_BASES = {XP_DCR_BASE_0, XP_DCR_BASE_1, XP_DCR_BASE_2};

// One unsigned comparison checks both bounds: a number below first wraps round to a huge value, as
// 5 - 8 = 0xFFFFFFFD, which is not below a count of 4.
bool in(uint32_t number, uint32_t first, uint32_t count)
{
    return number - first < count;
}

} // namespace

std::string DecoderTrace::Entry::text() const
{
    const double ms = double(time) / double(sim::MILLISECOND);
    switch (kind) {
    case Kind::Write:
        return sim::format("%10.3f DCR 0x%03X := 0x%08X", ms, number, value);
    case Kind::Command:
        return sim::format("%10.3f video command %u (0x%08X)", ms, number, value);
    case Kind::Xp:
        return sim::format("%10.3f XP%u 0x%04X := 0x%08X", ms, core, number, value);
    case Kind::Events:
        return sim::format("%10.3f video events 0x%08X", ms, value);
    }
    return {};
}

DecoderTrace::DecoderTrace(sim::Board &board) : board_(board)
{
    // Assigning replaces the callback already there, so a board can feed one trace at a time. The
    // lambdas hold this object's address.
    board_.bus.on_dcr_write = [this](uint32_t number, uint32_t value) { on_write(number, value); };
    board_.bus.on_dcr_read = [this](uint32_t number, uint32_t value) { on_read(number, value); };
}

DecoderTrace::~DecoderTrace()
{
    // Otherwise the next access would call into a destroyed trace.
    board_.bus.on_dcr_write = nullptr;
    board_.bus.on_dcr_read = nullptr;
}

void DecoderTrace::add(Kind kind, uint32_t number, uint32_t value, unsigned core)
{
    entries_.push_back({board_.clock.now(), kind, number, value, core});
}

void DecoderTrace::on_write(uint32_t number, uint32_t value)
{
    // A core's internal registers are reached in two steps, address then data. The address write
    // only updates the remembered address; the data write makes the entry.
    for (unsigned core = 0; core < XP_BASES.size(); ++core) {
        if (number == XP_BASES[core] + XP_DCR_ADDRESS)
            xp_address_[core] = value;
        else if (number == XP_BASES[core] + XP_DCR_DATA)
            add(Kind::Xp, xp_address_[core], value, core);
    }
    if (in(number, AUD_DCR_FIRST, AUD_DCR_COUNT))
        add(Kind::Write, number, value);
    if (!in(number, VID_DCR_FIRST, VID_DCR_COUNT))
        return;
    // Recorded before the switch, so a command's start appears first as a plain write and then as
    // a Command entry.
    add(Kind::Write, number, value);
    switch (number) {
    case VID_REG_COMMAND_ADDRESS:
        parameter_address_ = value;
        break;
    case VID_REG_COMMAND_DATA:
        // Each parameter fills its own half of the word: address 1 with value 0x1234 gives shift
        // 16 and replaces only the upper half, 0x1234xxxx. Addresses from 2 up are left out of the
        // entry.
        if (parameter_address_ < 2) {
            const unsigned shift = 16 * parameter_address_;
            parameters_ = (parameters_ & ~(0xFFFFu << shift)) | (value & 0xFFFF) << shift;
        }
        break;
    case VID_REG_COMMAND:
        command_word_ = value;
        break;
    case VID_REG_COMMAND_STATUS:
        if (value & VID_COMMAND_BUSY) {
            // The command number sits above bit 0 of the command word: a word of 0x0B is command
            // 5.
            add(Kind::Command, command_word_ >> 1, parameters_);
            // Starts the next command from 0, so that its entry shows only parameters written for
            // it.
            parameters_ = 0;
        }
        break;
    default:
        break;
    }
}

void DecoderTrace::on_read(uint32_t number, uint32_t value)
{
    // A read of 0 carries no event, and recording it would fill the trace with idle polls.
    if (number == VID_REG_INT_STAT && value != 0)
        add(Kind::Events, number, value);
}

std::string DecoderTrace::text(size_t from) const
{
    std::string out;
    for (size_t k = from; k < entries_.size(); ++k)
        out += entries_[k].text() + "\n";
    return out;
}

size_t DecoderTrace::find(const Match &match, size_t from) const
{
    for (size_t k = from; k < entries_.size(); ++k)
        if (match(entries_[k]))
            return k;
    return npos;
}

std::vector<size_t> DecoderTrace::find_in_order(std::initializer_list<Step> steps,
                                                size_t from) const
{
    std::vector<size_t> found;
    for (const Step &step : steps) {
        const size_t at = find(step.match, from);
        if (at == npos) {
            // This failure does not end the test, so a caller must check the result's size before
            // it indexes a later step.
            ADD_FAILURE() << "not in the trace after entry " << from << ": " << step.what << "\n"
                          << text();
            break;
        }
        found.push_back(at);
        // Moving past the match keeps one entry from satisfying two steps.
        from = at + 1;
    }
    return found;
}

DecoderTrace::Match DecoderTrace::write(uint32_t number, uint32_t value)
{
    // Captured by value, since the matcher is used after this function's arguments are gone.
    return [=](const Entry &e) {
        return e.kind == Kind::Write && e.number == number && e.value == value;
    };
}

DecoderTrace::Match DecoderTrace::bits(uint32_t number, uint32_t set, uint32_t clear)
{
    // Bits in neither mask are ignored: with set 1 and clear 2, the value 5 matches and 3 does
    // not.
    return [=](const Entry &e) {
        return e.kind == Kind::Write && e.number == number && (e.value & set) == set &&
               (e.value & clear) == 0;
    };
}

DecoderTrace::Match DecoderTrace::command(uint32_t number, uint32_t parameter)
{
    return [=](const Entry &e) {
        return e.kind == Kind::Command && e.number == number && e.value == parameter;
    };
}

DecoderTrace::Match DecoderTrace::xp(unsigned core, uint32_t number, uint32_t value)
{
    return [=](const Entry &e) {
        return e.kind == Kind::Xp && e.core == core && e.number == number && e.value == value;
    };
}

DecoderTrace::Match DecoderTrace::events(uint32_t events)
{
    return [=](const Entry &e) { return e.kind == Kind::Events && (e.value & events) != 0; };
}

} // namespace test
