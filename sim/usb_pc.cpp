/*
 * Plays the PC's side of the USB cable in simulated time: transfers queue as jobs, and a repeating
 * slot event advances the job at the front by at most one transaction. Attaching starts a debounce
 * delay, after which enumeration runs as a chain of control transfers, each begun by the
 * completion of the one before. A finished job leaves the queue before its callback runs, so
 * callbacks can queue further transfers; the file download is built from such chains. Submissions
 * and completions can also be kept as capture records, which write_pcap turns into a file.
 */
#include "sim/usb_pc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace sim
{

namespace
{

constexpr Time SLOT = 50 * MICROSECOND;
constexpr unsigned SLOTS_PER_FRAME = 20;
// Keeps one of a frame's 20 slots free of bulk traffic; both bulk directions draw on this one
// budget.
constexpr unsigned BULK_PER_FRAME = 19;
constexpr unsigned INTERRUPT_INTERVAL = 10; ///< frames
constexpr Time ATTACH_DEBOUNCE = 100 * MILLISECOND;
constexpr size_t CONTROL_PACKET = 16;
constexpr size_t BULK_PACKET = 64;
// File bytes after which a download stops to read a status packet.
constexpr uint32_t BLOCK = 65536;

void put_be32(uint8_t *at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

} // namespace

// One queued transfer and its progress. Only the job at the front of the queue advances, and
// `kind` decides which fields count. The deadline runs from the moment of queueing, so time spent
// waiting behind other jobs uses it up.
struct UsbPc::Job {
    enum Kind { Control, BulkOut, InterruptIn, BulkIn } kind = Control;
    Setup setup{};
    Bytes out;
    Bytes in;
    unsigned stage = 0; ///< control: 0 setup, 1 data, 2 status
    // Bytes of `out` the device has acknowledged so far.
    size_t offset = 0;
    Time deadline = NEVER;
    uint32_t next_poll = 0; ///< interrupt: the frame of the next poll
    size_t want = 0;        ///< bulk IN: the bytes asked for
    Done done;
    // Stays 0 when the job was queued with capture off; its completion is then not recorded
    // either.
    uint64_t urb = 0;
};

UsbPc::UsbPc(Clock &clock, UsbHostPort &port)
    : clock_(clock), port_(port), slot_event_(clock, [this] { slot(); }),
      attach_event_(clock, [this] {
          if (plugged_)
              enumerate();
      })
{
    port_.on_attach = [this](bool on) { attached(on); };
}

UsbPc::~UsbPc()
{
    // The callback holds `this`, so the port must not keep it beyond this object's life.
    port_.on_attach = nullptr;
}

void UsbPc::plug()
{
    if (plugged_)
        return;
    // Set before attached(), which ignores everything while unplugged. For the same reason a
    // device that attached earlier has to be picked up here.
    plugged_ = true;
    if (port_.usb_attached())
        attached(true);
}

void UsbPc::drop_jobs()
{
    // The queue is emptied before any callback runs: a transfer that a callback queues goes into
    // the fresh queue, neither disturbing this loop nor being failed by it.
    std::deque<Job> dropped;
    dropped.swap(jobs_);
    for (Job &job : dropped) {
        capture_complete(job, Outcome::TimedOut);
        Result result;
        result.outcome = Outcome::TimedOut;
        if (job.done)
            job.done(result);
    }
}

void UsbPc::unplug()
{
    // Cleared before drop_jobs(), so that a callback which queues a transfer does not start the
    // slot event again through schedule().
    plugged_ = false;
    enumerated_ = false;
    drop_jobs();
    slot_event_.cancel();
    attach_event_.cancel();
}

void UsbPc::attached(bool on)
{
    if (!plugged_)
        return;
    enumerated_ = false;
    // Transfers from before the change are failed on attach as well as on detach, so enumeration
    // starts with an empty queue unless their callbacks queue more.
    drop_jobs();
    if (!on) {
        attach_event_.cancel();
        return;
    }
    // The host waits for the pull-up to settle, resets the bus and enumerates.
    attach_event_.schedule_in(ATTACH_DEBOUNCE);
}

void UsbPc::enumerate()
{
    port_.usb_reset();
    // After a bus reset a device answers at address 0 until it is given another. The 9 passed on
    // is only a placeholder for the configuration's length, which step 3 replaces.
    address_ = 0;
    enumeration_step(0, 9);
}

// Queues one step and returns; the completion callback, run later from slot(), starts the next, so
// the steps do not nest on the stack. `total` is the length asked for in step 4 and is carried
// along from step to step.
void UsbPc::enumeration_step(unsigned step, uint16_t total)
{
    // The device descriptor's head at address 0, the address, the whole device descriptor, the
    // configuration's head and all of it, then configuration 1.
    const Setup steps[] = {{0x80, 6, 0x0100, 0, 64},    {0x00, 5, 1, 0, 0},
                           {0x80, 6, 0x0100, 0, 18},    {0x80, 6, 0x0200, 0, 9},
                           {0x80, 6, 0x0200, 0, total}, {0x00, 9, 1, 0, 0}};
    if (step == std::size(steps)) {
        enumerated_ = true;
        if (on_enumerated)
            on_enumerated(true);
        return;
    }
    control(steps[step], {}, [this, step, total](const Result &result) {
        if (!result.ok()) {
            // Also reached when unplugging or another attach drops the transfer, so an interrupted
            // enumeration reports failure.
            if (on_enumerated)
                on_enumerated(false);
            return;
        }
        // The device changes its address only after the status stage of this request, so the whole
        // transfer still runs at address 0 and the switch waits for its completion.
        if (step == 1)
            address_ = 1;
        // Bytes 2 and 3 of the configuration's head hold its total length, low byte first: 09 02
        // 2E 00 gives 0x002E, so step 4 asks for 46 bytes. A shorter answer keeps the old total.
        const bool head = step == 3 && result.data.size() >= 4;
        enumeration_step(step + 1, head ? uint16_t(result.data[2] | result.data[3] << 8) : total);
    });
}

void UsbPc::control(const Setup &setup, Bytes out, Done done, Time timeout)
{
    Job job;
    job.kind = Job::Control;
    job.setup = setup;
    job.out = std::move(out);
    job.deadline = clock_.now() + timeout;
    job.done = std::move(done);
    // Must come before the move into the queue, because it stores the capture number in the job.
    capture_submit(job);
    jobs_.push_back(std::move(job));
    schedule();
}

void UsbPc::bulk_out(Bytes bytes, Done done, Time timeout)
{
    Job job;
    job.kind = Job::BulkOut;
    job.out = std::move(bytes);
    job.deadline = clock_.now() + timeout;
    job.done = std::move(done);
    capture_submit(job);
    jobs_.push_back(std::move(job));
    schedule();
}

void UsbPc::bulk_in(size_t length, Done done, Time timeout)
{
    Job job;
    job.kind = Job::BulkIn;
    job.want = length;
    job.deadline = clock_.now() + timeout;
    job.done = std::move(done);
    capture_submit(job);
    jobs_.push_back(std::move(job));
    schedule();
}

void UsbPc::interrupt_in(Done done, Time timeout)
{
    Job job;
    job.kind = Job::InterruptIn;
    job.deadline = clock_.now() + timeout;
    // Due at once, but step_interrupt() polls only in a frame's first slot, so the first poll
    // comes with the next frame at the earliest.
    job.next_poll = frame_;
    job.done = std::move(done);
    capture_submit(job);
    jobs_.push_back(std::move(job));
    schedule();
}

// Keeps at most one slot event pending. Without jobs none is scheduled, so start-of-frame packets
// and the frame counter pause until the next transfer.
void UsbPc::schedule()
{
    if (!jobs_.empty() && plugged_ && !slot_event_.scheduled())
        slot_event_.schedule_in(SLOT);
}

// One 50 us slot: counts it, opens a new frame after 20 of them, then gives the front job its turn
// and books the next slot while jobs remain.
void UsbPc::slot()
{
    if (++slot_in_frame_ >= SLOTS_PER_FRAME) {
        slot_in_frame_ = 0;
        bulk_in_frame_ = 0;
        // USB frame numbers have 11 bits: 2047 is followed by 0.
        frame_ = uint16_t((frame_ + 1) & 0x7FF);
        port_.usb_start_of_frame(frame_);
    }
    if (jobs_.empty() || !plugged_)
        return;
    // finish() removes this job from the queue, so the reference must not be used once a step has
    // finished it.
    Job &job = jobs_.front();
    // Only the front job is checked; one whose deadline passes further back fails when it reaches
    // the front.
    if (clock_.now() > job.deadline) {
        finish(Outcome::TimedOut);
    } else {
        step(job);
    }
    schedule();
}

void UsbPc::finish(Outcome outcome)
{
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Must run before job.in is moved into the result, since the capture copies the received bytes
    // from it.
    capture_complete(job, outcome);
    Result result;
    result.outcome = outcome;
    result.data = std::move(job.in);
    if (job.done)
        job.done(result);
}

bool UsbPc::step(Job &job)
{
    switch (job.kind) {
    case Job::Control:
        return step_control(job);
    case Job::BulkOut:
        return step_bulk(job);
    case Job::InterruptIn:
        return step_interrupt(job);
    case Job::BulkIn:
        return step_bulk_in(job);
    }
    return false;
}

// Moves from setup through the optional data stage to status, one transaction a call. Only an ACK
// changes the stage or offset, so after a NAK or no answer the same transaction is repeated in the
// next slot, until the deadline.
bool UsbPc::step_control(Job &job)
{
    const bool in = (job.setup.request_type & 0x80) != 0;
    if (job.stage == 0) {
        // Sixteen-bit fields go low byte first: value 0x0100 is sent as 00 01.
        uint8_t packet[8] = {job.setup.request_type,    job.setup.request,
                             uint8_t(job.setup.value),  uint8_t(job.setup.value >> 8),
                             uint8_t(job.setup.index),  uint8_t(job.setup.index >> 8),
                             uint8_t(job.setup.length), uint8_t(job.setup.length >> 8)};
        const UsbHandshake answer = port_.usb_setup(address_, packet);
        record(Transaction::Setup, 0, answer, packet, sizeof packet);
        // With no data to move the transfer goes straight to status; this includes a
        // host-to-device request that names a length but has an empty `out`.
        if (answer == UsbHandshake::Ack)
            job.stage = (job.setup.length == 0 || (!in && job.out.empty())) ? 2 : 1;
        return true;
    }
    if (job.stage == 1) {
        UsbHandshake answer;
        if (in) {
            uint8_t packet[CONTROL_PACKET];
            size_t length = 0;
            answer = port_.usb_in(address_, 0, packet, sizeof packet, length);
            record(Transaction::In, 0x80, answer, packet, length);
            if (answer == UsbHandshake::Ack) {
                job.in.insert(job.in.end(), packet, packet + length);
                // A packet under 16 bytes ends the data early: an 18-byte descriptor asked for
                // with length 64 comes as 16 and 2 bytes, and the 2 ends the stage.
                if (length < CONTROL_PACKET || job.in.size() >= job.setup.length)
                    job.stage = 2;
            }
        } else {
            const size_t n = std::min(CONTROL_PACKET, job.out.size() - job.offset);
            answer = port_.usb_out(address_, 0, job.out.data() + job.offset, n);
            record(Transaction::Out, 0, answer, job.out.data() + job.offset, n);
            if (answer == UsbHandshake::Ack) {
                job.offset += n;
                if (job.offset >= job.out.size())
                    job.stage = 2;
            }
        }
        // The job is gone after finish(), hence the return right after it.
        if (answer == UsbHandshake::Stall)
            finish(Outcome::Stalled);
        return true;
    }
    UsbHandshake answer;
    // The status stage runs against the direction of the data: an empty OUT after reading, an IN
    // after writing.
    if (in) {
        answer = port_.usb_out(address_, 0, nullptr, 0);
        record(Transaction::Out, 0, answer, nullptr, 0);
    } else {
        uint8_t packet[CONTROL_PACKET];
        size_t length = 0;
        answer = port_.usb_in(address_, 0, packet, sizeof packet, length);
        record(Transaction::In, 0x80, answer, packet, length);
    }
    if (answer == UsbHandshake::Ack)
        finish(Outcome::Done);
    else if (answer == UsbHandshake::Stall)
        finish(Outcome::Stalled);
    return true;
}

bool UsbPc::step_bulk(Job &job)
{
    // Catches a transfer that was empty from the start, which completes without a packet; others
    // finish below on their last ACK.
    if (job.offset >= job.out.size()) {
        finish(Outcome::Done);
        return true;
    }
    if (bulk_in_frame_ >= BULK_PER_FRAME)
        return false;
    // Counted before the answer is known, so NAKed attempts use up the frame's budget too.
    ++bulk_in_frame_;
    // 150 bytes go as 64, 64 and 22. An exact multiple such as 128 ends after the second full
    // packet, with no empty packet behind it.
    const size_t n = std::min(BULK_PACKET, job.out.size() - job.offset);
    const UsbHandshake answer = port_.usb_out(address_, 2, job.out.data() + job.offset, n);
    record(Transaction::Out, 2, answer, job.out.data() + job.offset, n);
    if (answer == UsbHandshake::Ack) {
        job.offset += n;
        if (job.offset >= job.out.size())
            finish(Outcome::Done);
    } else if (answer == UsbHandshake::Stall) {
        finish(Outcome::Stalled);
    }
    return true;
}

bool UsbPc::step_bulk_in(Job &job)
{
    if (bulk_in_frame_ >= BULK_PER_FRAME)
        return false;
    ++bulk_in_frame_;
    uint8_t packet[BULK_PACKET];
    size_t length = 0;
    const UsbHandshake answer = port_.usb_in(address_, 2, packet, sizeof packet, length);
    record(Transaction::In, 0x82, answer, packet, length);
    if (answer == UsbHandshake::Ack) {
        job.in.insert(job.in.end(), packet, packet + length);
        // With `want` at 200, packets of 64, 64 and 10 bytes end the read at 138, because the last
        // one is short.
        if (length < BULK_PACKET || job.in.size() >= job.want)
            finish(Outcome::Done);
    } else if (answer == UsbHandshake::Stall) {
        finish(Outcome::Stalled);
    }
    return true;
}

bool UsbPc::step_interrupt(Job &job)
{
    // Frame numbers wrap, so the distance is taken modulo 2048, and the upper half means "not yet
    // due". After a NAK in frame 2040 the next poll is frame 2: in frame 2045 the distance is
    // 2043, so it waits; in frame 2 it is 0, so it polls.
    if (slot_in_frame_ != 0 || uint16_t((frame_ - job.next_poll) & 0x7FF) >= 0x400)
        return false;
    uint8_t packet[16];
    size_t length = 0;
    const UsbHandshake answer = port_.usb_in(address_, 1, packet, sizeof packet, length);
    record(Transaction::In, 0x81, answer, packet, length);
    if (answer == UsbHandshake::Ack) {
        job.in.assign(packet, packet + length);
        finish(Outcome::Done);
    } else if (answer == UsbHandshake::Stall) {
        finish(Outcome::Stalled);
    } else {
        // A NAK and a missing answer are treated alike: both wait ten frames instead of trying the
        // next slot.
        job.next_poll = (frame_ + INTERRUPT_INTERVAL) & 0x7FF;
    }
    return true;
}

// Logs each attempt, NAKed ones included, so one packet can appear several times. `data` may be
// null, as for the empty OUT of a status stage.
void UsbPc::record(Transaction::Kind kind, uint8_t endpoint, UsbHandshake handshake,
                   const uint8_t *data, size_t length)
{
    if (!logging_)
        return;
    log_.push_back(
        {clock_.now(), kind, endpoint, handshake, data ? Bytes(data, data + length) : Bytes{}});
}

// ---- Capture

namespace
{

// Maps a capture transfer code to the endpoint this host uses for it: control 0, interrupt 1, bulk
// 2. Bulk IN, for instance, is endpoint_of(3, true) = 0x82.
uint8_t endpoint_of(uint8_t transfer, bool in)
{
    const uint8_t number = transfer == 2 ? 0 : transfer == 1 ? 1 : 2;
    return uint8_t(number | (in ? 0x80 : 0));
}

// Appends the value low byte first whatever the machine's own byte order. Negative values are
// sign-extended and then cut to size: an int32_t of -32 becomes E0 FF FF FF.
template <typename T>
void put_le(std::string &out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(char(uint64_t(value) >> (8 * i)));
}

} // namespace

void UsbPc::capture_submit(const Job &job)
{
    if (!capturing_)
        return;
    // The callers pass a Job of their own that is not const, so writing through the cast is
    // allowed. Numbers start at 1, which leaves 0 to mean "not captured".
    Job &stored = const_cast<Job &>(job);
    stored.urb = next_urb_++;
    Urb urb{};
    urb.when = clock_.now();
    urb.type = 'S';
    urb.id = stored.urb;
    urb.device = address_;
    urb.status = -115; // in progress
    switch (job.kind) {
    case Job::Control: {
        const bool in = (job.setup.request_type & 0x80) != 0;
        urb.transfer = 2;
        urb.endpoint = endpoint_of(2, in);
        urb.has_setup = true;
        const uint8_t setup[8] = {job.setup.request_type,    job.setup.request,
                                  uint8_t(job.setup.value),  uint8_t(job.setup.value >> 8),
                                  uint8_t(job.setup.index),  uint8_t(job.setup.index >> 8),
                                  uint8_t(job.setup.length), uint8_t(job.setup.length >> 8)};
        std::memcpy(urb.setup, setup, sizeof setup);
        urb.length = job.setup.length;
        if (!in)
            urb.data = job.out;
        break;
    }
    case Job::BulkOut:
        urb.transfer = 3;
        urb.endpoint = endpoint_of(3, false);
        urb.length = uint32_t(job.out.size());
        urb.data = job.out;
        break;
    case Job::InterruptIn:
        urb.transfer = 1;
        urb.endpoint = endpoint_of(1, true);
        urb.length = 16;
        break;
    case Job::BulkIn:
        urb.transfer = 3;
        urb.endpoint = endpoint_of(3, true);
        urb.length = uint32_t(job.want);
        break;
    }
    urbs_.push_back(std::move(urb));
}

// Adds the completion that pairs with the submission of the same number. It runs before the job's
// callback, so the transfer that assigns the address is still recorded under device 0.
void UsbPc::capture_complete(const Job &job, Outcome outcome)
{
    if (!capturing_ || job.urb == 0)
        return;
    Urb urb{};
    urb.when = clock_.now();
    urb.type = 'C';
    urb.id = job.urb;
    urb.device = address_;
    urb.status = outcome == Outcome::Done ? 0 : outcome == Outcome::Stalled ? -32 : -110;
    const bool in = job.kind == Job::InterruptIn || job.kind == Job::BulkIn ||
                    (job.kind == Job::Control && (job.setup.request_type & 0x80) != 0);
    urb.transfer = job.kind == Job::Control                              ? 2
                   : job.kind == Job::BulkOut || job.kind == Job::BulkIn ? 3
                                                                         : 1;
    urb.endpoint = endpoint_of(urb.transfer, in);
    if (in) {
        urb.data = job.in;
        urb.length = uint32_t(job.in.size());
    } else {
        // Bulk OUT reports the bytes acknowledged, not those asked for: a time-out after three
        // full packets gives 192.
        urb.length = job.kind == Job::BulkOut ? uint32_t(job.offset) : uint32_t(job.out.size());
    }
    urbs_.push_back(std::move(urb));
}

// Builds the whole output in memory and writes it in one go. The kept records are not cleared, so
// a second call on the same object writes them again.
bool UsbPc::write_pcap(const std::string &path, bool append) const
{
    std::string out;
    // A pcap file has a single global header, so `append` expects a file that already begins with
    // one.
    if (!append) {
        put_le<uint32_t>(out, 0xA1B2C3D4);
        put_le<uint16_t>(out, 2);
        put_le<uint16_t>(out, 4);
        put_le<int32_t>(out, 0);
        put_le<uint32_t>(out, 0);
        put_le<uint32_t>(out, 65535);
        put_le<uint32_t>(out, 220); // USB packets with Linux's usbmon header, memory-mapped form
    }
    for (const Urb &urb : urbs_) {
        // The 64-byte header and the data together must fit the 65535-byte limit declared in the
        // global header, so at most 65471 data bytes are stored; urb.length still gives the full
        // size.
        const uint32_t captured = uint32_t(std::min<size_t>(urb.data.size(), 65535 - 64));
        const int64_t seconds = urb.when / SECOND;
        const int32_t micros = int32_t(urb.when % SECOND / MICROSECOND);
        put_le<uint32_t>(out, uint32_t(seconds));
        put_le<uint32_t>(out, uint32_t(micros));
        put_le<uint32_t>(out, 64 + captured);
        put_le<uint32_t>(out, 64 + captured);
        // From here to the interval and descriptor fields the header must come to exactly 64
        // bytes, the figure in the two lengths above; a field added or resized would shift the
        // data for every reader.
        put_le<uint64_t>(out, urb.id);
        out.push_back(urb.type);
        out.push_back(char(urb.transfer));
        out.push_back(char(urb.endpoint));
        out.push_back(char(urb.device));
        put_le<uint16_t>(out, 1); // bus
        // Zero says that the setup bytes are valid; any other character says there are none.
        out.push_back(urb.has_setup && urb.type == 'S' ? 0 : '-');
        // Zero says that data follows; otherwise the character only shows the direction of the
        // transfer.
        out.push_back(captured > 0 ? 0 : (urb.endpoint & 0x80) ? '<' : '>');
        put_le<int64_t>(out, seconds);
        put_le<int32_t>(out, micros);
        put_le<int32_t>(out, urb.status);
        put_le<uint32_t>(out, urb.length);
        put_le<uint32_t>(out, captured);
        out.append(reinterpret_cast<const char *>(urb.setup), 8);
        put_le<int32_t>(out, urb.transfer == 1 ? 10 : 0); // interval
        put_le<int32_t>(out, 0);                          // start frame
        put_le<uint32_t>(out, 0);                         // transfer flags
        put_le<uint32_t>(out, 0);                         // descriptors
        out.append(reinterpret_cast<const char *>(urb.data.data()), captured);
    }
    std::ofstream file(path, append ? std::ios::binary | std::ios::app : std::ios::binary);
    return bool(file.write(out.data(), std::streamsize(out.size())));
}

// ---- The receiver's download protocol

UsbPc::Setup UsbPc::vendor_write(uint16_t index, uint16_t length)
{
    // Bit 7 of the request type is what step_control() reads as the direction: 0x40 sends the data
    // stage, 0xC0 below receives it.
    return {0x40, 12, 0, index, length};
}

UsbPc::Setup UsbPc::vendor_read(uint16_t index, uint16_t length)
{
    return {0xC0, 12, 0, index, length};
}

namespace
{

constexpr size_t STORE_HEADER = 512;
// Two bytes for each pixel, 50688 in all; with the 512-byte header, a picture's video begins at
// byte 51200.
constexpr size_t THUMBNAIL_BYTES = 2 * 176 * 144;

/// The length of the MPEG audio frame whose header is at `at`, or 0 when none is there (free
/// format, the reserved version, layer, rate or sampling codes).
size_t mpeg_audio_frame(const UsbPc::Bytes &data, size_t at)
{
    // A header starts with eleven set bits. The size test comes first, so the four header bytes
    // are read only when they exist.
    if (data.size() < at + 4 || data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0)
        return 0;
    const unsigned version = (data[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layer = (data[at + 1] >> 1) & 3;   // 3 I, 2 II, 1 III
    const unsigned rate = data[at + 2] >> 4;
    const unsigned sampling = (data[at + 2] >> 2) & 3;
    const unsigned padding = (data[at + 2] >> 1) & 1;
    if (version == 1 || layer == 0 || rate == 0 || rate == 15 || sampling == 3)
        return 0;
    static const unsigned kbits[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const unsigned hertz[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    const unsigned sample_rate = hertz[sampling] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const unsigned bits = kbits[mpeg1 ? 0 : 1][3 - layer][rate] * 1000;
    if (layer == 3)
        return (12 * bits / sample_rate + padding) * 4;
    const unsigned samples = layer == 1 && !mpeg1 ? 576 : 1152;
    // For the header FF FB 90, MPEG-1 layer III at 128 kbit/s and 44100 Hz without padding: 144 *
    // 128000 / 44100 rounds down to 417 bytes.
    return samples / 8 * bits / sample_rate + padding;
}

bool ends_with(const std::string &name, const char *extension)
{
    const size_t n = std::strlen(extension);
    // The name must be longer than the extension, so a bare ".mp3" does not match; case matters.
    return name.size() > n && name.compare(name.size() - n, n, extension) == 0;
}

} // namespace

std::string UsbPc::store_file_refusal(const std::string &name, const Bytes &data)
{
    if (ends_with(name, ".mp3")) {
        // Two frames in a row, or one that ends the file: a chance sync word is not a frame.
        const size_t first = mpeg_audio_frame(data, STORE_HEADER);
        const size_t next = STORE_HEADER + first;
        if (first == 0 || (data.size() >= next + 4 && mpeg_audio_frame(data, next) == 0))
            return "no 512-byte header before an MPEG audio frame";
        return {};
    }
    if (ends_with(name, ".pta")) {
        const size_t still = STORE_HEADER + THUMBNAIL_BYTES;
        const uint8_t sequence[4] = {0x00, 0x00, 0x01, 0xB3};
        if (data.size() < still + 4 || !std::equal(sequence, sequence + 4, data.begin() + still))
            return "no 512-byte header and thumbnail before an MPEG video sequence";
        return {};
    }
    return "neither an MP3 file (.mp3) nor a picture (.pta) of the store";
}

// Lays the fields out at fixed offsets in a zeroed 512-byte block, with numbers high byte first,
// unlike the low-first fields of setup packets. Bytes not set here stay zero.
UsbPc::Bytes UsbPc::file_header(const std::string &name, uint32_t size, uint32_t fav, uint8_t type,
                                uint8_t subtype, uint8_t action, uint32_t list_index)
{
    Bytes header(512, 0);
    // The name field ends at byte 256, where the size begins: longer names are cut, and one of 256
    // bytes or more has no terminating zero.
    std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 256));
    put_be32(&header[256], size);
    put_be32(&header[396], fav);
    header[400] = type;
    header[401] = subtype;
    header[403] = action;
    put_be32(&header[404], list_index);
    return header;
}

// Sends the header, then for each block its chunks, each a control request followed by bulk data,
// and reads a status packet before the next block. It only queues the first transfer and returns;
// the shared State keeps the data and progress alive through the callbacks that follow.
void UsbPc::download(Download download)
{
    struct State {
        Download d;
        uint32_t sent = 0;
        uint32_t block_end = 0;
        std::function<void()> next_block;
        std::function<void()> next_chunk;
    };
    auto state = std::make_shared<State>();
    state->d = std::move(download);
    // Ends the download on success as well as on failure, handing `done` the last transfer's
    // result.
    const auto fail = [state](const Result &result) {
        if (state->d.done)
            state->d.done(result);
        // next_block and next_chunk each hold the State that contains them, so it would never be
        // freed otherwise. Neither is running at this point: next_chunk only queues a transfer and
        // has returned before the callbacks come.
        state->next_block = state->next_chunk = nullptr; // breaks the cycle
    };
    state->next_chunk = [this, state, fail] {
        State &s = *state;
        // Limited to 65535 because the length travels in two bytes, and to the rest of the block
        // so that no chunk crosses into the next. `chunk` must be above 0, or `sent` never
        // advances.
        const uint32_t n =
            std::min<uint32_t>(std::min<uint32_t>(s.d.chunk, 65535), s.block_end - s.sent);
        // The length goes low byte first: 32768 is sent as 00 80.
        const Bytes request = {0, 0, 0, uint8_t(n), uint8_t(n >> 8), 0};
        control(vendor_write(0x0602, 6), request, [this, state, fail, n](const Result &r) {
            if (!r.ok())
                return fail(r);
            State &s = *state;
            Bytes chunk(s.d.data.begin() + s.sent, s.d.data.begin() + s.sent + n);
            bulk_out(std::move(chunk), [this, state, fail, n](const Result &sent) {
                if (!sent.ok())
                    return fail(sent);
                State &s = *state;
                s.sent += n;
                if (s.sent < s.block_end)
                    return s.next_chunk();
                interrupt_in([state, fail](const Result &status) {
                    if (!status.ok() || status.data.size() < 8)
                        return fail(status);
                    State &s = *state;
                    // The total arrives high byte first: 00 01 00 00 is 65536.
                    const uint32_t total = uint32_t(status.data[0] << 24 | status.data[1] << 16 |
                                                    status.data[2] << 8 | status.data[3]);
                    if (s.d.on_status)
                        s.d.on_status(total, status.data[4]);
                    // Any value but 1 in this byte stops the download even with data left;
                    // on_status has been given it just before.
                    if (status.data[4] != 1 || s.sent >= s.d.data.size())
                        return fail(status);
                    s.next_block();
                });
            });
        });
    };
    state->next_block = [state] {
        State &s = *state;
        // A file of 100000 bytes in chunks of 32768 has one block to 65536, sent as two full
        // chunks, and one to 100000, sent as 32768 and 1696 bytes.
        s.block_end = std::min<uint32_t>(s.sent + BLOCK, uint32_t(s.d.data.size()));
        s.next_chunk();
    };
    control(vendor_write(0x0601, 512), state->d.header, [state, fail](const Result &r) {
        // An empty file ends here with the header's result, without a block or a status packet.
        if (!r.ok() || state->d.data.empty())
            return fail(r);
        state->next_block();
    });
}

} // namespace sim
