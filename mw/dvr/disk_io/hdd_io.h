// Disk stream I/O: the sector task HDDIO through which the recording volume moves its own
// structures, the retried DMA transfers under it, and the stream reader HDD_READ_STRM.
#pragma once

#include <cstdint>

struct pxf_file_handle;

/// The element of the HDDIO queue and of the stream reader's queue (32 bytes).
struct hdd_io_cmd {
    uint8_t command;    ///< HDD_IO_WRITE or HDD_IO_READ
    uint16_t count;     ///< sectors
    uint32_t file;      ///< HDD_READ_STRM: the open recording file
    uint32_t buffer;    ///< address
    uint32_t position;  ///< HDDIO: LBA; HDD_READ_STRM: sector position in the file
    uint32_t result;    ///< address of an int that receives the transfer's result, 0 none
    uint32_t semaphore; ///< signalled when the transfer is done, 0 none
};

enum : uint8_t { HDD_IO_WRITE = 2, HDD_IO_READ = 4 };

/// Creates the shared tasks, queues and semaphores; 0, or 255 after the first failure (only the
/// debug trace says which). Once at start-up, after the disk was found.
uint8_t hdd_io_init();
/// 1 once hdd_io_init() has succeeded.
uint32_t hdd_io_is_ready();

/// The one-shot timers that hdd_io_init() creates, in its order.
enum hdd_io_timer : uint8_t {
    HDD_TIMER_PLAY = 0,   ///< "dvr_play_timer"
    HDD_TIMER_VIDEO = 1,  ///< "dvr_video_timer"
    HDD_TIMER_FREEZE = 4, ///< "dvr_freeze_time_out_notify"
};
/// (Re)starts or stops one of them; 0, or -1 before hdd_io_init() or for a timer it could not
/// create.
int hdd_io_timer_start(hdd_io_timer timer, uint32_t ms);
int hdd_io_timer_stop(hdd_io_timer timer);

/// A sector transfer of the recording volume, done by HDDIO: direction 0 reads, 1 writes `count`
/// sectors from `lba`. Waits for it without a time-out; one caller a direction at a time (the
/// volume's semaphore sees to that). 0, or -1 when the transfer failed after its retries or
/// `direction` is neither ("hdd_simple_io cmd error[%d]\n", nothing posted).
int hdd_simple_io(int direction, uint32_t count, void *buffer, uint32_t lba);

/// DMA transfers on the disk in use, tried up to 3 times; each failed try prints "error reading
/// lba %d\n" or "error writing lba %d\n" with the failed sector from the task file. 0 or -1.
/// The buffer starts on a 16-byte boundary.
int hdd_lba_read(void *buffer, uint32_t count, uint32_t lba);
int hdd_lba_write(void *buffer, uint32_t count, uint32_t lba);

/// Transfers of an open recording in pieces of at most 256 sectors through the volume, each tried
/// up to 3 times; the number of sectors transferred, up to the first piece that failed 3 times.
/// `grow` 1 appends, 0 rewrites in place.
uint32_t hdd_write_sectors(pxf_file_handle *file, uint32_t position, uint32_t count, void *buffer,
                           uint8_t grow);
uint32_t hdd_read_sectors(pxf_file_handle *file, uint32_t position, uint32_t count, void *buffer);

/// The stream reader's queue and the semaphores of its two readers (playback, descramble pass).
extern uint32_t hdd_read_stream_que;
extern uint32_t hdd_read_play_stream_sem;
extern uint32_t hdd_read_desc_stream_sem;

// ---- Time and position

/// Milliseconds since start from the processor's time base, truncated to 32 bits.
uint32_t dvr_get_msec();
/// Sectors that trick play at `speed` keeps from the end of a recording growing at `byte_rate`
/// bytes per second: 65 x (byte_rate / D), D 55,000, 26,500, 20,000 or 13,500 for speed codes
/// 33-36, else 60,000.
uint32_t dvr_trick_margin(uint32_t byte_rate, uint8_t speed);
/// The block-aligned sector of play time `ms` in the recording whose 2560-byte file header is
/// `header`: a radio recording starts 2 s earlier (at least at 2 s), a time at or past the
/// duration is taken 3 s before the end, and a position past the file's end is the end less the
/// trick margin (at least 0).
uint32_t dvr_time_to_sector(const uint8_t *header, uint32_t ms, uint8_t speed);
