// The play feeding tasks: play_ctrl chooses the next block of the played file and has the disk
// stream reader read it into a free stream buffer, pvr_trans DMAs the packets of the filled
// buffers into demultiplexer 0, and dvr_rew paces the backward steps of rewind and slow reverse
// by the pictures the video decoder shows. A flush brings every buffer back before a jump.
#include <cstring>
#include <utility>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/xp/xp_dcr.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_api.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/pxf/pxf.h"
#include "platform/chip_regs/video.h"
#include "platform/chip_regs/xp.h"
#include "platform/cpu/cpu.h"

uint8_t rew_wait_flag;
uint32_t rew_position;
os_sem_id dvr_rew_sem;

namespace
{

constexpr int RECEIVE_MS = 20;
constexpr uint32_t SECTOR_BYTES = 512;
constexpr uint32_t END_MARGIN_SECTORS = 99;
constexpr uint32_t REPEAT_MARGIN_SECTORS = 999;
constexpr uint32_t TIME_SHIFT_MIN_MS = 2999;
constexpr uint32_t LIVE_EDGE_MS = 2000;
constexpr int FF_TO_PLAY_SLEEPS = 22;
constexpr uint32_t REWIND_BLOCKS = 60;
constexpr uint32_t REWIND_STEP_MS = 2000;
constexpr uint32_t FREEZE_TIMER_MS = 1000;
constexpr uint32_t DISPLAY_HOLD = 0x20;
constexpr uint32_t RUN_BIT = 0x1;
constexpr uint32_t FILLER_BYTES = REC_FILLER_SECTORS * SECTOR_BYTES;
constexpr uint32_t SIXTH_BLOCK_LIMIT = 32767; ///< data counts up to this have a filler
constexpr uint16_t RESET_FLUSH = 0xF000;
constexpr uint16_t RESET_FREEZE = 0xA000;
constexpr uint32_t DATA_WAIT_MS = 100;

/// The time shift's read stands at the end of its recording's data.
bool waiting_for_data = false;

template <typename... Args>
void trace(const char *format, Args... args)
{
    if (dvr_trace_switch)
        kernel::printf(format, args...);
}

bool backwards(const dvr_play_ctrl &c)
{
    return c.play_engine_state == PLAY_ENGINE_REW ||
           c.play_engine_state == PLAY_ENGINE_SLOW_REVERSE;
}

uint32_t header_word(const dvr_play_ctrl &c, uint32_t offset)
{
    return c.file ? be32(c.file->header + offset) : 0;
}

void send_to_self(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0)
{
    const play_ctrl_msg message = {code, p1, p2};
    os_send_msg(qid_dvr_play_control, &message, sizeof message, OS_WAIT_FOREVER, 0);
}

void change_video(uint32_t number, uint32_t set)
{
    sysDcrSet(number, sysDcrGet(number) | set);
}

/// What the play control task does next after a command.
enum class next { feed, receive };

/// The play control task's part of a rewind step.
struct rewind_step {
    uint32_t countdown = 0; ///< blocks still to read after the step's first; 0: a new step
    /// The step's blocks are all read: nothing more until the rewind task gives the next step
    /// (without it the countdown's end would step back again by itself, unpaced).
    bool fed = false;
};

next command(dvr_play_ctrl &c, const play_ctrl_msg &m, rewind_step &step)
{
    switch (m.code) {
    case PLAY_CMD_FLUSH:
        if (!c.flush) {
            kernel::printf("### Check Flush\n");
            return next::receive;
        }
        c.flush = 0;
        if (c.av.has_video)
            vid_resetrb(RESET_FLUSH);
        xp_dcr_write_bits(0, XP_REG_UNLOAD_CONFIG, XP_UNLOAD_CONFIG_HOLD_DECODERS, false);
        return next::receive;
    case PLAY_CMD_JUMP:
        if (c.file)
            drv_fs_change_read_position(c.file, m.p1);
        if (c.av.has_video) {
            change_video(VID_REG_DISPLAY_MODE, DISPLAY_HOLD);
            if (mpeg_v_hw_set_cmd_param(0, 0, 25) == 0)
                mpeg_v_hw_send_cmd(VID_CMD_STOP << 1, 25, 0);
            hdd_io_timer_start(HDD_TIMER_FREEZE, FREEZE_TIMER_MS);
        }
        return next::feed;
    case PLAY_CMD_REW_STEP:
        step = {};
        if (backwards(c) && c.av.has_video) {
            hdd_set_video_pid(c.av.video_pid);
            change_video(VID_REG_CONTROL, RUN_BIT);
        } else if (dvr_rew_sem) {
            os_signal_semaphore(dvr_rew_sem);
        }
        rew_wait_flag = 0;
        return next::feed;
    case PLAY_CMD_SUBTITLE:
        zel_dvr_subtitle_start(&c.av);
        return next::feed;
    case PLAY_CMD_FREEZE:
        kernel::printf("PLAY Control: PLAY_CMD_FREEZE : p1=%d, p2=%d\n", int(m.p1), int(m.p2));
        vid_resetrb(RESET_FREEZE);
        return next::feed;
    case PLAY_CMD_NEXT:
        return os_get_msg_count(qid_dvr_play_control) > 0 ? next::receive : next::feed;
    default:
        kernel::printf("PLAY Control: UNKNOWN CMD[0x%X] : p1=%d, p2=%d\n", unsigned(m.code),
                       int(m.p1), int(m.p2));
        return next::feed;
    }
}

/// The live edge of a time-shift play: false when nothing is to be read now.
bool time_shift_may_read(dvr_play_ctrl &c)
{
    const uint32_t duration = header_word(c, FH_DURATION_MS);
    if (duration <= TIME_SHIFT_MIN_MS) {
        os_delay(100);
        return false;
    }
    if (c.file->cur_ms + LIVE_EDGE_MS <= duration)
        return true;
    if (c.play_engine_state == PLAY_ENGINE_FF) {
        if (c.action_pending)
            return false;
        c.action_pending = 1;
        zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0);
        for (int sleeps = 1; sleeps <= FF_TO_PLAY_SLEEPS && c.action_pending == 1; ++sleeps) {
            os_delay(100);
            if (sleeps < FF_TO_PLAY_SLEEPS)
                kernel::printf("ff to play wait = %d\n", sleeps);
        }
        os_delay(3000);
        return false;
    }
    if (c.status != PLAY_STATUS_PAUSE)
        zel_dvr_set_play_action(PLAY_STATUS_PAUSE, 0, 0);
    return true;
}

