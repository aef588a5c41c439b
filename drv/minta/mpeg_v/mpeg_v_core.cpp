// The video decoder core: start-up, microcode, memory layout, commands and register access.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_internal.h"
#include "drv/minta/mpeg_v/mpeg_v_monitor.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/sys/sys.h"
#include "platform/chip_regs/uic.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

// The state that the core, the video API and the event code share. mpeg_v_hw_init and
// config_video_modes fill in the record pointer and the buffer addresses that other functions rely
// on.
mpeg_v_state mpeg_v;
os_queue_id qid_mpeg_v;
os_task_id mpeg_v_task;
os_sem_id mpeg_v_live_av_sem;

namespace
{

constexpr int MONITOR_PRIORITY = 18;
constexpr int MONITOR_STACK_BYTES = 10240;
constexpr int MONITOR_QUEUE_LENGTH = 20;
// Interrupt levels count from the top bit of the enable register, so level 3 is 0x10000000.
constexpr uint32_t LEVEL3_BIT = 0x80000000u >> mpeg_v_state::INT_LEVEL;
constexpr uint32_t EVENT_HANDLER_MASK = VID_EVENT_STILL_DONE | VID_EVENT_STOP_DONE |
                                        VID_EVENT_DISPLAY_EXTENSION | VID_EVENT_SEQUENCE |
                                        VID_EVENT_PTS_FAR;
constexpr uint32_t COMMAND_POLL_MS = 2;
// In bytes; config_video_modes fails if less than this is left after user data and VBI.
constexpr uint32_t SMALLEST_RATE_BUFFER = 200000;
constexpr uint32_t USER_DATA_OFFSET = 0x200000; ///< the decoder address of the second segments

/// The frame-buffer block's layout: offsets and sizes of buffers 0, 1, 2 (luma, chroma) and the
/// anti-flicker buffer, for NTSC and PAL. The PAL buffer-2 chroma is cleared over its true size.
struct frame_layout {
    // A multiple of 128, since the Frame Buffer Base register counts in units of 128 bytes. The
    // part offsets are relative to it.
    uint32_t base;
    uint32_t parts[6][2];
    uint32_t anti_flicker[2];
};
// Luma is 720 * 480 = 0x54600 bytes and chroma half of that. The base puts buffer 0's chroma
// exactly at 0x100000, so no part crosses from the first 1 MB segment into the second. The block
// ends at 0xCB80 + 0x19C080 + 0x2A380 = 0x1D2F80, below USER_DATA_OFFSET.
constexpr frame_layout NTSC_LAYOUT = {0xCB80,
                                      {{0x9EE80, 0x54600},
                                       {0xF3480, 0x2A300},
                                       {0x11D780, 0x54600},
                                       {0x171D80, 0x2A300},
                                       {0, 0x54600},
                                       {0x54600, 0x2A300}},
                                      {0x19C080, 0x2A380}};
// The same order with 720 * 576 = 0x65400 bytes of luma. Buffer 0's chroma again starts at
// 0x100000, and the end, 0x1FD280, leaves little room before USER_DATA_OFFSET: larger parts would
// run into the user data.
constexpr frame_layout PAL_LAYOUT = {0x1780,
                                     {{0x99480, 0x65400},
                                      {0xFE880, 0x32A00},
                                      {0x131280, 0x65400},
                                      {0x196680, 0x32A00},
                                      {0, 0x65400},
                                      {0x65400, 0x32A00}},
                                     {0x1C9080, 0x32A80}};

// Makes a segment entry with size code 0, which mpeg_v_hw_read_segments reads as 1 MB.
uint32_t megabyte_of(uint32_t address)
{
    return address >> 20 & VID_SEGMENT_MEGABYTE;
}

/// Ready wait: 0 once Command Status is not busy, -1 after `polls` reads.
int wait_ready(int polls)
{
    for (int count = 0;;) {
        if (!(sysDcrGet(VID_REG_COMMAND_STATUS) & VID_COMMAND_BUSY))
            return 0;
        // The last failed read is not followed by a sleep: 25 polls sleep 24 times, about 48 ms.
        // The status is read at least once, even for 0 polls.
        if (++count >= polls)
            return -1;
        os_delay(COMMAND_POLL_MS);
    }
}

int issue(uint16_t word, int polls)
{
    // The busy bit is set by hand after the command, so that the first poll does not take the
    // earlier ready state for completion; the wait ends when the bit is clear again.
    sysDcrSet(VID_REG_COMMAND, word);
    sysDcrSet(VID_REG_COMMAND_STATUS, VID_COMMAND_BUSY);
    return wait_ready(polls);
}

/// Commands of start-up and memory configuration: each failure printed with its step.
int start_up_command(const char *operation, int step, uint32_t number)
{
    // Takes the command mutex, so mpeg_v_hw_init must have created it first.
    const int rc = mpeg_v_command(number, 0, 0);
    if (rc != 0)
        kernel::printf("%s() failed %d: rc = %d, CMD = 0x%04x\n", operation, step, rc,
                       unsigned(number));
    return rc;
}

} // namespace

