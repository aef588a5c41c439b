// Model of the chip's MPEG audio decoder and its output to the TV socket.
//
// Modelled: the device-control registers 0x1A0-0x1BF; the instruction download (Inst Data is
// taken only while Audio Control 0 bit 0x8 is set, and a download must start with bit 0x40
// clear); the input from the audio path of demultiplexer core 0, PES packets whose stream id
// matches Stream ID's id under its mask, or in clip mode the clip queue (Queued Address and
// Queued Length); decoding of MPEG audio layers I, II and III through libavcodec; AC-3 sync frames,
// which are found and counted but play as silence; the header of the frame being played, written
// to segment 1 + (Offset Address & 63) * 4 KB + 8; presentation of each frame when the STC reaches
// its PTS while Audio Control 0 bit 0x200 is set, else as soon as the one before has been played;
// STC and PTS through the three-part access of DCRs 0x1A7 and 0x1AA, guarded by Decoder Status
// 0x2; the STC counting at 90 kHz from its last write on the system clock of demultiplexer core 0;
// mute (Audio Control 1 0x400 or Audio Control 2 0x4000), pause (Audio Control 2 0x8000), left or
// right only, the front attenuation; the tone generator; queue 2, whose PCM is mixed in while
// Audio Control 0 bit 0x800 is set; Interrupt Stat and Mask on UIC level 2.
//
// Not modelled: the rear and centre outputs, the microcode's content (any image of words is
// accepted), the data image in segment 1 and the rate buffer in segment 3 (the model buffers the
// stream itself), DSP Control's mixing parameters, Channel Status, AC-3 and PCM decoding.
//
// How the open points were read:
// - Output is 48 kHz 16-bit stereo; frames of another rate are resampled by libswresample, its
//   filter and phase running on from frame to frame, so that a run of frames lasts exactly as
//   long as at its own rate (each frame's length is rounded down, the rest carried to the next).
//   Attenuation is 1 dB a step, 63 silent; a tone is a sine at half full level, 6 dB quieter for
//   each step of its attenuation, and is mixed in after mute and attenuation, as is queue 2.
// - DSP Status: 0x2 while valid frames arrived within the last 100 ms, 0x4 from the third valid
//   frame in a row until frames stop or the stream or decoder is reset (its rise raises event
//   0x80000), 0x1 while no frame is being played.
// - A PTS more than one second from the STC raises 0x4000 once, with 0x8000 when the frames
//   before it were in sync; such a frame plays at once. In sync mode a frame more than one frame
//   late is dropped.
// - Interrupt Stat: reading returns the events and the state bits 0x200 (clip queue played out)
//   and 0x2020 (decoder error) and clears the events; a state bit raises the line when it comes
//   up. The error state lasts until DCR 0x1A3 is written or the instructions are loaded again.
// - A new PID in the packets, and every write of the audio path's PID register (also with the
//   same PID), starts the stream over: what waits is dropped and the lock must be won again.
// - At most 64 frames wait decoded, and 64 KB of stream undecoded; what does not fit is dropped.
//   A clip queue entry is taken once less than 32 KB of clip data wait.
// - In clip mode RB Fullness (bits 15-8) plus Working Length count the clip bytes taken in and
//   not yet heard: the queued entry, the bytes not yet decoded and those of the waiting frames and
//   of the rest of the playing one. Bytes that are no frame (an ID3v2 tag at the start of the
//   clip, a cut frame left when nothing more is queued) are skipped and not counted.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"
#include "platform/core/ts_port.h"

namespace sim
{

class AudioCodec;
class FrameResampler;

class AudioDecoder : DcrDevice, public PacketSink
{
public:
    static constexpr unsigned INT_LEVEL = 2;
    static constexpr unsigned SAMPLE_RATE = 48000;

    using Memory = std::function<uint8_t *(uint32_t address, uint32_t size)>;
    /// The 90 kHz system clock at a time (33 bits; only differences matter).
    using SystemClock = std::function<uint64_t(Time when)>;
    /// Receives the output: `frames` interleaved stereo samples of which the first plays at
    /// sample `first` (sample n plays at n / 48000 s of simulated time). Gaps are silence.
    using Output = std::function<void(uint64_t first, const int16_t *samples, size_t frames)>;

    AudioDecoder(Clock &clock, Bus &bus, IrqLine irq, Memory memory, SystemClock system_clock);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    /// Packets of the audio path.
    void receive(const PacketBurst &burst) override;
    /// While the stream input has no room for a packet's payload, the path holds its packets.
    bool ready_for(const uint8_t *packet) const override;
    size_t ready_count(const uint8_t *packets, size_t count) const override;
    /// A write of the path's PID register starts the stream over, as a new PID does.
    void selection_changed() override { reset_stream(); }