/// In rewind or slow reverse, play_ctrl reads only between a step's word and its end.
bool rewind_waits(const dvr_play_ctrl &c, const rewind_step &step)
{
    return backwards(c) && (rew_wait_flag || step.fed);
}

/// The position of the next read (steps 7-10 of the feed).
uint32_t next_position(dvr_play_ctrl &c, uint32_t size, rewind_step &step)
{
    uint32_t p = c.file->cur_sector;
    if (backwards(c) && !c.action_pending) {
        if (step.countdown == 0) {
            if (rew_position == 0)
                rew_position = c.file->cur_sector;
            const uint32_t back = dvr_trick_margin(header_word(c, FH_BYTE_RATE), c.status);
            if (rew_position <= back) {
                drv_fs_change_read_position(c.file, 0);
                p = 0;
                c.action_pending = 1;
                zel_dvr_set_play_action(PLAY_STATUS_PLAY, 0, 0);
                kernel::printf("Rewind End\n");
            } else {
                p = rew_position - back;
                rew_position = p;
                step.countdown = REWIND_BLOCKS;
            }
        } else if (--step.countdown == 0) {
            step.fed = true;
        }
    }
    if (p > size) {
        kernel::printf("Play ERR: %d, %d\n", int(p), int(size));
        p = size > REC_BLOCK_SECTORS ? size - REC_BLOCK_SECTORS : 0;
    }
    const uint32_t cur = c.file->cur_sector;
    const bool near_end = cur >= size || size - cur <= REPEAT_MARGIN_SECTORS;
    const auto ab_repeat = [&] {
        if (repeat_b_position <= repeat_a_position) {
            p = repeat_b_position;
            c.ab_state = PLAY_AB_NONE;
        } else if (p >= repeat_b_position) {
            p = repeat_a_position;
        }
    };
    if (!c.repeat) {
        if (c.ab_state == PLAY_AB_AB)
            ab_repeat();
    } else if (c.ab_state == PLAY_AB_A) {
        if (near_end) {
            p = 0;
            c.ab_state = PLAY_AB_NONE;
        }
    } else if (c.ab_state == PLAY_AB_AB) {
        ab_repeat();
    } else if (near_end) {
        p = 0;
    }
    return p - p % REC_BLOCK_SECTORS;
}