// ---- Start-up

int mpeg_v_init(mpeg_dec_config *config)
{
    // The semaphore comes first: a start-up that fails later still leaves live A/V its lock.
    if (!mpeg_v_live_av_sem)
        mpeg_v_live_av_sem = os_create_semaphore(1);
    // mpeg_v_hw_init loads the microcode from these two fields, so they are set before it runs.
    mpeg_v.microcode = mpeg_v_microcode_image();
    mpeg_v.microcode_words = VID_MICROCODE_WORDS;
    mpeg_v_task =
        os_create_task("mpeg_v", mpeg_v_monitor_task, 0, MONITOR_PRIORITY, MONITOR_STACK_BYTES,
                       MONITOR_QUEUE_LENGTH, sizeof(manager_msg), &qid_mpeg_v);
    // With the level off here, mpeg_v_hw_init finds it disabled and leaves it so. It is enabled at
    // the very end, once the interrupt routine and the event handler are in place.
    os_int_disable(mpeg_v_state::INT_LEVEL);
    mpeg_v.stop_done = 0;
    mpeg_v.release_count = -1;

    // A failure from here on returns -1 but leaves the semaphore, the task and its queue in
    // existence.
    const int rc = mpeg_v_hw_init(config);
    if (rc != 0) {
        kernel::printf("mpeg_v_hw_init: rc = %d\n", rc);
        return -1;
    }
    if (os_int_install(mpeg_v_state::INT_LEVEL, mpeg_v_isr, 0) != 0)
        return -1;
    {
        sys_ext_int_guard masked;
        mpeg_v_add_notify(mpeg_v_event_handler, EVENT_HANDLER_MASK);
    }
    // Has to follow mpeg_v_hw_init, which writes 0 to this register.
    mpeg_v_hw_write_reg(VID_REG_DISPLAY_BORDER, 2);
    if (os_int_enable(mpeg_v_state::INT_LEVEL, 0, 1) != 0) {
        kernel::printf("os_int_enable() failed video interrupt\n");
        return -1;
    }
    return 0;
}

