// The audio decoder driver: start-up, microcode and memory, modes, play and mute, the interrupt,
// volume, the clocks, error recovery and register access.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/mpeg_a_internal.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/xp/xp_dcr.h"
#include "platform/chip_regs/audio.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

// Drives the audio decoder through its DCR registers and a data area in memory.
// mpeg_a_hw_aud_init() is the central sequence: it checks the memory layout, chooses and loads
// microcode and programs the modes. Play repeats it after an abort, and error recovery runs it
// too. It clears the mute flag here and the playing and sync flags below, so callers that must
// keep one save it first. The interrupt routine hands events to a table of callbacks, whose masks
// are combined into the decoder's interrupt mask.
uint32_t mpeg_a_state;
uint32_t mpeg_a_playing;
// Nonzero makes mpeg_a_hw_aud_play() reload the STC before it starts.
uint32_t mpeg_a_sync;
int32_t audio_repair_debug;

namespace
{

constexpr unsigned INT_LEVEL = 2;
// Levels count from the top bit down, so level 2 gives 0x20000000.
constexpr uint32_t LEVEL_BIT = 0x80000000u >> INT_LEVEL;
constexpr uint32_t FORBIDDEN_EVENTS = 0xFFF7000C;
constexpr size_t NOTIFY_ROWS = 16;
constexpr uint32_t SEGMENT_SIZES[3] = {0x28000, 0x800, 0x10000};
// With DATA_IMAGE_OFFSET this makes 0x18000 bytes. An image that starts 16 blocks of 4 KB
// (0x10000) into the first segment then ends exactly at that segment's size of 0x28000.
constexpr uint32_t MAX_DATA_IMAGE_BYTES = 0x17FC0;
constexpr uint32_t DATA_IMAGE_OFFSET = 0x40;
constexpr uint32_t RESET_PULSE_DCR = 0x102;
constexpr uint32_t RESET_PULSE_BIT = 0x08000000;
constexpr uint32_t AUDIO_CHANNEL_PID_REG = 0x11E; ///< XP0's PID register of channel 30
constexpr int VOLUME_MAX = 64;

struct driver_state {
    decoder_memory config;
    // Set by an abort and cleared when a set-up succeeds, so a failed set-up is tried again at the
    // next play.
    uint32_t reinit_needed = 0;
    uint32_t stream_mode = 1;
    uint8_t channel_mode = 0;
    // Identifies the loaded instructions by their address, not by their content.
    const uint16_t *loaded_image = nullptr;
    // The first row_count rows are in use, without gaps, and a callback has at most one row.
    mpeg_a_notify_row rows[NOTIFY_ROWS];
    uint32_t row_count = 0;
};
driver_state drv;

/// Every attenuation index of the volume table gives full level.
constexpr uint8_t VOLUME_ATTENUATION[64] = {};

struct mode_choice {
    uint32_t base;
    // Microcode set numbers in order of preference; the first one available is used.
    unsigned sets[2];
    uint32_t stream_mode;
};

// For an unknown mode, such as 2, it returns false and leaves `choice` as it was.
bool choose_mode(uint32_t audio_mode, mode_choice &choice)
{
    switch (audio_mode) {
    case 1:
        choice = {AUD_CTL2_BASE_AC3, {3, 1}, 0};
        return true;
    case 3:
        choice = {AUD_CTL2_BASE_MPEG, {3, 3}, 3};
        return true;
    case 4:
        choice = {AUD_CTL2_BASE_MPEG, {3, 2}, 1};
        return true;
    case 5:
        choice = {AUD_CTL2_BASE_PCM, {3, 2}, 2};
        return true;
    default:
        return false;
    }
}

bool available(const mpeg_a_microcode_set *set)
{
    // A null set and one with a length of 0 or 1 count alike as absent.
    return set && set->instruction_length > 1 && set->data_length > 1;
}

void delay_us(uint32_t us)
{
    const uint64_t start = uint64_t(sysTimeBaseUpperGet()) << 32 | sysTimeBaseLowerGet();
    const uint64_t ticks = uint64_t(us) * (SYS_TIMEBASE_HZ / 1000000);
    for (;;) {
        const uint64_t now = uint64_t(sysTimeBaseUpperGet()) << 32 | sysTimeBaseLowerGet();
        if (now - start >= ticks)
            return;
    }
}

uint64_t timebase()
{
    return uint64_t(sysTimeBaseUpperGet()) << 32 | sysTimeBaseLowerGet();
}

/// A short busy loop, as between register steps of the set-up.
void loop_delay(int count)
{
    for (int i = 0; i < count; ++i)
        sysTimeBaseLowerGet();
}

bool same_megabyte(uint32_t address, uint32_t size)
{
    // The end is one past the last byte, so a segment that ends exactly on a megabyte boundary is
    // refused too. 0xA02D8000 + 0x10000 gives 0xA02E8000: both shift down to 0xA02 and pass.
    return (address >> 20) == ((address + size) >> 20);
}

void load_imem(const mpeg_a_microcode_set *set)
{
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_LOADED, 0);
    mpeg_a_change_reg(AUD_REG_CONTROL0, 0, AUD_CTL0_DOWNLOAD);
    // Two halfwords make one register write, the first in the upper half. An odd last halfword is
    // not sent.
    for (uint32_t i = 0; i + 1 < set->instruction_length; i += 2) {
        sysDcrSet(AUD_REG_INST_DATA,
                  uint32_t(set->instructions[i]) << 16 | set->instructions[i + 1]);
        delay_us(10);
    }
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_DOWNLOAD, 0);
    mpeg_a_change_reg(AUD_REG_CONTROL0, 0, AUD_CTL0_LOADED);
    // Recorded after the download, so that a later set-up without `force` can skip it for the same
    // image.
    drv.loaded_image = set->instructions;
}

