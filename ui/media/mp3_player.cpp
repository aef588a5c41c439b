// The MP3 playback engine and its task MP3_PLAY.
#include "ui/media/mp3_player.h"

#include <cstdint>
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/sys/timebase.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/dvr/play/play.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t BUFFER_BYTES = 8192;
constexpr int QUEUE_DEPTH = 2;
constexpr int TASK_STACK = 8096;
constexpr int TASK_PRIORITY = 17;
constexpr int RECEIVE_MS = 100;
constexpr int COMMAND_TICKS = 100; ///< a caller waits at most 1 s for room in the queue
constexpr int NOTICE_TICKS = 10;   ///< the task waits at most 100 ms for room in the UI queue
constexpr int TERM_POLL_MS = 50;
constexpr int TERM_LIMIT_MS = 5000;
constexpr int16_t TIME_RESET = -10;
constexpr int32_t BUFFERING_EXTRA = 32768;
constexpr int32_t INITIAL_END_MARGIN = 147456;
constexpr uint32_t NAME_CHARS = 30;

constexpr uint32_t REG_CONTROL = 0x1A0;
constexpr uint32_t REG_INT_STATUS = 0x1A4;
constexpr uint32_t REG_QUEUE = 0x1B1;
constexpr uint32_t REG_RB_FULLNESS = 0x1B8;
constexpr uint32_t REG_SEGMENT3 = 0x1BC;
constexpr uint32_t REG_WORKING_LENGTH = 0x1BE;
constexpr uint32_t CONTROL_TYPE = 0x3;
constexpr uint32_t CONTROL_CLIP = 0x80;
constexpr uint32_t CONTROL_CLIP_PLAY = 0x81;
constexpr uint32_t QUEUE_FULL = 0x80000000;
constexpr uint32_t QUEUE_BUSY = 0x20000000;
constexpr uint32_t QUEUE_PLAYED = 0x200;

constexpr uint32_t HEADER_TOTAL_TIME = 128;
constexpr uint32_t HEADER_VOLUME = 132;

enum : uint32_t {
    CMD_PLAY = 0,
    CMD_STOP = 1,
    CMD_PAUSE = 2,
    CMD_RESUME = 3,
    CMD_SEEK = 4,
    CMD_TERMINATE = 5,
};

struct mp3_play_cmd {
    uint32_t command;
    uint32_t argument1;
    uint32_t argument2;
    uint32_t spare;
};
static_assert(sizeof(mp3_play_cmd) == 16);

struct mp3_player {
    uint8_t *data;
    int16_t state;
    os_queue_id queue;
    os_task_id task;
    int16_t ab_state;
    int32_t point_a;
    int32_t point_b;
    char file_name[NAME_CHARS + 1];
    appl_fs_handle file;
    uint32_t file_size;
    int32_t feed_position;
    int16_t restart;
    int32_t repeat_one;
    uint8_t header[MP3_HEADER_BYTES];
    uint32_t saved_control;
    uint32_t saved_segment3;
    int16_t last_play_time;
    int32_t max_buffering;
    int32_t end_margin;
    // Handed from the caller's task to MP3_PLAY, which acts on them at its next pass.
    uint32_t b_requested;
    uint32_t stop_notice_pending;
    /// Bytes were handed to the decoder since the play or the last flush: only then can it
    /// report them played out.
    uint32_t fed;
};

mp3_player *player = nullptr;

int16_t low16(int value)
{
    return int16_t(uint16_t(value));
}

uint32_t total_time(const mp3_player &p)
{
    return be32(p.header + HEADER_TOTAL_TIME);
}

bool convertible(const mp3_player &p)
{
    return (p.state == DRV_MP3P_STATE_PLAY || p.state == DRV_MP3P_STATE_PAUSE) &&
           total_time(p) != 0 && p.file_size > MP3_HEADER_BYTES;
}

/// Truncates toward zero into the 64-bit range; a header's times can ask for far more.
int64_t truncate(double value)
{
    constexpr double LIMIT = 9.0e18;
    return value > LIMIT ? int64_t(LIMIT) : value < -LIMIT ? -int64_t(LIMIT) : int64_t(value);
}