int mpeg_v_hw_init(mpeg_dec_config *config)
{
    // Created once and kept, since re-initialisation comes through here again.
    if (!mpeg_v.command_lock)
        mpeg_v.command_lock = os_create_semaphore(1);
    // Stored before the checks: mpeg_v_hw_reinit and mpeg_v_get_pal_mode use this record even if a
    // later step fails.
    mpeg_v.config = config;
    const uint32_t saved_mask = sysDcrGet(VID_REG_INT_MASK);
    bool level_was_enabled;
    {
        // State reset, sampling of the level and its disabling form one masked step, so no video
        // interrupt sees a half reset state. Early returns below leave the level disabled.
        sys_ext_int_guard masked;
        mpeg_v.sync = 0;
        mpeg_v_still_reset();
        level_was_enabled = sysDcrGet(UIC_ENABLE) & LEVEL3_BIT;
        os_int_disable(mpeg_v_state::INT_LEVEL);
    }
    // The decoder is halted before the segments that map its memory change.
    sysDcrSet(VID_REG_CONTROL, 0);
    // Segment entries hold whole megabytes, so the base must be 1 MB aligned.
    if (config->base & 0xFFFFF)
        return -1;
    sysDcrSet(VID_REG_SEGMENT0, megabyte_of(config->base));
    sysDcrSet(VID_REG_SEGMENT0 + 1, megabyte_of(config->base) + 1);
    // User data is addressed in units of 128 bytes. The segments start at the megabyte containing
    // `start_addr`; config_video_modes adds the offset within it.
    if (config->start_addr & 127)
        return -2;
    sysDcrSet(VID_REG_SEGMENT0 + 2, megabyte_of(config->start_addr));
    sysDcrSet(VID_REG_SEGMENT0 + 3, megabyte_of(config->start_addr) + 1);

    sysDcrSet(VID_REG_MODE, 0);
    sysDcrSet(VID_REG_DISPLAY_BORDER, 0);
    // Replaces the whole register: background colour and window bits set earlier do not survive a
    // re-initialisation.
    sysDcrSet(VID_REG_DISPLAY_MODE, config->pal_mode ? 0x0088E600 : 0x0088E200);
    sysDcrSet(VID_REG_PTS_CONTROL, 0x30);
    if (config->vbi_lines > 31)
        return -3;
    sysDcrSet(VID_REG_TRANSP_DELAY, !config->internal_denc ? config->display_delay_spare
                                    : !config->pal_mode    ? config->display_delay_ntsc
                                                           : config->display_delay_pal);
    if (mpeg_v_load_video_code(mpeg_v.microcode, mpeg_v.microcode_words) != 0) {
        kernel::printf("mpeg_v_load_video_code() failed\n");
        return -4;
    }
    sysDcrSet(VID_REG_CONTROL, 0x1A);
    if (config_video_modes(config) != 0) {
        kernel::printf("config modes failed\n");
        return -5;
    }
    // Must follow config_video_modes, which works out the addresses and sizes to clear.
    mpeg_v_clear_all_buffers();
    sysDcrSet(VID_REG_CONTROL, 0x13);
    if (start_up_command("mpeg_v_hw_init", 1, VID_CMD_START_UP) != 0)
        return -6;
    if (start_up_command("mpeg_v_hw_init", 2, VID_CMD_START_UP) != 0)
        return -7;
    // Initialisation ends with the decoder stopped; mpeg_v_hw_vid_play starts it.
    if (start_up_command("mpeg_v_hw_init", 3, VID_CMD_STOP) != 0)
        return -8;
    // Restores the level as it was on entry: off at first start-up, on for a re-initialisation of
    // a running driver.
    if (level_was_enabled && os_int_enable(mpeg_v_state::INT_LEVEL, 0, 1) != 0)
        return -9;
    sysDcrSet(VID_REG_INT_MASK, saved_mask);
    mpeg_v.first_enable = 1;
    return 0;
}

int mpeg_v_load_video_code(const uint16_t *words, uint32_t count)
{
    {
        sys_ext_int_guard masked;
        // The run bit is cleared so that the decoder does not execute the store while it is
        // rewritten.
        sysDcrSet(VID_REG_CONTROL, sysDcrGet(VID_REG_CONTROL) & ~VID_CONTROL_RUN);
    }
    sysDcrSet(VID_REG_ISTORE_PROTECT, 1);
    // The address is set once for writing, and the store steps on with each data word. The
    // read-back below sets it for each word.
    sysDcrSet(VID_REG_ISTORE_ADDRESS, 0);
    for (uint32_t i = 0; i < count; ++i)
        sysDcrSet(VID_REG_ISTORE_DATA, words[i]);
    sysDcrSet(VID_REG_ISTORE_PROTECT, 1);
    for (uint32_t i = 0; i < count; ++i) {
        sysDcrSet(VID_REG_ISTORE_ADDRESS, i);
        // The first mismatch ends the load with the run bit still clear; mpeg_v_hw_init turns this
        // into -4.
        if (sysDcrGet(VID_REG_ISTORE_DATA) != words[i])
            return -1;
    }
    sysDcrSet(VID_REG_ISTORE_ADDRESS, 0);
    sysDcrSet(VID_REG_ISTORE_PROTECT, 0);
    return 0;
}