int load_dmem(const mpeg_a_microcode_set *set)
{
    const uint32_t bytes = set->data_length * 2;
    if (bytes > MAX_DATA_IMAGE_BYTES) {
        kernel::printf(" audio init error 10\n");
        return -1;
    }
    // The low six bits of segment1_offsets count 4 KB blocks. Segment 0xA02AF800 with offsets
    // 0x00080010 means 16 blocks: 0xA02AF800 + 0x10000 + 0x40 = 0xA02BF840.
    const uint32_t address = drv.config.audio_segments[0] +
                             (drv.config.segment1_offsets & 63) * 4096 + DATA_IMAGE_OFFSET;
    uint8_t *target = pointer_to(address);
    for (uint32_t i = 0; i < set->data_length; ++i) {
        // Stored high byte first, whatever the byte order of the CPU.
        target[2 * i] = uint8_t(set->data[i] >> 8);
        target[2 * i + 1] = uint8_t(set->data[i]);
    }
    return 0;
}

/// Waits until Decoder Status 0x2 is `set`, reading `reg` once a poll (a write's wait).
int wait_clock_access(uint32_t reg, bool set, int limit, int busy, int sleep_ms)
{
    const uint64_t start = timebase();
    for (int polls = 0;;) {
        if (((sysDcrGet(AUD_REG_DECODER_STATUS) & AUD_STATUS_CLOCK_ACCESS) != 0) == set)
            return 0;
        if (reg)
            sysDcrGet(reg);
        // A busy wait does not sleep and gives up after a 500th of a second, 2 ms; `limit` and
        // `sleep_ms` do not apply to it.
        if (busy) {
            if (timebase() - start > SYS_TIMEBASE_HZ / 500)
                return -1;
        } else {
            // `limit` counts checks, not sleeps: 3 means three checks with two sleeps between
            // them.
            if (++polls >= limit)
                return -1;
            os_delay(sleep_ms);
        }
    }
}

int read_clock(uint32_t reg, mpeg_a_clock *value, int limit)
{
    if (wait_clock_access(0, false, limit, 0, 20) != 0)
        return -1;
    // This read only starts the access and its value is dropped; the status bit then tells when
    // the data can be read.
    sysDcrGet(reg);
    if (wait_clock_access(0, true, limit, 0, 20) != 0)
        return -1;
    const uint32_t r1 = sysDcrGet(reg);
    const uint32_t r2 = sysDcrGet(reg);
    const uint32_t r3 = sysDcrGet(reg);
    // The 33-bit clock arrives in three words, lowest first: bit0 with 15 bits of `high`, then 16
    // bits, then the top bit. The words 3, 0 and 1 give high = 0x80000001 and bit0 = 1.
    value->high = (r1 >> 1 & 0x7FFF) | (r2 & 0xFFFF) << 15 | (r3 & 1) << 31;
    value->bit0 = r1 & 1;
    return 0;
}

