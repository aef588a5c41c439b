// Model of the chip's MPEG-2 video decoder and the OSD plane registers of its video unit.
//
// Modelled: the device-control registers 0x140-0x17F (Interrupt Stat read-only, Command write-
// only, Clip Work Addr and Len read-only); decoder addresses through the eight segment entries;
// the 4096-word microcode store, written while I-Store W-Prot is 1 and read back as the 16-bit
// word; the command interface, busy from the write of Command Status 1 until the command is done;
// STC and PTS, the STC counting at 90 kHz from its last write on the system clock of the
// demultiplexer's core 0; Interrupt Stat and Mask (a read returns and clears the events; the line
// is up while Stat AND Mask is not 0). The video path of demultiplexer core 0 feeds it packets: the
// PES payload goes into the rate buffer, which the decoder empties through libavcodec's MPEG-2
// decoder. Each decoded picture waits in the decoder until it is shown: when the STC reaches its
// PTS, or one picture per frame period while Video Control 0x10 (free run) is set. Showing a
// picture writes it into the next of the three frame buffers, unless Display Mode 0x30 holds the
// shown one (except the first picture after a PID change, below). Commands 0 (play), 2 (freeze), 7
// (stop), 8 (rate-buffer reset), 9, 13 and 16 act; the events are 0x1000 per sequence header (after
// the user-data words 0x1F5 and 0x1F6 are written), 0x04000000 per sequence display extension,
// 0x10000000 at the first picture decoded after a play or a rate-buffer reset, 0x400 per picture
// shown, with 0x08000000 when the picture came with a PTS of its own, 0x01000000 with 0x8000 at the
// first picture after the path's PID changed (in the packets, or by a write of the path's PID
// register, also with the same PID), 0x40000000 when a stop is done (with 0x400 for the picture it
// holds, once one was shown), 0x8 when a picture's PTS lies more than two seconds behind the STC or
// more than three ahead of it: such a picture is shown at the frame rate all the same, as a stream
// without a clock reference (a playback) needs. A picture nearer ahead waits for its time: after a
// rate-buffer reset with the STC set from the shown picture, the next pictures come as far ahead as
// the flushed data reached, over two seconds of a 1 Mbit/s stream. Showing a picture writes its PTS
// at user-data bytes 0x181-0x185 (the PES-header area at 0x180) and its coding type in bits 7-5 of
// byte 0x1FA (byte 6 of the picture-information area at 0x1F4: 1 I, 2 P, 3 B). Such a PID change
// starts the decoder over on the new data: what the rate buffer still held, the PES packet under
// way and the pictures decoded but not yet shown are dropped (the shown one stays in its frame
// buffer), so the first picture after the change is the new stream's. That picture replaces the
// shown one even while Display Mode 0x30 holds it: the hold keeps a stream's picture against the
// pictures that follow it, not against another stream's, and a plane shown on its 0x01000000 shows
// the new stream, never the held picture of the old one.
//
// Trick play: command 3 plays fast, parameter 0 0x8000, 0xC000, 0xE000 and any other value for
// 2, 4, 6 and 8 times the speed: the decoder takes that many pictures per frame period and shows
// the last of them. Command 4 plays slow: each picture stays for 2 x parameter 0 frame periods
// (at least one). Both show pictures at the frame rate whatever the STC. Command 2 freezes: the
// shown picture stays and Video Control bit 0 is cleared at the next frame period. After a
// freeze, and after a stop (command 7), each write of Video Control that sets bit 0 (from clear)
// shows the next picture in display order once one is decoded, and clears bit 0 again; the
// decoder takes no more data than that picture needs. Commands 0, 3 and 4 end the freeze. A
// rate-buffer reset (command 8, whatever its mask) takes the rate buffer's size from Rate Buff
// Size anew.
//
// Clips and the still plane: while Video Control 0x800 is set the path's packets are ignored and
// the decoder takes its data from the clip queue: a write of Clip Queue Len with 0x80000000 queues
// that many bytes from the start of the rate buffer plus Clip Queue Addr; the register reads
// 0x20000000 as well until they are decoded (1 ms later), and 0 afterwards. Command 14 starts a
// clip over; the entry marked 0x40000000 ends the picture, which then replaces the shown one,
// whatever the Display Mode hold (entries of more than 16 MB together are dropped with a guest
// error). The still player takes the picture whole at that entry and
// scales one smaller than the screen (720 by the Display Mode standard's lines) to it; a larger
// one, a damaged sequence header, a picture whose slices end before its last macroblock row and
// data without a sequence header (still_check.h) are refused with one guest-error line, and the
// shown picture stays. Command 10 turns the still plane on and command 11 (parameters
// x, y) places the next queued picture, at its own size (refused as above), into the shown frame
// buffer at (x, y);
// each raises 0x80000000 when done, the second after writing the picture's width << 16 | height
// to user-data word 0x100 and x << 16 | y to 0x104. Command 12 (x, y, width, height) paints that
// rectangle black.
//
// VBI teletext: while Interrupt Mask holds 0x80, or a field's TTX Control (0x157) is not 0, the
// decoder raises event 0x80 at the start of every field (fields.h: 20 ms, the parity that DENC0's
// "TTX request" shows). 1.4 ms into the field, when its VBI lines are over, it sends what that
// field's buffer holds: DCR 0x16C gives the buffers of field 0 (bits 16-30) and field 1 (bits 0-14)
// as decoder addresses / 128; the buffer holds lines of 48 bytes (0xAA 0xAA run-in, framing code,
// 42 packet bytes, 3 zero bytes); line i goes out on VBI line (Transp Delay bits 0-7) + i when bit
// i of the field's TTX Control is set and the line starts with the run-in. A write of TTX Control
// sets field 1's word while VBI Control bit 0x100 is set, else field 0's. At most 17 lines, none
// past line 22 (the end of the blanking interval) and none past the buffer, whose size is the
// distance of the two buffers (or 1440 bytes per line of VBI Control bits 0-4 when they meet).
// What goes out is kept for tests (vbi_capture). Not modelled: raw VBI samples, closed captions,
// wide-screen signalling and the meaning of MEM Control bit 0x4 (kept as written).
//
// Not modelled: the MEM registers, event 0x4 and the meaning of the rate-buffer reset masks (every
// reset is a whole one); commands not listed complete without effect and are reported as guest
// errors.
//
// How the open points were read:
// - Decoding runs while a play command was last and Video Control bit 0x1 is set. The decoder
//   keeps at most four decoded pictures (fast play: four more than it takes per frame period);
//   beyond that it leaves data in the rate buffer, and what does not fit there is dropped. A
//   command takes 20 us.
// - A frame buffer holds the picture scaled to 720 pixels by the lines of the Display Mode
//   standard (576 with 0x400, else 480): luma bytes, then Cb/Cr byte pairs for each two pixels of
//   every second line, at the offsets of the frame-buffer block's layout for that standard. The
//   real chip scales on the way out; the model does it once on the way in.
// - FIFO Data's low 16 bits count the bytes the decoder took from the rate buffer.
// - The OSD registers 0x15A, 0x15C, 0x16D/0x16E and 0x17A are kept here; a plane takes the
//   addresses of its indirect registers when a write of its control register ends the loading
//   (clears the loading bit that was set).
//
// Pictures are decoded when someone looks: the decoder works out every picture, its order, time
// stamp, coding type and what the firmware sees of it (VideoCodec on demand), but a picture shown
// gets its pixels into the frame buffer only when they are read: by the display (a screenshot,
// the live page, a test), before the still plane or a black rectangle is drawn over it, at a step
// of a frozen or stopped decoder, and before a jump in the stream drops the data it is decoded
// from. Until then the frame buffer keeps marks, every kilobyte, that tell whether something
// else wrote there meanwhile (the firmware clears the frame buffers and lends their memory out):
// the picture goes only where they are whole. With `decode_all` every picture is decoded as it
// comes, as the chip does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/chip/video/video_codec.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/irq.h"
#include "platform/core/ts_port.h"

