// Model of the audio decoder: registers, the stream and clip input, decoding and the output.
#include "platform/chip/audio/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/chip/audio/audio_codec.h"
#include "platform/chip/xp/ts_packet.h"
#include "platform/chip_regs/audio.h"
#include "platform/core/pes.h"

namespace sim
{

namespace
{

// Turns register writes, transport packets and clip bytes from guest memory into interleaved
// 16-bit stereo at SAMPLE_RATE. Packets or queue entries fill es_; decode() cuts it into frames_;
// start_frame() moves one frame into playing_ when its PTS is due; render() writes samples up to a
// given time and tick() repeats this every 10 ms while there is work. rendered_ is the next output
// sample, so code that changes or reads what is playing first calls flush_output() to bring the
// output up to now. With no output set, play_unheard() moves the same playback state along without
// samples.
constexpr Time TICK = 10 * MILLISECOND;
constexpr Time FRAMES_WINDOW = 100 * MILLISECOND; ///< DSP Status 0x2 stays this long after a frame
constexpr uint64_t CLOCK_MASK = (uint64_t(1) << 33) - 1;
// In units of the 90 kHz clock, so one second: a PTS further than this from the STC is not used
// for timing.
constexpr int64_t FAR_TICKS = 90000;
constexpr unsigned LOCK_FRAMES = 3;
constexpr size_t MAX_FRAMES = 64;
constexpr size_t MAX_STREAM_BYTES = 0x10000;
// The next clip entry is taken once fewer bytes than this wait in es_, well before the input runs
// dry.
constexpr size_t CLIP_TAKE_BELOW = 0x8000;
constexpr size_t ID3V2_HEADER_BYTES = 10;
constexpr size_t AC3_SAMPLES = 1536;
constexpr double TONE_LEVEL = 0.5 * 32767;

// Signed distance from b to a on a clock that wraps at 33 bits. With a = 5 and b = 2^33 - 5, d is
// 10 and the result 10; with the two exchanged, d is 2^33 - 10, at least 2^32, and the result is
// -10.
int64_t clock_difference(uint64_t a, uint64_t b)
{
    const uint64_t d = (a - b) & CLOCK_MASK;
    return d >= (uint64_t(1) << 32) ? int64_t(d) - (int64_t(1) << 33) : int64_t(d);
}

// Rounds down, as time_of() does, so a time turned into a sample and back does not come out later
// than it was.
uint64_t sample_of(Time when)
{
    return uint64_t(when) * AudioDecoder::SAMPLE_RATE / uint64_t(SECOND);
}

Time time_of(uint64_t sample)
{
    return Time(sample * uint64_t(SECOND) / AudioDecoder::SAMPLE_RATE);
}

/// Attenuation in 1 dB steps as a gain of 1 << 15; 63 silent.
int32_t gain_of(uint32_t attenuation)
{
    // The mask lets callers pass a shifted register with other fields still above the value. Step
    // 0 gives exactly 32768, which render() tests for to copy samples unchanged; step 20 gives
    // 3277, a tenth.
    attenuation &= AUD_ATTENUATION_FIELD;
    if (attenuation == AUD_ATTENUATION_FIELD)
        return 0;
    return int32_t(std::lround(32768.0 * std::pow(10.0, -double(attenuation) / 20.0)));
}

} // namespace

AudioDecoder::AudioDecoder(Clock &clock, Bus &bus, IrqLine irq, Memory memory,
                           SystemClock system_clock)
    : clock_(clock), bus_(bus), irq_(irq), memory_(std::move(memory)),
      system_clock_(std::move(system_clock)), tick_(clock, [this] { tick(); }),
      codec_(std::make_unique<AudioCodec>()),
      resampler_(std::make_unique<FrameResampler>(SAMPLE_RATE))
{
    bus.map_dcr(AUD_DCR_FIRST, AUD_DCR_COUNT, *this);
}

// Defined here, where the codec and resampler types behind the owning pointers are complete.
AudioDecoder::~AudioDecoder() = default;

// ---- Registers

uint32_t AudioDecoder::dcr_read(uint32_t number)
{
    switch (number) {
    case AUD_REG_INT_STAT: {
        // Reading acknowledges the events and so drops the interrupt line. The bits in states_
        // stay set and show up again in the next read, but they do not hold the line by
        // themselves.
        const uint32_t value = events_ | states_;
        events_ = 0;
        update();
        return value;
    }
    case AUD_REG_STC:
    case AUD_REG_PTS:
        return clock_read(number);
    case AUD_REG_DSP_STATUS:
        return dsp_status();
    case AUD_REG_QUEUE_LENGTH:
        // The busy bits are worked out at each read from what is really left to play; the stored
        // copy of the bit is masked off.
        return (r(number) & ~AUD_QUEUE_BUSY) | (clip_busy() ? AUD_QUEUE_BUSY : 0);
    case AUD_REG_TONE:
        return (r(number) & ~AUD_TONE_START) | (tone_on() ? AUD_TONE_START : 0);
    case AUD_REG_QUEUE2_LENGTH:
        return (r(number) & ~AUD_QUEUE_BUSY) | (queue2_at_ < queue2_.size() ? AUD_QUEUE_BUSY : 0);
    case AUD_REG_RB_FULLNESS:
    case AUD_REG_WORKING_LENGTH: {
        if (!(r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP))
            return r(number);
        // The level counts the unplayed share of the current frame, so playback must first be
        // brought up to now.
        flush_output();
        const uint32_t level = clip_level();
        // One level is spread over two registers: the rate buffer fills first, and what exceeds
        // its field appears as working length, cut off at that field's maximum.
        const uint32_t rate_buffer = std::min<uint32_t>(level, AUD_RB_FULLNESS) & AUD_RB_FULLNESS;
        if (number == AUD_REG_RB_FULLNESS)
            return (r(number) & ~AUD_RB_FULLNESS) | rate_buffer;
        return (r(number) & ~AUD_WORKING_LENGTH) |
               std::min<uint32_t>(level - rate_buffer, AUD_WORKING_LENGTH);
    }
    default:
        return r(number);
    }
}

void AudioDecoder::dcr_write(uint32_t number, uint32_t value)
{
    switch (number) {
    case AUD_REG_CONTROL0:
        write_control0(value);
        return;
    case AUD_REG_INT_STAT:
    case AUD_REG_DECODER_STATUS:
    case AUD_REG_DSP_STATUS:
        bus_.guest_error("audio decoder: write of read-only DCR 0x%03x", number);
        return;
    case AUD_REG_INT_MASK:
        r(number) = value;
        update();
        return;
    case AUD_REG_INST_DATA:
        if (!(r(AUD_REG_CONTROL0) & AUD_CTL0_DOWNLOAD)) {
            bus_.guest_error("audio decoder: Inst Data written outside an instruction download");
            return;
        }
        r(number) = value;
        // The words themselves are not interpreted; their number decides at the end of the
        // download whether anything was loaded.
        ++download_words_;
        return;
    case AUD_REG_STC:
    case AUD_REG_PTS:
        clock_write(number, value);
        return;
    case AUD_REG_RESET:
        r(number) = value;
        // A reset clears the error and the stream, but the downloaded state stays, so decoding can
        // go on without a new download.
        error_ = false;
        states_ &= ~AUD_EVENT_ERRORS;
        reset_stream();
        return;
    case AUD_REG_TONE: {
        const uint32_t code = value & AUD_TONE_CODE;
        const Time duration =
            Time(value >> AUD_TONE_DURATION_SHIFT & AUD_TONE_DURATION) * 100 * MILLISECOND;
        r(number) = value;
        if (!(value & AUD_TONE_START))
            return;
        if (code < AUD_TONE_FIRST_CODE || code > AUD_TONE_LAST_CODE) {
            bus_.guest_error("audio decoder: tone code %u outside 45-92", code);
            return;
        }
        if (duration == 0)
            return;
        // Samples up to now are rendered before the tone's step, phase and end change, so the new
        // tone does not reach back into time already past.
        flush_output();
        // Code 69 is 440 Hz and 12 codes make an octave, so 81 is 880 Hz. The step is the part of
        // a cycle passed in one output sample.
        tone_step_ = 440.0 * std::pow(2.0, (double(code) - 69) / 12) / SAMPLE_RATE;
        tone_phase_ = 0;
        tone_until_ = clock_.now() + duration;
        activity();
        return;
    }
    case AUD_REG_QUEUE_LENGTH:
        r(number) = value;
        if (value & AUD_QUEUE_VALID) {
            if (r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) {
                // set_state() raises an event only for a bit that was clear, so the end of this
                // entry can be reported only if the bit is cleared here.
                states_ &= ~AUD_EVENT_QUEUE_END;
                // The entry may stay queued when enough input is waiting or decoding is off;
                // tick() then tries again.
                take_queue_entry();
            } else if (r(AUD_REG_CONTROL0) & AUD_CTL0_PCM_MIX) {
                take_queue2_entry();
            }
            activity();
        }
        return;
    default:
        r(number) = value;
    }
}

void AudioDecoder::write_control0(uint32_t value)
{
    const uint32_t before = r(AUD_REG_CONTROL0);
    // Stored before the edges are handled, because reset_stream()'s followers, decoding() and
    // decode() read the new value from the register.
    r(AUD_REG_CONTROL0) = value;
    if ((value & AUD_CTL0_DOWNLOAD) && !(before & AUD_CTL0_DOWNLOAD)) {
        if (value & AUD_CTL0_LOADED)
            bus_.guest_error("audio decoder: instruction download begun with bit 0x40 set");
        download_words_ = 0;
        downloaded_ = false;
    }
    // The falling edge ends the download. It counts as done if at least one word came in; either
    // way the error and the old stream are dropped.
    if (!(value & AUD_CTL0_DOWNLOAD) && (before & AUD_CTL0_DOWNLOAD)) {
        downloaded_ = download_words_ > 0;
        if (!downloaded_)
            bus_.guest_error("audio decoder: instruction download of no words");
        error_ = false;
        states_ &= ~AUD_EVENT_ERRORS;
        reset_stream();
    }
    if ((before ^ value) & AUD_CTL0_CLIP) {
        // The clip input switched off drops its queued entry.
        if (!(value & AUD_CTL0_CLIP))
            r(AUD_REG_QUEUE_LENGTH) &= ~AUD_QUEUE_VALID;
        // Clip bytes and packet payload share es_, so switching between the two inputs in either
        // direction starts from an empty stream.
        reset_stream();
    }
    if (decoding())
        decode();
    activity();
}

// A 33-bit clock takes four reads: the first latches the value and returns 0, the next three
// return bits 0-15, 16-31 and 32. For 0x123456789 they give 0x6789, 0x2345 and 1. Latching keeps
// the parts consistent while the clock runs on.
uint32_t AudioDecoder::clock_read(uint32_t number)
{
    ClockAccess &access = number == AUD_REG_STC ? stc_access_ : pts_access_;
    uint32_t &status = r(AUD_REG_DECODER_STATUS);
    if (!(status & AUD_STATUS_CLOCK_ACCESS)) {
        // Rendering may start a frame and so change last_pts_; it has to happen before the value
        // is latched.
        flush_output();
        access = {true, 0, number == AUD_REG_STC ? stc_at(clock_.now()) : last_pts_};
        status |= AUD_STATUS_CLOCK_ACCESS;
        return 0;
    }
    // The status bit is shared by both clocks, so a set bit without this clock's own reading flag
    // means that the other one is under way.
    if (!access.reading) {
        bus_.guest_error("audio decoder: DCR 0x%03x read while the other clock is being read",
                         number);
        return 0;
    }
    // Part and value are copied out first, since completing the read clears access.
    const unsigned part = access.part++;
    const uint64_t value = access.value;
    if (access.part == 3) {
        // The read is complete: the next access of this clock, a write too, begins at part 0.
        access = {};
        status &= ~AUD_STATUS_CLOCK_ACCESS;
    }
    switch (part) {
    case 0:
        return uint32_t(value & 0xFFFF);
    case 1:
        return uint32_t(value >> 16 & 0xFFFF);
    default:
        return uint32_t(value >> 32 & 1);
    }
}

// Takes three writes in the order bits 0-15, 16-31, 32. Writes are refused while a read of either
// clock is under way; part 0 clears what an earlier sequence collected.
void AudioDecoder::clock_write(uint32_t number, uint32_t value)
{
    ClockAccess &access = number == AUD_REG_STC ? stc_access_ : pts_access_;
    if (r(AUD_REG_DECODER_STATUS) & AUD_STATUS_CLOCK_ACCESS) {
        bus_.guest_error("audio decoder: DCR 0x%03x written while Decoder Status 0x2 is set",
                         number);
        return;
    }
    if (access.part == 0)
        access.value = 0;
    const unsigned part = access.part;
    access.value |= part == 2 ? uint64_t(value & 1) << 32 : uint64_t(value & 0xFFFF) << (16 * part);
    access.part = (part + 1) % 3;
    if (access.part != 0)
        return;
    if (number == AUD_REG_STC) {
        // Samples up to now are timed against the old STC before the base moves. From here the
        // clock is the written base plus what the system clock has advanced since the anchor.
        flush_output();
        stc_base_ = access.value;
        stc_anchor_ = system_clock_(clock_.now());
    }
}

void AudioDecoder::raise(uint32_t events)
{
    events_ |= events;
    update();
}

// Raises an event for newly set bits alone: setting the same state twice interrupts once, until
// something clears it in states_.
void AudioDecoder::set_state(uint32_t bits)
{
    const uint32_t rising = bits & ~states_;
    states_ |= bits;
    if (rising)
        raise(rising);
}

void AudioDecoder::update()
{
    // The line follows the unread events under the mask, so it must be worked out again whenever
    // either changes.
    irq_.set((events_ & r(AUD_REG_INT_MASK)) != 0);
}

uint64_t AudioDecoder::stc_at(Time when) const
{
    // Unsigned wrap-around in the sum and difference is harmless, as 2^33 divides 2^64 and the
    // mask brings the result back to 33 bits.
    return (stc_base_ + system_clock_(when) - stc_anchor_) & CLOCK_MASK;
}

uint32_t AudioDecoder::dsp_status() const
{
    uint32_t status = frame_on_ ? 0 : AUD_DSP_IDLE;
    if (clock_.now() - last_valid_ <= FRAMES_WINDOW)
        status |= AUD_DSP_FRAMES;
    if (locked_)
        status |= AUD_DSP_LOCKED;
    return status;
}

// Needs a finished download, no error, and the loaded and play bits set with the download bit
// clear. Frames already in frames_ play on when this turns false.
bool AudioDecoder::decoding() const
{
    const uint32_t control = regs_[AUD_REG_CONTROL0 - FIRST];
    return downloaded_ && !error_ && (control & AUD_CTL0_LOADED) && (control & AUD_CTL0_PLAY) &&
           !(control & AUD_CTL0_DOWNLOAD);
}

bool AudioDecoder::clip_busy() const
{
    // Bytes short of a whole frame wait for the next entry and keep nothing busy.
    return (regs_[AUD_REG_CONTROL0 - FIRST] & AUD_CTL0_CLIP) && (!frames_.empty() || frame_on_);
}

// Bytes of clip data not yet heard: the queued entry, waiting frames, the unplayed share of the
// current frame and, if those are not all zero, the loose bytes in es_. A 417-byte frame of length
// 1152 with 288 samples played counts 417 * 864 / 1152 = 312 bytes.
uint32_t AudioDecoder::clip_level() const
{
    uint64_t level = 0;
    const uint32_t queued = regs_[AUD_REG_QUEUE_LENGTH - FIRST];
    if (queued & AUD_QUEUE_VALID)
        level += queued & AUD_QUEUE_LENGTH;
    for (const Frame &frame : frames_)
        level += frame.bytes;
    if (frame_on_ && playing_.length > 0)
        level += playing_.bytes * (playing_.length - played_) / playing_.length;
    // Stream bytes wait for more only while more can come or something still plays.
    if (level > 0)
        level += es_.size();
    return uint32_t(std::min<uint64_t>(level, 0xFFFFFFFF));
}

// Decides whether the tick goes on. Loose bytes in es_ do not count on their own, as without
// decoding nothing would use them up.
bool AudioDecoder::active() const
{
    return decoding() || frame_on_ || !frames_.empty() || tone_on() ||
           queue2_at_ < queue2_.size() || (regs_[AUD_REG_QUEUE_LENGTH - FIRST] & AUD_QUEUE_VALID);
}

// Starts the tick again after an idle spell. The time spent idle is not rendered: rendered_ jumps
// to now, and the maximum keeps it from moving back over samples already given out.
void AudioDecoder::activity()
{
    if (tick_.scheduled() || !active())
        return;
    rendered_ = std::max(rendered_, sample_of(clock_.now()));
    tick_.schedule_in(TICK);
}

// Drops everything between input and output, along with the codec's and resampler's history, so
// that the next stream does not continue the old one. es_ and marks_ are cleared together because
// marks hold positions in that byte stream; es_position_ may run on. Samples for mixing in queue2_
// and a running tone are not touched.
void AudioDecoder::reset_stream()
{
    es_.clear();
    marks_.clear();
    frames_.clear();
    pes_.clear();
    pes_started_ = false;
    frame_on_ = false;
    valid_run_ = 0;
    locked_ = false;
    far_reported_ = false;
    in_sync_ = false;
    holding_ = false;
    clip_entry_taken_ = false;
    clip_start_ = true;
    tag_left_ = 0;
    codec_->flush();
    resampler_->reset();
}

// Stops decoding until a write of the reset register or the end of an instruction download clears
// the error.
void AudioDecoder::inject_error()
{
    error_ = true;
    set_state(AUD_EVENT_ERRORS);
}

// ---- Input

void AudioDecoder::receive(const PacketBurst &burst)
{
    // In clip mode the input comes from guest memory, so packets are dropped.
    if (stream_lost_ || (r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP))
        return;
    for (size_t i = 0; i < burst.count; ++i)
        take_packet(burst.data + i * TS_PACKET_SIZE);
}

bool AudioDecoder::ready_for(const uint8_t *) const
{
    if (stream_lost_ || (r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) || !decoding())
        return true; // nothing to wait for: the packets are not taken
    // A packet's payload is at most 188 - 4 = 184 bytes, so the answer is yes up to 65536 - 184 =
    // 65352 waiting bytes.
    return es_.size() + (TS_PACKET_SIZE - 4) <= MAX_STREAM_BYTES;
}

size_t AudioDecoder::ready_count(const uint8_t *, size_t count) const
{
    if (stream_lost_ || (r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) || !decoding())
        return count; // as ready_for(): nothing to wait for
    // An empty count also returns here because the clamp below needs an upper bound of at least 1.
    if (count == 0 || es_.size() + (TS_PACKET_SIZE - 4) > MAX_STREAM_BYTES)
        return 0;
    // A packet adds at most its payload to the stream, and once what a PES header under way holds.
    const size_t room = MAX_STREAM_BYTES - es_.size();
    // With 60000 bytes waiting and 100 held in pes_, the room is 5536 and (5536 - 100) / 184 gives
    // 29 packets. The lower bound of 1 keeps the answer in step with ready_for(), which has the
    // same test as above.
    const size_t sure = room > pes_.size() ? (room - pes_.size()) / (TS_PACKET_SIZE - 4) : 0;
    return std::clamp<size_t>(sure, 1, count);
}

void AudioDecoder::take_packet(const uint8_t *bytes)
{
    const TsPacket packet(bytes);
    // A new PID means another stream, whose bytes must not be joined to the old ones. This is done
    // even while decoding is off.
    if (packet.pid() != pid_) {
        pid_ = packet.pid();
        reset_stream();
    }
    if (!decoding() || !packet.has_payload() || packet.has_error())
        return;
    const std::span<const uint8_t> payload = packet.payload();
    if ((r(AUD_REG_CONTROL0) & AUD_CTL0_TYPE) == AUD_CTL0_TYPE_ES) {
        store_es(payload.data(), payload.size());
        return;
    }
    // A unit start begins a new PES packet and discards a header still incomplete. Payload before
    // the first start is dropped, as its header was not seen.
    if (packet.starts_unit()) {
        pes_.clear();
        pes_started_ = true;
        pes_wanted_ = false;
    } else if (!pes_started_) {
        return;
    }
    take_pes_bytes(payload.data(), payload.size());
}

// Collects bytes in pes_ until the header is complete, as it may be split over several packets;
// after that the payload goes straight to store_es() until the next unit start.
void AudioDecoder::take_pes_bytes(const uint8_t *data, size_t size)
{
    if (pes_wanted_) {
        store_es(data, size);
        return;
    }
    pes_.insert(pes_.end(), data, data + size);
    if (pes_.size() < PES_FIXED_HEADER_BYTES)
        return;
    const uint32_t id_word = r(AUD_REG_STREAM_ID);
    const uint8_t mask = uint8_t(id_word >> 8);
    // The low byte of the register is the wanted stream id and the next byte tells which bits
    // count. With 0xE0C0, id 0xC5 passes (0xC5 & 0xE0 = 0xC0) and 0xBD does not. A refused packet
    // is ignored up to the next unit start.
    if (!pes_has_start_code(pes_.data()) || (pes_[3] & mask) != (uint8_t(id_word) & mask)) {
        pes_started_ = false;
        return;
    }
    const size_t header = pes_header_bytes(pes_.data());
    if (pes_.size() < header)
        return;
    // es_position_ is the stream position of es_[0], so the sum is where this packet's first
    // payload byte will land. The mark must be in place before store_es(), which decodes at once
    // and would otherwise start the frame without its PTS.
    if (uint64_t pts; pes_header_pts(pes_.data(), &pts))
        marks_.push_back({es_position_ + es_.size(), pts});
    pes_wanted_ = true;
    const std::vector<uint8_t> rest(pes_.begin() + long(header), pes_.end());
    pes_.clear();
    store_es(rest.data(), rest.size());
}

void AudioDecoder::store_es(const uint8_t *data, size_t size)
{
    const bool clip = r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP;
    // Packet bytes beyond the limit are dropped. A clip entry is taken whole, its intake being
    // held back in take_queue_entry(). The inner minimum keeps the unsigned subtraction from
    // wrapping.
    if (!clip)
        size = std::min(size, MAX_STREAM_BYTES - std::min(MAX_STREAM_BYTES, es_.size()));
    es_.insert(es_.end(), data, data + size);
    decode();
}

// Tried when an entry is written and again at each tick, until the input is low enough and
// decoding is on.
void AudioDecoder::take_queue_entry()
{
    uint32_t &length = r(AUD_REG_QUEUE_LENGTH);
    if (!(length & AUD_QUEUE_VALID) || !(r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) ||
        es_.size() >= CLIP_TAKE_BELOW || !decoding())
        return;
    const uint32_t bytes = length & AUD_QUEUE_LENGTH;
    const uint8_t *data = memory_(r(AUD_REG_QUEUE_ADDRESS), bytes);
    // The entry is used up before its memory is checked, so a bad address is reported once instead
    // of at every tick, and the end of the queue can still be signalled.
    length &= ~AUD_QUEUE_VALID;
    clip_entry_taken_ = true;
    if (!data) {
        bus_.guest_error("audio decoder: clip queue entry outside memory");
        return;
    }
    store_es(data, bytes);
}

// Copies the entry at once into queue2_ as big-endian 16-bit samples, appended to those not yet
// mixed; an odd last byte is left out.
void AudioDecoder::take_queue2_entry()
{
    uint32_t &length = r(AUD_REG_QUEUE_LENGTH);
    const uint32_t bytes = length & AUD_QUEUE_LENGTH;
    const uint8_t *data = memory_(r(AUD_REG_QUEUE_ADDRESS), bytes);
    length &= ~AUD_QUEUE_VALID;
    if (!data) {
        bus_.guest_error("audio decoder: queue 2 entry outside memory");
        return;
    }
    if (queue2_at_ >= queue2_.size()) {
        queue2_.clear();
        queue2_at_ = 0;
    }
    for (uint32_t i = 0; i + 1 < bytes; i += 2)
        queue2_.push_back(int16_t(data[i] << 8 | data[i + 1]));
}

// Three valid frames in a row give the lock and one event. A bad frame restarts the run but does
// not take the lock away; that is left to the timeout in tick() and to reset_stream().
void AudioDecoder::frame_found(bool valid)
{
    if (!valid) {
        valid_run_ = 0;
        return;
    }
    last_valid_ = clock_.now();
    if (++valid_run_ >= LOCK_FRAMES && !locked_ && !no_lock_) {
        locked_ = true;
        raise(AUD_EVENT_LOCKED);
    }
}

void AudioDecoder::skip_tag()
{
    // The check is made once per clip and needs the full ten header bytes; with fewer, clip_start_
    // stays set and decode() waits.
    if (clip_start_ && es_.size() >= ID3V2_HEADER_BYTES) {
        clip_start_ = false;
        if (es_[0] == 'I' && es_[1] == 'D' && es_[2] == '3') {
            // The tag size has seven bits in each of four bytes and leaves out header and footer:
            // 00 00 02 01 is 2 * 128 + 1 = 257, so 267 bytes are skipped, or 277 with a footer.
            uint64_t size = 0;
            for (int i = 6; i < 10; ++i)
                size = size << 7 | (es_[i] & 0x7F);
            const bool footer = es_[5] & 0x10;
            tag_left_ = ID3V2_HEADER_BYTES + size + (footer ? ID3V2_HEADER_BYTES : 0);
        }
    }
    // A tag may be longer than what has arrived; the remainder stays in tag_left_ for the next
    // calls.
    const size_t n = size_t(std::min<uint64_t>(tag_left_, es_.size()));
    es_.erase(es_.begin(), es_.begin() + long(n));
    es_position_ += n;
    tag_left_ -= n;
}

void AudioDecoder::decode()
{
    const bool ac3 = r(AUD_REG_CONTROL2) & AUD_CTL2_BASE_AC3;
    if (r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP) {
        skip_tag();
        if (clip_start_ || tag_left_ > 0) {
            activity();
            return;
        }
    }
    size_t at = 0;
    // Five bytes are what ac3_frame_bytes() looks at. When frames_ is full the rest stays in es_
    // until playback makes room, which in turn holds back the packet source through ready_for().
    while (decoding() && frames_.size() < MAX_FRAMES && at + 5 <= es_.size()) {
        const uint8_t *p = es_.data() + at;
        MpegAudioHeader header;
        size_t bytes = 0;
        if (ac3) {
            bytes = ac3_frame_bytes(p);
        } else if (MpegAudioHeader::parse(p, header)) {
            bytes = header.bytes;
        }
        if (bytes == 0) {
            // Not a header: the search moves on by one byte, and the gap ends the run of valid
            // frames.
            ++at;
            valid_run_ = 0;
            continue;
        }
        // The frame is not complete yet; its bytes stay at the front of es_ for the next call.
        if (at + bytes > es_.size())
            break;
        const uint64_t start = es_position_ + at;
        Frame frame;
        // A PTS belongs to the first frame that starts at or after its mark. With a mark at 500
        // and 417-byte frames at 480 and 897, the frame at 897 gets it. Of several marks passed,
        // the last one counts.
        while (!marks_.empty() && marks_.front().position <= start) {
            frame.has_pts = true;
            frame.pts = marks_.front().pts;
            marks_.pop_front();
        }
        frame.bytes = bytes;
        bool valid = true;
        if (ac3) {
            // AC-3 frames are timed but not decoded: each plays as 1536 samples of silence, and
            // its header stays 0.
            frame.samples.assign(AC3_SAMPLES * 2, 0);
            frame.length = AC3_SAMPLES;
        } else {
            frame.header = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            frame.rate = header.sample_rate;
            // With no listener the frame gets its length but no samples. The resampler counts it
            // just as if it were decoded, so timing does not depend on an output being set; the
            // empty samples vector marks it for set_output().
            if (!output_ && codec_->skip(p, header)) {
                frame.length = resampler_->length(header.samples, frame.rate);
            } else {
                std::vector<int16_t> stereo;
                valid = codec_->decode(p, header, stereo);
                if (valid) {
                    // The length is taken before the samples are moved away.
                    frame.length = resampler_->length(stereo.size() / 2, frame.rate);
                    frame.samples =
                        resampler_->convert(std::move(stereo), frame.rate, frame.length);
                }
            }
        }
        frame_found(valid);
        // Frames without length are kept out, because render() reads a first sample from any frame
        // it starts.
        if (valid && frame.length > 0)
            frames_.push_back(std::move(frame));
        at += bytes;
    }
    // Consumed bytes are removed once after the loop, and es_position_ moves with them so that
    // marks still match.
    es_.erase(es_.begin(), es_.begin() + long(at));
    es_position_ += at;
    activity();
}

// ---- Output

void AudioDecoder::set_output(Output output)
{
    if (output && !output_) {
        // The frames skipped so far are decoded now: those still to be heard get their samples.
        std::vector<Frame *> unheard;
        // The playing frame comes first, then the queue, which is the oldest-first order in which
        // catch_up() returns its frames.
        if (frame_on_ && playing_.samples.empty())
            unheard.push_back(&playing_);
        for (Frame &frame : frames_)
            if (frame.samples.empty())
                unheard.push_back(&frame);
        auto decoded = codec_->catch_up(unheard.size());
        // These frames were already counted by length(), so the count must go on; the filter has
        // seen none of them and starts afresh.
        resampler_->restart_filter();
        for (size_t i = 0; i < unheard.size() && i < decoded.size(); ++i) {
            // Fewer frames may come back than asked for, and they are the newest, so the lists are
            // matched at their ends: with 5 unheard and 3 decoded, the first decoded goes to
            // unheard[2].
            Frame &frame = *unheard[unheard.size() - decoded.size() + i];
            frame.samples =
                resampler_->convert(std::move(decoded[i].first), decoded[i].second, frame.length);
        }
        for (Frame *frame : unheard)
            frame->samples.resize(frame->length * 2); // silence where no data were kept
    }
    output_ = std::move(output);
}

void AudioDecoder::flush_output()
{
    // Without a scheduled tick there is nothing under way to bring up to now; activity() moves
    // rendered_ on when work begins.
    if (tick_.scheduled())
        render(sample_of(clock_.now()));
}

void AudioDecoder::power_off()
{
    flush_output();
    tick_.cancel();
}

void AudioDecoder::tick()
{
    // Rendering comes first because it frees places in frames_, which the clip entry and decode()
    // then refill. The test for the end of the queue follows, when it is known that nothing new
    // came in.
    render(sample_of(clock_.now()));
    take_queue_entry();
    decode();
    const bool clip = r(AUD_REG_CONTROL0) & AUD_CTL0_CLIP;
    if (clip && clip_entry_taken_ && !clip_busy() && !(r(AUD_REG_QUEUE_LENGTH) & AUD_QUEUE_VALID))
        set_state(AUD_EVENT_QUEUE_END);
    if (clock_.now() - last_valid_ > FRAMES_WINDOW) {
        locked_ = false;
        valid_run_ = 0;
    }
    if (active())
        tick_.schedule_in(TICK);
}

// Makes the next frame due at `stc` the playing one; false when the queue is empty or its head
// must wait. Frames without a PTS, or with sync switched off, start at once.
bool AudioDecoder::start_frame(uint64_t stc)
{
    while (!frames_.empty()) {
        Frame &head = frames_.front();
        if ((r(AUD_REG_CONTROL0) & AUD_CTL0_SYNC) && head.has_pts) {
            const int64_t ahead = clock_difference(head.pts, stc);
            // The frame's length in clock ticks: 1152 samples at 48000 Hz would be 2160. In sync,
            // a frame 500 ahead then plays, one 3000 ahead is held, one 1000 late plays and one
            // 2500 late is dropped.
            const int64_t length = int64_t(head.length) * 90000 / SAMPLE_RATE;
            if (ahead > FAR_TICKS || ahead < -FAR_TICKS) {
                // Reported once until a frame is in time again, with the loss of sync added if
                // there was any. The frame itself is then played without regard to its PTS.
                if (!far_reported_)
                    raise(AUD_EVENT_PTS_FAR | (in_sync_ ? AUD_EVENT_SYNC_LOST : 0));
                far_reported_ = true;
                in_sync_ = false;
            } else if (ahead > 0 && (!in_sync_ || holding_ || ahead > length)) {
                // Playing in sync, the next frame follows straight on while it is due within
                // its own length, as a late one does: the clock and the output's sample clock
                // part by rounding and by an oscillator off its nominal rate. A frame further
                // ahead is held until it is due.
                holding_ = true;
                return false;
            } else if (ahead < -length) {
                frames_.pop_front(); // late
                continue;
            } else {
                in_sync_ = true;
                holding_ = false;
                far_reported_ = false;
            }
        }
        playing_ = std::move(head);
        frames_.pop_front();
        played_ = 0;
        frame_on_ = true;
        if (playing_.has_pts)
            last_pts_ = playing_.pts;
        // Shows the guest the header of the frame now starting, most significant byte first. It is
        // 0 for AC-3, which leaves memory as it was.
        if (playing_.header) {
            const uint32_t address = r(AUD_REG_SEGMENT1) * 128 +
                                     (r(AUD_REG_OFFSET_ADDRESS) & 63) * 4096 +
                                     AUD_FRAME_HEADER_OFFSET;
            if (uint8_t *p = memory_(address, 4)) {
                for (int i = 0; i < 4; ++i)
                    p[i] = uint8_t(playing_.header >> (24 - 8 * i));
            }
        }
        return true;
    }
    return false;
}

// Each attenuation step halves the tone: the peak of 16384 becomes 4096 at 2. The phase is kept
// between 0 and 1 and carries over from block to block, so the sine has no jumps at their edges.
void AudioDecoder::mix_tone(int32_t &left, int32_t &right)
{
    const unsigned attenuation =
        r(AUD_REG_TONE) >> AUD_TONE_ATTENUATION_SHIFT & AUD_TONE_ATTENUATION;
    const int32_t value =
        int32_t(std::lround(TONE_LEVEL * std::sin(2 * M_PI * tone_phase_))) >> attenuation;
    tone_phase_ += tone_step_;
    tone_phase_ -= std::floor(tone_phase_);
    left += value;
    right += value;
}

void AudioDecoder::mix_queue2(int32_t &left, int32_t &right)
{
    if (!(r(AUD_REG_CONTROL0) & AUD_CTL0_PCM_MIX) || queue2_at_ + 1 >= queue2_.size())
        return;
    left += queue2_[queue2_at_++];
    right += queue2_[queue2_at_++];
}

// Produces the samples from rendered_ up to but not including `until`; a time already rendered
// does nothing.
void AudioDecoder::render(uint64_t until)
{
    if (until <= rendered_)
        return;
    const uint64_t first = rendered_;
    // A tone sounds in the samples before its event's time, which may fall inside this block:
    // sample n is before it while n * SECOND / SAMPLE_RATE < tone_until_.
    const uint64_t tone_end =
        tone_until_ > 0
            ? (uint64_t(tone_until_) * SAMPLE_RATE + uint64_t(SECOND) - 1) / uint64_t(SECOND)
            : 0;
    const bool mixing = (r(AUD_REG_CONTROL0) & AUD_CTL0_PCM_MIX) && queue2_at_ + 1 < queue2_.size();
    if (!output_) {
        play_unheard(first, until, tone_end, mixing);
        return;
    }
    if (!frame_on_ && frames_.empty() && tone_end <= first && !mixing) {
        // Nothing to play, sound or mix: silence, without going sample by sample.
        block_.assign(size_t(until - first) * 2, 0);
        rendered_ = until;
        if (output_)
            output_(first, block_.data(), block_.size() / 2);
        return;
    }
    // The STC is read once for the first sample and advanced by sample count from there, so frame
    // starts fall at the right sample inside the block.
    const uint64_t stc0 = stc_at(time_of(first));
    block_.resize(size_t(until - first) * 2);
    int16_t *out = block_.data();
    const uint32_t front = r(AUD_REG_ATTENUATION_FRONT);
    const int32_t gain_left = gain_of(front >> AUD_ATTENUATION_LEFT_SHIFT);
    const int32_t gain_right = gain_of(front);
    for (uint64_t n = first; n < until; ++n) {
        int32_t left = 0;
        int32_t right = 0;
        const uint32_t control1 = r(AUD_REG_CONTROL1);
        const uint32_t control2 = r(AUD_REG_CONTROL2);
        if (frame_on_ && played_ < playing_.length && !(control2 & AUD_CTL2_PAUSE) &&
            n >= tone_end &&
            !((r(AUD_REG_CONTROL0) & AUD_CTL0_PCM_MIX) && queue2_at_ + 1 < queue2_.size())) {
            // A stretch of the frame with nothing to decide at each sample: no frame to start, no
            // tone, nothing to mix; the same steps as below in a loop of their own, which at full
            // level on both sides, or muted, is a copy or a fill.
            const auto run = size_t(std::min<uint64_t>(until - n, playing_.length - played_));
            const bool mute = (control1 & AUD_CTL1_MUTE) || (control2 & AUD_CTL2_MUTE);
            const int16_t *from = playing_.samples.data() + played_ * 2;
            int16_t *to = out + (n - first) * 2;
            if (mute) {
                std::fill(to, to + 2 * run, int16_t(0));
            } else if (gain_left == 1 << 15 && gain_right == 1 << 15 &&
                       !(control1 & (AUD_CTL1_LEFT_ONLY | AUD_CTL1_RIGHT_ONLY))) {
                std::copy(from, from + 2 * run, to); // full level: the samples as they are
            } else {
                const bool left_only = control1 & AUD_CTL1_LEFT_ONLY;
                const bool right_only = !left_only && (control1 & AUD_CTL1_RIGHT_ONLY);
                for (size_t k = 0; k < run; ++k) {
                    int32_t in_left = from[2 * k], in_right = from[2 * k + 1];
                    in_right = left_only ? in_left : in_right;
                    in_left = right_only ? in_right : in_left;
                    to[2 * k] = int16_t(std::clamp(in_left * gain_left >> 15, -32768, 32767));
                    to[2 * k + 1] = int16_t(std::clamp(in_right * gain_right >> 15, -32768, 32767));
                }
            }
            played_ += run;
            if (played_ >= playing_.length)
                frame_on_ = false;
            // The loop itself adds the last one.
            n += run - 1;
            continue;
        }
        // Pause leaves the frame and its position where they are. Mute, further down, silences
        // samples that have been used up, so playback time goes on.
        if (!(control2 & AUD_CTL2_PAUSE)) {
            if (!frame_on_ && !frames_.empty())
                start_frame((stc0 + (n - first) * 90000 / SAMPLE_RATE) & CLOCK_MASK);
            if (frame_on_) {
                left = playing_.samples[played_ * 2];
                right = playing_.samples[played_ * 2 + 1];
                if (++played_ >= playing_.length)
                    frame_on_ = false;
            }
        }
        if ((control1 & AUD_CTL1_MUTE) || (control2 & AUD_CTL2_MUTE))
            left = right = 0;
        if (control1 & AUD_CTL1_LEFT_ONLY)
            right = left;
        else if (control1 & AUD_CTL1_RIGHT_ONLY)
            left = right;
        // The product stays within 2^30 and fits 32 bits. Tone and mixed samples are added after
        // mute and gain, so neither affects them, and the sums need the clamp below.
        left = left * gain_left >> 15;
        right = right * gain_right >> 15;
        if (n < tone_end)
            mix_tone(left, right);
        mix_queue2(left, right);
        out[(n - first) * 2] = int16_t(std::clamp(left, -32768, 32767));
        out[(n - first) * 2 + 1] = int16_t(std::clamp(right, -32768, 32767));
    }
    rendered_ = until;
    // block_ is used again by the next render, so the samples are good for the duration of the
    // call; the count is in stereo pairs.
    if (output_)
        output_(first, block_.data(), block_.size() / 2);
}

// Must leave frames, PTS, events, tone phase and the mixing position as render() would, so that
// the guest reads the same registers and an output set later joins at the right place.
void AudioDecoder::play_unheard(uint64_t first, uint64_t until, uint64_t tone_end, bool mixing)
{
    // Sample by sample only where render decides something at a sample: a frame to start (or
    // held until it is due) and a tone's phase; the rest in whole stretches.
    if (!(r(AUD_REG_CONTROL2) & AUD_CTL2_PAUSE)) {
        const uint64_t stc0 = stc_at(time_of(first));
        for (uint64_t n = first; n < until;) {
            if (!frame_on_) {
                if (frames_.empty())
                    break;
                if (!start_frame((stc0 + (n - first) * 90000 / SAMPLE_RATE) & CLOCK_MASK)) {
                    // The head frame is held; it is asked again at the next sample, one step
                    // further on the clock.
                    ++n;
                    continue;
                }
            }
            const uint64_t take = std::min<uint64_t>(until - n, playing_.length - played_);
            played_ += size_t(take);
            n += take;
            if (played_ >= playing_.length)
                frame_on_ = false;
        }
    }
    for (uint64_t n = first; n < std::min(until, tone_end); ++n) {
        int32_t left = 0, right = 0;
        // The values are thrown away; the call is made for the phase it advances.
        mix_tone(left, right);
    }
    // Whole pairs are passed over: for 480 samples with 300 pairs left, the index moves by 600.
    // `mixing` ensures that the index is below the size, so the difference does not wrap.
    if (mixing)
        queue2_at_ +=
            2 * size_t(std::min<uint64_t>(until - first, (queue2_.size() - queue2_at_) / 2));
    rendered_ = until;
}

} // namespace sim