int32_t saturate(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

int32_t time_to_bytes(const mp3_player &p, int16_t seconds)
{
    if (!convertible(p))
        return 0;
    return saturate(
        truncate(double(seconds) * double(int32_t(p.file_size) - int32_t(MP3_HEADER_BYTES)) /
                 double(total_time(p))));
}

int16_t bytes_to_time(const mp3_player &p, int32_t position)
{
    if (!convertible(p))
        return 0;
    const double t = double(position) * double(total_time(p)) /
                     double(int32_t(p.file_size) - int32_t(MP3_HEADER_BYTES));
    return int16_t(uint16_t(uint64_t(truncate(t))));
}

int32_t decoder_level()
{
    return int32_t((mpeg_a_hw_read_reg(REG_RB_FULLNESS) & 0xFF00) +
                   (mpeg_a_hw_read_reg(REG_WORKING_LENGTH) & 0x1FFFFF));
}

int32_t position_of(const mp3_player &p)
{
    if (p.state != DRV_MP3P_STATE_PLAY && p.state != DRV_MP3P_STATE_PAUSE)
        return 0;
    const int32_t position = p.feed_position - decoder_level();
    return position < 0 ? 0 : position;
}

uint64_t timebase()
{
    return uint64_t(sysTimeBaseUpperGet()) << 32 | sysTimeBaseLowerGet();
}

void wait_not_busy()
{
    const uint64_t limit = 5 * uint64_t(sys_get_timebase_hz() / 1000);
    const uint64_t start = timebase();
    while ((mpeg_a_hw_read_reg(REG_QUEUE) & QUEUE_BUSY) && timebase() - start < limit) {
    }
}

void flush_decoder(mp3_player &p)
{
    p.fed = 0;
    mpeg_a_hw_aud_pause();
    const uint32_t v = mpeg_a_hw_read_reg(REG_CONTROL);
    mpeg_a_hw_write_reg(REG_CONTROL, v & ~CONTROL_CLIP);
    mpeg_a_restore_pid();
    wait_not_busy();
    mpeg_a_hw_write_reg(REG_CONTROL, v | CONTROL_CLIP);
    mpeg_a_hw_write_reg(REG_CONTROL, v & ~CONTROL_CLIP);
    mpeg_a_restore_pid();
    wait_not_busy();
    const int key = os_enter_critical();
    mpeg_a_hw_write_reg(REG_CONTROL, (p.saved_control & ~CONTROL_TYPE) | CONTROL_CLIP_PLAY);
    os_exit_critical(key);
    mpeg_a_restore_pid();
    mpeg_a_hw_aud_resume();
    hdd_aud_unmute();
}

bool drained(const mp3_player &p)
{
    if (!p.fed)
        return true;
    return !(mpeg_a_hw_read_reg(REG_QUEUE) & QUEUE_BUSY) &&
           (mpeg_a_hw_read_reg(REG_INT_STATUS) & QUEUE_PLAYED) &&
           (mpeg_a_hw_read_reg(REG_INT_STATUS) & QUEUE_PLAYED);
}

/// Posts a notice with a bounded wait; false when the UI queue stayed full.
bool notify(uint32_t code)
{
    return zel_send_msg_to_ui_manager(code, 0, 0, 0, 0, NOTICE_TICKS) == 0;
}

/// Moves the file to `position` and takes the feed position from it.
void seek_file(mp3_player &p, int32_t position)
{
    drv_fs_appl_seek(p.file, position, APPL_FS_SEEK_SET);
    p.feed_position = drv_fs_appl_tell(p.file);
}

int do_play(mp3_player &p)
{
    if (p.state != DRV_MP3P_STATE_STOP)
        return -1;
    const appl_fs_handle file = drv_fs_appl_open(p.file_name, APPL_FS_READ, 0);
    if (file == -1)
        return -1;
    p.file = file;
    p.file_size = drv_fs_appl_get_file_size(file);
    const int got = drv_fs_appl_read(file, p.header, MP3_HEADER_BYTES);
    if (got != int(MP3_HEADER_BYTES)) {
        // A short header holds no times: it reads as zero.
        kernel::printf("MP3 player: %s has a header of %d bytes\n", p.file_name, got < 0 ? 0 : got);
        std::memset(p.header, 0, sizeof p.header);
    }
    p.feed_position = drv_fs_appl_tell(file);
    p.fed = 0;
    p.state = DRV_MP3P_STATE_PLAY;
    p.restart = 1;
    p.last_play_time = TIME_RESET;
    p.max_buffering = saturate(int64_t(time_to_bytes(p, 1)) + BUFFERING_EXTRA);
    p.end_margin = time_to_bytes(p, 3);
    hdd_aud_unmute();
    return 0;
}

int do_stop(mp3_player &p)
{
    if (p.state != DRV_MP3P_STATE_PLAY && p.state != DRV_MP3P_STATE_PAUSE)
        return -1;
    p.state = DRV_MP3P_STATE_STOP;
    flush_decoder(p);
    p.restart = 1;
    drv_fs_appl_close(p.file);
    p.file = 0;
    p.file_size = 0;
    p.feed_position = 0;
    p.ab_state = 0;
    p.b_requested = 0;
    p.last_play_time = TIME_RESET;
    return 0;
}

int do_pause(mp3_player &p)
{
    if (p.state != DRV_MP3P_STATE_PLAY)
        return -1;
    p.state = DRV_MP3P_STATE_PAUSE;
    mpeg_a_hw_aud_pause();
    p.restart = 1;
    return 0;
}

int do_resume(mp3_player &p)
{
    if (p.state != DRV_MP3P_STATE_PAUSE)
        return -1;
    p.state = DRV_MP3P_STATE_PLAY;
    mpeg_a_hw_aud_resume();
    hdd_aud_unmute();
    return 0;
}

int do_seek(mp3_player &p, int16_t seconds, int16_t origin)
{
    if (p.state != DRV_MP3P_STATE_PLAY && p.state != DRV_MP3P_STATE_PAUSE)
        return -1;
    const int32_t offset = time_to_bytes(p, seconds);
    int64_t target = int64_t(MP3_HEADER_BYTES) + offset;
    if (origin == 1)
        target = int64_t(position_of(p)) + offset;
    else if (origin == 2)
        target = int64_t(p.file_size) + offset;
    if (target > int64_t(p.file_size) - p.end_margin)
        target = int64_t(p.file_size) - p.end_margin;
    if (target < int64_t(MP3_HEADER_BYTES))
        target = MP3_HEADER_BYTES;
    seek_file(p, int32_t(target));
    flush_decoder(p);
    p.last_play_time = TIME_RESET;
    return 0;
}

/// Point B, set in the task so that its flush never falls between two hand-overs.
void take_point_b(mp3_player &p)
{
    const int key = os_enter_critical();
    const bool requested = p.b_requested != 0;
    p.b_requested = 0;
    os_exit_critical(key);
    if (!requested || p.ab_state != 1)
        return;
    const int32_t position = position_of(p);
    if (position == p.point_a) {
        p.ab_state = 0;
    } else {
        if (position < p.point_a) {
            p.point_b = p.point_a;
            p.point_a = position;
        } else {
            p.point_b = position;
        }
        p.ab_state = 2;
    }
    flush_decoder(p);
}

int32_t chunk_left(const mp3_player &p)
{
    const int32_t n = int32_t(p.file_size) - p.feed_position;
    return n > int32_t(BUFFER_BYTES) ? int32_t(BUFFER_BYTES) : n;
}

void feed(mp3_player &p)
{
    if (p.ab_state == 2) {
        const int32_t position = position_of(p);
        if (position < p.point_a || position > p.point_b) {
            seek_file(p, p.point_a);
            flush_decoder(p);
            p.last_play_time = TIME_RESET;
        }
    }
    if (decoder_level() > p.max_buffering)
        return;
    if (mpeg_a_hw_read_reg(REG_QUEUE) & QUEUE_FULL)
        return;
    int32_t n = chunk_left(p);
    if (n <= 0) {
        mpeg_a_clip_wait();
        if (!drained(p))
            return;
        if (p.repeat_one != 1) {
            do_stop(p);
            p.stop_notice_pending = 1;
            return;
        }
        seek_file(p, MP3_HEADER_BYTES);
        n = chunk_left(p);
        p.last_play_time = TIME_RESET;
        if (n <= 0)
            return;
    }
    const int got = drv_fs_appl_read(p.file, p.data, uint32_t(n));
    if (got <= 0)
        return;
    if (mpeg_a_push_clip_data(p.data, uint32_t(got), p.restart) != 0)
        return;
    p.feed_position = drv_fs_appl_tell(p.file);
    p.restart = 0;
    p.fed = 1;
}

void mp3_player_task(uint32_t argument)
{
    mp3_player &p = *reinterpret_cast<mp3_player *>(argument);
    static constexpr uint32_t NOTICES[5] = {MSG_UI_MP3_PLAY_STARTED, MSG_UI_MP3_PLAY_STOPPED,
                                            MSG_UI_MP3_PLAY_PAUSED, MSG_UI_MP3_PLAY_RESUMED,
                                            MSG_UI_MP3_PLAY_SEEKED};
    for (;;) {
        mp3_play_cmd command{};
        if (os_receive_msg(p.queue, &command, sizeof command, RECEIVE_MS) == int(sizeof command)) {
            int result = -1;
            switch (command.command) {
            case CMD_PLAY:
                result = do_play(p);
                break;
            case CMD_STOP:
                result = do_stop(p);
                break;
            case CMD_PAUSE:
                result = do_pause(p);
                break;
            case CMD_RESUME:
                result = do_resume(p);
                break;
            case CMD_SEEK:
                result = do_seek(p, low16(int(command.argument1)), low16(int(command.argument2)));
                break;
            case CMD_TERMINATE:
                if (p.state != DRV_MP3P_STATE_STOP)
                    do_stop(p);
                notify(MSG_UI_MP3_PLAYER_CLOSED);
                return;
            default:
                break;
            }
            if (result == 0) {
                if (command.command == CMD_STOP)
                    p.stop_notice_pending = 1;
                else
                    notify(NOTICES[command.command]);
            }
        }
        take_point_b(p);
        if (p.state == DRV_MP3P_STATE_PLAY)
            feed(p);
        if (p.stop_notice_pending && notify(MSG_UI_MP3_PLAY_STOPPED))
            p.stop_notice_pending = 0;
    }
}

int post(uint32_t command, uint32_t argument1 = 0, uint32_t argument2 = 0)
{
    if (!player)
        return -1;
    const mp3_play_cmd message{command, argument1, argument2, 0};
    return os_send_msg(player->queue, &message, sizeof message, COMMAND_TICKS, 0) == 0 ? 0 : -1;
}

void release(mp3_player *p)
{
    if (p->queue)
        msgQDelete(p->queue);
    kernel::free(p->data);
    kernel::free(p);
}

} // namespace