    uint32_t reg(uint32_t number) const { return regs_[number - FIRST]; }
    /// While no output is set, no one hears the decoder: frames whose decoding is sure without
    /// it are not decoded (the registers, events, timing and frame headers stay as they are),
    /// and an output set later hears them as if they had been.
    void set_output(Output output);
    /// Hands the output everything up to now.
    void flush_output();
    /// The chip loses its power, as in standby: the output is handed over up to now, and the
    /// decoder stops.
    void power_off();

    // Fault injection.
    /// The decoder reports its error pattern (Interrupt Stat 0x2020) until it is reset.
    void inject_error();
    /// From now on (or again, with false) no packet reaches the decoder.
    void lose_stream(bool lost = true) { stream_lost_ = lost; }
    /// DSP Status 0x4 never comes up.
    void refuse_lock(bool refuse = true) { no_lock_ = refuse; }

private:
    static constexpr uint32_t FIRST = 0x1A0;

    struct Frame {
        std::vector<int16_t> samples; ///< 48 kHz stereo; none while no one listens
        size_t length = 0;            ///< stereo samples at 48 kHz
        unsigned rate = 0;            ///< of the frame's own samples
        uint32_t header = 0;
        size_t bytes = 0; ///< of the stream
        bool has_pts = false;
        uint64_t pts = 0;
    };
    struct PtsMark {
        uint64_t position; ///< of the first byte, counted in stream bytes taken
        uint64_t pts;
    };
    struct ClockAccess {
        bool reading = false;
        unsigned part = 0; ///< the next of the three parts
        uint64_t value = 0;
    };

    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;
    uint32_t &r(uint32_t number) { return regs_[number - FIRST]; }
    uint32_t r(uint32_t number) const { return regs_[number - FIRST]; }

    uint32_t clock_read(uint32_t number);
    void clock_write(uint32_t number, uint32_t value);
    void write_control0(uint32_t value);
    void raise(uint32_t events);
    void update();
    uint64_t stc_at(Time when) const;
    bool decoding() const;
    void reset_stream();
    void activity();

    // Input.
    void take_packet(const uint8_t *packet);
    void take_pes_bytes(const uint8_t *data, size_t size);
    void store_es(const uint8_t *data, size_t size);
    void take_queue_entry();
    void decode();
    void frame_found(bool valid);

    // Output.
    void tick();
    void render(uint64_t until);
    /// What `render` does to the decoder's state, for no one to hear; `tone_end` and `mixing`
    /// as render finds them.
    void play_unheard(uint64_t first, uint64_t until, uint64_t tone_end, bool mixing);
    bool start_frame(uint64_t stc);
    void mix_tone(int32_t &left, int32_t &right);
    void set_state(uint32_t bits);
    uint32_t dsp_status() const;
    bool clip_busy() const;
    /// Clip bytes taken in and not yet heard.
    uint32_t clip_level() const;
    void skip_tag();
    bool tone_on() const { return clock_.now() < tone_until_; }
    bool active() const;
    void take_queue2_entry();
    void mix_queue2(int32_t &left, int32_t &right);

    Clock &clock_;
    Bus &bus_;
    IrqLine irq_;
    Memory memory_;
    SystemClock system_clock_;
    Output output_;
    Event tick_;
    std::unique_ptr<AudioCodec> codec_;
    std::unique_ptr<FrameResampler> resampler_;

    std::array<uint32_t, 0x20> regs_{};
    uint32_t events_ = 0;
    uint32_t states_ = 0;
    bool downloaded_ = false;
    uint32_t download_words_ = 0;
    ClockAccess stc_access_;
    ClockAccess pts_access_;
    uint64_t stc_base_ = 0;
    uint64_t stc_anchor_ = 0;
    bool stream_lost_ = false;
    bool no_lock_ = false;
    bool error_ = false;

    // Input.
    std::vector<uint8_t> pes_;
    bool pes_started_ = false;
    bool pes_wanted_ = false;
    uint16_t pid_ = 0x1FFF;
    std::vector<uint8_t> es_;  ///< stream bytes not yet decoded
    uint64_t es_position_ = 0; ///< of es_[0]
    std::deque<PtsMark> marks_;
    bool clip_entry_taken_ = false;
    bool clip_start_ = true; ///< the next clip bytes may begin with an ID3v2 tag
    uint64_t tag_left_ = 0;  ///< bytes of an ID3v2 tag still to skip
    std::deque<Frame> frames_;
    unsigned valid_run_ = 0;
    Time last_valid_ = -SECOND;
    bool far_reported_ = false;
    bool in_sync_ = false;
    bool holding_ = false; ///< a frame further ahead than its length waits until it is due
    bool locked_ = false;
    uint64_t last_pts_ = 0;

    // Output.
    uint64_t rendered_ = 0; ///< the next sample to render
    Frame playing_;
    size_t played_ = 0; ///< samples (stereo pairs) of playing_ done
    bool frame_on_ = false;
    Time tone_until_ = 0;
    double tone_phase_ = 0;
    double tone_step_ = 0;
    std::vector<int16_t> queue2_; ///< PCM waiting to be mixed in
    size_t queue2_at_ = 0;
    std::vector<int16_t> block_;
};

} // namespace sim