namespace sim
{

class VideoDecoder : DcrDevice, public PacketSink
{
public:
    static constexpr unsigned INT_LEVEL = 3;
    static constexpr unsigned SCREEN_WIDTH = 720;

    /// The bytes behind a range of bus addresses; null when the range is not all memory.
    using Memory = std::function<uint8_t *(uint32_t address, uint32_t size)>;
    /// The 90 kHz system clock at a time (33 bits; only differences matter).
    using SystemClock = std::function<uint64_t(Time when)>;

    /// The picture the video plane shows: luma rows of `width` bytes, then chroma rows of `width`
    /// bytes (Cb, Cr pairs) for every second line. Null pointers while there is none.
    struct Picture {
        const uint8_t *luma = nullptr;
        const uint8_t *chroma = nullptr;
        unsigned width = 0;
        unsigned lines = 0;
        unsigned aspect_code = 0; ///< of the sequence header: 2 4:3, 3 16:9
        uint64_t pts = 0;
    };

    /// Addresses a plane took at its last load.
    struct PlaneAddresses {
        uint32_t block = 0;
        uint32_t pixels = 0;
        uint32_t chroma = 0;
    };
    enum class Plane { Cursor, Graphics, Still };

    VideoDecoder(Clock &clock, Bus &bus, IrqLine irq, Memory memory, SystemClock system_clock,
                 bool decode_all = false);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    /// Packets of the video path.
    void receive(const PacketBurst &burst) override;
    /// While the rate buffer has no room for a packet's payload, the path holds its packets.
    bool ready_for(const uint8_t *packet) const override;
    size_t ready_count(const uint8_t *packets, size_t count) const override;
    /// A write of the path's PID register: the decoder starts over on the data that follows.
    void selection_changed() override { restart_stream(); }

