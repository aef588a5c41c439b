// Clips from memory through the decoder's queue, the PCM mix, beeps and melodies.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/mpeg_a_internal.h"
#include "platform/chip_regs/audio.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

// Feeds memory clips to the decoder through three rotating buffers, starts the PCM mix, and plays
// tones by writing the tone register. A clip runs as mpeg_a_clip_init, one or more
// mpeg_a_push_clip_data calls, then mpeg_a_clip_done, which queues the remainder and puts back the
// control register saved at the start. These calls share one `clip` record, so one clip can be in
// progress at a time. mpeg_a_clip_abort ends the waits through the stop request in that record.
// Beeps and melodies don't use the record; they turn a frequency into a tone code by its place in
// NOTES.
mpeg_a_clip_buffer mpeg_a_clip_buffers[3] = {
    {0xA02E8000, 0x8000},
    {0xA02F0000, 0x8000},
    {0xA02F8000, 0x8000},
};

namespace
{

constexpr uint32_t CLIP_POLLS = 250;  ///< 5 s of 20 ms polls
constexpr uint32_t DONE_ROUNDS = 500; ///< 10 s
constexpr int POLL_MS = 20;
constexpr int PAUSED_POLL_MS = 200;
constexpr uint32_t ABORT_WAIT_TICKS = SYS_TIMEBASE_HZ / 200; ///< 5 ms
// A multiple of 64, so the rounding in mpeg_a_pcm_mix leaves a full chunk unchanged.
constexpr uint32_t PCM_CHUNK = 0x200000;
constexpr int TONE_WAIT_MS = 3100;

// Four octaves of twelve semitones, each starting at an A. The order matters: the tone code and
// the note lookup use the index, and mpeg_a_beep_note needs ascending values.
constexpr uint16_t NOTES[48] = {
    110, 117, 123, 131, 139, 147, 156, 165,  175,  185,  196,  208,  220,  233,  247,  262,
    277, 293, 311, 330, 349, 370, 392, 415,  440,  466,  494,  523,  554,  587,  622,  659,
    698, 740, 784, 830, 880, 932, 988, 1046, 1109, 1175, 1245, 1319, 1397, 1480, 1568, 1661};

/// The clip state; the stop request is read and written under the interrupt lock.
struct clip_state {
    // Buffer being filled. It is not reset between clips, so a new clip goes on with the buffer
    // where the last one stopped.
    uint16_t index = 0;
    uint32_t fill = 0;
    uint32_t stop = 0;
    uint32_t was_playing = 0;
    uint32_t was_muted = 0;
    // CONTROL0 as it was before the clip. mpeg_a_clip_done writes the whole word back, so a change
    // made to the register during the clip is lost.
    uint32_t control0 = 0;
};
clip_state clip;

bool paused()
{
    return mpeg_a_reg(AUD_REG_CONTROL2) & AUD_CTL2_PAUSE;
}

bool stop_requested()
{
    const int key = os_enter_critical();
    const bool stop = clip.stop != 0;
    os_exit_critical(key);
    return stop;
}

uint64_t timebase()
{
    return uint64_t(sysTimeBaseUpperGet()) << 32 | sysTimeBaseLowerGet();
}

// Spins without sleeping and gives up silently after 5 ms, so the caller can't tell a timeout from
// an idle queue.
void wait_not_busy()
{
    const uint64_t start = timebase();
    while ((mpeg_a_reg(AUD_REG_QUEUE_LENGTH) & AUD_QUEUE_BUSY) &&
           timebase() - start < ABORT_WAIT_TICKS) {
    }
}

/// Waits until `bit` of `reg` is clear, polling every 20 ms at most `polls` times.
int wait_queue(uint32_t reg, uint32_t bit, uint32_t polls)
{
    for (uint32_t count = 0; mpeg_a_reg(reg) & bit;) {
        if (++count > polls)
            return -1;
        os_delay(POLL_MS);
    }
    return 0;
}

int wait_tone(uint32_t reg, uint32_t bit, bool want_set)
{
    for (int waited = 0; ((mpeg_a_reg(reg) & bit) != 0) != want_set; ++waited) {
        if (waited > TONE_WAIT_MS)
            return -1;
        os_delay(1);
    }
    return 0;
}

// Exact matches only: 880 is entry 36 and gives the first code plus 36, while 881 gives -1. Round
// with mpeg_a_beep_note first.
int tone_code_of(uint16_t frequency)
{
    for (int i = 0; i < 48; ++i)
        if (NOTES[i] == frequency)
            return int(AUD_TONE_FIRST_CODE) + i;
    return -1;
}

} // namespace

