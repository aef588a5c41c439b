// The simulated PC's side of the receiver's framed mode: frames built and checked, messages read
// and sent, and the framed requests.
#include <algorithm>
#include <memory>

#include "sim/usb_pc.h"

namespace sim
{

namespace
{

constexpr size_t FRAME = 8192;
// Byte 0 is the marker, 1 the kind, 2-3 the sequence, 4 the last flag and 5-6 the payload length,
// both numbers high byte first. Byte 7 stays zero.
constexpr size_t HEADER = 8;
// What the header leaves of a frame: 8192 - 8 = 8184 bytes.
constexpr size_t PAYLOAD = 8184;
constexpr uint8_t MARKER = 0x57;
constexpr uint8_t KIND_DATA = 0;
constexpr uint8_t KIND_NACK = 2;

// Frames have one fixed size, so a short payload is followed by zeros, which frame_error insists
// on. The caller keeps `length` within PAYLOAD; a null `payload` goes with length 0, as send_nack
// passes it.
UsbPc::Bytes frame(uint8_t kind, uint16_t sequence, bool last, const uint8_t *payload,
                   size_t length)
{
    UsbPc::Bytes bytes(FRAME, 0);
    bytes[0] = MARKER;
    bytes[1] = kind;
    bytes[2] = uint8_t(sequence >> 8);
    bytes[3] = uint8_t(sequence);
    bytes[4] = last ? 1 : 0;
    bytes[5] = uint8_t(length >> 8);
    bytes[6] = uint8_t(length);
    std::copy(payload, payload + length, bytes.begin() + HEADER);
    return bytes;
}

/// Why a frame read as the `sequence`th breaks the rules; empty when it keeps them.
std::string frame_error(const UsbPc::Bytes &bytes, uint16_t sequence)
{
    // Has to come first: the checks below index the header without looking at the size again.
    if (bytes.size() != FRAME)
        return "frame of " + std::to_string(bytes.size()) + " bytes";
    if (bytes[0] != MARKER)
        return "marker " + std::to_string(bytes[0]);
    // Kinds 0, 1 and 2 pass. Kind 1 has no constant here; read_message lets it end a message
    // without adding data.
    if (bytes[1] > KIND_NACK)
        return "kind " + std::to_string(bytes[1]);
    const uint16_t got = uint16_t(bytes[2] << 8 | bytes[3]);
    if (got != sequence)
        return "sequence " + std::to_string(got) + " for " + std::to_string(sequence);
    const size_t length = size_t(bytes[5] << 8 | bytes[6]);
    // Also keeps the scan for stray bytes below from starting past the end of the frame.
    if (length > PAYLOAD)
        return "length " + std::to_string(length);
    if (bytes[1] != KIND_DATA && (length != 0 || bytes[4] != 1))
        return "answer frame with a payload or not last";
    if (std::any_of(bytes.begin() + long(HEADER + length), bytes.end(),
                    [](uint8_t b) { return b != 0; }))
        return "bytes after the payload";
    return {};
}

} // namespace

// Cuts a payload into data frames numbered from `first_sequence`, wrapping from 0xFFFF to 0. 10000
// bytes give two frames, of 8184 and 1816 bytes. With `more` set no frame is marked last, so the
// receiver's message stays open for a later call to continue.
std::vector<UsbPc::Bytes> UsbPc::frames_of(const Bytes &payload, uint16_t first_sequence, bool more)
{
    std::vector<Bytes> frames;
    uint16_t sequence = first_sequence;
    size_t sent = 0;
    // The body runs before the test so that an empty payload still yields one frame, of length 0,
    // to carry the last flag.
    do {
        const size_t n = std::min(PAYLOAD, payload.size() - sent);
        const bool last = sent + n >= payload.size() && !more;
        frames.push_back(frame(KIND_DATA, sequence++, last, payload.data() + sent, n));
        sent += n;
    } while (sent < payload.size());
    return frames;
}

// Reads frame after frame, each bulk IN starting from the completion of the one before, until a
// frame is marked last, a nack arrives or something fails. `done` gets the message in each case,
// with the data collected up to then.
void UsbPc::read_message(MessageDone done)
{
    auto message = std::make_shared<Message>();
    // The function holds a pointer to itself so that it outlives this call while a transfer is
    // pending. Every way out must therefore clear it, which `end` does.
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, message, next, done] {
        bulk_in(FRAME, [this, message, next, done](const Result &result) {
            const auto end = [&](Message::End how, std::string error = {}) {
                message->end = how;
                message->error = std::move(error);
                *next = nullptr; // breaks the cycle
                done(*message);
            };
            if (!result.ok())
                return end(Message::End::Failed, result.outcome == Outcome::Stalled
                                                     ? "bulk IN stalled"
                                                     : "bulk IN timed out");
            // The counter holds the number of the last frame read, so it moves on before the
            // check. After framed_request's 0xFFFF the first frame is expected as 0.
            rx_sequence_ = uint16_t(rx_sequence_ + 1);
            std::string error = frame_error(result.data, rx_sequence_);
            if (!error.empty())
                return end(Message::End::Failed, error);
            const Bytes &bytes = result.data;
            if (bytes[1] == KIND_NACK)
                return end(Message::End::Nack);
            const size_t length = size_t(bytes[5] << 8 | bytes[6]);
            if (bytes[1] == KIND_DATA) {
                ++message->frames;
                message->data.insert(message->data.end(), bytes.begin() + HEADER,
                                     bytes.begin() + long(HEADER + length));
            }
            if (bytes[4] != 0)
                return end(Message::End::Done);
            (*next)();
        });
    };
    (*next)();
}