/// Mutes or unmutes as `muted` says, then writes Audio Control 0 with its play bit.
int mute_as_before_and_play(uint32_t muted, uint32_t control0)
{
    if (muted)
        mpeg_a_hw_aud_mute();
    else
        mpeg_a_hw_aud_unmute();
    // The mute setting goes first, so that it is in place when this write sets the play bit.
    sysDcrSet(AUD_REG_CONTROL0, control0);
    mpeg_a_playing = 1;
    return 0;
}

} // namespace

// ---- Register helpers

uint32_t mpeg_a_reg(uint32_t number)
{
    return sysDcrGet(number);
}

void mpeg_a_set_reg(uint32_t number, uint32_t value)
{
    sysDcrSet(number, value);
}

void mpeg_a_change_reg(uint32_t number, uint32_t clear, uint32_t set)
{
    // Interrupts are off during the read-modify-write because mpeg_a_stc_event() changes Control 0
    // from the interrupt routine, and one of the two updates could be lost. Restoring the saved
    // MSR, instead of setting EE, keeps interrupts off for a caller that had them off.
    const uint32_t msr = sysMsrGet();
    sysMsrSet(msr & ~MSR_EE);
    sysDcrSet(number, (sysDcrGet(number) & ~clear) | set);
    sysMsrSet(msr);
}

// ---- Start-up

int mpeg_a_init(const mpeg_dec_config *config)
{
    // Masked first, because the level may be enabled only once the handler and its first callback
    // are in place.
    os_int_mask(INT_LEVEL);
    if (mpeg_a_hw_aud_init(config, 1) != 0)
        return -1;
    if (os_int_install(INT_LEVEL, mpeg_a_isr, 0) != 0)
        return -1;
    const uint32_t msr = sysMsrGet();
    sysMsrSet(msr & ~MSR_EE);
    mpeg_a_add_notify(mpeg_a_stc_event, AUD_EVENT_PTS_FAR);
    sysMsrSet(msr);
    if (os_int_enable(INT_LEVEL, 0, 1) != 0) {
        kernel::printf("os_int_enable() failed audio interrupt\r\n");
        return -1;
    }
    for (mpeg_a_clip_buffer &buffer : mpeg_a_clip_buffers) {
        // Rounds up to 64 bytes. The shift is at most 63, so taking 0x40 off the size keeps the
        // end inside the buffer: 0x1010 moves by 0x30 to 0x1040.
        const uint32_t aligned = (buffer.address + 63) & ~63u;
        if (aligned != buffer.address) {
            buffer.address = aligned;
            buffer.size -= 0x40;
        }
    }
    return 0;
}