int config_video_modes(mpeg_dec_config *config)
{
    {
        sys_ext_int_guard masked;
        uint32_t mode = sysDcrGet(VID_REG_DISPLAY_MODE) & ~(VID_MODE_PAL | VID_MODE_LETTERBOX);
        if (config->pal_mode)
            mode |= VID_MODE_PAL;
        if (config->letterbox)
            mode |= VID_MODE_LETTERBOX;
        if (config->mode_16x9)
            mode |= VID_MODE_16_9;
        sysDcrSet(VID_REG_DISPLAY_MODE, mode);
    }

    const frame_layout &layout = config->pal_mode ? PAL_LAYOUT : NTSC_LAYOUT;
    // The low 15 bits take the base in units of 128 bytes, 0xCB80 / 128 = 0x197 for NTSC; the
    // upper bits are kept.
    sysDcrSet(VID_REG_FRAME_BUFF_BASE,
              (sysDcrGet(VID_REG_FRAME_BUFF_BASE) & 0xFFFF8000) | layout.base / 128);
    for (int i = 0; i < 6; ++i) {
        // Stored as physical addresses because mpeg_v_buffers and drv_video_clear_still fill them
        // by CPU. This needs the segments to be set already.
        mpeg_v.frame_parts[i] = {mpeg_v_dec_to_phys(layout.base + layout.parts[i][0]),
                                 layout.parts[i][1]};
    }
    // Unlike the frame parts, this stays a decoder address.
    mpeg_v.anti_flicker = {layout.base + layout.anti_flicker[0], layout.anti_flicker[1]};

    // A `start_addr` of 0x345680 becomes decoder address 0x245680, and the register gets 0x48AD.
    const uint32_t u = USER_DATA_OFFSET | (config->start_addr & 0xFFFFF);
    const uint32_t end = u + config->mem_size;
    sysDcrSet(VID_REG_USER_DATA_BASE, u / 128);
    uint32_t p = u + VID_USER_DATA_BYTES;
    const uint32_t lines = config->vbi_lines;
    if (lines > 0) {
        // Room for one of two equal VBI areas, in steps of 128 bytes. An exact multiple still gets
        // one extra step: 16 lines need 23040 bytes and take 23168.
        const uint32_t a = (lines * 1440 + 128) & ~127u;
        // Both area starts go into one register as 15-bit counts of 128 bytes, the first in the
        // upper half.
        sysDcrSet(VID_REG_VBI_BASE, ((p / 128) & 0x7FFF) << 16 | ((p + a) / 128 & 0x7FFF));
        p += 2 * a;
        sysDcrSet(VID_REG_VBI_CONTROL, 0);
        sysDcrSet(VID_REG_TTX_CONTROL, 0);
        sysDcrSet(VID_REG_VBI_CONTROL, 0x100);
        sysDcrSet(VID_REG_TTX_CONTROL, 0);
        // The line count is written last, when the areas' addresses are in place.
        sysDcrSet(VID_REG_VBI_CONTROL, lines);
    } else {
        sysDcrSet(VID_REG_VBI_CONTROL, 0);
        sysDcrSet(VID_REG_VBI_BASE, 0);
    }
    sysDcrSet(VID_REG_RATE_BUFF_BASE, p / 128);
    // Whatever user data and VBI leave of `mem_size` becomes the rate buffer, so more VBI lines
    // make it smaller.
    if (p + SMALLEST_RATE_BUFFER > end)
        return -1;
    uint32_t physical;
    if (mpeg_v_hw_read_segments(p, &physical) != 0) {
        kernel::printf("Memory configuration error(Rate buffer address)\n");
        return -1;
    }
    mpeg_v.rate_buffer = {physical, end - p};
    // The register counts in units of 32 bytes, while mpeg_v.rate_buffer keeps bytes for clearing.
    sysDcrSet(VID_REG_RATE_BUFF_SIZE, (end - p) / 32);
    // Overwrites Display Control, which is why mpeg_v_hw_reinit saves and restores it.
    sysDcrSet(VID_REG_DISPLAY_CONTROL, 0xFFFFF500);
    if (start_up_command("config_video_modes", 1, VID_CMD_DISPLAY_FORMAT) != 0)
        return -2;
    if (start_up_command("config_video_modes", 2, VID_CMD_CONFIGURE) != 0)
        return -3;
    mpeg_v.playing = 0;
    return 0;
}

// ---- Commands