/// Reads the next block into a free buffer and hands it to pvr_trans.
void feed(dvr_play_ctrl &c, rewind_step &step)
{
    dvr_stream_buffer buffer;
    if (stbq_get(stream_buff_que, &buffer, sizeof buffer) < 0) {
        kernel::printf("dvr_play_control_task: stream_buff_q dequeue failed\n");
        return;
    }
    if (rewind_waits(c, step)) {
        // A rewind began while this waited for the buffer: its first step comes with the
        // rewind task's word, not from here.
        stbq_put(stream_buff_que, &buffer, sizeof buffer);
        return;
    }
    const uint32_t n = buffer.size / SECTOR_BYTES;
    const uint32_t size = header_word(c, FH_FILE_SIZE);
    const uint32_t p = next_position(c, size, step);
    if (p + n > size) {
        // A time shift at the end of what its recording has written waits for more, trying the
        // read again a while later rather than at once; only a recording that no longer grows
        // (stopped) makes it a warning, once for each wait.
        const bool time_shift = c.mode == DVR_PLAY_TIME_SHIFT;
        const bool grows = time_shift && dvr_is_file_recording(c.table_index);
        if (!time_shift || (!grows && !std::exchange(waiting_for_data, true)))
            kernel::printf("play warning: dma:%d, cnt:%d, size:%d\n", int(p), int(n), int(size));
        stbq_put(stream_buff_que, &buffer, sizeof buffer);
        if (time_shift)
            os_delay(DATA_WAIT_MS);
        return;
    }
    waiting_for_data = false;
    hdd_io_cmd request = {};
    request.command = HDD_IO_READ;
    request.count = static_cast<uint16_t>(n);
    request.file = address_of(c.file);
    request.buffer = address_of(buffer.data);
    request.position = p;
    request.semaphore = hdd_read_play_stream_sem;
    os_send_msg(hdd_read_stream_que, &request, sizeof request, OS_WAIT_FOREVER, 0);
    os_wait_semaphore(hdd_read_play_stream_sem, OS_WAIT_FOREVER);
    buffer.count = n * SECTOR_BYTES;
    buffer.position = p;
    dvr_play_seconds = c.file->cur_ms / 1000;
    stbq_put(pvr_trans_q, &buffer, sizeof buffer);
    send_to_self(PLAY_CMD_NEXT);
}

bool has_magic(const uint8_t *data)
{
    return std::memcmp(data, REC_BLOCK_MAGIC, sizeof REC_BLOCK_MAGIC) == 0;
}