int mpeg_a_hw_aud_init(const mpeg_dec_config *config, int force)
{
    // Play and recovery pass drv.config itself, which needs no copy.
    if (config != &drv.config)
        drv.config = *config;
    mpeg_a_sync = 0;
    // Must be read before the level is masked, or the enable at the end would be skipped.
    const bool was_enabled = sysDcrGet(UIC_ENABLE) & LEVEL_BIT;
    os_int_mask(INT_LEVEL);
    // Written back at the end, so that registered callbacks keep their events across a set-up.
    const uint32_t mask = sysDcrGet(AUD_REG_INT_MASK);
    mpeg_a_restore_pid();
    loop_delay(20);

    const decoder_memory &c = drv.config;
    for (unsigned i = 0; i < 3; ++i) {
        if (!same_megabyte(c.audio_segments[i], SEGMENT_SIZES[i])) {
            // Errors 1 to 3 name the segment that crosses a megabyte, 4 to 6 the one that is
            // misaligned.
            kernel::printf(" audio init error %u\n", i + 1);
            return -1;
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        // The segment registers take addresses in units of 128 bytes, so any lower bits would be
        // lost.
        if (c.audio_segments[i] & 127) {
            kernel::printf(" audio init error %u\n", i + 4);
            return -1;
        }
    }
    sysDcrSet(AUD_REG_SEGMENT1, c.audio_segments[0] >> 7);
    sysDcrSet(AUD_REG_SEGMENT2, c.audio_segments[1] >> 7);
    // The shifted address needs at most 25 bits, which leaves the top four free for the rate
    // buffer size: 0xA02D8000 with size 15 gives 0xF1405B00.
    sysDcrSet(AUD_REG_SEGMENT3, c.audio_segments[2] >> 7 | (c.rate_buffer_size & 0xF) << 28);
    sysDcrSet(AUD_REG_OFFSET_ADDRESS, c.segment1_offsets);

    mode_choice choice{};
    if (!choose_mode(c.audio_mode, choice)) {
        kernel::printf(" audio init error 7\n");
        return -1;
    }
    const mpeg_a_microcode_set *set = nullptr;
    for (unsigned candidate : choice.sets) {
        if (available(mpeg_a_microcode(candidate))) {
            set = mpeg_a_microcode(candidate);
            break;
        }
    }
    if (!set) {
        kernel::printf(" audio init error 8\n");
        return -1;
    }
    drv.stream_mode = choice.stream_mode;
    if (force || drv.loaded_image != set->instructions)
        load_imem(set);
    // The data image is written at every set-up, even when the instruction download was skipped.
    if (load_dmem(set) != 0)
        return -1;
    uint32_t type;
    switch (c.stream_type) {
    case 0:
        type = AUD_CTL0_TYPE_MPEG;
        break;
    case 1:
        type = AUD_CTL0_TYPE_PES;
        break;
    case 2:
        type = AUD_CTL0_TYPE_ES;
        break;
    default:
        kernel::printf(" audio init error 11\n");
        return -1;
    }
    sysDcrSet(AUD_REG_STREAM_ID, c.stream_id);
    mpeg_a_change_reg(AUD_REG_CONTROL1, 0, AUD_CTL1_INIT);
    sysDcrSet(AUD_REG_CONTROL2, choice.base | AUD_CTL2_INIT);
    sysDcrSet(AUD_REG_CONTROL0, type | (c.clip_mode ? AUD_CTL0_INIT_CLIP : AUD_CTL0_INIT));
    mpeg_a_restore_pid();
    sysDcrSet(AUD_REG_INT_MASK, mask);
    if (was_enabled && os_int_enable(INT_LEVEL, 0, 1) != 0) {
        kernel::printf(" audio init error 12\n");
        return -1;
    }
    // An earlier error return leaves reinit_needed and the mute and playing flags unchanged, but
    // mpeg_a_sync has already been cleared by then.
    drv.reinit_needed = 0;
    mpeg_a_playing = 0;
    mpeg_a_state = 0;
    return 0;
}

// Looks at the second candidate that choose_mode() has for the type, which need not be the set
// that was loaded.
int mpeg_a_get_microcode_version(uint32_t type, uint32_t *version)
{
    unsigned set_number;
    switch (type) {
    case 1:
        set_number = 1;
        break;
    case 3:
        set_number = 3;
        break;
    case 4:
    case 5:
        set_number = 2;
        break;
    default:
        return -1;
    }
    const mpeg_a_microcode_set *set = mpeg_a_microcode(set_number);
    if (!available(set))
        return -1;
    *version = set->instructions[0xFA / 2];
    return 0;
}

// ---- Modes

int mpeg_a_set_stream_mode(uint32_t mode)
{
    // The inverse of the stream modes in choose_mode(): mode 2 gives audio mode 5, which maps back
    // to 2.
    static constexpr uint32_t AUDIO_MODES[4] = {1, 4, 5, 3};
    if (mode > 3) {
        kernel::printf(" Audio Stream Mode : UNKNOWN\n");
        return -1;
    }
    decoder_memory fresh = drv.config;
    // The three segments lie end to end: 0xA02AF800 + 0x28000 = 0xA02D7800, and 0x800 more gives
    // 0xA02D8000.
    fresh.audio_segments[0] = 0xA02AF800;
    fresh.audio_segments[1] = 0xA02D7800;
    fresh.audio_segments[2] = 0xA02D8000;
    fresh.rate_buffer_size = 0xF;
    fresh.segment1_offsets = 0x00080010;
    fresh.stream_type = 1;
    fresh.clip_mode = 0;
    fresh.audio_mode = AUDIO_MODES[mode];
    fresh.stream_id = mode == 0 ? AUD_STREAM_ID_AC3 : AUD_STREAM_ID_MPEG;
    mode_choice choice{};
    // The result needs no check, as AUDIO_MODES holds only modes that choose_mode() knows.
    choose_mode(fresh.audio_mode, choice);
    drv.stream_mode = mode;
    sysDcrSet(AUD_REG_STREAM_ID, fresh.stream_id);
    mpeg_a_change_reg(AUD_REG_CONTROL1, 0, AUD_CTL1_INIT);
    sysDcrSet(AUD_REG_CONTROL2, choice.base | AUD_CTL2_INIT);
    // Neither microcode nor segment registers are written here; the new layout takes effect at the
    // next set-up.
    drv.config = fresh;
    return 0;
}

uint32_t mpeg_a_get_stream_mode()
{
    return drv.stream_mode;
}

void mpeg_a_set_channel_mode(uint8_t mode)
{
    drv.channel_mode = mode;
    // A mode above 2 is still remembered and returned by the getter, but the register keeps its
    // setting.
    if (mode > 2)
        return;
    const uint32_t bits = mode == 1 ? AUD_CTL1_LEFT_ONLY : mode == 2 ? AUD_CTL1_RIGHT_ONLY : 0;
    mpeg_a_change_reg(AUD_REG_CONTROL1, AUD_CTL1_CHANNELS, bits);
}

uint8_t mpeg_a_get_channel_mode()
{
    return drv.channel_mode;
}

// ---- Notify rows and interrupt

int mpeg_a_add_notify(mpeg_a_notify_fn callback, uint32_t mask)
{
    if (!callback || (mask & FORBIDDEN_EVENTS))
        return -1;
    const int key = os_enter_critical();
    int result = 0;
    mpeg_a_notify_row *row = nullptr;
    for (uint32_t i = 0; i < drv.row_count; ++i)
        if (drv.rows[i].callback == callback)
            row = &drv.rows[i];
    // A known callback gets the new events added to its row, which works even when the table is
    // full.
    if (row) {
        row->mask |= mask;
    } else if (drv.row_count < NOTIFY_ROWS) {
        drv.rows[drv.row_count++] = {callback, mask};
    } else {
        result = -1;
    }
    if (result == 0)
        sysDcrSet(AUD_REG_INT_MASK, sysDcrGet(AUD_REG_INT_MASK) | mask);
    os_exit_critical(key);
    return result;
}

int mpeg_a_del_notify(mpeg_a_notify_fn callback, uint32_t mask)
{
    const int key = os_enter_critical();
    int result = -1;
    for (uint32_t i = 0; i < drv.row_count; ++i) {
        if (drv.rows[i].callback != callback)
            continue;
        result = 0;
        drv.rows[i].mask &= ~mask;
        if (drv.rows[i].mask == 0) {
            // Closes the gap and keeps the remaining callbacks in their calling order.
            for (uint32_t j = i + 1; j < drv.row_count; ++j)
                drv.rows[j - 1] = drv.rows[j];
            --drv.row_count;
        }
        break;
    }
    // Rebuilt from all remaining rows instead of clearing `mask`, because another callback may
    // still want one of the removed events.
    uint32_t all = 0;
    for (uint32_t i = 0; i < drv.row_count; ++i)
        all |= drv.rows[i].mask;
    sysDcrSet(AUD_REG_INT_MASK, all);
    os_exit_critical(key);
    return result;
}

const mpeg_a_notify_row *mpeg_a_notify_rows(uint32_t *count)
{
    *count = drv.row_count;
    return drv.rows;
}

void mpeg_a_isr(uint32_t)
{
    os_int_enter();
    const uint32_t status = sysDcrGet(AUD_REG_INT_STAT);
    // Callbacks run in order of registration, and each gets the whole status, not only the events
    // it asked for. They run inside the interrupt, so they must not sleep.
    for (uint32_t i = 0; i < drv.row_count; ++i)
        if (drv.rows[i].mask & status)
            drv.rows[i].callback(status);
    sysDcrSet(UIC_STATUS, LEVEL_BIT);
    os_int_exit();
}

void mpeg_a_stc_event(uint32_t status)
{
    if (status & AUD_EVENT_SYNC_LOST) {
        mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_SYNC, 0);
        mpeg_a_reload_stc();
    }
    if (status & AUD_EVENT_PTS_FAR)
        mpeg_a_reload_stc();
}