int mpeg_v_hw_set_cmd_param(uint16_t index, uint16_t value, int polls)
{
    // Waits for the previous command to finish before the parameter registers change.
    if (wait_ready(polls) != 0)
        return -1;
    sysDcrSet(VID_REG_COMMAND_ADDRESS, index);
    sysDcrSet(VID_REG_COMMAND_DATA, value);
    return 0;
}

int mpeg_v_hw_send_cmd(uint16_t word, int polls, int flag)
{
    // Up to four waits can follow one another here, and mpeg_v_command adds one for its parameter:
    // at 25 polls each, about 240 ms at worst.
    if (wait_ready(polls) != 0)
        return -2;
    const uint16_t command = flag ? uint16_t(word | VID_COMMAND_FLAG) : word;
    if (issue(command, polls) == 0)
        return 0;
    // The decoder stayed busy: reset the rate buffer, then try the command once more.
    const uint16_t reset_word = VID_CMD_RESET_RATE_BUFFER << 1;
    // A plain reset that hung is not written again. Any other command, including a reset with the
    // flag, is followed by the flagged reset.
    if (command != reset_word)
        sysDcrSet(VID_REG_COMMAND, reset_word | VID_COMMAND_FLAG);
    sysDcrSet(VID_REG_ISTORE_ADDRESS, VID_ISTORE_RESET_ADDRESS);
    if (wait_ready(polls) != 0)
        return -3;
    // A reset command counts as done once the decoder is ready; other commands are issued again.
    // Their 0 may therefore also mean that the rate buffer was reset on the way.
    if (word != reset_word && issue(command, polls) != 0)
        return -4;
    return 0;
}

int mpeg_v_hw_reinit()
{
    const uint32_t display = sysDcrGet(VID_REG_DISPLAY_CONTROL);
    // Before any initialisation there is no record, and the result is -1.
    int rc = mpeg_v.config ? mpeg_v_hw_init(mpeg_v.config) : -1;
    if (rc == 0)
        rc = mpeg_v_hw_vid_play();
    if (rc != 0)
        kernel::printf("mpeg_v_hw_init() failed\r\n");
    // Restored after a failure too, as the failed step may come after Display Control was
    // overwritten.
    sysDcrSet(VID_REG_DISPLAY_CONTROL, display);
    return rc;
}

int mpeg_v_command(uint32_t number, uint16_t parameter, int flag)
{
    // Held over parameter and command together, so another task cannot replace parameter 0 in
    // between.
    os_wait_semaphore(mpeg_v.command_lock, -1);
    // A decoder too busy to take the parameter gives -2, the same result as one too busy to take
    // the command.
    int rc = mpeg_v_hw_set_cmd_param(0, parameter, MPEG_V_POLLS);
    if (rc == 0)
        rc = mpeg_v_hw_send_cmd(uint16_t(number << 1), MPEG_V_POLLS, flag);
    else
        rc = -2;
    os_signal_semaphore(mpeg_v.command_lock);
    return rc;
}

// ---- Addresses and user data

int mpeg_v_hw_read_segments(uint32_t decoder_address, uint32_t *physical)
{
    uint32_t start = 0;
    for (unsigned i = 0; i < VID_SEGMENT_COUNT; ++i) {
        // Four registers hold the entries: segments 0 to 3 in the low halves, the next ones in the
        // high halves.
        const uint32_t word = sysDcrGet(VID_REG_SEGMENT0 + i % 4);
        const uint32_t entry = i < 4 ? word & 0xFFFF : word >> 16;
        const uint32_t code = entry >> VID_SEGMENT_SIZE_SHIFT & 7;
        // Codes 0 to 4 stand for 1 to 16 MB. A larger code ends the search, even if a later
        // segment could match.
        if (code > 4)
            return -1;
        const uint32_t size = (1u << 20) << code;
        // Segments lie end to end, so the address is not below `start` and one comparison is
        // enough. With 1 MB segments and the third at megabyte 3, 0x245680 passes two segments and
        // gives 0x300000 + 0x45680 = 0x345680.
        if (decoder_address - start < size) {
            *physical = ((entry & VID_SEGMENT_MEGABYTE) << 20) + (decoder_address - start);
            return 0;
        }
        start += size;
    }
    return -1;
}