/// The packets of one filled buffer into demultiplexer 0.
void transfer(dvr_play_ctrl &c, const dvr_stream_buffer &buffer, uint32_t &last_ms)
{
    if (c.flush)
        return;
    if (c.file && c.file->header[FH_SCRAMBLE]) {
        // Scrambled data go through the Common Interface: no faster than it can follow.
        const uint32_t now = dvr_get_msec();
        if (!c.av.first_picture_shown || now - last_ms < 5)
            os_delay(10);
        last_ms = now;
    }
    const uint32_t block = buffer.position / REC_BLOCK_SECTORS;
    if (buffer.position % REC_BLOCK_SECTORS)
        kernel::printf("ERR: pvr trans #1\n");
    const uint8_t *d = buffer.data;
    int32_t r = static_cast<int32_t>(buffer.count);
    if (!has_magic(d))
        kernel::printf("ph[%X,%X,%X,%X,%X,%X,%X,%X]\n", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                       d[7]);
    if (buffer.count != REC_BLOCK_BYTES)
        kernel::printf("pvr_trans_task: warning point :: received buff count[%d]\n", int(r));
    const uint8_t *header = nullptr;
    uint32_t pending = 0;
    while (r > 0) {
        if (pending == 0) {
            if (r < int32_t(RB_DATA_BYTES + 4) || !has_magic(d)) {
                kernel::printf("Packet header missing[%d]: lba=%d\n", int(block),
                               int(buffer.position));
                return;
            }
            header = d;
            const uint32_t length = be32(d + RB_HEADER_LENGTH);
            pending = be32(d + RB_DATA_BYTES);
            if (length < RB_DATA_BYTES + 4 || length > uint32_t(r) || pending == 0) {
                // A header that names no data, or more header than the buffer holds.
                kernel::printf(" pvr_transfer:: header checke : warning point 1\n");
                return;
            }
            r -= int32_t(length);
            d += length;
            if (pending <= SIXTH_BLOCK_LIMIT)
                r -= int32_t(FILLER_BYTES);
            continue;
        }
        if (const uint16_t mask = dvr_play_check_block_pids(&c.av, header))
            dvr_play_change_pid(&c, mask);
        if (block % REC_GROUP_BLOCKS == 0 &&
            (d[0] != 0x47 || d[188] != 0x47 || d[376] != 0x47 || d[564] != 0x47))
            kernel::printf("PVR: %x, %x, %x, %x\n", d[0], d[188], d[376], d[564]);
        const uint32_t m = pending < uint32_t(r) ? pending : uint32_t(r);
        if (const int rc = pvr_transfer(d, m))
            kernel::printf("pvr_transfer error [%d]", rc);
        pvr_transfer_wait();
        r -= int32_t(m);
        d += m;
        pending -= m;
        if (r != 0)
            kernel::printf("PVR: buf=%d, packet=%d\n", int(r), int(pending));
    }
}

/// The pause between the steps of slow reverse, by its speed: 16, 33, 51 or 69 sleeps of 50 ms.
/// A sleep lasts to the tick after its time, so the pause is timed by the clock, not by counting
/// sleeps (which would make 800 ms 960).
void slow_reverse_pause(const dvr_play_ctrl &c)
{
    constexpr uint32_t SLEEP_MS = 50;
    uint32_t sleeps;
    switch (c.status) {
    case PLAY_FAMILY_SLOW_REVERSE + 1:
        sleeps = 16;
        break;
    case PLAY_FAMILY_SLOW_REVERSE + 2:
        sleeps = 33;
        break;
    case PLAY_FAMILY_SLOW_REVERSE + 3:
        sleeps = 51;
        break;
    case PLAY_FAMILY_SLOW_REVERSE + 4:
        sleeps = 69;
        break;
    default:
        kernel::printf("Warning :: dvr_rewind_task: abnormal case 1\n");
        return;
    }
    const uint32_t pause_ms = sleeps * SLEEP_MS;
    const uint32_t start = dvr_get_msec();
    for (uint32_t passed = 0; passed < pause_ms && c.play_engine_state == PLAY_ENGINE_SLOW_REVERSE;
         passed = dvr_get_msec() - start)
        os_delay(int(pause_ms - passed < SLEEP_MS ? pause_ms - passed : SLEEP_MS));
}

} // namespace

void dvr_play_control_task(uint32_t argument)
{
    dvr_play_ctrl &c = *pointer_to<dvr_play_ctrl>(argument);
    c.status = PLAY_STATUS_STOP;
    rewind_step step;
    for (;;) {
        play_ctrl_msg message;
        const int got = os_receive_msg(qid_dvr_play_control, &message, sizeof message, RECEIVE_MS);
        if (got == int(sizeof message)) {
            if (command(c, message, step) == next::receive)
                continue;
        } else if (got >= 0) {
            kernel::printf("ERROR: os_receive_msg(hdd_play_task) : [%d]", got);
            continue;
        }
        if (rewind_waits(c, step))
            continue;
        if (c.status == PLAY_STATUS_STOP || c.flush || !c.file)
            continue;
        if (c.mode == DVR_PLAY_TIME_SHIFT && !time_shift_may_read(c))
            continue;
        if (c.mode == DVR_PLAY_FILE && !c.repeat) {
            const uint32_t size = header_word(c, FH_FILE_SIZE);
            if (c.file->cur_sector >= size || size - c.file->cur_sector <= END_MARGIN_SECTORS) {
                // The end of the file: the stop is asked for once, and nothing more is read.
                if (!c.action_pending) {
                    c.action_pending = 1;
                    zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_STOP, c.table_index, 0, 0, 0);
                }
                continue;
            }
        }
        feed(c, step);
    }
}