// ---- Decoding

int mpeg_a_hw_aud_play()
{
    // Read before the set-up, which clears it; the saved value decides at the end between mute and
    // unmute. The sync flag is carried over for the same reason.
    const uint32_t muted = mpeg_a_state;
    if (drv.reinit_needed) {
        const uint32_t sync = mpeg_a_sync;
        if (mpeg_a_hw_aud_init(&drv.config, 0) != 0)
            return -1;
        mpeg_a_sync = sync;
    }
    const uint32_t value = (sysDcrGet(AUD_REG_CONTROL0) | AUD_CTL0_PLAY) & 0xFFFF;
    if (mpeg_a_sync)
        mpeg_a_reload_stc();
    return mute_as_before_and_play(muted, value);
}

int mpeg_a_hw_aud_stop()
{
    // mpeg_a_state is left alone, so the next play removes this mute unless the sound was already
    // muted before the stop.
    mpeg_a_change_reg(AUD_REG_CONTROL2, 0, AUD_CTL2_MUTE);
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_PLAY, 0);
    mpeg_a_playing = 0;
    return 0;
}

int mpeg_a_hw_aud_abort()
{
    mpeg_a_hw_aud_stop();
    mpeg_a_restore_pid();
    loop_delay(20);
    // Makes the next play repeat the set-up, which downloads the instructions again only if the
    // chosen image has changed.
    drv.reinit_needed = 1;
    mpeg_a_playing = 0;
    return 0;
}