int32_t mp3_player_get_position()
{
    return player ? position_of(*player) : 0;
}

int drv_mp3_init()
{
    if (player)
        return -1;
    auto *p = static_cast<mp3_player *>(kernel::malloc(sizeof(mp3_player)));
    if (!p)
        return -1;
    std::memset(p, 0, sizeof *p);
    p->data = static_cast<uint8_t *>(kernel::malloc(BUFFER_BYTES));
    if (p->data)
        p->queue = msgQCreate(QUEUE_DEPTH, sizeof(mp3_play_cmd), WaitOrder::Priority);
    if (!p->data || !p->queue) {
        release(p);
        return -1;
    }
    p->state = DRV_MP3P_STATE_STOP;
    p->restart = 1;
    p->last_play_time = TIME_RESET;
    p->max_buffering = BUFFERING_EXTRA;
    p->end_margin = INITIAL_END_MARGIN;
    const int key = os_enter_critical();
    p->saved_control = mpeg_a_hw_read_reg(REG_CONTROL);
    mpeg_a_hw_write_reg(REG_CONTROL, (p->saved_control & ~CONTROL_TYPE) | CONTROL_CLIP_PLAY);
    p->saved_segment3 = mpeg_a_hw_read_reg(REG_SEGMENT3);
    mpeg_a_hw_write_reg(REG_SEGMENT3, p->saved_segment3 & 0x1FFFFFFF);
    os_exit_critical(key);
    mpeg_a_restore_pid();
    player = p;
    p->task = os_create_process("MP3_PLAY", mp3_player_task, reinterpret_cast<uint32_t>(p), 0,
                                TASK_STACK, TASK_PRIORITY);
    if (p->task == 0) {
        player = nullptr;
        mpeg_a_hw_write_reg(REG_CONTROL, p->saved_control);
        mpeg_a_hw_write_reg(REG_SEGMENT3, p->saved_segment3);
        release(p);
        return -1;
    }
    return 0;
}

