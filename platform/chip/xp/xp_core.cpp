// One transport demultiplexer core: its registers and its interrupts.
#include "platform/chip/xp/xp_core.h"

#include <optional>
#include <utility>

#include "platform/chip/xp/xp_bits.h"

namespace sim
{

using namespace xp_bits;

namespace
{

// The core's registers are reached indirectly: a write to DCR_ADDRESS selects one, and DCR_DATA
// then reads or writes it. These are offsets from the core's own base, and DCR_COUNT is the size
// of the range mapped on the bus.
enum Dcr : uint32_t {
    DCR_ADDRESS = XP_DCR_ADDRESS,
    DCR_DATA = XP_DCR_DATA,
    DCR_STATUS = XP_DCR_INT_STATUS,
    DCR_COUNT = XP_DCR_COUNT
};

enum Register : uint32_t {
    INPUT_CONFIG = XP_REG_INPUT_CONFIG,
    CONTROL = XP_REG_CONTROL,
    FRONTEND_STATUS = XP_REG_FRONTEND_STATUS,
    FRONTEND_MASK = XP_REG_FRONTEND_MASK,
    INPUT_SELECT = XP_REG_INPUT_SELECT,
    PCR_HIGH = XP_REG_PCR_HIGH,
    PCR_LOW = XP_REG_PCR_LOW,
    LATCHED_STC_HIGH = XP_REG_LATCHED_STC_HIGH,
    LATCHED_STC_LOW = XP_REG_LATCHED_STC_LOW,
    STC_HIGH = XP_REG_STC_HIGH,
    CLOCK_CONTROL = XP_REG_CLOCK_CONTROL,
    PCR_DIFFERENCE = XP_REG_PCR_DIFFERENCE,
    VIDEO_PID = XP_REG_VIDEO_PID,
    AUDIO_PID = XP_REG_AUDIO_PID,
    PCR_PID = XP_REG_PCR_PID,
    UNLOAD_CONFIG = XP_REG_UNLOAD_CONFIG,
    CORE_MASK = XP_REG_CORE_MASK,
    CHANNEL_EVENT_MASK = XP_REG_CHANNEL_EVENT_MASK,
    PENDING_CHANNELS = XP_REG_CHANNEL_PENDING,
    CHANNEL_INTERRUPTS = XP_REG_CHANNEL_INT_ENABLE,
    SOURCE_32_STATUS = XP_REG_SOURCE_32_STATUS,
    SOURCE_33_STATUS = XP_REG_SOURCE_33_STATUS,
    PENDING_CHANNELS_2 = XP_REG_CHANNEL_PENDING_2,
    WINDOW = XP_REG_QUEUE_WINDOW,
    RECORD_QUEUE_0 = XP_REG_BUCKET_1,
    DISABLE = XP_REG_DISABLE,
    QUEUE_RESET = XP_REG_QUEUE_RESET,
    FILTER_CHANGE = XP_REG_FILTER_CHANGE,
    RECORD_QUEUE_1 = XP_REG_BUCKET_2,
    DISABLE_2 = XP_REG_DISABLE_2,
    QUEUE_RESET_2 = XP_REG_QUEUE_RESET_2,