int mpeg_a_hw_aud_mute()
{
    mpeg_a_change_reg(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE);
    mpeg_a_change_reg(AUD_REG_CONTROL2, 0, AUD_CTL2_MUTE);
    mpeg_a_state = 1;
    return 0;
}

// Silences the output like mpeg_a_hw_aud_mute() but leaves mpeg_a_state alone, so the next play
// still sees the mute state from before the change.
void mpeg_a_mute_for_change()
{
    mpeg_a_change_reg(AUD_REG_CONTROL1, 0, AUD_CTL1_MUTE);
    mpeg_a_change_reg(AUD_REG_CONTROL2, 0, AUD_CTL2_MUTE);
}

int mpeg_a_hw_aud_unmute()
{
    // The user's mute holds in every stream mode, not only in MPEG.
    if (mpeg_a_user_mute_on())
        return 0;
    mpeg_a_change_reg(AUD_REG_CONTROL1, AUD_CTL1_MUTE, 0);
    mpeg_a_change_reg(AUD_REG_CONTROL2, AUD_CTL2_MUTE, 0);
    mpeg_a_state = 0;
    return 0;
}

int mpeg_a_is_muted()
{
    return mpeg_a_state == 1;
}

int mpeg_a_hw_aud_pause()
{
    mpeg_a_change_reg(AUD_REG_CONTROL2, 0, AUD_CTL2_PAUSE);
    return 0;
}

int mpeg_a_hw_aud_resume()
{
    mpeg_a_change_reg(AUD_REG_CONTROL2, AUD_CTL2_PAUSE, 0);
    return 0;
}

void mpeg_a_sync_on()
{
    mpeg_a_sync = 1;
    mpeg_a_pcr_notify_on();
}

void mpeg_a_sync_off()
{
    mpeg_a_sync = 0;
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_SYNC, 0);
}

void mpeg_a_restore_pid()
{
    // The critical section keeps the read of channel 30's PID and the write to the audio PID
    // register together.
    const int key = os_enter_critical();
    xp_dcr_write(0, XP_REG_AUDIO_PID, xp_dcr_read(0, AUDIO_CHANNEL_PID_REG));
    os_exit_critical(key);
}

void drv_audio_play()
{
    mpeg_a_hw_aud_play();
}

void drv_audio_start()
{
    mpeg_a_hw_aud_play();
}

void drv_audio_unmute()
{
    mpeg_a_hw_aud_unmute();
}

void drv_audio_mute()
{
    mpeg_a_hw_aud_mute();
}

void drv_audio_stop()
{
    mpeg_a_hw_aud_stop();
}

void demux_audio_play()
{
    // Unlike the drv_ variants, the demux_ ones hold os_lock() around the call. Both kinds drop
    // the result.
    const int key = os_lock();
    mpeg_a_hw_aud_play();
    os_unlock(key);
}

void demux_audio_stop()
{
    const int key = os_lock();
    mpeg_a_hw_aud_stop();
    os_unlock(key);
}