uint32_t mpeg_v_dec_to_phys(uint32_t decoder_address)
{
    uint32_t physical;
    // An address that no segment maps comes back unchanged; callers that must notice this use
    // mpeg_v_hw_read_segments.
    return mpeg_v_hw_read_segments(decoder_address, &physical) == 0 ? physical : decoder_address;
}

int mpeg_v_read_user_word(uint32_t offset, uint32_t *word)
{
    uint32_t base;
    if (mpeg_v_hw_read_segments(sysDcrGet(VID_REG_USER_DATA_BASE) * 128, &base) != 0)
        return -1;
    // Assembled byte by byte, most significant first, so `offset` needs no alignment: bytes 12 34
    // 56 78 read as 0x12345678. The caller keeps `offset` within the user data.
    const uint8_t *p = pointer_to(base + offset);
    *word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return 0;
}

int mpeg_v_write_user_word(uint32_t offset, uint32_t word)
{
    uint32_t base;
    if (mpeg_v_hw_read_segments(sysDcrGet(VID_REG_USER_DATA_BASE) * 128, &base) != 0)
        return -1;
    // Stores in the byte order that mpeg_v_read_user_word expects.
    uint8_t *p = pointer_to(base + offset);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(word >> (24 - 8 * i));
    return 0;
}

// ---- Registers by number

namespace
{

// The register numbers that access by number accepts; the gaps between the ranges are refused for
// reading and writing alike.
bool serves(uint32_t number)
{
    return number == 0x140 || number == 0x141 || number == 0x146 || number == 0x147 ||
           (number >= 0x148 && number <= 0x14D) || (number >= 0x151 && number <= 0x158) ||
           number == 0x15A || number == 0x15B || number == 0x15C || number == 0x15F ||
           number == 0x165 || number == 0x167 || number == 0x168 ||
           (number >= 0x16B && number <= 0x17F);
}

bool read_only(uint32_t number)
{
    return number == VID_REG_INT_STAT || number == VID_REG_CLIP_WORK_ADDR ||
           number == VID_REG_CLIP_WORK_LEN;
}

} // namespace

uint32_t mpeg_v_hw_read_reg(uint32_t number)
{
    uint32_t value;
    return mpeg_v_hw_access_reg(number, &value, 1) == 0 ? value : uint32_t(-1);
}

int mpeg_v_hw_write_reg(uint32_t number, uint32_t value)
{
    return mpeg_v_hw_access_reg(number, &value, 0);
}

int mpeg_v_hw_access_reg(uint32_t number, uint32_t *value, int read)
{
    if (!serves(number) || !value)
        return -1;
    if (read == 1) {
        // The Command register can be written but not read through here.
        if (number == VID_REG_COMMAND)
            return -1;
        *value = sysDcrGet(number);
        return 0;
    }
    if (read != 0 || read_only(number))
        return -1;
    sysDcrSet(number, *value);
    return 0;
}

// ---- Clocks

void mpeg_v_hw_read_stc(mpeg_v_clock *stc)
{
    // The clock is split over two registers; the critical section keeps both reads together so
    // that the parts belong to one time.
    const int key = os_enter_critical();
    stc->high = sysDcrGet(VID_REG_STC_HIGH);
    stc->bit0 = (sysDcrGet(VID_REG_STC_LOW) & VID_CLOCK_BIT0) >> 9;
    os_exit_critical(key);
}

void mpeg_v_hw_write_stc(const mpeg_v_clock *stc)
{
    const int key = os_enter_critical();
    // Bit 0 sits at bit 9 of the low register. The 33-bit value 0x100000001 is written as 0x200
    // here and 0x80000000 in the high register.
    sysDcrSet(VID_REG_STC_LOW, (stc->bit0 & 1) << 9);
    sysDcrSet(VID_REG_STC_HIGH, stc->high);
    os_exit_critical(key);
}

void mpeg_v_hw_write_pts(const mpeg_v_clock *pts)
{
    const int key = os_enter_critical();
    sysDcrSet(VID_REG_PTS_LOW, (pts->bit0 & 1) << 9);
    sysDcrSet(VID_REG_PTS_HIGH, pts->high);
    os_exit_critical(key);
}

// ---- Buffers