// ---- Clips

int mpeg_a_clip_init()
{
    clip.stop = 0;
    clip.fill = 0;
    clip.was_playing = mpeg_a_playing;
    // Read before the mute below, which sets mpeg_a_state itself.
    clip.was_muted = mpeg_a_state;
    if (!clip.was_muted && mpeg_a_hw_aud_mute() != 0) {
        kernel::printf("mpeg_a_hw_aud_mute() failed\r\n");
        return -1;
    }
    const int key = os_enter_critical();
    clip.control0 = mpeg_a_reg(AUD_REG_CONTROL0);
    mpeg_a_set_reg(AUD_REG_CONTROL0,
                   (clip.control0 & ~AUD_CTL0_TYPE) | AUD_CTL0_CLIP | AUD_CTL0_TYPE_ES);
    os_exit_critical(key);
    if (!clip.was_playing && mpeg_a_hw_aud_play() != 0) {
        kernel::printf("mpeg_a_hw_aud_play() failed\r\n");
        mpeg_a_set_reg(AUD_REG_CONTROL0, clip.control0);
        return -1;
    }
    mpeg_a_restore_pid();
    if (!clip.was_muted)
        mpeg_a_hw_aud_unmute();
    return 0;
}

// Copies into the current buffer and queues it only when it is full; a partial buffer stays for
// the next push or for mpeg_a_clip_done. With empty buffers, 0x8001 bytes queue one buffer of
// 0x8000 and leave one byte in the next. A stop request drops the remaining data and still returns
// 0.
int mpeg_a_push_clip_data(const uint8_t *data, uint32_t length, int reset)
{
    if (reset) {
        clip.stop = 0;
        clip.fill = 0;
    }
    while (length > 0 && !stop_requested()) {
        mpeg_a_clip_buffer &buffer = mpeg_a_clip_buffers[clip.index];
        const uint32_t n = length < buffer.size - clip.fill ? length : buffer.size - clip.fill;
        std::memcpy(pointer_to(buffer.address + clip.fill), data, n);
        clip.fill += n;
        if (clip.fill == buffer.size) {
            if (mpeg_a_clip_wait() != 0)
                return -1;
            // With three buffers, the next one to fill is neither the one just queued nor the one
            // before it, which may still be playing.
            clip.index = uint16_t((clip.index + 1) % 3);
        }
        data += n;
        length -= n;
    }
    return 0;
}

// Waits for the queue entry to become free, then queues the current buffer; it does not wait for
// that buffer to play. After a stop request the buffer is discarded and the result is 0.
int mpeg_a_clip_wait()
{
    if (clip.fill == 0)
        return 0;
    // The stop request is tested on every poll, so that an abort also ends a paused wait.
    for (uint32_t count = 0; mpeg_a_reg(AUD_REG_QUEUE_LENGTH) & AUD_QUEUE_VALID;) {
        if (stop_requested())
            break;
        if (paused()) {
            // Time spent paused doesn't count towards the 5 s limit.
            count = 0;
            os_delay(PAUSED_POLL_MS);
            continue;
        }
        if (++count > CLIP_POLLS)
            return -1;
        os_delay(POLL_MS);
    }
    const int key = os_enter_critical();
    // Tested again under the lock, so that an abort arriving after the last poll leaves nothing
    // queued. The length word carries the valid bit and therefore follows the address.
    if (!clip.stop) {
        mpeg_a_set_reg(AUD_REG_QUEUE_ADDRESS, mpeg_a_clip_buffers[clip.index].address);
        mpeg_a_set_reg(AUD_REG_QUEUE_LENGTH, clip.fill | AUD_QUEUE_VALID);
    }
    os_exit_critical(key);
    clip.fill = 0;
    return 0;
}