// ---- Volume

void mpeg_a_set_volume(int level)
{
    if (level < 0)
        level = 0;
    // Taken before the upper clamp, so AK4702_SetVolume() still sees levels above 64: 100 is
    // passed on as 49, while 64 gives 31.
    const int given = level;
    if (level > VOLUME_MAX)
        level = VOLUME_MAX;
    const int index = VOLUME_MAX - level;
    // Level 0 gives index 64, one past the table, so it gets 63 without a lookup. Level 1 gives
    // index 63, the last entry.
    const uint32_t a = index > 63 ? 63 : VOLUME_ATTENUATION[index];
    mpeg_a_set_attenuation(a << 16 | a, 0, 0);
    AK4702_SetVolume(uint8_t(given > 0 ? (given - 1) / 2 : 0));
}

void mpeg_a_set_attenuation(uint32_t front, uint32_t rear, uint32_t centre)
{
    // Left comes from the upper halfword and right from the lower; bits beyond the field are
    // dropped. mpeg_a_get_attenuation() unpacks the same layout.
    auto word = [](uint32_t value) {
        return (value >> 16 & AUD_ATTENUATION_FIELD) << AUD_ATTENUATION_LEFT_SHIFT |
               (value & AUD_ATTENUATION_FIELD);
    };
    sysDcrSet(AUD_REG_ATTENUATION_FRONT, word(front));
    sysDcrSet(AUD_REG_ATTENUATION_REAR, word(rear));
    sysDcrSet(AUD_REG_ATTENUATION_CENTRE, word(centre));
}

void mpeg_a_get_attenuation(uint32_t *front, uint32_t *rear, uint32_t *centre)
{
    auto value = [](uint32_t word) {
        return (word >> AUD_ATTENUATION_LEFT_SHIFT & AUD_ATTENUATION_FIELD) << 16 |
               (word & AUD_ATTENUATION_FIELD);
    };
    *front = value(sysDcrGet(AUD_REG_ATTENUATION_FRONT));
    *rear = value(sysDcrGet(AUD_REG_ATTENUATION_REAR));
    *centre = value(sysDcrGet(AUD_REG_ATTENUATION_CENTRE));
}

// ---- Clocks

int mpeg_a_hw_write_stc(const mpeg_a_clock *value, int limit, int busy)
{
    if (wait_clock_access(AUD_REG_STC, false, limit, busy, 2) != 0)
        return -1;
    // Three writes, lowest word first, in the layout that read_clock() takes apart: high =
    // 0x80000001 with bit0 = 1 goes out as 3, 0 and 1.
    sysDcrSet(AUD_REG_STC, (value->high & 0x7FFF) << 1 | (value->bit0 & 1));
    sysDcrSet(AUD_REG_STC, value->high >> 15 & 0xFFFF);
    sysDcrSet(AUD_REG_STC, value->high >> 31);
    return 0;
}

int mpeg_a_hw_read_stc(mpeg_a_clock *value, int limit)
{
    return read_clock(AUD_REG_STC, value, limit);
}

int mpeg_a_hw_read_pts(mpeg_a_clock *value, int limit)
{
    if (read_clock(AUD_REG_PTS, value, limit) != 0)
        return -1;
    const int key = os_enter_critical();
    // Reached only after a successful read; a timeout leaves the sync bit as it was. The critical
    // section is needed because mpeg_a_stc_event() may clear the same bit.
    sysDcrSet(AUD_REG_CONTROL0, sysDcrGet(AUD_REG_CONTROL0) | AUD_CTL0_SYNC);
    os_exit_critical(key);
    return 0;
}

// ---- Recovery