void mpeg_v_buffers(int mode)
{
    static const char *const NAMES[] = {"buf 0 lum", "buf 0 chr", "buf 1 lum",
                                        "buf 1 chr", "buf 2 lum", "buf 2 chr"};
    if (mode == 0) {
        for (int i = 0; i < 6; ++i)
            kernel::printf("%s addr 0x%08lx, size 0x%08lx\r\n", NAMES[i],
                           static_cast<unsigned long>(mpeg_v.frame_parts[i].address),
                           static_cast<unsigned long>(mpeg_v.frame_parts[i].size));
        // This address is a decoder address; the others printed are physical.
        kernel::printf("AntiFlicker addr 0x%08lx, size 0x%08lx\r\n",
                       static_cast<unsigned long>(mpeg_v.anti_flicker.address),
                       static_cast<unsigned long>(mpeg_v.anti_flicker.size));
        kernel::printf("rate buff addr 0x%08lx, size 0x%08lx\r\n",
                       static_cast<unsigned long>(mpeg_v.rate_buffer.address),
                       static_cast<unsigned long>(mpeg_v.rate_buffer.size));
        return;
    }
    if ((mode == 2 || mode == 3) && mpeg_v.rate_buffer.address)
        std::memset(pointer_to(mpeg_v.rate_buffer.address), 0x80, mpeg_v.rate_buffer.size);
    if (mode == 1 || mode == 2) {
        for (int i = 0; i < 6; ++i) {
            // Odd parts are chroma, where 0x80 is neutral. A part with address 0 has not been laid
            // out and is skipped.
            if (mpeg_v.frame_parts[i].address)
                std::memset(pointer_to(mpeg_v.frame_parts[i].address), i % 2 ? 0x80 : 0,
                            mpeg_v.frame_parts[i].size);
        }
    }
}

void mpeg_v_print_buffers()
{
    mpeg_v_buffers(0);
}

void mpeg_v_clear_frame_buffers()
{
    mpeg_v_buffers(1);
}

void mpeg_v_clear_all_buffers()
{
    mpeg_v_buffers(2);
}

// The version is the first word of the microcode image, or 0 before mpeg_v_init has set the image.
// The result is 0 either way.
int mpeg_v_get_microcode_version(uint32_t *version)
{
    *version = mpeg_v.microcode ? mpeg_v.microcode[0] : 0;
    return 0;
}

// ---- Colour conversion

namespace
{

/// A sum divided by 256, rounded as the decoder's tables are.
int scaled(int sum, bool chroma)
{
    // Division truncates towards zero and the remainder keeps the sign, so negative chroma needs
    // its own rounding step; a rest of exactly 128 is dropped. The sum -11220 gives -43 rest -212,
    // rounded to -44, and 84 after the chroma offset.
    int value = sum / 256;
    const int rest = sum % 256;
    if (rest > 128)
        ++value;
    else if (chroma && rest < -128)
        --value;
    value += chroma ? 128 : 0;
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

uint8_t to_4_bits(int value)
{
    // Rounds up from a rest of 9, not 8: 136 gives 8 and 137 gives 9. The cap catches 249 to 255,
    // which would give 16.
    int reduced = value / 16 + (value % 16 >= 9 ? 1 : 0);
    return uint8_t(reduced > 15 ? 15 : reduced);
}

} // namespace

// The luma weights add up to 256, so white keeps 255; the chroma weights add up to 0, so greys
// give 8 for both. Pure red gives y 77, cb 5 and cr 15.
void mpeg_v_rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr)
{
    *y = uint8_t(scaled(77 * r + 150 * g + 29 * b, false));
    *cb = to_4_bits(scaled(-44 * r - 87 * g + 131 * b, true));
    *cr = to_4_bits(scaled(131 * r - 110 * g - 21 * b, true));
}

void mpeg_v_rgb_to_ycbcr_644(uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *cb, uint8_t *cr)
{
    mpeg_v_rgb_to_ycbcr(r, g, b, y, cb, cr);
    // Reduces luma to 6 bits, rounding up only for a rest of 3: 77 gives 19, and 255 gives 64,
    // capped to 63. Chroma is already at 4 bits.
    const int reduced = *y / 4 + (*y % 4 == 3 ? 1 : 0);
    *y = uint8_t(reduced > 63 ? 63 : reduced);
}