    // The first of each array.
    CHANNEL_PID = XP_REG_CHANNEL_PID,
    // Words A and B of one channel sit side by side, so word B of channel n is at WORD_B + n *
    // CONFIG_STRIDE. The queue pointers are interleaved in the same way with POINTER_STRIDE.
    WORD_A = XP_REG_CHANNEL_CONFIG,
    WORD_B = XP_REG_CHANNEL_CONFIG + 1,
    FILTER_WORD = XP_REG_FILTER_BLOCK,
    KEY_WORD = XP_REG_KEY,
    CHANNEL_STATUS = XP_REG_CHANNEL_STATUS,
    KEPT_POINTER_1 = XP_REG_QUEUE_POINTERS + 1,
    KEPT_POINTER_2 = XP_REG_QUEUE_POINTERS + 2,
    WRITE_POSITION = XP_REG_QUEUE_POINTERS + XP_QUEUE_WRITE_POSITION,
};

constexpr uint32_t CONFIG_STRIDE = XP_CHANNEL_CONFIG_STRIDE;
constexpr uint32_t POINTER_STRIDE = XP_QUEUE_POINTERS_STRIDE;

/// They keep what is written, and nothing depends on it.
constexpr uint32_t KEPT_REGISTERS[] = {XP_REG_CLOCK_LOCK,
                                       0x0019,
                                       0x0049,
                                       0x01FE,
                                       XP_REG_THRESHOLDS,
                                       0x1004,
                                       XP_REG_SOURCE_32_MASK,
                                       XP_REG_SOURCE_33_MASK,
                                       XP_REG_CHANNEL_INT_ENABLE_2};
/// Of sources and channels that never do anything: they read as 0 and ignore writes.
constexpr uint32_t IDLE_REGISTERS[] = {SOURCE_32_STATUS, SOURCE_33_STATUS, PENDING_CHANNELS_2,
                                       DISABLE_2, QUEUE_RESET_2};

// The window register keeps the bits inside this mask and a channel's write position the bits
// outside it.
constexpr uint32_t WINDOW_MASK = XP_WINDOW_MASK;
constexpr unsigned VIDEO_CHANNEL = 31; ///< and the audio channel below it
// How long a requested channel's bit stays set in FILTER_CHANGE before it reads as 0 again.
constexpr Time FILTER_CHANGE_TIME = 100 * MICROSECOND;

/// Which element of an array of registers `reg` is.
std::optional<unsigned> element(uint32_t reg, uint32_t first, uint32_t count, uint32_t stride = 1)
{
    // A register below `first` wraps to a huge offset and fails the range test. With a stride of 4
    // and 32 elements, offset 8 is element 2, while offsets 9 and 128 are no element.
    const uint32_t offset = reg - first;
    if (offset >= count * stride || offset % stride != 0)
        return std::nullopt;
    return offset / stride;
}

bool listed(std::span<const uint32_t> registers, uint32_t reg)
{
    return std::ranges::find(registers, reg) != registers.end();
}

} // namespace

XpCore::XpCore(Clock &clock, Bus &bus, unsigned number, uint32_t dcr_base, Memory memory,
               InterruptOutput interrupt)
    : clock_(clock), bus_(bus), number_(number), dcr_base_(dcr_base), memory_(std::move(memory)),
      interrupt_(std::move(interrupt)), stc_(clock.now()),
      filter_change_done_(clock, [this] { state_.filter_changes = 0; }),
      backlog_due_(clock, [this] { take_backlog_packet(); })
{
    bus.map_dcr(dcr_base, DCR_COUNT, *this);
}

void XpCore::connect(Decoder decoder, PacketSink &sink)
{
    // The index is the one used for the paths: 0 for video, 1 for audio. Targets worked out
    // earlier hold decoder pointers, so they have to be forgotten here.
    decoders_[static_cast<size_t>(decoder)] = &sink;
    forget_targets();
}

// ---- Registers

uint32_t XpCore::dcr_read(uint32_t number)
{
    switch (number - dcr_base_) {
    case DCR_ADDRESS:
        return address_;
    case DCR_DATA:
        return read_register(address_);
    default:
        return state_.status;
    }
}

void XpCore::dcr_write(uint32_t number, uint32_t value)
{
    // The watcher has to hear of a write before it takes effect. Selecting an address changes only
    // `address_`, so it is not reported.
    if (watched_ && number - dcr_base_ != DCR_ADDRESS)
        watch_(*this, true);
    switch (number - dcr_base_) {
    case DCR_ADDRESS:
        address_ = value;
        break;
    case DCR_DATA:
        write_register(address_, value);
        break;
    default:
        // Writing a 1 clears that bit: status 0b0110 written with 0b0010 leaves 0b0100. Raising no
        // events afterwards just recomputes the interrupt output, which may drop now.
        state_.status &= ~value;
        raise(0);
    }
}

/// The word behind a register that reads back what it holds; null for any other.
uint32_t *XpCore::storage_of(uint32_t reg)
{
    switch (reg) {
    case INPUT_CONFIG:
        return &state_.input_config;
    case CONTROL:
        return &state_.control;
    case FRONTEND_STATUS:
        return &state_.frontend_status;
    case FRONTEND_MASK:
        return &state_.frontend_mask;
    case INPUT_SELECT:
        return &state_.input_select;
    case VIDEO_PID:
    case AUDIO_PID:
        // The subtraction relies on the audio register following the video register directly. This
        // is the word as written; the PID in effect is held apart from it, because set_pid() can
        // change that one alone.
        return &state_.paths[reg - VIDEO_PID].pid_word;
    case PCR_PID:
        return &state_.pcr_pid;
    case UNLOAD_CONFIG:
        return &state_.unload_config;
    case CORE_MASK:
        return &state_.mask;
    case CHANNEL_EVENT_MASK:
        return &state_.channel_event_mask;
    case CHANNEL_INTERRUPTS:
        return &state_.channel_interrupts;
    case WINDOW:
        return &state_.window;
    case RECORD_QUEUE_0:
    case RECORD_QUEUE_1:
        return &state_.record_queues[reg == RECORD_QUEUE_1];
    case FILTER_CHANGE:
        return &state_.filter_changes;
    }
    if (const auto n = element(reg, CHANNEL_STATUS, CHANNEL_COUNT))
        return &channels_[*n].status;
    if (const auto n = element(reg, CHANNEL_PID, CHANNEL_COUNT))
        return &channels_[*n].pid_word;
    if (const auto n = element(reg, WORD_A, CHANNEL_COUNT, CONFIG_STRIDE))
        return &channels_[*n].word_a;
    if (const auto n = element(reg, WORD_B, CHANNEL_COUNT, CONFIG_STRIDE))
        return &channels_[*n].word_b;
    if (const auto n = element(reg, WRITE_POSITION, CHANNEL_COUNT, POINTER_STRIDE))
        return &channels_[*n].position;
    if (const auto n = element(reg, KEPT_POINTER_1, CHANNEL_COUNT, POINTER_STRIDE))
        return &channels_[*n].kept_pointers[0];
    if (const auto n = element(reg, KEPT_POINTER_2, CHANNEL_COUNT, POINTER_STRIDE))
        return &channels_[*n].kept_pointers[1];
    if (const auto n = element(reg, FILTER_WORD, XpFilterBank::WORD_COUNT))
        return &state_.filters.word(*n);
    if (const auto n = element(reg, KEY_WORD, KEY_WORD_COUNT))
        return &state_.keys[*n];
    // Looking up a kept register creates its entry with 0, so one that was not written since the
    // last reset reads as 0.
    return listed(KEPT_REGISTERS, reg) ? &state_.kept[reg] : nullptr;
}

uint32_t XpCore::read_register(uint32_t reg)
{
    switch (reg) {
    case PCR_HIGH:
        return stc_.pcr().high;
    case PCR_LOW:
        return stc_.pcr().low;
    case LATCHED_STC_HIGH:
        return stc_.latched().high;
    case LATCHED_STC_LOW:
        return stc_.latched().low;
    case STC_HIGH:
        // The running clock is computed for the present moment, unlike the latched reading above.
        return stc_.at(clock_.now()).high;
    case CLOCK_CONTROL:
        return stc_.control();
    case PCR_DIFFERENCE:
        return stc_.difference();
    case PENDING_CHANNELS:
        return pending_channels();
    // These two are strobes: a write acts at once on the channels whose bits are set and leaves
    // nothing to read back.
    case DISABLE:
    case QUEUE_RESET:
        return 0;
    }
    if (const uint32_t *word = storage_of(reg))
        return *word;
    if (!listed(IDLE_REGISTERS, reg))
        bus_.guest_error("XP%u: read of unknown register 0x%04X", number_, reg);
    return 0;
}

void XpCore::write_register(uint32_t reg, uint32_t value)
{
    // Targets cache what the registers say about a PID, such as its queue's address and limit, so
    // any register write makes them stale. They are worked out again when next needed.
    forget_targets();
    switch (reg) {
    case CONTROL:
        // A reset finishes within the write, so RESET normally reads back as 0. On a core stuck in
        // reset it stays set, and then writes without RESET are ignored.
        if (value & RESET)
            reset();
        else if (!(state_.control & RESET))
            state_.control = value;
        return;
    case FRONTEND_STATUS:
        // This clears only the front end's own bits. FRONTEND_EVENT stays latched in the core's
        // status until it is cleared there.
        state_.frontend_status &= ~value;
        return;
    case FRONTEND_MASK:
        state_.frontend_mask = value;
        // Passing the events already latched lets one that was masked until now raise the
        // interrupt.
        return raise_frontend(state_.frontend_status);
    case CLOCK_CONTROL:
        return stc_.set_control(clock_.now(), value);
    case VIDEO_PID:
    case AUDIO_PID:
        return set_path_pid(static_cast<Decoder>(reg - VIDEO_PID), value);
    case PCR_PID:
        // Only the PID part is kept, so the register may read back less than was written. Writing
        // the same PID again still asks for the next PCR to be loaded.
        state_.pcr_pid = value % TsPacket::PID_COUNT;
        state_.load_next_pcr = true;
        return;
    case CORE_MASK:
        state_.mask = value;
        return raise(0);
    case CHANNEL_EVENT_MASK:
    case CHANNEL_INTERRUPTS:
        *storage_of(reg) = value;
        // Widening either mask can expose an event a channel latched earlier, so the pending
        // channels are checked again. Narrowing one does not take back a CHANNEL_EVENT already
        // latched.
        return raise(pending_channels() & state_.channel_interrupts ? CHANNEL_EVENT : 0);
    case WINDOW:
        state_.window = value & WINDOW_MASK;
        return;
    case RECORD_QUEUE_0:
    case RECORD_QUEUE_1:
        return set_record_queue(reg == RECORD_QUEUE_1, value);
    case DISABLE:
        // Channel 0 is the most significant bit, so 0x80000001 stops channels 0 and 31.
        return for_each_channel(value, [this](unsigned n) { stop(n, XpChannel::State::Disabled); });
    case QUEUE_RESET:
        return for_each_channel(value, [this](unsigned n) { channels_[n].reset_queue(); });
    case FILTER_CHANGE:
        return for_each_channel(value, [this](unsigned n) { request_filter_change(n); });
    }
    // This has to come before the plain store below: storage_of() knows these registers too, and a
    // status write, for one, would then set bits instead of clearing them.
    if (write_channel_register(reg, value))
        return;
    if (uint32_t *word = storage_of(reg))
        *word = value;
    else if (!listed(IDLE_REGISTERS, reg))
        bus_.guest_error("XP%u: write to unknown or read-only register 0x%04X", number_, reg);
}

/// False unless `reg` is a channel's register that does more than keep the value.
bool XpCore::write_channel_register(uint32_t reg, uint32_t value)
{
    if (const auto n = element(reg, CHANNEL_STATUS, CHANNEL_COUNT))
        channels_[*n].status &= ~value;
    else if (const auto n = element(reg, WORD_B, CHANNEL_COUNT, CONFIG_STRIDE))
        set_word_b(*n, value);
    else if (const auto n = element(reg, CHANNEL_PID, CHANNEL_COUNT))
        set_pid(*n, value);
    else if (const auto n = element(reg, WRITE_POSITION, CHANNEL_COUNT, POINTER_STRIDE))
        channels_[*n].position = value & ~WINDOW_MASK;
    else
        return false;
    return true;
}

// The selected register address, the connected decoders and the stuck flag survive a reset.
void XpCore::reset()
{
    state_ = {};
    state_.control = stuck_ ? RESET : 0;
    stc_ = XpSystemClock(clock_.now());
    channels_.fill({});
    // The channels are back at the null PID but are not entered in this map; set_pid() adds a
    // channel when its PID is written.
    channels_of_pid_.fill(0);
    filter_change_done_.cancel();
    backlog_due_.cancel();
    backlog_.count = 0;
    forget_targets();
    // Status and mask are both 0 now, so this takes the interrupt output away.
    raise(0);
}

// Besides storing the word, this keeps channels_of_pid_ in step with the channel's PID and sets a
// stopped channel running again, even when the PID is unchanged.
void XpCore::set_pid(unsigned number, uint32_t word)
{
    XpChannel &channel = channels_[number];
    const uint16_t old_pid = channel.pid();
    channel.pid_word = word;
    channel.state = XpChannel::State::Running;
    // The old bit goes before the new one is set; in the other order, writing the same PID again
    // would remove the channel from the map.
    channels_of_pid_[old_pid] &= ~channel_bit(number);
    channels_of_pid_[channel.pid()] |= channel_bit(number);
    // A section assembled so far belongs to the old PID; with the PID unchanged it can go on.
    if (channel.pid() != old_pid)
        channel.sections.reset();
    // Channel 31 gives 0 (video) and channel 30 gives 1 (audio); channel 29 gives 2 and is left
    // out. Only the PID in effect changes, not the path's own register word.
    if (VIDEO_CHANNEL - number < DECODER_COUNT) {
        state_.paths[VIDEO_CHANNEL - number].pid = channel.pid();
        if (PacketSink *decoder = decoders_[VIDEO_CHANNEL - number])
            decoder->selection_changed();
    }
}

void XpCore::set_word_b(unsigned number, uint32_t word)
{
    XpChannel &channel = channels_[number];
    // The exclusive or leaves the bits that differ between the old and the new word.
    const uint32_t changed = std::exchange(channel.word_b, word) ^ word;
    if (channel.state != XpChannel::State::Full || !(changed & XpChannel::READ_LIMIT_FIELD))
        return;
    // Moving the read limit restarts a full channel only if a record queue in use names it;
    // otherwise it stays full here.
    for (const uint32_t queue : state_.record_queues) {
        if (record_queue_in_use(queue) && record_queue_channel(queue) == number)
            channel.state = XpChannel::State::Running;
    }
}

void XpCore::set_path_pid(Decoder decoder, uint32_t word)
{
    state_.paths[static_cast<size_t>(decoder)] = {
        word, static_cast<uint16_t>(word % TsPacket::PID_COUNT)};
    if (PacketSink *sink = decoders_[static_cast<size_t>(decoder)])
        sink->selection_changed();
    // The event comes after the new PID is in effect and the decoder has been told, and also when
    // the same PID is written again.
    raise(decoder == Decoder::Video ? VIDEO_CHANGED : AUDIO_CHANGED);
}

void XpCore::set_record_queue(unsigned index, uint32_t word)
{
    state_.record_queues[index] = word;
    // Naming a channel in a record queue restarts it, whether it was disabled or full.
    if (record_queue_in_use(word))
        channels_[record_queue_channel(word)].state = XpChannel::State::Running;
}

// Also drops the partly assembled section and a filter change still under way, so the channel's
// FILTER_CHANGE bit reads as 0 at once.
void XpCore::stop(unsigned number, XpChannel::State why)
{
    channels_[number].state = why;
    channels_[number].sections.reset();
    forget_targets();
    state_.filter_changes &= ~channel_bit(number);
}

void XpCore::request_filter_change(unsigned number)
{
    const XpChannel &channel = channels_[number];
    // A request for a channel that takes no packets into its queue is ignored; its bit stays 0,
    // which reads as already done.
    if (channel.state != XpChannel::State::Running || !channel.queue_enabled() ||
        channel.pid() == TsPacket::NULL_PID)
        return;
    state_.filter_changes |= channel_bit(number);
    // One event serves all channels: when it fires, it clears all the bits together.
    filter_change_done_.schedule_in(FILTER_CHANGE_TIME);
}

// ---- Interrupts

void XpCore::raise(uint32_t events)
{
    // Masked events are latched as well, so unmasking one later asserts the output. With `events`
    // 0 this only recomputes the output.
    state_.status |= events;
    interrupt_(state_.status & state_.mask);
}

uint32_t XpCore::pending_channels() const
{
    uint32_t pending = 0;
    // Each step shifts the earlier channels up, so after 32 channels the order matches
    // channel_bit(): channel 0 alone gives 0x80000000, channel 31 alone gives 1.
    for (const XpChannel &channel : channels_)
        pending = pending << 1 | ((channel.status & state_.channel_event_mask) != 0);
    return pending;
}

void XpCore::raise_channel(unsigned number, uint32_t events)
{
    // The status keeps the event even if the masks below hold it back, so pending_channels() can
    // show it once they are opened.
    channels_[number].status |= events;
    if ((events & state_.channel_event_mask) && (state_.channel_interrupts & channel_bit(number)))
        raise(CHANNEL_EVENT);
}

void XpCore::raise_frontend(uint32_t events)
{
    state_.frontend_status |= events;
    if (events & state_.frontend_mask)
        raise(FRONTEND_EVENT);
}

} // namespace sim
