// Disk stream I/O: the sector task HDDIO and the retried DMA transfers under it.
#include "mw/dvr/disk_io/hdd_io.h"

#include <iterator>

#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/dvr/play/play.h"
#include "platform/cpu/cpu.h"

uint32_t hdd_read_stream_que;
uint32_t hdd_read_play_stream_sem;
uint32_t hdd_read_desc_stream_sem;

void hdd_io_read_stream_task(uint32_t);

namespace
{

constexpr int TASK_PRIORITY = 22;
constexpr int TASK_STACK_BYTES = 8096;
constexpr int QUEUE_DEPTH = 22;
constexpr int TRIES = 3;
constexpr uint32_t SECTOR_BYTES = 512;

struct hdd_io_state {
    uint32_t ready;
    os_queue_id sector_queue;
    os_sem_id read_sem;  ///< dvr_io_read_sem
    os_sem_id write_sem; ///< dvr_io_write_sem
    timer_handle timers[5];
};

hdd_io_state io;

void hdd_io_sector_task(uint32_t)
{
    for (;;) {
        hdd_io_cmd command;
        const int got = os_receive_msg(io.sector_queue, &command, sizeof command, OS_WAIT_FOREVER);
        if (got != static_cast<int>(sizeof command)) {
            kernel::printf("hdd_io_sector_task dequeue failed: res = %d\n", got);
            continue;
        }
        void *buffer = pointer_to<void>(command.buffer);
        int result = -1;
        if (command.command == HDD_IO_WRITE)
            result = hdd_lba_write(buffer, command.count, command.position);
        else if (command.command == HDD_IO_READ)
            result = hdd_lba_read(buffer, command.count, command.position);
        else
            kernel::printf(
                "hdd_io_sector_task command error : cmd = %d, addr = 0x%x, count = %d, lba = %d\n",
                command.command, static_cast<unsigned>(command.buffer), command.count,
                static_cast<int>(command.position));
        if (command.result)
            *pointer_to<int>(command.result) = result;
        if (command.semaphore)
            os_signal_semaphore(command.semaphore);
    }
}

int lba_transfer(void *buffer, uint32_t count, uint32_t lba, bool read)
{
    if (read)
        cacheInvalidate(buffer, count * SECTOR_BYTES);
    else
        os_cache_flush(buffer, count * SECTOR_BYTES);
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        const int result =
            read ? ATA_Read_DMA(hdd, lba, count, buffer) : ATA_Write_DMA(hdd, lba, count, buffer);
        if (result == 0)
            return 0;
        kernel::printf(read ? "error reading lba %d\n" : "error writing lba %d\n",
                       static_cast<int>(ide_task_file_lba()));
    }
    return -1;
}

} // namespace

int hdd_lba_read(void *buffer, uint32_t count, uint32_t lba)
{
    return lba_transfer(buffer, count, lba, true);
}

int hdd_lba_write(void *buffer, uint32_t count, uint32_t lba)
{
    return lba_transfer(buffer, count, lba, false);
}

int hdd_simple_io(int direction, uint32_t count, void *buffer, uint32_t lba)
{
    if (direction != 0 && direction != 1) {
        kernel::printf("hdd_simple_io cmd error[%d]\n", direction);
        return -1;
    }
    if (!io.sector_queue)
        return -1;
    int result = -1;
    hdd_io_cmd command{};
    command.command = direction == 0 ? HDD_IO_READ : HDD_IO_WRITE;
    command.count = static_cast<uint16_t>(count);
    command.buffer = address_of(buffer);
    command.position = lba;
    command.result = address_of(&result);
    command.semaphore = direction == 0 ? io.read_sem : io.write_sem;
    if (os_send_msg(io.sector_queue, &command, sizeof command, WAIT_FOREVER, 0) != 0)
        return -1;
    os_wait_semaphore(command.semaphore, OS_WAIT_FOREVER);
    return result;
}

