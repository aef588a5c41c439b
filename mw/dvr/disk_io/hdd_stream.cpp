// Disk stream I/O: transfers of open recordings in pieces, and the stream reader HDD_READ_STRM.
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/ata/ata.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"

namespace
{

// Pieces of this size always fit the 16-bit sector count that the casts below produce.
constexpr uint32_t PIECE_SECTORS = 256;
constexpr int TRIES = 3;
constexpr uint32_t SECTOR_BYTES = 512;

// Both directions share this loop. A count of 600 goes out as pieces of 256, 256 and 88 sectors;
// if the second piece fails three times, the result is 256. A count of 0 transfers nothing and
// returns 0.
uint32_t transfer_sectors(pxf_file_handle *file, uint32_t position, uint32_t count, void *buffer,
                          bool write, uint8_t grow)
{
    auto *bytes = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t piece = count - done < PIECE_SECTORS ? count - done : PIECE_SECTORS;
        int result = -1;
        // A retry repeats only the current piece, at the same file position and buffer address;
        // pieces already finished stay counted in done.
        for (int attempt = 0; attempt < TRIES && result != 0; ++attempt) {
            result = write ? drv_fs_fwrite(file, position + done, static_cast<uint16_t>(piece),
                                           bytes + done * SECTOR_BYTES, grow)
                           : drv_fs_fread(file, position + done, static_cast<uint16_t>(piece),
                                          bytes + done * SECTOR_BYTES);
            if (result != 0)
                kernel::printf(write ? "error writing lba %d\n" : "error reading lba %d\n",
                               static_cast<int>(ide_task_file_lba()));
        }
        // Stopping at the first lost piece keeps the result an unbroken run of sectors from
        // position, so callers can compare it with their count.
        if (result != 0)
            break;
        done += piece;
    }
    return done;
}

} // namespace

uint32_t hdd_write_sectors(pxf_file_handle *file, uint32_t position, uint32_t count, void *buffer,
                           uint8_t grow)
{
    return transfer_sectors(file, position, count, buffer, true, grow);
}

uint32_t hdd_read_sectors(pxf_file_handle *file, uint32_t position, uint32_t count, void *buffer)
{
    // The last argument is a filler: grow reaches drv_fs_fwrite() only.
    return transfer_sectors(file, position, count, buffer, false, 0);
}

// Serves one request at a time and never returns. The outcome of a read goes to the trace only;
// the semaphore tells the requester that its turn is over, not that the data arrived.
void hdd_io_read_stream_task(uint32_t)
{
    for (;;) {
        hdd_io_cmd command;
        const int got =
            os_receive_msg(hdd_read_stream_que, &command, sizeof command, OS_WAIT_FOREVER);
        // Without a complete element its fields can't be used, so nothing is read and no semaphore
        // is signalled.
        if (got != static_cast<int>(sizeof command)) {
            kernel::printf("hdd_io_read_stream_task dequeue failed:: res = %d\n", got);
            continue;
        }
        auto *file = pointer_to<pxf_file_handle>(command.file);
        // A null file gets size 0, which sends the request into the out-of-range branch before the
        // file is used.
        const uint32_t size = file ? be32(file->header + FH_FILE_SIZE) : 0;
        uint32_t count = command.count;
        bool read = true;
        // A request that crosses the end is shortened: position 900 and count 256 in a file of
        // 1000 sectors leave 100. One that starts at or past the end reads nothing.
        if (command.position + count > size) {
            if (size > command.position) {
                count = size - command.position;
                kernel::printf("warning: hdd_io_read_stream_task: count is too big: count = %d\n",
                               static_cast<int>(count));
            } else {
                kernel::printf("error : hdd_io_read_stream_task: outof range\n");
                read = false;
            }
        }
        if (read) {
            const uint32_t got_sectors =
                hdd_read_sectors(file, command.position, count, pointer_to<void>(command.buffer));
            if (got_sectors != count)
                kernel::printf("hdd_read_stream Error : req_cnt = %d, read_cnt = %d\n",
                               static_cast<int>(count), static_cast<int>(got_sectors));
        }
        // This runs after refused and short reads too; otherwise a requester waiting on the
        // semaphore would stay blocked.
        if (command.semaphore)
            os_signal_semaphore(command.semaphore);
    }
}
