// The simulated PC at the other end of the receiver's USB cable: a full-speed host that enumerates
// the device, runs control transfers, bulk OUT transfers and polls of the interrupt IN endpoint,
// and on top of them the receiver's unframed file download.
//
// Timing: 1 ms frames, each of 20 transaction slots of 50 us; a frame carries at most 19 bulk
// packets. A NAKed transaction is tried again in the next slot; a transfer that gets no answer or
// only NAKs until its time-out fails. Everything runs as events of the simulated clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/usb_port.h"

namespace sim
{

class UsbPc
{
public:
    using Bytes = std::vector<uint8_t>;

    struct Setup {
        uint8_t request_type;
        uint8_t request;
        uint16_t value;
        uint16_t index;
        uint16_t length;
    };

    enum class Outcome { Done, Stalled, TimedOut };

    struct Result {
        Outcome outcome = Outcome::TimedOut;
        Bytes data; ///< what an IN transfer brought
        bool ok() const { return outcome == Outcome::Done; }
    };
    using Done = std::function<void(const Result &)>;

    /// One transaction as the pcap and the tests see it.
    struct Transaction {
        Time when;
        enum Kind { Setup, Out, In } kind;
        uint8_t endpoint;
        UsbHandshake handshake;
        Bytes data;
    };

    UsbPc(Clock &clock, UsbHostPort &port);
    ~UsbPc();
    UsbPc(const UsbPc &) = delete;
    UsbPc &operator=(const UsbPc &) = delete;

    /// Plugging in resets the bus and enumerates once the device is attached; unplugging drops
    /// every transfer (each fails with TimedOut).
    void plug();
    void unplug();
    bool plugged() const { return plugged_; }
    /// Whether enumeration finished: the device has its address and configuration 1.
    bool enumerated() const { return enumerated_; }
    /// Told after each enumeration, with its success.
    std::function<void(bool)> on_enumerated;

    /// A control transfer: `out` is the data stage of a host-to-device request (its size should
    /// be setup.length; a different size is sent as it is).
    void control(const Setup &setup, Bytes out, Done done, Time timeout = 5 * SECOND);
    /// Bytes on bulk endpoint 2 in packets of 64 and a short last one.
    void bulk_out(Bytes bytes, Done done, Time timeout = 10 * SECOND);
    /// Reads bulk endpoint 2 until `length` bytes or a short packet came.
    void bulk_in(size_t length, Done done, Time timeout = 10 * SECOND);
    /// Polls interrupt endpoint 1 every 10 ms until a packet comes.
    void interrupt_in(Done done, Time timeout = 60 * SECOND);

    /// The receiver's file download: the 512-byte header, then per block its chunks (at most
    /// `chunk` bytes, SET_FILE_DOWN before each) and the status packet; `on_status` gets each
    /// status packet's total and workout. `done` gets the last result: Done once the last
    /// block's status came, else the failure.
    struct Download {
        Bytes header;           ///< 512 bytes
        Bytes data;             ///< the file as sent
        uint32_t chunk = 32768; ///< bytes per SET_FILE_DOWN
        std::function<void(uint32_t total, uint8_t workout)> on_status;
        Done done;
    };
    void download(Download download);

    /// Why the PC does not send `data` as the store file `name` (file types 1 and 6): empty when
    /// it is one that tools/mediapack makes. An MP3 file ("*.mp3") is the 512-byte header, then
    /// MPEG audio frames; a picture ("*.pta") the header, the 176 x 144 thumbnail, then an MPEG
    /// video sequence. A store file has no other kind.
    static std::string store_file_refusal(const std::string &name, const Bytes &data);
    /// A file header: name, size, folder, type, subtype, action, list index.
    static Bytes file_header(const std::string &name, uint32_t size, uint32_t fav, uint8_t type,
                             uint8_t subtype, uint8_t action = 1, uint32_t list_index = 0);
    static Setup vendor_write(uint16_t index, uint16_t length);
    static Setup vendor_read(uint16_t index, uint16_t length);

    // ---- The receiver's framed mode (8192-byte frames on bulk endpoint 2), sim/usb_pc_frames.cpp