    /// The registers as they are, for the display.
    uint32_t reg(uint32_t number) const { return regs_[number - FIRST]; }
    /// The shown picture, decoded now if it was not yet.
    Picture picture() const;
    PlaneAddresses plane(Plane plane) const { return planes_[static_cast<size_t>(plane)]; }
    uint8_t *memory(uint32_t address, uint32_t size) const { return memory_(address, size); }
    /// A decoder address as a bus address; 0 when no segment holds it.
    uint32_t physical(uint32_t decoder_address) const;

    /// Pictures decoded and not yet shown, for benchmarks.
    size_t pictures_waiting() const { return queue_.size(); }
    /// Pictures whose pixels were decoded because someone looked, with the ones decoded on the
    /// way to them, for benchmarks.
    uint64_t pictures_decoded_on_demand() const;
    /// One teletext line sent in the VBI of the analogue output.
    struct VbiLine {
        unsigned field = 0;
        Time time = 0;
        unsigned line = 0;
        std::array<uint8_t, 43> bytes{}; ///< framing code and the 42 packet bytes
    };
    static constexpr size_t VBI_CAPTURE_LINES = 4096; ///< the newest lines kept
    const std::deque<VbiLine> &vbi_capture() const { return vbi_; }
    void clear_vbi_capture() { vbi_.clear(); }

    /// The command words completed so far, for tests.
    const std::vector<uint32_t> &completed_commands() const { return completed_; }

    /// Fault injection: microcode word `index` reads back with bit 16 set.
    void corrupt_microcode_word(unsigned index) { corrupt_word_ = index; }
    /// Fault injection: raises events as if the decoder had seen them.
    void inject_events(uint32_t events) { raise(events); }
    /// Fault injection: every later command stays busy.
    void stick_commands() { stuck_ = true; }
    /// Fault injection: FIFO Data keeps the count it has now, as if the decoder took no more data.
    void freeze_fifo_data() { frozen_fifo_ = uint32_t(taken_ & 0xFFFF); }

private:
    static constexpr uint32_t FIRST = 0x140;
    static constexpr unsigned QUEUED_PICTURES = 4;

    struct Queued {
        std::vector<uint8_t> luma;
        std::vector<uint8_t> chroma;
        unsigned lines = 0;
        unsigned aspect_code = 0;
        uint64_t pts = 0;
        bool far_reported = false;
        bool own_pts = false;     ///< the PTS came with the stream, not counted on
        unsigned type = 0;        ///< 1 I, 2 P, 3 B
        VideoCodec::Frame pixels; ///< without them when the picture is decoded on demand
    };
    /// A frame buffer's picture that is not yet decoded into it.
    struct Pending {
        bool set = false;
        VideoCodec::Frame frame;
        uint64_t mark = 0;
    };
    /// How pictures are shown: at their PTS (or free running), fast, slow, or one by one.
    enum class Trick { Normal, Fast, Slow, Frozen, Held };
    struct PtsMark {
        uint64_t position; ///< of the first byte, counted from the last rate-buffer reset
        uint64_t pts;
    };

    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;
    uint32_t &r(uint32_t number) { return regs_[number - FIRST]; }
    uint32_t r(uint32_t number) const { return regs_[number - FIRST]; }