int drv_mp3_term()
{
    if (!player)
        return -1;
    mp3_player *p = player;
    post(CMD_TERMINATE);
    int waited = 0;
    while (taskIdVerify(p->task) == 0) {
        if (waited >= TERM_LIMIT_MS) {
            // The task is left to itself; its object stays, so nothing it touches is freed.
            kernel::printf("MP3 player: MP3_PLAY did not end within %d ms\n", TERM_LIMIT_MS);
            player = nullptr;
            return 0;
        }
        os_delay(TERM_POLL_MS);
        waited += TERM_POLL_MS;
    }
    flush_decoder(*p);
    mpeg_a_hw_write_reg(REG_CONTROL, p->saved_control);
    mpeg_a_hw_write_reg(REG_SEGMENT3, p->saved_segment3);
    player = nullptr;
    release(p);
    return 0;
}

int drv_mp3_play(const char *name)
{
    if (!player || !name)
        return -1;
    std::strncpy(player->file_name, name, NAME_CHARS);
    player->file_name[NAME_CHARS] = 0;
    return post(CMD_PLAY);
}

int drv_mp3_stop()
{
    return post(CMD_STOP);
}

int drv_mp3_pause()
{
    return post(CMD_PAUSE);
}

int drv_mp3_resume()
{
    return post(CMD_RESUME);
}