// Queues the last partial buffer, waits up to 10 s outside pauses for the queue to end, then
// restores the control register and the earlier play or stop state. A failure of that last step
// also gives 0.
int mpeg_a_clip_done()
{
    mpeg_a_clip_wait();
    int result = 0;
    for (uint32_t count = 0; count < DONE_ROUNDS && !stop_requested();) {
        if (!(mpeg_a_reg(AUD_REG_QUEUE_LENGTH) & AUD_QUEUE_BUSY) &&
            (mpeg_a_reg(AUD_REG_INT_STAT) & AUD_EVENT_QUEUE_END) &&
            (mpeg_a_reg(AUD_REG_INT_STAT) & AUD_EVENT_QUEUE_END)) {
            result = 1;
            break;
        }
        if (paused()) {
            count = 0;
            os_delay(PAUSED_POLL_MS);
        } else {
            ++count;
            os_delay(POLL_MS);
        }
    }
    mpeg_a_restore_pid();
    mpeg_a_set_reg(AUD_REG_CONTROL0, clip.control0);
    const int rc = clip.was_playing ? mpeg_a_hw_aud_play() : mpeg_a_hw_aud_stop();
    if (rc != 0)
        result = 0;
    // Cleared only after the loops above have seen the request; until then a push would accept no
    // data.
    const int key = os_enter_critical();
    clip.stop = 0;
    os_exit_critical(key);
    return result;
}

// The stop request comes first, so that a push or wait in another task queues nothing more while
// the clip bit is cleared, set and cleared again. Each of the two waits spins for at most 5 ms.
void mpeg_a_clip_abort()
{
    const int key = os_enter_critical();
    clip.stop = 1;
    os_exit_critical(key);
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_CLIP, 0);
    mpeg_a_restore_pid();
    wait_not_busy();
    mpeg_a_change_reg(AUD_REG_CONTROL0, 0, AUD_CTL0_CLIP);
    mpeg_a_change_reg(AUD_REG_CONTROL0, AUD_CTL0_CLIP, 0);
    mpeg_a_restore_pid();
    wait_not_busy();
}

int mpeg_a_play_clip(const uint8_t *data, uint32_t length, int quiet)
{
    if (mpeg_a_clip_init() != 0 && !quiet) {
        kernel::printf("mpeg_a_clip_init() failed\r\n");
        return -1;
    }
    int result = 0;
    if (mpeg_a_push_clip_data(data, length, 1) != 0) {
        result = -1;
        if (!quiet)
            kernel::printf("mpeg_a_push_clip_data() failed\r\n");
    }
    if (mpeg_a_clip_done() == 0) {
        result = -1;
        if (!quiet)
            kernel::printf("mpeg_a_clip_done() failedt\r\n");
    }
    return result;
}

int mpeg_a_pcm_mix(const mpeg_a_pcm_descriptor *d, uint32_t repeat)
{
    constexpr uint32_t LIMIT_POLLS = 5 * 50;
    if (wait_queue(AUD_REG_QUEUE2_LENGTH, AUD_QUEUE_BUSY, LIMIT_POLLS) != 0)
        return -1;
    mpeg_a_set_reg(AUD_REG_DSP_CONTROL,
                   (mpeg_a_reg(AUD_REG_DSP_CONTROL) & 0x7F) | uint32_t(d->parameters[0]) << 16 |
                       uint32_t(d->parameters[1]) << 14 | uint32_t(d->parameters[2]) << 12 |
                       uint32_t(d->parameters[3]) << 8);
    mpeg_a_change_reg(AUD_REG_CONTROL0, 0, AUD_CTL0_PCM_MIX);
    for (uint32_t round = 0; round < repeat; ++round) {
        uint32_t address = d->address;
        uint32_t left = d->length;
        while (left > 63) {
            // Rounded down to 64 bytes; a tail under 64 is not played. A length of 0x200050 goes
            // out as 0x200000 and 0x40, and the last 0x10 bytes are dropped.
            const uint32_t chunk = (left < PCM_CHUNK ? left : PCM_CHUNK) & ~63u;
            if (wait_queue(AUD_REG_QUEUE2_LENGTH, AUD_QUEUE_VALID, LIMIT_POLLS) != 0)
                return -1;
            mpeg_a_set_reg(AUD_REG_QUEUE_ADDRESS, address);
            mpeg_a_set_reg(AUD_REG_QUEUE_LENGTH, chunk | AUD_QUEUE_VALID);
            address += chunk;
            left -= chunk;
        }
    }
    return 0;
}