    void start_command();
    void take_clip_entry();
    void place_still(const uint8_t *data, size_t size);
    /// True, with a guest error, when the still player does not take the picture.
    bool still_refused(const uint8_t *data, size_t size, unsigned lines);
    void show_clip(const std::vector<uint8_t> &luma, const std::vector<uint8_t> &chroma,
                   unsigned lines);
    void paint_black(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void complete_command();
    void reset_rate_buffer();
    void restart_stream();
    void raise(uint32_t events);
    void update();
    uint64_t stc_now() const;
    void load_plane(uint32_t control_before, uint32_t control_after);
    void schedule_fields();
    void field_start();
    void send_vbi();

    // Stream.
    void take_packet(const uint8_t *packet);
    bool store_whole_payload(const uint8_t *packet);
    void take_pes_bytes(const uint8_t *data, size_t size);
    void store_es(const uint8_t *data, size_t size);
    void decode();
    void scan_headers(const uint8_t *data, size_t size);
    void on_header(uint8_t code, const uint8_t *body, size_t size);
    bool running() const;
    size_t queue_limit() const;
    void tick();
    void tick_normal();
    void show(Queued &picture);
    uint32_t frame_buffer(unsigned index, bool chroma) const;
    /// Decodes into frame buffer `index` the picture it waits for.
    void materialize(unsigned index) const;
    void mark_pending(unsigned index, const Queued &picture);
    /// Before the codec forgets its data: the shown picture is decoded.
    void flush_codec();

    Clock &clock_;
    Bus &bus_;
    IrqLine irq_;
    Memory memory_;
    SystemClock system_clock_;
    Event command_done_;
    Event decode_event_;
    Event frame_tick_;
    Event clip_done_;
    Event field_tick_;
    Event vbi_send_;
    std::array<uint32_t, 2> ttx_control_{};
    std::deque<VbiLine> vbi_;

    std::array<uint32_t, 0x40> regs_{};
    std::array<uint16_t, 4096> microcode_{};
    std::array<uint32_t, 12> indirect_{};
    std::array<PlaneAddresses, 3> planes_{};
    unsigned corrupt_word_ = ~0u;
    bool stuck_ = false;
    std::optional<uint32_t> frozen_fifo_;
    uint32_t command_ = 0;
    std::array<uint16_t, 8> parameters_{};
    bool still_plane_ = false;
    bool still_placing_ = false;
    std::vector<uint8_t> clip_; ///< the entries of the clip under way
    uint32_t still_x_ = 0;
    uint32_t still_y_ = 0;
    std::vector<uint32_t> completed_;
    uint64_t stc_base_ = 0;   ///< the 90 kHz value written last
    uint64_t stc_anchor_ = 0; ///< the system clock at that write

    // Decoding.
    bool playing_ = false;
    bool first_picture_ = false;
    Trick trick_ = Trick::Normal;
    unsigned speed_ = 1;     ///< fast: pictures per frame period; slow: frame periods per picture
    unsigned slow_left_ = 0; ///< slow: frame periods the shown picture still stays
    bool freezing_ = false;  ///< a freeze clears the run bit at the next frame period
    bool step_ = false;      ///< frozen or held: the run bit asks for the next picture
    bool pid_changed_ = false;
    uint16_t pid_ = 0x1FFF;
    std::vector<uint8_t> pes_; ///< the PES packet under way
    bool pes_started_ = false;
    size_t pes_header_left_ = 0;
    uint32_t rate_base_ = 0; ///< bus address
    uint32_t rate_size_ = 0;
    uint64_t written_ = 0; ///< bytes into the rate buffer since its reset
    uint64_t taken_ = 0;   ///< bytes the decoder took
    /// written_ % rate_size_ while written_ and rate_size_ are `at_written_` and `at_size_`.
    uint32_t write_at_ = 0;
    uint64_t at_written_ = ~uint64_t(0);
    uint32_t at_size_ = 0;
    std::deque<PtsMark> marks_;
    std::vector<uint8_t> header_tail_; ///< start code scan across pieces
    std::unique_ptr<VideoCodec> codec_;
    std::deque<Queued> queue_;
    mutable std::array<Pending, 3> pending_{};
    std::deque<uint64_t> damage_; ///< rate-buffer positions after a lost or damaged packet
    int last_counter_ = -1;       ///< the continuity counter of the path's last packet
    uint64_t marks_made_ = 0;
    Time frame_period_ = 40 * MILLISECOND;
    unsigned aspect_code_ = 2;
    unsigned shown_buffer_ = 0;
    bool shown_ = false;
    unsigned shown_lines_ = 0;
    unsigned shown_aspect_ = 2;
    uint64_t shown_pts_ = 0;
};

} // namespace sim