int drv_mp3_seek(int16_t seconds, int16_t origin)
{
    return post(CMD_SEEK, uint32_t(int32_t(seconds)), uint32_t(int32_t(origin)));
}

int drv_mp3_get_state()
{
    return player ? player->state : -1;
}

int drv_mp3_set_repeat_a()
{
    if (!player || player->state == DRV_MP3P_STATE_STOP)
        return -1;
    player->point_a = position_of(*player);
    player->ab_state = 1;
    return 0;
}

int drv_mp3_set_repeat_b()
{
    if (!player || player->state == DRV_MP3P_STATE_STOP || player->ab_state != 1)
        return -1;
    const int key = os_enter_critical();
    player->b_requested = 1;
    os_exit_critical(key);
    return 0;
}

int drv_mp3_clear_repeat_ab()
{
    if (!player)
        return -1;
    player->ab_state = 0;
    player->b_requested = 0;
    return 0;
}

int drv_mp3_get_repeat_a_time()
{
    return player ? bytes_to_time(*player, player->point_a) : -1;
}

int drv_mp3_get_repeat_b_time()
{
    return player ? bytes_to_time(*player, player->point_b) : -1;
}

int drv_mp3_get_repeat_ab_state()
{
    return player ? player->ab_state : -1;
}

int drv_mp3_set_repeat_one(int32_t flag)
{
    if (!player)
        return -1;
    player->repeat_one = flag;
    return 0;
}

int drv_mp3_get_repeat_one()
{
    return player ? player->repeat_one : 0;
}

int drv_mp3_get_total_time()
{
    return player ? low16(int(total_time(*player))) : -1;
}

int drv_mp3_get_play_time()
{
    if (!player)
        return -1;
    int16_t t = bytes_to_time(*player, position_of(*player));
    if (player->last_play_time > t)
        t = player->last_play_time;
    player->last_play_time = t;
    return t;
}

int drv_mp3_show_info()
{
    if (!player)
        return -1;
    const mp3_player &p = *player;
    const int32_t position = position_of(p);
    kernel::printf("\n<<< MP3 Player Inforamtion >>>\n");
    kernel::printf("state: %d\n", p.state);
    kernel::printf("data buffer address, size: %p, %d\n", static_cast<void *>(p.data),
                   int(BUFFER_BYTES));
    kernel::printf("play task id: 0x%x\n", unsigned(p.task));
    kernel::printf("play task queue id: %p\n", reinterpret_cast<void *>(p.queue));
    kernel::printf("repeat ab state, a, b position (byte): %d, %d, %d\n", p.ab_state, p.point_a,
                   p.point_b);
    kernel::printf("repeat ab state, a, b position (time): %d, %d, %d\n", p.ab_state,
                   bytes_to_time(p, p.point_a), bytes_to_time(p, p.point_b));
    kernel::printf("repeat one: %d\n", p.repeat_one);
    kernel::printf("play file name: %s\n", p.file_name);
    kernel::printf("play file handle: 0x%x\n", unsigned(p.file));
    kernel::printf("play file size: %d\n", int(p.file_size));
    kernel::printf("current play position (byte): %d\n", position);
    kernel::printf("current play position (time): %d\n", drv_mp3_get_play_time());
    kernel::printf("maximum buffering size(byte): %d\n", p.max_buffering);
    kernel::printf("buffer end margin(byte): %d\n", p.end_margin);
    kernel::printf("total time: %d\n", int(total_time(p)));
    kernel::printf("volume offset: %d\n\n", p.header[HEADER_VOLUME]);
    return 0;
}

int drv_mp3_notify_ui(const uint32_t *code)
{
    if (!player)
        return -1;
    if (!code)
        return -1;
    return zel_send_msg_to_ui_manager(*code, 0, 0, 0, 0, NOTICE_TICKS) == 0 ? 0 : -1;
}