int hdd_io_timer_start(hdd_io_timer timer, uint32_t ms)
{
    if (!io.ready || !io.timers[timer])
        return -1;
    return os_timer_start(io.timers[timer], ms);
}

int hdd_io_timer_stop(hdd_io_timer timer)
{
    if (!io.ready || !io.timers[timer])
        return -1;
    return os_timer_stop(io.timers[timer]);
}

uint32_t hdd_io_is_ready()
{
    return io.ready;
}

uint8_t hdd_io_init()
{
    hdd_read_play_stream_sem = os_create_semaphore(0);
    if (!hdd_read_play_stream_sem) {
        os_debug_print("os_create_semaphore failed hdd_read_play_stream_sem");
        return 255;
    }
    hdd_read_desc_stream_sem = os_create_semaphore(0);
    if (!hdd_read_desc_stream_sem) {
        os_debug_print("os_create_semaphore failed hdd_read_desc_stream_sem");
        return 255;
    }
    hdd_read_stream_que = msgQCreate(QUEUE_DEPTH, sizeof(hdd_io_cmd), WaitOrder::Fifo);
    if (!hdd_read_stream_que) {
        os_debug_print("createqueue for hdd_read_stream_que failed\n");
        return 255;
    }
    if (!os_create_process("HDD_READ_STRM", hdd_io_read_stream_task, 0, 0, TASK_STACK_BYTES,
                           TASK_PRIORITY)) {
        os_debug_print("os_create_process hdd_io_read_stream_task failed\n");
        return 255;
    }
    io.read_sem = os_create_semaphore(0);
    if (!io.read_sem) {
        os_debug_print("os_create_semaphore failed dvr_io_read_sem");
        return 255;
    }
    io.write_sem = os_create_semaphore(0);
    if (!io.write_sem) {
        os_debug_print("os_create_semaphore failed dvr_io_write_sem");
        return 255;
    }
    io.sector_queue = msgQCreate(QUEUE_DEPTH, sizeof(hdd_io_cmd), WaitOrder::Fifo);
    if (!io.sector_queue) {
        os_debug_print("createqueue for hdd_read_stream_que failed\n");
        return 255;
    }
    if (!os_create_process("HDDIO", hdd_io_sector_task, 0, 0, TASK_STACK_BYTES, TASK_PRIORITY)) {
        os_debug_print("os_create_process io task failed\n");
        return 255;
    }
    if (mpeg_v_add_notify(hdd_vid_notify, 0x09000404) != 0) {
        os_debug_print("Vid_add_notify function failed\n");
        return 255;
    }
    if (mpeg_a_add_notify(hdd_aud_notify, 0xC000) != 0) {
        os_debug_print("Aud_add_notify function failed\n");
        return 255;
    }
    struct timer_row {
        const char *name;
        timer_callback callback;
        const char *failure;
    };
    static constexpr timer_row TIMERS[] = {
        {"dvr_play_timer", hdd_play_time_out_notify, "hdd_play_time_out_notify fail (%x)\r\n"},
        {"dvr_video_timer", hdd_pts_time_out_notify, "hdd_pts_time_out_notify fail (%x)\r\n"},
        {"dvr_cat_time_out_notify", [] {}, "cat sec timer_create fail (%x)\r\n"},
        {"dvr_stop_time_out_notify", [] {}, "hdd stop timer_create fail (%x)\r\n"},
        {"dvr_freeze_time_out_notify", hdd_freeze_time_out_notify,
         "hdd stop timer_create fail (%x)\r\n"},
    };
    for (size_t i = 0; i < std::size(TIMERS); ++i) {
        const int result =
            os_timer_create(&io.timers[i], TIMER_ONE_SHOT, TIMERS[i].callback, TIMERS[i].name);
        if (result != 0)
            kernel::printf(TIMERS[i].failure, static_cast<unsigned>(result));
    }
    io.ready = 1;
    drv_fifo_set_busy(0);
    return 0;
}