    /// A message the PC read: its payload, or how it ended otherwise.
    struct Message {
        enum class End { Done, Nack, Failed } end = End::Failed;
        Bytes data;
        unsigned frames = 0; ///< data frames read
        std::string error;   ///< why it failed: a transfer, or a frame that breaks the rules
        bool ok() const { return end == End::Done; }
    };
    using MessageDone = std::function<void(const Message &)>;
    /// Reads frames until the last one or a nack; every frame is checked (8192 bytes, marker,
    /// kind, the PC's own receive sequence from 0, length, zeros after the payload).
    void read_message(MessageDone done);
    /// Sends `payload` as data frames (one empty frame for none), the last marked last unless
    /// `more`; the send sequence goes on from the last frame sent.
    void send_message(Bytes payload, Done done, bool more = false);
    /// One nack frame.
    void send_nack(Done done);
    /// A framed request: the vendor request with its data stage, both sequence counters from 0.
    void framed_request(uint16_t index, Bytes data_stage, Done done);
    /// A list index as the two-byte data stage.
    static Bytes index_stage(uint16_t index);
    /// The request, then the message it answers with.
    void framed_read(uint16_t index, Bytes data_stage, MessageDone done);
    /// The request, then `payload` as one message.
    void framed_write(uint16_t index, Bytes payload, Done done);

    /// The frames of a message as the receiver must send them (for tests).
    static std::vector<Bytes> frames_of(const Bytes &payload, uint16_t first_sequence,
                                        bool more = false);
    /// Both sequence counters from the start, as a framed request sets them.
    void reset_sequences() { tx_sequence_ = rx_sequence_ = 0xFFFF; }
    /// The frame the PC sends next carries this sequence number.
    void set_send_sequence(uint16_t next) { tx_sequence_ = uint16_t(next - 1); }

    const std::vector<Transaction> &transactions() const { return log_; }
    /// Keeps the transaction log (off at first: a long transfer makes a large log).
    void set_logging(bool on) { logging_ = on; }
    /// Keeps every transfer as a submission and a completion for write_pcap().
    void set_capture(bool on) { capturing_ = on; }
    /// Writes the transfers kept so far as a usbmon capture (pcap, link type 220): control
    /// transfers with their setup packets, bulk and interrupt data; a stall completes with -32,
    /// a time-out with -110. False when the file cannot be written.
    /// With `append`, the records go after those of an earlier capture in the file.
    bool write_pcap(const std::string &path, bool append = false) const;

private:
    struct Job;
    friend struct Job;

    void schedule();
    void slot();
    bool step(Job &job);
    bool step_control(Job &job);
    bool step_bulk(Job &job);
    bool step_interrupt(Job &job);
    bool step_bulk_in(Job &job);
    void finish(Outcome outcome);
    /// Fails every waiting transfer with TimedOut.
    void drop_jobs();
    void enumerate();
    void enumeration_step(unsigned step, uint16_t total);
    void attached(bool on);
    void record(Transaction::Kind kind, uint8_t endpoint, UsbHandshake handshake,
                const uint8_t *data, size_t length);

    Clock &clock_;
    UsbHostPort &port_;
    Event slot_event_;
    Event attach_event_;
    std::deque<Job> jobs_;
    bool plugged_ = false;
    bool enumerated_ = false;
    uint8_t address_ = 0;
    uint16_t frame_ = 0;
    unsigned slot_in_frame_ = 0;
    unsigned bulk_in_frame_ = 0;
    struct Urb {
        Time when;
        char type;        ///< 'S' submission, 'C' completion
        uint8_t transfer; ///< 1 interrupt, 2 control, 3 bulk
        uint8_t endpoint; ///< with 0x80 for IN
        bool has_setup;
        uint8_t setup[8];
        int32_t status;
        uint32_t length;
        Bytes data;
        uint64_t id;
        uint8_t device;
    };
    void capture_submit(const Job &job);
    void capture_complete(const Job &job, Outcome outcome);

    bool logging_ = false;
    bool capturing_ = false;
    std::vector<Urb> urbs_;
    uint64_t next_urb_ = 1;
    std::vector<Transaction> log_;
    uint16_t tx_sequence_ = 0xFFFF;
    uint16_t rx_sequence_ = 0xFFFF;
};

} // namespace sim