int mpeg_a_error_reset()
{
    const uint32_t status = sysDcrGet(AUD_REG_INT_STAT);
    const uint32_t decoder = sysDcrGet(AUD_REG_DECODER_STATUS);
    if (audio_repair_debug == 2)
        kernel::printf(" Audio Error [ISR=%lx, DSR=%lx], Reset Decoder\n", (unsigned long)status,
                       (unsigned long)decoder);
    sysDcrSet(AUD_REG_RESET, 0);
    os_delay(100);
    const uint32_t muted = mpeg_a_state;
    const uint32_t attenuation[3] = {sysDcrGet(AUD_REG_ATTENUATION_FRONT),
                                     sysDcrGet(AUD_REG_ATTENUATION_REAR),
                                     sysDcrGet(AUD_REG_ATTENUATION_CENTRE)};
    if (mpeg_a_hw_aud_init(&drv.config, 0) != 0)
        return -1;
    const uint32_t value = sysDcrGet(AUD_REG_CONTROL0) | AUD_CTL0_PLAY;
    // The set-up has cleared the sync flag; it is switched on here whatever it was before the
    // error.
    mpeg_a_sync_on();
    sysDcrSet(AUD_REG_CONTROL0, value);
    mpeg_a_playing = 1;
    sysDcrSet(AUD_REG_ATTENUATION_FRONT, attenuation[0]);
    sysDcrSet(AUD_REG_ATTENUATION_REAR, attenuation[1]);
    sysDcrSet(AUD_REG_ATTENUATION_CENTRE, attenuation[2]);
    mpeg_a_state = muted;
    return mute_as_before_and_play(muted, value);
}

int mpeg_a_read_frame_header(uint32_t *header)
{
    // Multiplying by 128 undoes the shift made at set-up. The address follows the registers, so it
    // does not change when drv.config alone has been replaced.
    const uint32_t address = sysDcrGet(AUD_REG_SEGMENT1) * 128 +
                             (sysDcrGet(AUD_REG_OFFSET_ADDRESS) & 63) * 4096 +
                             AUD_FRAME_HEADER_OFFSET;
    const uint8_t *p = pointer_to(address);
    *header = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return 0;
}

// ---- Register access

namespace
{

bool readable(uint32_t n)
{
    // The clock registers hand out a different word at each successive read, so a stray read could
    // upset the sequence in read_clock().
    return n >= AUD_DCR_FIRST && n < AUD_DCR_FIRST + AUD_DCR_COUNT && n != AUD_REG_RESET &&
           n != AUD_REG_STC && n != AUD_REG_PTS;
}

bool writable(uint32_t n)
{
    switch (n) {
    case 0x1A0:
    case 0x1A1:
    case 0x1A2:
    case 0x1A3:
    case 0x1A5:
    case 0x1A8:
    case 0x1A9:
    case 0x1AB:
    case 0x1AC:
    case 0x1AE:
    case 0x1AF:
    case 0x1B1:
    case 0x1B2:
    case 0x1B4:
    case 0x1B6:
    case 0x1B7:
        return true;
    default:
        return n >= 0x1B9 && n <= 0x1BD;
    }
}

} // namespace

uint32_t mpeg_a_hw_read_reg(uint32_t number)
{
    // A refused number and a register that holds all ones look the same to the caller;
    // mpeg_a_hw_access_reg() reports the refusal separately.
    return readable(number) ? sysDcrGet(number) : 0xFFFFFFFF;
}

int mpeg_a_hw_write_reg(uint32_t number, uint32_t value)
{
    if (!writable(number))
        return -1;
    sysDcrSet(number, value);
    return 0;
}

int mpeg_a_hw_access_reg(uint32_t number, int read, uint32_t *value)
{
    constexpr uint32_t RB_FULLNESS = 0x1A9;
    // These three are refused in both directions, including 0x1A9, which mpeg_a_hw_write_reg()
    // itself accepts.
    if (!value || number == AUD_REG_STC || number == AUD_REG_PTS || number == RB_FULLNESS)
        return -1;
    if (read) {
        if (!readable(number))
            return -1;
        *value = sysDcrGet(number);
        return 0;
    }
    return mpeg_a_hw_write_reg(number, *value);
}

uint32_t mpeg_a_get_channel_status_mode()
{
    return sysDcrGet(AUD_REG_CHANNEL_STATUS) >> 6 & 3;
}

int mpeg_a_decoder_status_high()
{
    return (sysDcrGet(AUD_REG_DECODER_STATUS) & AUD_STATUS_HIGH) ? 1 : 0;
}

void mpeg_a_hw_reset_pulse()
{
    mpeg_a_change_reg(RESET_PULSE_DCR, 0, RESET_PULSE_BIT);
    // Sleeps while the bit is set, so this needs task level. Interrupts are masked only within
    // each of the two register changes.
    os_delay(10);
    mpeg_a_change_reg(RESET_PULSE_DCR, RESET_PULSE_BIT, 0);
}
