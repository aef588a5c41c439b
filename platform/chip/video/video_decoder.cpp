// Model of the video decoder: registers, commands, the stream path and the showing of pictures.
#include "platform/chip/video/video_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/chip/video/fields.h"
#include "platform/chip/video/start_code.h"
#include "platform/chip/video/still_check.h"
#include "platform/chip/video/video_codec.h"
#include "platform/chip_regs/osd.h"
#include "platform/chip_regs/video.h"
#include "platform/core/pes.h"

namespace sim
{

namespace
{

// How long a command keeps its busy bit set. None of its effects come before complete_command()
// runs at the end of this time.
constexpr Time COMMAND_TIME = 20 * MICROSECOND;
constexpr Time CLIP_ENTRY_TIME = MILLISECOND;
// The clip queue length register holds flags in its top three bits and a byte count in the other
// 29. 0xC0000800, for example, queues a valid entry of 2048 bytes that is also the last of its
// clip.
constexpr uint32_t CLIP_VALID = 0x80000000;
constexpr uint32_t CLIP_LAST = 0x40000000;
constexpr uint32_t CLIP_BUSY = 0x20000000;
constexpr uint32_t CLIP_LENGTH = 0x1FFFFFFF;
constexpr uint32_t CLIP_LARGEST = 16 << 20; ///< bytes of one clip's entries: the chip's memory
constexpr uint8_t BLACK_LUMA = 16;
constexpr uint8_t NEUTRAL_CHROMA = 128;
// PTS and STC count 90 kHz ticks in 33 bits, so they wrap after about 26.5 hours. Every sum or
// difference of them has to be masked with this.
constexpr uint64_t CLOCK_MASK = (uint64_t(1) << 33) - 1;
constexpr int64_t FAR_TICKS = 2 * 90000; ///< a PTS further behind the STC than this is far off
/// A PTS further ahead of the STC than this is far off: a picture nearer waits for its time.
constexpr int64_t FAR_AHEAD_TICKS = 3 * 90000;
// The most bytes decode() hands to the codec in one go. The queue limit is looked at between such
// pieces, so their size bounds how far decoding runs past it.
constexpr size_t DECODE_CHUNK = 4096;
constexpr size_t HEADER_SCAN_BYTES = 12;      ///< a start code and the header bytes read after it
constexpr uint32_t USER_PICTURE_TYPE = 0x1FA; ///< byte 6 of the picture-information area

/// The decoder's frame-buffer layout: {luma, chroma} offsets of buffers 0, 1 and 2.
constexpr uint32_t PAL_BUFFERS[3][2] = {{0x99480, 0xFE880}, {0x131280, 0x196680}, {0, 0x65400}};
// Chroma follows luma directly and has half its size. For 720 by 480, luma takes 0x54600 bytes, so
// buffer 0 has its chroma at 0x9EE80 + 0x54600 = 0xF3480, and buffer 1 begins where that chroma
// ends.
constexpr uint32_t NTSC_BUFFERS[3][2] = {{0x9EE80, 0xF3480}, {0x11D780, 0x171D80}, {0, 0x54600}};

/// Differences of the 33-bit clock, as signed numbers.
int64_t clock_difference(uint64_t a, uint64_t b)
{
    // The masked difference is folded around half the range so that a wrap does not look like a
    // huge jump. With a = 5 and b = 2^33 - 3 the result is 8; with the two exchanged it is -8.
    const uint64_t d = (a - b) & CLOCK_MASK;
    return d >= (uint64_t(1) << 32) ? int64_t(d) - (int64_t(1) << 33) : int64_t(d);
}

// Takes the frame rate code of an MPEG sequence header. Code 3, which is 25 Hz, has no case of its
// own and shares the default with the codes that are not assigned, so the period is never zero.
Time frame_period_of(unsigned code)
{
    switch (code) {
    case 1:
        return SECOND * 1001 / 24000;
    case 2:
        return SECOND / 24;
    case 4:
        return SECOND * 1001 / 30000;
    case 5:
        return SECOND / 30;
    case 6:
        return SECOND / 50;
    case 7:
        return SECOND * 1001 / 60000;
    case 8:
        return SECOND / 60;
    default:
        return SECOND / 25;
    }
}

/// When a field's VBI lines are over and its buffer has been sent.
constexpr Time VBI_SEND_DELAY = 1400 * MICROSECOND;
constexpr unsigned VBI_BUFFER_LINES = 17;

} // namespace

// The events capture `this`, so the object must stay at its address while they can fire. The
// registers are mapped in the body, when all members already exist.
VideoDecoder::VideoDecoder(Clock &clock, Bus &bus, IrqLine irq, Memory memory,
                           SystemClock system_clock, bool decode_all)
    : clock_(clock), bus_(bus), irq_(irq), memory_(std::move(memory)),
      system_clock_(std::move(system_clock)), command_done_(clock, [this] { complete_command(); }),
      decode_event_(clock, [this] { decode(); }), frame_tick_(clock, [this] { tick(); }),
      clip_done_(clock, [this] { take_clip_entry(); }),
      field_tick_(clock, [this] { field_start(); }), vbi_send_(clock, [this] { send_vbi(); }),
      codec_(std::make_unique<VideoCodec>(!decode_all))
{
    bus.map_dcr(VID_DCR_FIRST, VID_DCR_COUNT, *this);
}

VideoDecoder::~VideoDecoder() = default;

// ---- Registers

uint32_t VideoDecoder::dcr_read(uint32_t number)
{
    // Only registers whose reading has a side effect or whose value is computed have a case; the
    // others return what was last stored in them.
    switch (number) {
    case VID_REG_COMMAND:
        bus_.guest_error("video decoder: read of the write-only Command register");
        return 0;
    // Reading takes the events: the register is cleared and the interrupt line drops with it. A
    // reader has to handle every bit it gets, because a second read no longer shows them.
    case VID_REG_INT_STAT: {
        const uint32_t events = r(number);
        r(number) = 0;
        update();
        return events;
    }
    // Microcode words have 16 bits, so bit 16 can be set only for the word chosen by
    // corrupt_word_. Unlike a write, a read leaves the address where it is.
    case VID_REG_ISTORE_DATA: {
        const unsigned index = r(VID_REG_ISTORE_ADDRESS) % VID_MICROCODE_WORDS;
        return microcode_[index] | (index == corrupt_word_ ? 0x10000 : 0);
    }
    // The high register shows bits 32 to 1 of the clock and the low one only bit 0. Each read
    // computes the clock anew, so the two halves are not latched together.
    case VID_REG_STC_HIGH:
        return uint32_t(stc_now() >> 1);
    case VID_REG_STC_LOW:
        return (stc_now() & 1) ? VID_CLOCK_BIT0 : 0;
    // The low half is the number of bytes taken from the rate buffer, modulo 65536, unless
    // frozen_fifo_ holds a fixed value to report instead. The high half is what was last written.
    case VID_REG_FIFO_DATA:
        return (r(number) & 0xFFFF0000) | frozen_fifo_.value_or(uint32_t(taken_ & 0xFFFF));
    case OSD_REG_DATA: {
        const uint32_t index = r(OSD_REG_INDEX);
        if (index < OSD_INDIRECT_COUNT)
            return indirect_[index];
        bus_.guest_error("video unit: read of OSD address register %u", index);
        return 0;
    }
    default:
        return r(number);
    }
}

void VideoDecoder::dcr_write(uint32_t number, uint32_t value)
{
    switch (number) {
    case VID_REG_INT_STAT:
    case VID_REG_CLIP_WORK_ADDR:
    case VID_REG_CLIP_WORK_LEN:
        bus_.guest_error("video decoder: write of read-only DCR 0x%03x", number);
        return;
    // The value is not stored. Writing the busy bit starts a command, and writing without it does
    // nothing, so a write cannot end a command that is under way.
    case VID_REG_COMMAND_STATUS:
        if (value & VID_COMMAND_BUSY)
            start_command();
        return;
    // The parameter goes to the slot the address register names, and the address does not advance.
    // Parameters are read when the command completes, not when it starts, so they must stay
    // unchanged until the busy bit clears.
    case VID_REG_COMMAND_DATA:
        r(number) = value;
        parameters_[r(VID_REG_COMMAND_ADDRESS) % parameters_.size()] = uint16_t(value);
        return;
    // A valid entry is only scheduled here. take_clip_entry() reads the address register and this
    // word when the time is up, so both must stay as they are until the word reads zero. Writing
    // without the valid bit withdraws the entry.
    case VID_REG_CLIP_QUEUE_LEN:
        r(number) = value;
        if (value & CLIP_VALID) {
            r(number) |= CLIP_BUSY;
            clip_done_.schedule_in(CLIP_ENTRY_TIME);
        } else {
            clip_done_.cancel();
        }
        return;
    case VID_REG_ISTORE_ADDRESS:
        r(number) = value;
        if (value == VID_ISTORE_RESET_ADDRESS && (r(VID_REG_COMMAND_STATUS) & VID_COMMAND_BUSY)) {
            // The rate-buffer reset that ends a command which would not finish.
            command_ = r(VID_REG_COMMAND);
            // command_ was just read again from the Command register, so what completes is the
            // command written there last, not the one latched at the start. While stuck_ is set,
            // the busy bit remains.
            if (!stuck_)
                command_done_.schedule_in(COMMAND_TIME);
        }
        return;
    case VID_REG_ISTORE_DATA:
        // The store takes writes only while bit 0 of the protect register is 1; otherwise the word
        // is dropped and the address does not move.
        if (!(r(VID_REG_ISTORE_PROTECT) & 1)) {
            bus_.guest_error("video decoder: microcode written while I-Store W-Prot is 0");
            return;
        }
        microcode_[r(VID_REG_ISTORE_ADDRESS) % VID_MICROCODE_WORDS] = uint16_t(value);
        // The address advances with each written word and wraps, so a whole image can be loaded
        // through the data register after setting the address once.
        r(VID_REG_ISTORE_ADDRESS) = (r(VID_REG_ISTORE_ADDRESS) + 1) % VID_MICROCODE_WORDS;
        return;
    case VID_REG_STC_HIGH:
        r(number) = value;
        // Writing the high half sets the clock and takes bit 0 from the low register, so the low
        // half has to be written first. A write to the low register alone is stored but does not
        // change the running clock.
        stc_base_ = uint64_t(value) << 1 | ((r(VID_REG_STC_LOW) & VID_CLOCK_BIT0) ? 1 : 0);
        stc_anchor_ = system_clock_(clock_.now());
        return;
    case VID_REG_INT_MASK:
        r(number) = value;
        // An event that is already latched can raise or drop the line as soon as the mask changes,
        // without any new event.
        update();
        schedule_fields();
        return;
    case VID_REG_TTX_CONTROL:
        r(number) = value;
        // One register serves both fields: the field select bit in the VBI control register
        // decides at the moment of this write which field's line enables are set. That bit must
        // therefore be written first.
        ttx_control_[(r(VID_REG_VBI_CONTROL) & VID_VBI_FIELD_SELECT) ? 1 : 0] = value;
        schedule_fields();
        return;
    case VID_REG_CONTROL: {
        const bool was_set = r(number) & 1;
        r(number) = value;
        // While frozen or held, a rising edge of bit 0 asks for a single picture. Writing 1 while
        // the bit is already 1 asks for nothing; tick() clears the bit after the step, which makes
        // the next edge possible.
        if ((trick_ == Trick::Frozen || trick_ == Trick::Held) && !was_set && (value & 1))
            step_ = true;
        // queue_limit() depends on bit 0, so this write may have allowed decoding again. No other
        // event need be pending to start it.
        if (running())
            decode_event_.schedule_in(0);
        return;
    }
    case OSD_REG_CURSOR_CONTROL:
    case OSD_REG_STILL_CONTROL: {
        const uint32_t before = r(number);
        r(number) = value;
        // The graphics and cursor bits live in the cursor control register only. For the still
        // register two zeros are passed, so load_plane() sees no edge.
        load_plane(number == OSD_REG_STILL_CONTROL ? 0 : before,
                   number == OSD_REG_STILL_CONTROL ? 0 : value);
        // The still plane takes its addresses in the same way as the others, when its loading bit
        // goes from 1 to 0.
        if (number == OSD_REG_STILL_CONTROL && (before & OSD_STILL_LOADING) &&
            !(value & OSD_STILL_LOADING))
            planes_[size_t(Plane::Still)] = {indirect_[OSD_STILL_BLOCK], indirect_[OSD_STILL_LUMA],
                                             indirect_[OSD_STILL_CHROMA]};
        return;
    }
    case OSD_REG_DATA: {
        const uint32_t index = r(OSD_REG_INDEX);
        if (index < OSD_INDIRECT_COUNT)
            indirect_[index] = value;
        else
            bus_.guest_error("video unit: write of OSD address register %u", index);
        return;
    }
    default:
        r(number) = value;
    }
}

void VideoDecoder::load_plane(uint32_t before, uint32_t after)
{
    // A plane takes its addresses when its loading bit falls, not when the indirect registers are
    // written. The guest can thus change several of them while the bit is set and have them take
    // effect together. These two planes have no chroma address, hence the 0.
    if ((before & OSD_GRAPHICS_LOADING) && !(after & OSD_GRAPHICS_LOADING))
        planes_[size_t(Plane::Graphics)] = {indirect_[OSD_GRAPHICS_BLOCK],
                                            indirect_[OSD_GRAPHICS_PIXELS], 0};
    if ((before & OSD_CURSOR_LOADING) && !(after & OSD_CURSOR_LOADING))
        planes_[size_t(Plane::Cursor)] = {indirect_[OSD_CURSOR_BLOCK], indirect_[OSD_CURSOR_PIXELS],
                                          0};
}

// ---- Fields and the VBI

void VideoDecoder::schedule_fields()
{
    // Field events run only while someone can notice them: either the field interrupt is unmasked
    // or at least one field has teletext lines enabled.
    const bool wanted =
        (r(VID_REG_INT_MASK) & VID_EVENT_FIELD) || ttx_control_[0] != 0 || ttx_control_[1] != 0;
    // Fields start at whole multiples of the period, whenever they were asked for. With a period
    // of 20 ms, a request at 45 ms gives 60 ms, and one at exactly 60 ms gives 80 ms, so the start
    // is never in the present.
    if (wanted && !field_tick_.scheduled())
        field_tick_.schedule_at((clock_.now() / FIELD_PERIOD + 1) * FIELD_PERIOD);
}

void VideoDecoder::field_start()
{
    raise(VID_EVENT_FIELD);
    if (ttx_control_[0] != 0 || ttx_control_[1] != 0)
        vbi_send_.schedule_in(VBI_SEND_DELAY);
    // The tick ends by itself once neither use is left. schedule_fields() starts it again on the
    // next write to the mask or teletext register that needs it.
    if ((r(VID_REG_INT_MASK) & VID_EVENT_FIELD) || ttx_control_[0] != 0 || ttx_control_[1] != 0)
        field_tick_.schedule_in(FIELD_PERIOD);
}

// Runs a fixed delay after the field start and captures the enabled teletext lines of the field
// then on screen into vbi_.
void VideoDecoder::send_vbi()
{
    const unsigned field = field_at(clock_.now());
    const uint32_t lines_enabled = ttx_control_[field];
    const uint32_t base = r(VID_REG_VBI_BASE);
    // The base register holds two 15-bit block numbers of 128 bytes each: field 0 in the upper
    // half, field 1 in the lower.
    const uint32_t offsets[2] = {(base >> 16 & 0x7FFF) * 128, (base & 0x7FFF) * 128};
    const uint32_t distance =
        offsets[0] > offsets[1] ? offsets[0] - offsets[1] : offsets[1] - offsets[0];
    // The distance between the two field buffers serves as the size of each. A base of 0x00100014
    // gives offsets 2048 and 2560, so 512 bytes. If both fields share one buffer, the line count
    // in the control register decides.
    const uint32_t size =
        distance != 0 ? distance
                      : (r(VID_REG_VBI_CONTROL) & VID_VBI_LINES) * VID_VBI_FIELD_BYTES_PER_LINE;
    const uint32_t first_line = r(VID_REG_TRANSP_DELAY) & VID_FIRST_VBI_LINE;
    const uint32_t address = physical(offsets[field]);
    // physical() returns 0 for an address no segment maps, so 0 counts as having no buffer. A size
    // below one line would leave nothing to send.
    if (lines_enabled == 0 || address == 0 || size < VID_VBI_LINE_BYTES)
        return;
    const uint8_t *buffer = memory_(address, size);
    if (!buffer)
        return;
    // Three bounds hold together: the lines a buffer can have, the lines that fit completely into
    // its size, and the last line of the picture's VBI.
    for (unsigned i = 0; i < VBI_BUFFER_LINES && (i + 1) * VID_VBI_LINE_BYTES <= size &&
                         first_line + i <= VID_VBI_LAST_LINE;
         ++i) {
        const uint8_t *line = buffer + i * VID_VBI_LINE_BYTES;
        // Bit i enables line i of the buffer, not line i of the screen. The two leading 0xAA bytes
        // must be there for the line to be sent, and they are left out of the copy.
        if (!(lines_enabled >> i & 1) || line[0] != 0xAA || line[1] != 0xAA)
            continue;
        VbiLine sent;
        sent.field = field;
        sent.time = clock_.now();
        sent.line = first_line + i;
        std::copy(line + 2, line + 2 + sent.bytes.size(), sent.bytes.begin());
        // The capture keeps a fixed number of lines; when it is full, the oldest goes.
        if (vbi_.size() == VBI_CAPTURE_LINES)
            vbi_.pop_front();
        vbi_.push_back(sent);
    }
}

void VideoDecoder::raise(uint32_t events)
{
    // Events are latched even while masked and stay until the status register is read, so
    // unmasking one later can still raise the line.
    r(VID_REG_INT_STAT) |= events;
    update();
}

void VideoDecoder::update()
{
    // The line is purely a function of status and mask. Code that changes either register has to
    // call this, or the line goes stale.
    irq_.set((r(VID_REG_INT_STAT) & r(VID_REG_INT_MASK)) != 0);
}

uint64_t VideoDecoder::stc_now() const
{
    // The clock is the value last set plus the system clock ticks since then. Set to 1000 when the
    // system clock stood at 400, it reads 1050 when that clock stands at 450.
    return (stc_base_ + system_clock_(clock_.now()) - stc_anchor_) & CLOCK_MASK;
}

// Walks the segments, which lie one after another in the decoder's address space, and returns the
// address in chip memory, or 0 if none covers it. With a first segment of 2 MB and a second of 1
// MB, address 0x250000 is 0x50000 into the second.
uint32_t VideoDecoder::physical(uint32_t decoder_address) const
{
    uint32_t start = 0;
    for (unsigned i = 0; i < VID_SEGMENT_COUNT; ++i) {
        // Four registers hold two entries each: the first four segments are in the low halves, the
        // later ones in the high halves.
        const uint32_t word = regs_[VID_REG_SEGMENT0 - FIRST + i % 4];
        const uint32_t entry = i < 4 ? word & 0xFFFF : word >> 16;
        // Codes 0 to 4 mean 1, 2, 4, 8 and 16 MB. A larger code ends the walk, since the start of
        // every later segment would be unknown.
        const uint32_t code = entry >> VID_SEGMENT_SIZE_SHIFT & 7;
        if (code > 4)
            return 0;
        const uint32_t size = (1u << 20) << code;
        // The subtraction cannot wrap: an address below `start` would already have matched an
        // earlier segment.
        if (decoder_address - start < size)
            return ((entry & VID_SEGMENT_MEGABYTE) << 20) + (decoder_address - start);
        start += size;
    }
    return 0;
}

// ---- Commands

void VideoDecoder::start_command()
{
    // The report does not hold the new command back; it replaces the one in command_.
    if (r(VID_REG_COMMAND_STATUS) & VID_COMMAND_BUSY)
        bus_.guest_error("video decoder: a command was started while one was busy");
    r(VID_REG_COMMAND_STATUS) |= VID_COMMAND_BUSY;
    command_ = r(VID_REG_COMMAND);
    if (!stuck_)
        command_done_.schedule_in(COMMAND_TIME);
}

void VideoDecoder::complete_command()
{
    // Runs COMMAND_TIME after the start. The command number was latched then, while parameters and
    // other registers are read only now.
    r(VID_REG_COMMAND_STATUS) &= ~VID_COMMAND_BUSY;
    completed_.push_back(command_);
    // Common part of the three playing modes. A frame tick that is already running is left alone
    // so the display keeps its rhythm, and decoding is started at once so that the queue has
    // pictures by the next tick.
    const auto play = [this](Trick trick, unsigned speed) {
        playing_ = true;
        trick_ = trick;
        speed_ = speed;
        slow_left_ = 0;
        freezing_ = step_ = false;
        if (!frame_tick_.scheduled())
            frame_tick_.schedule_in(frame_period_);
        decode_event_.schedule_in(0);
    };
    // The command number stands above bit 0 of the word, so a word of 0x0A is command 5.
    switch (command_ >> 1) {
    case VID_CMD_PLAY:
        play(Trick::Normal, 1);
        // Only normal play arms the first-picture event this way; fast and slow play leave it as
        // it was.
        first_picture_ = true;
        break;
    case VID_CMD_FAST_FORWARD: {
        // The speed is coded as a run of leading ones: one, two or three of them give 2, 4 or 6
        // pictures per frame period. Every other value gives 8.
        const uint16_t code = parameters_[0];
        play(Trick::Fast, code == 0x8000 ? 2 : code == 0xC000 ? 4 : code == 0xE000 ? 6 : 8);
        break;
    }
    case VID_CMD_SLOW:
        // The speed here is the number of frame periods each picture stays. A parameter of 3 gives
        // 6 periods, and 0 gives 1 rather than none.
        play(Trick::Slow, std::max(1u, 2u * parameters_[0]));
        break;
    case VID_CMD_FREEZE:
        // Queued pictures and the unread stream are kept, so a later step continues with the
        // picture after the shown one.
        trick_ = Trick::Frozen;
        step_ = false;
        if (frame_tick_.scheduled())
            freezing_ = true; // the shown picture stays from the next frame period on
        else
            r(VID_REG_CONTROL) &= ~1u;
        break;
    case VID_CMD_STOP:
        playing_ = false;
        trick_ = Trick::Held;
        freezing_ = step_ = false;
        // The picture event comes along only if something is on screen. The queue is not emptied.
        raise(VID_EVENT_STOP_DONE | (shown_ ? VID_EVENT_PICTURE : 0));
        break;
    case VID_CMD_RESET_RATE_BUFFER:
        reset_rate_buffer();
        break;
    case VID_CMD_CONFIGURE:
        // The base register counts in units of 128 bytes and the size register in units of 32. If
        // the range lies outside memory, the size becomes 0, which the rest of the class takes to
        // mean that there is no rate buffer and no stream is stored.
        rate_base_ = physical(r(VID_REG_RATE_BUFF_BASE) * 128);
        rate_size_ = r(VID_REG_RATE_BUFF_SIZE) * 32;
        if (!memory_(rate_base_, rate_size_))
            rate_size_ = 0;
        reset_rate_buffer();
        break;
    case VID_CMD_DISPLAY_FORMAT:
    case VID_CMD_START_UP:
        break;
    case VID_CMD_CLIP:
        // Bytes collected from an unfinished clip must not become the beginning of the next one.
        flush_codec();
        clip_.clear();
        break;
    case VID_CMD_STILL_START:
        still_plane_ = true;
        raise(VID_EVENT_STILL_DONE);
        break;
    case VID_CMD_STILL_SHOW:
        if (!still_plane_)
            bus_.guest_error("video decoder: command 11 while the still plane is off");
        // Arms the next clip entry: take_clip_entry() then sends it to place_still() at this
        // position instead of adding it to a clip.
        still_placing_ = still_plane_;
        still_x_ = parameters_[0];
        still_y_ = parameters_[1];
        break;
    case VID_CMD_STILL_DELETE:
        paint_black(parameters_[0], parameters_[1], parameters_[2], parameters_[3]);
        break;
    default:
        bus_.guest_error("video decoder: command %u is not modelled", command_ >> 1);
    }
}

void VideoDecoder::reset_rate_buffer()
{
    const uint32_t size = r(VID_REG_RATE_BUFF_SIZE) * 32;
    // A buffer that was configured can change its size here, but not its base. An unusable size is
    // reported and the old one stays in force.
    if (rate_size_ != 0 && size != rate_size_) {
        if (size != 0 && memory_(rate_base_, size))
            rate_size_ = size;
        else
            bus_.guest_error("video decoder: rate buffer of %u bytes outside memory", size);
    }
    first_picture_ = true;
    slow_left_ = 0;
    // Marks and damage points are positions on the same scale as written_ and taken_, so they have
    // to be cleared whenever these counters start again from 0.
    written_ = taken_ = 0;
    marks_.clear();
    damage_.clear();
    last_counter_ = -1;
    queue_.clear();
    header_tail_.clear();
    pes_.clear();
    pes_started_ = false;
    flush_codec();
}

void VideoDecoder::restart_stream()
{
    // The next picture shown counts as the first after the PID change; it must be one of the new
    // stream's, so the previous stream's data and pictures go. The FIFO Data count stays.
    pid_changed_ = true;
    pes_.clear();
    pes_started_ = false;
    // -1 means that no counter has been seen, so the first packet of the new stream is not taken
    // for a gap.
    last_counter_ = -1;
    if (r(VID_REG_CONTROL) & VID_CONTROL_CLIP)
        return; // the decoder works on the clip queue, whose data is not the path's
    // Moving the write position back to the read position empties the buffer while taken_, which
    // the FIFO count is made from, does not change.
    written_ = taken_;
    marks_.clear();
    damage_.clear();
    queue_.clear();
    header_tail_.clear();
    flush_codec();
}

// ---- Clips and the still plane

void VideoDecoder::take_clip_entry()
{
    // The word is cleared before anything is checked, so the guest sees the entry as consumed even
    // if it is then refused. Size and last flag have to be copied out first.
    uint32_t &word = r(VID_REG_CLIP_QUEUE_LEN);
    const uint32_t size = word & CLIP_LENGTH;
    const bool last = word & CLIP_LAST;
    word = 0;
    const uint8_t *data = memory_(rate_base_ + r(VID_REG_CLIP_QUEUE_ADDR), size);
    // An entry must lie within the rate buffer in one piece. Unlike the stream, clip data do not
    // wrap around its end.
    if (!(r(VID_REG_CONTROL) & VID_CONTROL_CLIP) || !data || rate_size_ == 0 ||
        r(VID_REG_CLIP_QUEUE_ADDR) + size > rate_size_) {
        bus_.guest_error("video decoder: clip entry of %u bytes outside clip mode or the buffer",
                         size);
        return;
    }
    // A still to be placed is one entry holding the complete picture, so the last flag plays no
    // part here.
    if (still_placing_) {
        place_still(data, size);
        return;
    }
    materialize(shown_buffer_);
    // The picture is checked and decoded whole once its last entry is queued.
    if (clip_.size() + size > CLIP_LARGEST) {
        // The limit covers the sum of the entries. On overflow everything collected so far is
        // dropped, and the next entry begins a new collection.
        bus_.guest_error("video decoder: clip of more than %u bytes dropped", CLIP_LARGEST);
        clip_.clear();
        return;
    }
    clip_.insert(clip_.end(), data, data + size);
    if (!last)
        return;
    // The bytes are moved out and the member is cleared explicitly, because a moved-from vector
    // has no specified content. Every return below then leaves it ready for the next clip.
    const std::vector<uint8_t> clip = std::move(clip_);
    clip_.clear();
    const unsigned lines = (r(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;
    if (still_refused(clip.data(), clip.size(), lines))
        return;
    std::vector<VideoCodec::Frame> frames;
    const auto keep = [&](VideoCodec::Frame &&f) { frames.push_back(std::move(f)); };
    codec_->feed(clip.data(), clip.size(), VideoCodec::NO_PTS, SCREEN_WIDTH, lines, keep, true);
    // finish() gives out what the codec still holds back at the end of the data. If a clip yields
    // several frames, only the last one is shown.
    codec_->finish(SCREEN_WIDTH, lines, keep, true);
    if (!frames.empty())
        show_clip(frames.back().luma, frames.back().chroma, lines);
}

bool VideoDecoder::still_refused(const uint8_t *data, size_t size, unsigned lines)
{
    // Checks the data before the codec sees them; an empty refusal text means the picture is
    // accepted. A refused one is reported, and the codec is flushed so that nothing of it is left
    // over.
    const StillCheck check = check_still(data, size, SCREEN_WIDTH, lines);
    if (check.refusal.empty())
        return false;
    bus_.guest_error("video decoder: still picture %s, refused", check.refusal.c_str());
    flush_codec();
    return true;
}

void VideoDecoder::place_still(const uint8_t *data, size_t size)
{
    // The still is drawn into the shown picture, so pixels owed to that buffer must be written
    // first. Later they would be held off by damaged marks or cover the still.
    materialize(shown_buffer_);
    if (still_refused(data, size, (r(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480)) {
        still_placing_ = false;
        return;
    }
    std::vector<VideoCodec::Frame> frames;
    const auto keep = [&](VideoCodec::Frame &&f) { frames.push_back(std::move(f)); };
    // Sizes of 0 are passed where a full-screen clip passes the screen's, and the frame is then
    // read with its own width and line count.
    codec_->feed(data, size, VideoCodec::NO_PTS, 0, 0, keep, true);
    codec_->finish(0, 0, keep, true);
    still_placing_ = false;
    if (frames.empty())
        return;
    const VideoCodec::Frame &f = frames.back();
    const unsigned lines = (r(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;
    uint8_t *luma = memory_(frame_buffer(shown_buffer_, false), SCREEN_WIDTH * lines);
    uint8_t *chroma = memory_(frame_buffer(shown_buffer_, true), SCREEN_WIDTH * lines / 2);
    if (luma && chroma) {
        // Chroma bytes lie in pairs, two for every two luma bytes, so the picture has to begin at
        // an even column. A requested 101 becomes 100.
        const unsigned x0 = still_x_ & ~1u;
        // A picture reaching past the right or bottom edge of the screen is cut off there, not
        // refused.
        for (unsigned j = 0; j < f.lines && still_y_ + j < lines; ++j) {
            for (unsigned i = 0; i < f.width && x0 + i < SCREEN_WIDTH; ++i) {
                luma[(still_y_ + j) * SCREEN_WIDTH + x0 + i] = f.luma[j * f.width + i];
                if ((j & 1) == 0 && ((still_y_ + j) & 1) == 0)
                    chroma[(still_y_ + j) / 2 * SCREEN_WIDTH + x0 + i] =
                        f.chroma[j / 2 * f.width + i];
            }
        }
        shown_ = true;
        shown_lines_ = lines;
    }
    const uint32_t user = physical(r(VID_REG_USER_DATA_BASE) * 128);
    if (uint8_t *area = memory_(user, VID_USER_DATA_BYTES)) {
        // Reports the still's size and the requested position, before its rounding to an even
        // column. The bytes are written most significant first: 720 by 576 is stored as 02 D0 02
        // 40.
        const uint32_t words[2] = {f.width << 16 | f.lines, still_x_ << 16 | still_y_};
        for (unsigned k = 0; k < 2; ++k)
            for (unsigned b = 0; b < 4; ++b)
                area[VID_USER_STILL_SIZE + 4 * k + b] = uint8_t(words[k] >> (24 - 8 * b));
    }
    raise(VID_EVENT_STILL_DONE);
}

void VideoDecoder::show_clip(const std::vector<uint8_t> &luma, const std::vector<uint8_t> &chroma,
                             unsigned lines)
{
    // The copy goes into the buffer after the shown one, and the shown index moves only when both
    // planes are complete.
    const unsigned next = (shown_buffer_ + 1) % 3;
    uint8_t *to_luma = memory_(frame_buffer(next, false), uint32_t(luma.size()));
    uint8_t *to_chroma = memory_(frame_buffer(next, true), uint32_t(chroma.size()));
    if (!to_luma || !to_chroma)
        return;
    std::memcpy(to_luma, luma.data(), luma.size());
    std::memcpy(to_chroma, chroma.data(), chroma.size());
    // A picture still owed to this buffer has been replaced, so materialize() must not write it
    // over the clip.
    pending_[next].set = false;
    shown_buffer_ = next;
    shown_ = true;
    shown_lines_ = lines;
    shown_aspect_ = aspect_code_;
}

void VideoDecoder::paint_black(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    // As with a still, pixels owed to the shown buffer are written before painting, so that they
    // cannot come later and cover the black.
    materialize(shown_buffer_);
    const unsigned lines = (r(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;
    uint8_t *luma = memory_(frame_buffer(shown_buffer_, false), SCREEN_WIDTH * lines);
    uint8_t *chroma = memory_(frame_buffer(shown_buffer_, true), SCREEN_WIDTH * lines / 2);
    if (!luma || !chroma)
        return;
    // The rectangle is clipped to the screen. The sums cannot overflow, as the values come from
    // 16-bit parameters.
    for (uint32_t j = y; j < y + height && j < lines; ++j) {
        for (uint32_t i = x; i < x + width && i < SCREEN_WIDTH; ++i) {
            luma[j * SCREEN_WIDTH + i] = BLACK_LUMA;
            // Two luma lines share one chroma row, so both lines of a pair write the same bytes.
            chroma[j / 2 * SCREEN_WIDTH + i] = NEUTRAL_CHROMA;
        }
    }
}

// ---- The stream

void VideoDecoder::receive(const PacketBurst &burst)
{
    // Each packet first tries the short path, which either does the complete job or changes
    // nothing. take_packet() handles the rest, so the order of the packets is kept.
    for (size_t i = 0; i < burst.count; ++i) {
        const uint8_t *const packet = burst.data + i * TS_PACKET_SIZE;
        if (!store_whole_payload(packet))
            take_packet(packet);
    }
}

/// What take_packet() does with a packet of the path's PID that carries nothing but the next
/// 184 bytes of a PES packet's payload, where they fit into the rate buffer without wrapping;
/// false, having done nothing, for any other packet.
inline bool VideoDecoder::store_whole_payload(const uint8_t *packet)
{
    constexpr size_t PAYLOAD = TS_PACKET_SIZE - 4;
    const uint16_t pid = uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
    // No error, no unit start, a payload and no adaptation field.
    if ((packet[1] & 0xC0) != 0 || (packet[3] & 0x30) != 0x10 || pid != pid_ || !pes_started_ ||
        last_counter_ < 0 || (r(VID_REG_CONTROL) & VID_CONTROL_CLIP) || rate_size_ == 0)
        return false;
    // The same counter as before or the next one modulo 16 is accepted, so 0 follows 15. A gap is
    // left to take_packet(), which records the damage.
    const int counter = packet[3] & 0xF;
    if (counter != last_counter_ && counter != ((last_counter_ + 1) & 0xF))
        return false;
    // Past the PES header.
    if (pes_.size() < PES_FIXED_HEADER_BYTES || pes_.size() < pes_header_bytes(pes_.data()))
        return false;
    // Without room for the whole payload, the packet goes the long way, where store_es() cuts it
    // to what fits.
    if (rate_size_ - (written_ - taken_) < PAYLOAD)
        return false;
    // write_at_ remembers written_ % rate_size_, which saves the division for packets in a row. It
    // holds only while both values are those it was made from; if store_es() or a reset moved
    // them, it is computed again.
    if (written_ != at_written_ || rate_size_ != at_size_) {
        at_written_ = written_;
        at_size_ = rate_size_;
        write_at_ = uint32_t(written_ % rate_size_);
    }
    if (rate_size_ - write_at_ < PAYLOAD)
        return false;
    uint8_t *const buffer = memory_(rate_base_, rate_size_);
    if (!buffer)
        return false;
    std::memcpy(buffer + write_at_, packet + 4, PAYLOAD);
    last_counter_ = counter;
    written_ += PAYLOAD;
    at_written_ = written_;
    // A payload ending exactly at the end of the buffer puts the next write at 0, as the modulo
    // would.
    write_at_ = write_at_ + uint32_t(PAYLOAD) == rate_size_ ? 0 : write_at_ + uint32_t(PAYLOAD);
    if (!decode_event_.scheduled() && running())
        decode_event_.schedule_in(0);
    return true;
}

bool VideoDecoder::ready_for(const uint8_t *) const
{
    if ((r(VID_REG_CONTROL) & VID_CONTROL_CLIP) || rate_size_ == 0)
        return true; // nothing to wait for: the packets are not taken
    // written_ - taken_ is what the decoder has yet to read. When it stops taking data, the buffer
    // fills and this holds the sender back until a full payload fits again.
    return rate_size_ - (written_ - taken_) >= TS_PACKET_SIZE - 4;
}

size_t VideoDecoder::ready_count(const uint8_t *, size_t count) const
{
    if ((r(VID_REG_CONTROL) & VID_CONTROL_CLIP) || rate_size_ == 0)
        return count; // as ready_for(): nothing to wait for
    // Counts how many packets can be sent without asking again. With 2000 bytes of room and 14
    // held in pes_, (2000 - 14) / 184 gives 10. At least 1 is returned here, because the test
    // below has already shown that one payload fits, just as in ready_for().
    const uint64_t room = rate_size_ - (written_ - taken_);
    if (count == 0 || room < TS_PACKET_SIZE - 4)
        return 0;
    // A packet adds at most its payload to the rate buffer, and once what a PES header under way
    // holds.
    const uint64_t sure = room > pes_.size() ? (room - pes_.size()) / (TS_PACKET_SIZE - 4) : 0;
    return static_cast<size_t>(std::clamp<uint64_t>(sure, 1, count));
}

void VideoDecoder::take_packet(const uint8_t *packet)
{
    if (r(VID_REG_CONTROL) & VID_CONTROL_CLIP)
        return; // the clip queue feeds the decoder
    const uint16_t pid = uint16_t((packet[1] & 0x1F) << 8 | packet[2]);
    // The path carries one PID at a time. A packet with another PID is the sign of a channel or
    // stream change, and everything of the old stream is dropped before its bytes are looked at.
    if (pid != pid_) {
        pid_ = pid;
        restart_stream();
    }
    const unsigned control = packet[3] >> 4 & 3;
    // A packet the tuner could not mend, or one lost: the data around this point are damaged.
    const auto damage = [this] {
        // Damage is recorded as a position in the stream, once for each position. A bad packet
        // followed by the counter gap it causes therefore counts as one.
        if (damage_.empty() || damage_.back() != written_)
            damage_.push_back(written_);
    };
    // The packet's bytes are not used, and last_counter_ is not updated from it either.
    if (packet[1] & 0x80)
        return damage();
    // The continuity counter advances only with packets that have a payload, so one without is
    // left before the check.
    if (!(control & 1))
        return;
    const int counter = packet[3] & 0xF;
    if (last_counter_ >= 0 && counter != last_counter_ && counter != ((last_counter_ + 1) & 0xF))
        damage();
    last_counter_ = counter;
    size_t start = 4;
    // The adaptation field's length byte is at offset 4, so a length of 7 puts the payload at 12
    // with 176 bytes. The limit keeps a too large length from reaching past the packet; the
    // payload is then empty.
    if (control & 2)
        start = std::min<size_t>(TS_PACKET_SIZE, 5 + packet[4]);
    const uint8_t *payload = packet + start;
    const size_t size = TS_PACKET_SIZE - start;
    if (packet[1] & 0x40) {
        // A unit start begins a new PES packet, and header bytes collected from an unfinished one
        // are given up.
        pes_.clear();
        pes_started_ = true;
    } else if (!pes_started_) {
        return; // the rest of a PES packet whose start was missed
    }
    take_pes_bytes(payload, size);
}

void VideoDecoder::take_pes_bytes(const uint8_t *data, size_t size)
{
    // pes_ collects bytes until the header is complete and from then on holds exactly the header.
    // Its size therefore tells whether payload goes straight to the rate buffer, a test
    // store_whole_payload() relies on too.
    if (pes_.size() < PES_FIXED_HEADER_BYTES || pes_.size() < pes_header_bytes(pes_.data())) {
        // Still in the PES header.
        pes_.insert(pes_.end(), data, data + size);
        if (pes_.size() < PES_FIXED_HEADER_BYTES)
            return;
        if (!pes_has_start_code(pes_.data())) {
            pes_started_ = false; // not a PES packet: wait for the next start
            return;
        }
        const size_t header = pes_header_bytes(pes_.data());
        if (pes_.size() < header)
            return;
        // The PTS is tied to the position where this packet's first payload byte will be stored,
        // so the mark has to be made before store_es() moves written_. Marks thus stay in
        // ascending order.
        if (uint64_t pts; pes_header_pts(pes_.data(), &pts))
            marks_.push_back({written_, pts});
        // Payload that arrived together with the end of the header is copied out before pes_ is
        // cut down to the header.
        const std::vector<uint8_t> rest(pes_.begin() + long(header), pes_.end());
        pes_.resize(header);
        store_es(rest.data(), rest.size());
        return;
    }
    store_es(data, size);
}

void VideoDecoder::store_es(const uint8_t *data, size_t size)
{
    if (rate_size_ == 0 || size == 0)
        return;
    // Positions count up without wrapping and only their remainder is an address, so a full and an
    // empty buffer can be told apart.
    const uint64_t room = rate_size_ - (written_ - taken_);
    size = std::min<uint64_t>(size, room); // the rest overflows the rate buffer
    uint8_t *buffer = memory_(rate_base_, rate_size_);
    // Runs twice if the data cross the end of the buffer. With 4096 bytes of buffer and written_
    // at 4000, 184 bytes are stored as 96 at offset 4000 and 88 at offset 0.
    while (size > 0) {
        const size_t at = written_ % rate_size_;
        const size_t piece = std::min<size_t>(size, rate_size_ - at);
        std::memcpy(buffer + at, data, piece);
        data += piece;
        size -= piece;
        written_ += piece;
    }
    if (running() && !decode_event_.scheduled())
        decode_event_.schedule_in(0);
}

// The number of pictures that may wait decoded. A limit of 0 stops decoding, after which the rate
// buffer fills and ready_for() stops the packets.
size_t VideoDecoder::queue_limit() const
{
    if (!(regs_[VID_REG_CONTROL - FIRST] & 1))
        return 0;
    switch (trick_) {
    case Trick::Frozen:
    case Trick::Held:
        return step_ ? 1 : 0; // only the picture asked for
    case Trick::Fast:
        // Fast play uses up speed_ pictures in one frame period, so that many more are allowed.
        return playing_ ? QUEUED_PICTURES + speed_ : 0;
    default:
        return playing_ ? QUEUED_PICTURES : 0;
    }
}

bool VideoDecoder::running() const
{
    // Tested before decode_event_ is scheduled, so that stored data do not set off decoding that
    // could not add a picture.
    return queue_limit() > queue_.size();
}

void VideoDecoder::decode()
{
    const unsigned lines = (r(VID_REG_DISPLAY_MODE) & VID_MODE_PAL) ? 576 : 480;
    // One piece of data can complete more than one picture, so the queue may end a little above
    // the limit.
    while (queue_.size() < queue_limit() && taken_ < written_) {
        const uint8_t *buffer = memory_(rate_base_, rate_size_);
        const size_t at = taken_ % rate_size_;
        uint64_t end = std::min<uint64_t>(written_, taken_ + DECODE_CHUNK);
        // The codec gets contiguous memory, so a piece stops at the end of the ring and the next
        // one continues at its start.
        end = std::min<uint64_t>(end, taken_ + (rate_size_ - at));
        int64_t pts = VideoCodec::NO_PTS;
        // Marks behind the read position can no longer be matched to their data and are dropped.
        while (!marks_.empty() && marks_.front().position < taken_)
            marks_.pop_front();
        if (!marks_.empty() && marks_.front().position == taken_) {
            pts = int64_t(marks_.front().pts);
            marks_.pop_front();
        }
        // A piece also ends at the next mark, so that every PTS goes in with the piece whose first
        // byte it belongs to. With 10000 bytes stored and a mark at 3000, the pieces are 0 to
        // 3000, 3000 to 7096 and 7096 to 10000.
        if (!marks_.empty())
            end = std::min<uint64_t>(end, marks_.front().position);
        const size_t size = size_t(end - taken_);
        // The codec is told before it gets the piece that contains the damaged point, once however
        // many points lie in it.
        if (!damage_.empty() && damage_.front() < end) {
            codec_->damaged();
            while (!damage_.empty() && damage_.front() < end)
                damage_.pop_front();
        }
        // Headers are scanned before the codec is fed, because the callback below uses the aspect
        // code and frame period they set.
        scan_headers(buffer + at, size);
        codec_->feed(buffer + at, size, pts, SCREEN_WIDTH, lines, [&](VideoCodec::Frame &&f) {
            Queued picture{std::move(f.luma),
                           std::move(f.chroma),
                           lines,
                           aspect_code_,
                           0,
                           false,
                           f.pts != VideoCodec::NO_PTS,
                           f.type,
                           {}};
            // The length of a frame in 90 kHz ticks, 3600 at 25 Hz. A picture without its own PTS
            // gets that of the picture before it plus this step, or counts from the shown picture
            // if the queue is empty.
            const uint64_t step = uint64_t(frame_period_ * 90000 / SECOND);
            if (picture.own_pts)
                picture.pts = uint64_t(f.pts);
            else if (!queue_.empty())
                picture.pts = (queue_.back().pts + step) & CLOCK_MASK;
            else
                picture.pts = (shown_pts_ + step) & CLOCK_MASK;
            // A nonzero picture number means that the pixels have not been made yet. The frame is
            // kept as the means to get them, and show() only marks the buffer.
            if (f.picture != 0)
                picture.pixels = std::move(f); // decoded when looked at
            queue_.push_back(std::move(picture));
            if (std::exchange(first_picture_, false))
                raise(VID_EVENT_FIRST_PICTURE);
        });
        // The position moves only after the codec has had the bytes; until then they must not be
        // overwritten by store_es().
        taken_ = end;
    }
}

void VideoDecoder::scan_headers(const uint8_t *data, size_t size)
{
    // The stream is the tail kept from the last piece and this piece; a start code is taken once
    // the header bytes after it have arrived. (No allocation: the tail keeps its room.)
    std::array<uint8_t, 2 * HEADER_SCAN_BYTES> join{};
    // The tail is at most 11 bytes and up to 12 of the new piece are added, so 23 bytes fit into
    // the array of 24.
    const size_t carried = header_tail_.size();
    std::copy(header_tail_.begin(), header_tail_.end(), join.begin());
    const size_t joined = carried + std::min(size, HEADER_SCAN_BYTES);
    std::copy(data, data + (joined - carried), join.begin() + long(carried));
    // Looks only at start codes that begin in the tail; those that begin in the new piece are
    // found by the loop below. Neither finds a code of the other, so no header is reported twice.
    for (size_t i = 0; i < carried && i + HEADER_SCAN_BYTES <= joined; ++i) {
        if (join[i] == 0 && join[i + 1] == 0 && join[i + 2] == 1)
            on_header(join[i + 3], &join[i + 4], HEADER_SCAN_BYTES - 4);
    }
    // Only positions with all 12 bytes in this piece are searched. For 4096 bytes that is 0 to
    // 4084, and the 11 bytes after them become the tail, so a code beginning there is taken with
    // the next piece.
    const size_t limit = size >= HEADER_SCAN_BYTES ? size - HEADER_SCAN_BYTES + 1 : 0;
    // Only the sequence header and the extensions say something.
    for (size_t k = find_start_code_of<SequenceOrExtension>(data, 0, limit); k < limit;
         k = find_start_code_of<SequenceOrExtension>(data, k + 1, limit))
        on_header(data[k + 3], data + k + 4, HEADER_SCAN_BYTES - 4);
    const size_t keep = HEADER_SCAN_BYTES - 1;
    if (size >= keep) {
        header_tail_.assign(data + size - keep, data + size);
    } else {
        // The join holds the tail and the whole piece.
        header_tail_.assign(join.begin() + long(joined - std::min(keep, joined)),
                            join.begin() + long(joined));
    }
}

void VideoDecoder::on_header(uint8_t code, const uint8_t *body, size_t)
{
    if (code == 0xB3) {
        // A sequence header begins with 12 bits of width and 12 bits of height. The fourth byte
        // holds the aspect code above the frame rate code: 0x23 means aspect 2 and rate code 3, 25
        // Hz.
        const unsigned height = (body[1] & 0xF) << 8 | body[2];
        aspect_code_ = body[3] >> 4;
        frame_period_ = frame_period_of(body[3] & 0xF);
        const uint32_t user = physical(r(VID_REG_USER_DATA_BASE) * 128);
        if (uint8_t *area = memory_(user, VID_USER_DATA_BYTES)) {
            area[VID_USER_ASPECT] = uint8_t(aspect_code_);
            // The 12 bits of the height are stored left-aligned in two bytes, so 576, which is
            // 0x240, becomes 24 00.
            area[VID_USER_HEIGHT] = uint8_t(height >> 4);
            area[VID_USER_HEIGHT + 1] = uint8_t(height << 4);
        }
        raise(VID_EVENT_SEQUENCE);
    } else if (code == 0xB5 && body[0] >> 4 == 2) {
        // Extension number 2 is the sequence display extension; other extensions raise nothing.
        raise(VID_EVENT_DISPLAY_EXTENSION);
    }
}

// ---- Showing pictures

void VideoDecoder::tick()
{
    // The next tick is set first, so the returns below cannot stop the rhythm. A new frame rate
    // found while decoding in this tick applies from the tick after.
    frame_tick_.schedule_in(frame_period_);
    const bool run = r(VID_REG_CONTROL) & 1;
    // A freeze takes effect here, at a frame boundary. Clearing bit 0 shows the guest that it has
    // happened and lets the next write of 1 count as a step.
    if (std::exchange(freezing_, false)) {
        r(VID_REG_CONTROL) &= ~1u;
        return;
    }
    switch (trick_) {
    case Trick::Frozen:
    case Trick::Held:
        decode();
        // The step waits over as many ticks as it takes for a picture to be decoded, then clears
        // bit 0 to report that it is done.
        if (step_ && run && !queue_.empty()) {
            step_ = false;
            r(VID_REG_CONTROL) &= ~1u;
            show(queue_.front());
            queue_.pop_front();
            materialize(shown_buffer_); // a step is looked at
        }
        return;
    case Trick::Fast:
        if (!playing_ || !run)
            break;
        decode(); // the pictures of this frame period
        if (!queue_.empty()) {
            // The last of this period's pictures is shown, the others are passed over.
            const size_t taken = std::min<size_t>(speed_, queue_.size());
            // At speed 4 with 6 pictures queued, the fourth is shown, the first four are removed
            // and two remain. If fewer than speed_ are there, the last of them is shown.
            show(queue_[taken - 1]);
            queue_.erase(queue_.begin(), queue_.begin() + long(taken));
        }
        break;
    case Trick::Slow:
        if (!playing_ || !run)
            break;
        // slow_left_ counts the periods the shown picture still has. With speed_ 6, five ticks
        // count it down to 1 and the sixth shows the next picture. If none is queued then, it
        // stays at 1 and every following tick tries again.
        if (slow_left_ > 1) {
            --slow_left_;
        } else if (!queue_.empty()) {
            show(queue_.front());
            queue_.pop_front();
            slow_left_ = speed_;
        }
        break;
    case Trick::Normal:
        if (playing_ && run && !queue_.empty())
            tick_normal();
        break;
    }
    // Showing a picture has made room in the queue, which is filled again here.
    decode();
}

void VideoDecoder::tick_normal()
{
    // In free run the PTS is ignored and every frame period shows one picture.
    if (r(VID_REG_CONTROL) & VID_CONTROL_FREE_RUN) {
        show(queue_.front());
        queue_.pop_front();
        return;
    }
    const uint64_t stc = stc_now();
    Queued &head = queue_.front();
    const int64_t ahead = clock_difference(head.pts, stc);
    // Outside the window from 2 seconds behind to 3 seconds ahead of the STC, the two clocks are
    // taken to be unrelated. Waiting could then stop the display for a very long time, and
    // dropping late pictures could empty the queue.
    if (ahead > FAR_AHEAD_TICKS || ahead < -FAR_TICKS) {
        // No clock to go by: the picture is shown at the frame rate.
        if (!std::exchange(head.far_reported, true))
            raise(VID_EVENT_PTS_FAR);
        show(head);
        queue_.pop_front();
        return;
    }
    // The last picture that is due is shown; those before it are late and dropped.
    size_t due = 0;
    // With the STC at 10000 and pictures at 2800, 6400, 10000 and 13600, three are due: the one at
    // 10000 is shown, the two before it are dropped and the last waits. If none is due, the shown
    // picture stays.
    while (due < queue_.size() && clock_difference(queue_[due].pts, stc) <= 0)
        ++due;
    if (due > 0) {
        show(queue_[due - 1]);
        queue_.erase(queue_.begin(), queue_.begin() + long(due));
    }
}

uint32_t VideoDecoder::frame_buffer(unsigned index, bool chroma) const
{
    const bool pal = regs_[VID_REG_DISPLAY_MODE - FIRST] & VID_MODE_PAL;
    // The base register counts in units of 128 bytes. Base and display format are read on every
    // call, so a change moves all three buffers at once.
    const uint32_t base = (regs_[VID_REG_FRAME_BUFF_BASE - FIRST] & 0x7FFF) * 128;
    return physical(base + (pal ? PAL_BUFFERS : NTSC_BUFFERS)[index][chroma ? 1 : 0]);
}

void VideoDecoder::show(Queued &picture)
{
    // The hold keeps the shown picture against the pictures that follow it in its stream; the
    // first picture after a PID change is the new stream's and replaces it.
    if ((r(VID_REG_DISPLAY_MODE) & VID_MODE_HOLD) != VID_MODE_HOLD || pid_changed_) {
        // The three buffers are used in turn, so the picture on screen is not touched while the
        // next one is written.
        const unsigned next = (shown_buffer_ + 1) % 3;
        const bool later = picture.pixels.picture != 0;
        const uint32_t luma_bytes =
            later ? SCREEN_WIDTH * picture.lines : uint32_t(picture.luma.size());
        uint8_t *luma = memory_(frame_buffer(next, false), luma_bytes);
        uint8_t *chroma = memory_(frame_buffer(next, true),
                                  later ? luma_bytes / 2 : uint32_t(picture.chroma.size()));
        if (luma && chroma) {
            if (later) {
                // Only marks are written for a picture without pixels; materialize() replaces them
                // if someone looks at the picture.
                mark_pending(next, picture);
            } else {
                std::memcpy(luma, picture.luma.data(), picture.luma.size());
                std::memcpy(chroma, picture.chroma.data(), picture.chroma.size());
                // Whatever was owed to this buffer earlier is void now that it holds complete
                // pixels.
                pending_[next].set = false;
            }
            shown_buffer_ = next;
            shown_ = true;
            shown_lines_ = picture.lines;
            shown_aspect_ = picture.aspect_code;
            shown_pts_ = picture.pts;
            const uint32_t user = physical(r(VID_REG_USER_DATA_BASE) * 128);
            if (uint8_t *p = memory_(user + VID_USER_PTS, 6)) {
                const uint64_t pts = picture.pts;
                // The PTS is stored as in a PES header: 33 bits split into 3, 15 and 15, each part
                // followed by a 1 bit. 90000 gives the bytes 21 00 05 BF 21.
                p[1] = uint8_t(0x21 | (pts >> 29 & 0x0E));
                p[2] = uint8_t(pts >> 22);
                p[3] = uint8_t(pts >> 14 | 1);
                p[4] = uint8_t(pts >> 7);
                p[5] = uint8_t(pts << 1 | 1);
            }
            if (uint8_t *p = memory_(user + USER_PICTURE_TYPE, 1))
                *p = uint8_t((*p & 0x1F) | (picture.type & 7) << 5);
        }
    }
    // The events are raised even when the hold keeps the old picture on screen, so the guest still
    // sees the stream advancing.
    uint32_t events = VID_EVENT_PICTURE;
    if (picture.own_pts)
        events |= VID_EVENT_SYNC_CHECK;
    // The flag is cleared here, so the start of a new stream is reported with its first picture
    // only, and the hold applies again from the second.
    if (std::exchange(pid_changed_, false))
        events |= VID_EVENT_STARTED | VID_EVENT_STARTED_ASSIST;
    raise(events);
}

VideoDecoder::Picture VideoDecoder::picture() const
{
    if (!shown_)
        return {};
    // Owed pixels are written now, since the caller is about to read them. The result points into
    // chip memory and is no copy, so it changes when the buffer is reused.
    materialize(shown_buffer_);
    const uint32_t bytes = SCREEN_WIDTH * shown_lines_;
    const uint8_t *luma = memory_(frame_buffer(shown_buffer_, false), bytes);
    const uint8_t *chroma = memory_(frame_buffer(shown_buffer_, true), bytes / 2);
    if (!luma || !chroma)
        return {};
    return {luma, chroma, SCREEN_WIDTH, shown_lines_, shown_aspect_, shown_pts_};
}

} // namespace sim

namespace sim
{

namespace
{

// A picture not yet decoded leaves an 8-byte mark at both ends of every 1 KB block of its buffer.
// When the pixels are finally made, a block with both marks intact is filled, while one that
// something else has written to keeps its new content.
constexpr uint32_t MARK_SPACING = 1024;
constexpr uint32_t MARK_BYTES = 8;

/// The mixing of a mark's value.
uint64_t mix_mark(uint64_t z)
{
    // Each step can be undone, as the multipliers are odd, so different inputs always give
    // different results.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

/// The most blocks of a frame buffer's luma (720 by 576 bytes).
constexpr uint32_t MOST_BLOCKS = 720 * 576 / MARK_SPACING;

/// Each block's own word, which its marks carry mixed into the picture's: a mark copied from
/// another block or left from another picture is not whole.
const std::array<std::array<uint64_t, MOST_BLOCKS>, 2> &block_words()
{
    // The table is built on first use and shared from then on. Block number and plane together
    // form the input, so no two entries are equal.
    static const auto words = [] {
        std::array<std::array<uint64_t, MOST_BLOCKS>, 2> made{};
        for (uint32_t chroma = 0; chroma < 2; ++chroma)
            for (uint32_t block = 0; block < MOST_BLOCKS; ++block)
                made[chroma][block] =
                    mix_mark((uint64_t(block) << 1 | chroma) * 0x9E3779B97F4A7C15u);
        return made;
    }();
    return words;
}

/// The mark of a pending picture in one 1 KB block of a frame buffer, from the picture's word.
uint64_t mark_value(uint64_t picture_word, uint32_t block, bool chroma)
{
    // Blocks beyond the table get their word from the same formula, so the table only saves time
    // and never changes a mark.
    return picture_word ^
           (block < MOST_BLOCKS ? block_words()[chroma][block]
                                : mix_mark((uint64_t(block) << 1 | chroma) * 0x9E3779B97F4A7C15u));
}

/// The word that every block's mark of picture `mark` mixes in.
uint64_t picture_word(uint64_t mark)
{
    return mix_mark(mark * 0xD1B54A32D192ED03u);
}

/// Both marks of each whole block, at its start and at its end.
void write_marks(uint8_t *area, uint32_t size, uint64_t mark, bool chroma)
{
    // Bytes after the last whole block get no mark. Luma of 720 by 480 is 345600 bytes: 337 blocks
    // and 512 bytes left over.
    const uint32_t blocks = size / MARK_SPACING;
    const uint64_t word = picture_word(mark);
    const uint64_t *const own = block_words()[chroma].data();
    uint32_t block = 0;
    for (; block < blocks && block < MOST_BLOCKS; ++block) {
        const uint64_t value = word ^ own[block];
        std::memcpy(area + block * MARK_SPACING, &value, MARK_BYTES);
        std::memcpy(area + (block + 1) * MARK_SPACING - MARK_BYTES, &value, MARK_BYTES);
    }
    // Continues with computed words where the table ends, for areas larger than a 720 by 576 luma
    // plane.
    for (; block < blocks; ++block) {
        const uint64_t value = mark_value(word, block, chroma);
        std::memcpy(area + block * MARK_SPACING, &value, MARK_BYTES);
        std::memcpy(area + (block + 1) * MARK_SPACING - MARK_BYTES, &value, MARK_BYTES);
    }
}

/// Copies `picture` over the blocks whose marks are whole; the bytes after the last whole block
/// when that one was.
void copy_where_marked(uint8_t *area, uint32_t size, const std::vector<uint8_t> &picture,
                       uint64_t mark, bool chroma)
{
    const uint32_t bytes = std::min<uint32_t>(size, uint32_t(picture.size()));
    const uint64_t word = picture_word(mark);
    // Begins as true, so an area smaller than one block, which has no marks at all, is copied.
    bool whole = true;
    uint32_t block = 0;
    for (; (block + 1) * MARK_SPACING <= bytes; ++block) {
        const uint64_t value = mark_value(word, block, chroma);
        uint8_t *at = area + block * MARK_SPACING;
        // Both marks have to match. The values depend on picture, block and plane, so a block
        // moved from elsewhere or left by an earlier picture does not pass.
        whole = std::memcmp(at, &value, MARK_BYTES) == 0 &&
                std::memcmp(at + MARK_SPACING - MARK_BYTES, &value, MARK_BYTES) == 0;
        if (whole)
            std::memcpy(at, picture.data() + block * MARK_SPACING, MARK_SPACING);
    }
    // The unmarked rest follows the fate of the block before it, the nearest sign of whether this
    // part was overwritten.
    if (whole && block * MARK_SPACING < bytes)
        std::memcpy(area + block * MARK_SPACING, picture.data() + block * MARK_SPACING,
                    bytes - block * MARK_SPACING);
}

} // namespace

void VideoDecoder::mark_pending(unsigned index, const Queued &picture)
{
    Pending &pending = pending_[index];
    pending.set = true;
    pending.frame = picture.pixels;
    // Every pending picture gets a new number, so marks left in a buffer by an earlier picture do
    // not match the current one.
    pending.mark = ++marks_made_;
    const uint32_t bytes = SCREEN_WIDTH * picture.lines;
    if (uint8_t *luma = memory_(frame_buffer(index, false), bytes))
        write_marks(luma, bytes, pending.mark, false);
    if (uint8_t *chroma = memory_(frame_buffer(index, true), bytes / 2))
        write_marks(chroma, bytes / 2, pending.mark, true);
}

void VideoDecoder::materialize(unsigned index) const
{
    Pending &pending = pending_[index];
    if (!pending.set)
        return;
    // Cleared before the attempt, so the work is done at most once, even if the codec cannot
    // deliver the pixels. In that case the buffer keeps the marks.
    pending.set = false;
    VideoCodec::Frame frame = std::move(pending.frame);
    if (!codec_->pixels(frame))
        return;
    const uint32_t luma_bytes = uint32_t(frame.luma.size());
    const uint32_t chroma_bytes = uint32_t(frame.chroma.size());
    // The address is worked out from the registers as they are now. If the base has changed since
    // the marks were written, the blocks found there do not carry them and are left alone.
    if (uint8_t *luma = memory_(frame_buffer(index, false), luma_bytes))
        copy_where_marked(luma, luma_bytes, frame.luma, pending.mark, false);
    if (uint8_t *chroma = memory_(frame_buffer(index, true), chroma_bytes))
        copy_where_marked(chroma, chroma_bytes, frame.chroma, pending.mark, true);
}

void VideoDecoder::flush_codec()
{
    // The shown picture may still need its pixels from the codec, so they are fetched before the
    // flush; afterwards all other pending pictures are given up.
    if (shown_)
        materialize(shown_buffer_);
    for (Pending &pending : pending_)
        pending.set = false; // never shown: the buffer the next picture goes into
    codec_->flush();
}

uint64_t VideoDecoder::pictures_decoded_on_demand() const
{
    return codec_->pictures_decoded_on_demand();
}

} // namespace sim