// The whole run of sequence numbers is claimed before the first frame goes out, so tx_sequence_
// then names the last frame of this message. Each frame is sent once its predecessor has
// completed; the first failure ends the chain and is passed to `done`.
void UsbPc::send_message(Bytes payload, Done done, bool more)
{
    auto frames =
        std::make_shared<std::vector<Bytes>>(frames_of(payload, uint16_t(tx_sequence_ + 1), more));
    tx_sequence_ = uint16_t(tx_sequence_ + frames->size());
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, frames, next, done](size_t at) {
        if (at == frames->size()) {
            // Copied out because clearing `next` destroys this lambda along with its captured
            // `done`.
            const Done finished = done;
            *next = nullptr; // breaks the cycle; this lambda ends with it
            Result result;
            result.outcome = Outcome::Done;
            return finished(result);
        }
        bulk_out((*frames)[at], [next, done, at](const Result &result) {
            if (!result.ok()) {
                *next = nullptr;
                return done(result);
            }
            (*next)(at + 1);
        });
    };
    (*next)(0);
}

// A nack uses up a sequence number like a data frame, and has no payload and the last flag set,
// the form frame_error asks of answer frames.
void UsbPc::send_nack(Done done)
{
    tx_sequence_ = uint16_t(tx_sequence_ + 1);
    bulk_out(frame(KIND_NACK, tx_sequence_, true, nullptr, 0), std::move(done));
}

// Starts a new exchange by resetting both counters, so the next frame in either direction is
// number 0. Exchanges on one UsbPc must not overlap, since they share these counters.
void UsbPc::framed_request(uint16_t index, Bytes data_stage, Done done)
{
    tx_sequence_ = 0xFFFF;
    rx_sequence_ = 0xFFFF;
    // Taken before the move below, which may leave the vector empty.
    const uint16_t length = uint16_t(data_stage.size());
    control(vendor_write(index, length), std::move(data_stage), std::move(done));
}

UsbPc::Bytes UsbPc::index_stage(uint16_t index)
{
    return {uint8_t(index >> 8), uint8_t(index)};
}

// The bulk read begins only after the control request succeeded. If it fails, `done` gets a
// message with just the error text filled in.
void UsbPc::framed_read(uint16_t index, Bytes data_stage, MessageDone done)
{
    framed_request(index, std::move(data_stage), [this, done](const Result &result) {
        if (!result.ok()) {
            Message failed;
            failed.error = result.outcome == Outcome::Stalled ? "stalled" : "timed out";
            return done(failed);
        }
        read_message(done);
    });
}

void UsbPc::framed_write(uint16_t index, Bytes payload, Done done)
{
    // Shared so that copies of the callback refer to one payload. It is moved out when sending
    // starts, so the callback can be used once.
    auto data = std::make_shared<Bytes>(std::move(payload));
    framed_request(index, {}, [this, data, done](const Result &result) {
        if (!result.ok())
            return done(result);
        send_message(std::move(*data), done);
    });
}

} // namespace sim