// ---- Beeps and melodies

int mpeg_a_hw_play_beep(uint16_t frequency, uint8_t duration, uint8_t attenuation, int wait)
{
    const int code = tone_code_of(frequency);
    if (code < 0)
        return -1;
    if (attenuation > AUD_TONE_ATTENUATION)
        attenuation = AUD_TONE_ATTENUATION;
    if (duration > AUD_TONE_DURATION)
        duration = AUD_TONE_DURATION;
    if (wait && wait_tone(AUD_REG_TONE, AUD_TONE_START, false) != 0)
        return -1;
    mpeg_a_set_reg(AUD_REG_TONE, uint32_t(attenuation) << AUD_TONE_ATTENUATION_SHIFT |
                                     uint32_t(duration) << AUD_TONE_DURATION_SHIFT |
                                     AUD_TONE_START | uint32_t(code));
    return 0;
}

// Rounds up to the next note: 839 gives 880. Anything above the table gives its last note, 1661.
uint16_t mpeg_a_beep_note(uint16_t frequency)
{
    for (uint16_t note : NOTES)
        if (note >= frequency)
            return note;
    return NOTES[47];
}

int mpeg_a_beep_duration(int level, uint8_t duration)
{
    // Maps level 0 to 110 Hz and level 100 to 1568 Hz. Level 50 gives 729 + 110 = 839, which is
    // then rounded to 880.
    const uint16_t frequency = uint16_t(level * 1458 / 100 + 110);
    return mpeg_a_hw_play_beep(mpeg_a_beep_note(frequency), duration, 1, 1);
}

int mpeg_a_beep(int level)
{
    return mpeg_a_beep_duration(level, 4);
}

void mpeg_a_get_beep_frequencies(uint16_t *count, const uint16_t **table)
{
    *count = 48;
    *table = NOTES;
}

int mpeg_a_note_frequency(char letter, int octave, uint16_t *frequency)
{
    // An octave starts at a, not c, to match NOTES: 'c' in octave 1 is entry 3, 131 Hz, and 'G' in
    // octave 4 is entry 36 + 11, 1661 Hz.
    static constexpr char ORDER[] = "aAbcCdDefFgG";
    if (octave < 1 || octave > 4)
        return -1;
    for (int k = 0; k < 12; ++k) {
        if (ORDER[k] == letter) {
            *frequency = NOTES[12 * (octave - 1) + k];
            return 0;
        }
    }
    return -1;
}

int mpeg_a_play_melody(const mpeg_a_melody_step *steps, uint32_t count, uint32_t unit, uint32_t x,
                       uint32_t y, uint32_t z)
{
    // The mean of the three low bytes plus one; zeros give 1. mpeg_a_hw_play_beep limits larger
    // values.
    const uint8_t attenuation = uint8_t(((x & 0xFF) + (y & 0xFF) + (z & 0xFF)) / 3 + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const mpeg_a_melody_step &step = steps[i];
        if (step.letter == ' ') {
            // The previous note must have been taken up and finished before the rest is timed, or
            // the rest would run while it still sounds. A timeout here does not end the melody.
            wait_tone(AUD_REG_TONE, AUD_TONE_START, false);
            wait_tone(AUD_REG_DSP_STATUS, AUD_DSP_IDLE, true);
            os_delay(int(step.duration * unit * 100));
            continue;
        }
        uint16_t frequency = 0;
        if (mpeg_a_note_frequency(step.letter, step.octave, &frequency) != 0 ||
            mpeg_a_hw_play_beep(frequency, uint8_t(step.duration * unit), attenuation, 1) != 0)
            return -1;
    }
    return 0;
}