void pvr_trans_task(uint32_t argument)
{
    dvr_play_ctrl &c = *pointer_to<dvr_play_ctrl>(argument);
    uint32_t last_ms = 0;
    for (;;) {
        dvr_stream_buffer buffer;
        if (stbq_get(pvr_trans_q, &buffer, sizeof buffer) < 0) {
            kernel::printf("hdd_pvr_task dequeue failed\n");
            os_delay(RECEIVE_MS);
            continue;
        }
        transfer(c, buffer, last_ms);
        stbq_put(stream_buff_que, &buffer, sizeof buffer);
    }
}

void dvr_play_flush(dvr_play_ctrl *control)
{
    dvr_play_ctrl &c = *control;
    c.flush = 1;
    xp_dcr_write_bits(0, XP_REG_UNLOAD_CONFIG, XP_UNLOAD_CONFIG_HOLD_DECODERS, true);
    for (int sleeps = 0; sleeps < 10 && stbq_count(stream_buff_que) <= 3; ++sleeps)
        os_delay(100);
    pvr_transfer_wait();
    send_to_self(PLAY_CMD_FLUSH, os_get_task_id());
    while (c.flush)
        os_delay(100);
}

void dvr_rewind_task(uint32_t argument)
{
    dvr_play_ctrl &c = *pointer_to<dvr_play_ctrl>(argument);
    c.rewind_running = 1;
    rew_position = 0;
    rew_wait_flag = 1;
    const os_sem_id semaphore = os_create_semaphore(0);
    if (!semaphore) {
        kernel::printf("os_create_semaphore failed: dvr_rew_sem");
        c.rewind_running = 0;
        return;
    }
    dvr_rew_sem = semaphore;
    c.rewind_sem = semaphore;
    const auto release = [&] {
        const int key = os_enter_critical();
        dvr_rew_sem = 0;
        c.rewind_sem = 0;
        os_exit_critical(key);
        os_delete_semaphore(semaphore);
    };
    if (mpeg_v_add_notify(dvr_rew_notify, VID_EVENT_FIRST_PICTURE) != 0) {
        kernel::printf("mpeg_v_add_notify: dvr_rew_notify failed\n");
        release();
        c.rewind_running = 0;
        return;
    }
    timer_handle timer = 0;
    if (os_timer_create(&timer, TIMER_ONE_SHOT, dvr_rew_time_out_notify, "dvr_rew") != 0)
        kernel::printf("dvr_rew_time_out_notify fail (%x)\r\n", unsigned(timer));
    while (backwards(c)) {
        if (rew_step_mode) {
            // Also ends when play or a forward mode takes over, which waits for this task.
            while (rew_step_mode && rew_step_count == 0 && backwards(c))
                os_delay(100);
            if (!backwards(c))
                break;
            if (rew_step_count)
                --rew_step_count;
        }
        dvr_play_flush(&c);
        send_to_self(PLAY_CMD_REW_STEP);
        if (timer)
            os_timer_start(timer, REWIND_STEP_MS);
        os_wait_semaphore(semaphore, OS_WAIT_FOREVER);
        if (timer)
            os_timer_stop(timer);
        if (c.play_engine_state == PLAY_ENGINE_SLOW_REVERSE)
            slow_reverse_pause(c);
    }
    dvr_play_flush(&c);
    if (timer) {
        os_timer_stop(timer);
        if (os_timer_delete(&timer) != 0)
            kernel::printf("dvr_rew_timer delete fail (%x)\r\n", unsigned(timer));
    }
    mpeg_v_del_notify(dvr_rew_notify, VID_EVENT_FIRST_PICTURE);
    release();
    c.rewind_running = 0;
}

void dvr_rew_notify(uint32_t)
{
    if (dvr_rew_sem && rew_wait_flag == 0) {
        rew_wait_flag = 1;
        os_signal_semaphore(dvr_rew_sem);
        trace(" REW notify\n");
    }
}

void dvr_rew_time_out_notify()
{
    if (const os_sem_id semaphore = dvr_rew_sem) {
        os_signal_semaphore(semaphore);
        trace(" REW timeout 1 = 0x%x\n", unsigned(semaphore));
    }
}
