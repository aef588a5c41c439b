// Recordings over USB: the framed requests of the recording list, upload, cancel and download,
// and the two throughput tests.
#include "mw/usb/usb_avf.h"

#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/sys/timebase.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/usb/usb_frame.h"
#include "mw/dvr/rec_name.h"
#include "mw/pxf/pxf.h"
#include "mw/usb/usb_file.h"
#include "platform/kernel/kernel.h"

namespace
{

/// The place the error lines name.
constexpr const char *ERROR_PLACE = "drv/minta/usb/usb";

constexpr uint32_t SECTOR = 512;
// A chunk has to fit the 16-bit sector count of drv_fs_fread.
constexpr uint32_t UPLOAD_CHUNK_SECTORS = 256; ///< 128 KB read from the disk at a time
constexpr uint32_t UPLOAD_BUFFER = UPLOAD_CHUNK_SECTORS * SECTOR;
constexpr uint32_t DOWNLOAD_BUFFER = 65536;
constexpr uint32_t TEST_BUFFER = 65536;
constexpr int TEST_MESSAGES = 128; ///< 8 MB in all
// The time that a cancel gives the upload task to reach its next look at the flag.
constexpr int CANCEL_WAIT_MS = 1000;
constexpr int AVF_UP_PRIORITY = 18;
constexpr int AVF_UP_STACK = 10240;

/// Heap memory on a 32-byte boundary for the disk's DMA, zeroed; released with the scope.
class dma_block
{
public:
    // The 32 bytes on top leave room for the shift to the boundary, which is at most 31. If the
    // allocation fails data() stays null, so users test the block before they use it.
    explicit dma_block(uint32_t bytes) : raw_(kernel::calloc(1, bytes + 32))
    {
        if (raw_) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(raw_);
            // An address that ends in 0x08 is moved by 24 to the next one that ends in 0x20; one
            // already on the boundary gives (32 - 0) % 32 = 0 and stays.
            data_ = static_cast<uint8_t *>(raw_) + (32 - at % 32) % 32;
        }
    }
    // Frees the address that calloc gave, not the aligned one, which may lie inside the block.
    ~dma_block() { kernel::free(raw_); }
    // A copy would free the same memory a second time.
    dma_block(const dma_block &) = delete;
    dma_block &operator=(const dma_block &) = delete;
    uint8_t *data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void *raw_;
    uint8_t *data_ = nullptr;
};

// Seen from the receiver: to_pc resets the send counter, from_pc the receive counter.
enum class direction { to_pc, from_pc };

/// A framed request for its life: the framed mode on, the sequence counter of its direction from
/// the start, the control request answered before any frame; the framed mode off at its end.
class framed_request
{
public:
    explicit framed_request(direction way)
    {
        g_usb_new_main_active = 1;
        if (way == direction::to_pc)
            new_usb_main_begin_send();
        else
            new_usb_main_begin_recv();
        // Last, because the PC may start with its frames as soon as it has the answer, and by then
        // the mode and the counter must be set.
        usb_control_ack();
    }
    // Runs on every way out of a request, so the early returns below need not switch the mode off
    // themselves.
    ~framed_request() { g_usb_new_main_active = 0; }
    framed_request(const framed_request &) = delete;
    framed_request &operator=(const framed_request &) = delete;
};

// Set from the start of a stream upload until its task has ended. The other requests, apart from
// the cancel, return -1 meanwhile without an answer of their own, because the framed mode and its
// counters serve one transfer at a time.
uint8_t upload_running;
// Set by the cancel request and read in the upload task's loop; volatile makes the loop read it
// anew for each chunk.
volatile uint32_t cancel_flag;

/// The recording the last stream download of this boot created: the header and tail downloads
/// write into it alone, while it is still the same recording.
struct download_target {
    bool valid;
    uint16_t file_index; ///< its header slot
    uint32_t sectors;    ///< the sectors the stream download wrote
    uint32_t first_block;
};
// Zero at boot, so valid is false until a stream download has succeeded.
download_target download;

void error_line(int line)
{
    // The number is a constant that the caller gives, so each failure has a text of its own.
    usb_avf_print("Error %s %d: error\n", ERROR_PLACE, line);
}

void download_error_line(int line)
{
    usb_avf_print("%s %d: error\n", ERROR_PLACE, line);
}

uint32_t recording_count()
{
    // Stays 0 if the call writes nothing, and then each requested index is refused as out of
    // range.
    uint32_t count = 0;
    drv_fs_get_total_file_num(&count);
    return count;
}

/// The list index of a request's two-byte data stage (big-endian).
uint16_t requested_index()
{
    // The bytes 01 02 give index 258. The buffer is shared by the control requests, so it has to
    // be read before the next one arrives.
    return be16(usb_control_data.buffer);
}

/// Rounds a tail length up to whole sectors, at most the 29 sectors a header slot keeps.
uint32_t tail_size(const uint8_t *header)
{
    // A length of 1300 gives 3 sectors, 1536 bytes; 0 stays 0. The largest 16-bit length, 65535,
    // would round up to 65536 and is cut to PXF_TAIL_BYTES.
    uint32_t size = (be16(header + FH_TAIL_LENGTH) + SECTOR - 1) / SECTOR * SECTOR;
    return size < PXF_TAIL_BYTES ? size : PXF_TAIL_BYTES;
}

void print_rates(const char *direction, uint32_t bytes, const i64_hl &start)
{
    i64_hl now;
    sys_read_timebase(&now);
    uint32_t ms = sys_elapsed_ms(&now, &start);
    // A transfer shorter than a millisecond would otherwise divide by zero.
    if (ms == 0)
        ms = 1;
    // Divides first to stay within 32 bits: 8388608 bytes times 1000 would not fit. The price is a
    // little accuracy: in 2000 ms they give 4194 * 1000 = 4194000, not 4194304.
    const uint32_t rate = bytes / ms * 1000;
    usb_avf_print("usb %s time sec: %d\n", direction, int(ms / 1000));
    usb_avf_print("usb %s bps: %d\n", direction, int(rate * 8));
    usb_avf_print("usb %s Bps: %d\n", direction, int(rate));
}

/// The table index of the download's recording while it is the one the stream download made.
uint16_t download_table_index(uint8_t *header)
{
    if (!download.valid)
        return 0xFFFF;
    // Only the header slot is remembered, and the table index is looked up anew on each request.
    // The first block is compared too, because the slot may by now belong to another recording.
    const uint16_t t = drv_fs_get_file_table_index(download.file_index);
    if (t == 0xFFFF || drv_fs_read_file_header(t, header) != 0 ||
        be32(header + FH_FIRST_BLOCK) != download.first_block) {
        // One mismatch ends it for good: later header and tail downloads are refused until a new
        // stream download succeeds.
        download.valid = false;
        return 0xFFFF;
    }
    return t;
}

/// Deletes a recording the stream download could not finish.
void delete_partial(pxf_file_handle *handle)
{
    // Taken before the close, since the handle is not to be used after it. The deletion wants a
    // table index, which is looked up from the slot.
    const uint16_t file_index = handle->file_index;
    drv_fs_fclose(handle);
    const uint16_t t = drv_fs_get_file_table_index(file_index);
    if (t != 0xFFFF)
        drv_fs_fdelete(t);
}

} // namespace

uint8_t usb_avf_upload_running()
{
    return upload_running;
}

// ---- Receiver to PC

int usb_upload_avf_list()
{
    if (upload_running)
        return -1;
    usb_set_hdd_busy(1);
    {
        // The inner block ends the framed request before the disk's busy mark is taken back below.
        const framed_request request(direction::to_pc);
        usb_avf_print("Begin - Upload AV File List\n");
        const uint32_t count = recording_count();
        dma_block list(count * USB_AVF_INFO_BYTES);
        // Without memory the list counts as empty: the PC still gets a message, of length 0, and
        // does not wait in vain.
        const uint32_t built = list ? count : 0;
        for (uint32_t i = 0; i < built; ++i) {
            uint8_t *record = list.data() + i * USB_AVF_INFO_BYTES;
            char name[PXF_NAME_MAX + 2] = {};
            uint32_t start_time = 0, mjd = 0, seconds = 0, sectors = 0;
            uint8_t locked = 0, scrambled = 0;
            // The results of these two calls are not looked at; the variables start at zero, so an
            // entry that cannot be read goes out with zeros.
            drv_fs_get_file_info(uint16_t(i), name, &start_time, &mjd, &seconds, &locked,
                                 &scrambled);
            drv_fs_get_file_size(uint16_t(i), &sectors);
            // Numbers are big-endian: the index at 0, then 32-bit values at 32, 36 and 40. The
            // block was zeroed, so the rest of a short name and the bytes 44 to 47 go out as 0.
            put_be16(record, uint16_t(i));
            const size_t length = std::strlen(name);
            // A name that fills the field is cut and has no terminating zero, so the reader has to
            // go by the field's length.
            std::memcpy(record + 2, name,
                        length < USB_AVF_NAME_BYTES ? length : USB_AVF_NAME_BYTES);
            put_be32(record + 32, mjd);
            put_be32(record + 36, seconds);
            put_be32(record + 40, sectors);
            record[48] = scrambled;
            record[49] = locked;
        }
        usb_avf_print("file number: %d, file info size: %d\n", int(built),
                      int(built * USB_AVF_INFO_BYTES));
        // The last argument tells whether more pieces follow; 0 closes the message.
        new_usb_main_send(list.data(), int(built * USB_AVF_INFO_BYTES), 0);
        usb_avf_print("End - Upload AV File List\n");
    }
    usb_set_hdd_busy(0);
    return 0;
}

namespace
{

/// The start of the header and tail uploads, after the ack: the texts, then the requested
/// recording's header into `header`. Its table index, or 0xFFFF after the error line and a nack.
uint16_t upload_header_of_request(const char *begin, dma_block &header, int no_buffer_line,
                                  int read_line)
{
    // The caller has already sent the ack, so from here on a failure can be told to the PC only by
    // a nack in the framed mode.
    const uint16_t index = requested_index();
    usb_avf_print("%s", begin);
    usb_avf_print("file index %d\n", index);
    usb_avf_print("file_header_size =%d\n", int(PXF_HEADER_BYTES));
    // The block is the caller's, but its allocation is checked here, so that the two uploads share
    // the error path and differ only in the number they print.
    if (!header) {
        error_line(no_buffer_line);
        new_usb_main_send_nack();
        return 0xFFFF;
    }
    // An index the PC invents reads nothing.
    if (index >= recording_count() || drv_fs_read_file_header(index, header.data()) != 0) {
        error_line(read_line);
        new_usb_main_send_nack();
        return 0xFFFF;
    }
    return index;
}

} // namespace

int usb_upload_avf_header()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::to_pc);
    dma_block header(PXF_HEADER_BYTES);
    // A failure after the ack still returns 0: the request was taken and has been answered by the
    // nack. Only a refusal before the ack gives -1.
    if (upload_header_of_request("Begin - Upload AV File Header\n", header, 1807, 1818) == 0xFFFF)
        return 0;
    new_usb_main_send(header.data(), int(PXF_HEADER_BYTES), 0);
    usb_avf_print("usb upload size: %d byte\n", int(PXF_HEADER_BYTES));
    usb_avf_print("End - Upload AV File Header\n");
    return 0;
}

int usb_upload_avf_capmt()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::to_pc);
    dma_block header(PXF_HEADER_BYTES);
    // The header is not sent here; it is read for the tail length it holds.
    const uint16_t index =
        upload_header_of_request("Begin - Upload AV File CAPMT\n", header, 1889, 1900);
    if (index == 0xFFFF)
        return 0;
    const uint32_t size = tail_size(header.data());
    usb_avf_print("file_capmt_size =%d\n", int(size));
    // A recording without a tail is no error: a sector is allocated all the same, the read is
    // skipped and an empty message goes out.
    dma_block tail(size > 0 ? size : SECTOR);
    if (!tail || (size > 0 && drv_fs_read_file_tail(index, tail.data(), size) != 0)) {
        error_line(1919);
        new_usb_main_send_nack();
        return 0;
    }
    new_usb_main_send(tail.data(), int(size), 0);
    usb_avf_print("usb upload size: %d byte\n", int(size));
    usb_avf_print("End - Upload AV File CAPMT\n");
    return 0;
}

int usb_upload_avf_stream_start()
{
    if (upload_running)
        return -1;
    // Set before the task exists. The task clears it at its end, and if it ran to its end before
    // this function went on, setting it later would block the requests for good.
    upload_running = 1;
    // The index is taken here: the next request's data stage overwrites the control buffer.
    const uint32_t index = requested_index();
    // The ack does not come from here but from the task, when it makes its framed_request.
    if (!os_create_process("USB avf_up", usb_upload_avf_stream, index, 0, AVF_UP_STACK,
                           AVF_UP_PRIORITY)) {
        kernel::printf("USB read_write_register__up_avf_stream fail\n");
        // No task is there to clear the flag, and left at 1 it would have all later requests
        // refused.
        upload_running = 0;
        return -1;
    }
    return 0;
}

void usb_upload_avf_stream(uint32_t index)
{
    usb_set_hdd_busy(1);
    // A cancel that came while no upload was running must not stop this one.
    cancel_flag = 0;
    {
        const framed_request request(direction::to_pc);
        usb_avf_print("Begin - Upload AV File Stream\n");
        usb_avf_print("file index %d\n", int(index));
        pxf_file_handle *handle = nullptr;
        // The index comes from the PC, so it is checked against the number of recordings before
        // the file is opened.
        if (index >= recording_count() ||
            drv_fs_fopen(&handle, uint16_t(index), nullptr, PXF_MODE_READ) < 0) {
            error_line(2005);
            new_usb_main_send_nack();
        } else {
            usb_avf_print("file_header_size =%d\n", int(PXF_HEADER_BYTES));
            // The size in the header counts sectors, not bytes.
            const uint32_t sectors = be32(handle->header + FH_FILE_SIZE);
            usb_avf_print("file_read_buf_size =%d\n", int(UPLOAD_BUFFER));
            dma_block buffer(UPLOAD_BUFFER);
            i64_hl start;
            sys_read_timebase(&start);
            if (!buffer) {
                error_line(2052);
                new_usb_main_send_nack();
            } else {
                usb_avf_print("Stream size: %ld(*512 bytes)\n", long(sectors));
                // The PC gets a nack, the loop below does not run, and the file is still closed at
                // the end.
                if (sectors == 0) {
                    error_line(2071);
                    new_usb_main_send_nack();
                }
                // 600 sectors go out as pieces of 256, 256 and 88; the first two are sent with 1
                // for "more follows", the third with 0.
                for (uint32_t position = 0; position < sectors;) {
                    const uint32_t left = sectors - position;
                    const uint32_t count =
                        left < UPLOAD_CHUNK_SECTORS ? left : UPLOAD_CHUNK_SECTORS;
                    if (drv_fs_fread(handle, position, uint16_t(count), buffer.data()) != 0) {
                        error_line(2040);
                        // In the middle of a message the nack takes the place of the next piece,
                        // so the PC does not wait for the rest.
                        new_usb_main_send_nack();
                        break;
                    }
                    // Looked at once for each chunk, between the read and the send. A send already
                    // under way is finished first, and the chunk just read is dropped.
                    if (cancel_flag) {
                        usb_avf_print("cancel usb upload\n");
                        new_usb_main_send_nack();
                        break;
                    }
                    position += count;
                    // The position already counts this chunk, so it reaches the size exactly with
                    // the last one.
                    const bool last = position >= sectors;
                    if (new_usb_main_send(buffer.data(), int(count * SECTOR), last ? 0 : 1) < 0)
                        break; // the PC stopped reading
                    usb_avf_print("*");
                    if (last) {
                        usb_avf_print("usb upload size: %d byte\n", int(sectors * SECTOR));
                        print_rates("upload", sectors * SECTOR, start);
                    }
                }
            }
            // Reached from each break and each error after the open, so the handle is closed once
            // on all of these paths.
            drv_fs_fclose(handle);
        }
    }
    usb_avf_print("End - Upload AV File Stream\n");
    usb_set_hdd_busy(0);
    // Comes last: a request let in earlier would have its framed mode switched off by the end of
    // this one, and its busy mark taken back.
    upload_running = 0;
}

int usb_cancel_upload_avf()
{
    usb_avf_print("Begin - Cancel upload AV File\n");
    // Works without a look at upload_running, as this is the request that must get through during
    // an upload. With none running, the flag stays set until the next upload clears it.
    cancel_flag = 1;
    usb_avf_print("End - Cancel upload AV File\n");
    // The upload task goes on during this wait and stops at its next chunk; the PC gets the answer
    // to its cancel only afterwards.
    os_delay(CANCEL_WAIT_MS);
    usb_control_ack();
    return 0;
}

int usb_main_upload_test()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::to_pc);
    usb_avf_print("Begin - Main Upload Test\n");
    dma_block buffer(TEST_BUFFER);
    if (!buffer) {
        error_line(1549);
        return 0;
    }
    // The bytes count 0 to 255 over and over. 65536 is a multiple of 256, so the count also runs
    // on from one message to the next: 255 at the end, 0 at the start.
    for (uint32_t i = 0; i < TEST_BUFFER; ++i)
        buffer.data()[i] = uint8_t(i);
    i64_hl start;
    sys_read_timebase(&start);
    for (int message = 0; message < TEST_MESSAGES; ++message) {
        // The first 127 pieces say that more follows, the last one closes the message. A failed
        // send ends the test.
        if (new_usb_main_send(buffer.data(), int(TEST_BUFFER),
                              message + 1 < TEST_MESSAGES ? 1 : 0) < 0)
            break;
        usb_avf_print("*");
    }
    usb_avf_print("\n");
    usb_avf_print("usb upload size: %d byte\n", int(TEST_BUFFER * TEST_MESSAGES));
    print_rates("upload", TEST_BUFFER * TEST_MESSAGES, start);
    usb_avf_print("End - Main Upload Test\n");
    return 0;
}

// ---- PC to receiver

int usb_main_download_test()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::from_pc);
    usb_avf_print("Begin - Main DownLoad Test\n");
    dma_block buffer(TEST_BUFFER);
    if (!buffer) {
        error_line(1621);
        return 0;
    }
    i64_hl start;
    sys_read_timebase(&start);
    long total = 0;
    int calls = 0;
    // Makes the first byte expected 0, as uint8_t(0xFF + 1) is 0.
    uint8_t previous = 0xFF;
    int more = 1;
    while (more) {
        // The call also sets `more`, which ends the loop after the last piece.
        const int n = new_usb_main_recv(buffer.data(), int(TEST_BUFFER), &more);
        if (n < 0) {
            error_line(1633);
            return 0;
        }
        ++calls;
        usb_avf_print("*");
        const uint8_t *p_buf = buffer.data();
        for (int i = 0; i < n; ++i) {
            const uint8_t before = i > 0 ? p_buf[i - 1] : previous;
            // Each byte should be one more than the byte before it, and a 0 is accepted anywhere.
            // The comparison is with the byte received, not with a count kept apart: in 5, 9, 7
            // both 9 and 7 are reported, and after that the check is in step again.
            if (p_buf[i] != uint8_t(before + 1) && p_buf[i] != 0)
                usb_avf_print("\n read size = %ld new_usb_main_recv error! p_buf[%d]=0x%02x "
                              "p_buf[%d]=0x%02x\n",
                              long(n), i - 1, before, i, p_buf[i]);
        }
        // Carries the count over to the next piece; an empty piece leaves it as it is.
        if (n > 0)
            previous = p_buf[n - 1];
        total += n;
    }
    usb_avf_print("\n");
    usb_avf_print("new usb main recv data total size = %ld\n", total);
    usb_avf_print("usb download size: %d byte\n", int(uint32_t(calls) * TEST_BUFFER));
    print_rates("download", uint32_t(total), start);
    usb_avf_print("End - Main DownLoad Test\n");
    return 0;
}

int usb_download_avf_stream()
{
    if (upload_running)
        return -1;
    usb_set_hdd_busy(1);
    {
        const framed_request request(direction::from_pc);
        usb_avf_print("Begin - Download AV File Stream\n");
        usb_avf_print("file_write_buf_size =%d\n", int(DOWNLOAD_BUFFER));
        // The old target is given up at once, so after a failed download the header and tail
        // requests find none, and cannot write into an earlier recording.
        download.valid = false;
        dma_block buffer(DOWNLOAD_BUFFER);
        pxf_file_handle *handle = nullptr;
        if (!buffer) {
            download_error_line(2356);
        } else if (drv_fs_fopen(&handle, 0xFFFF, "", PXF_MODE_WRITE) < 0) {
            // A full volume or table: nothing is written, the PC's frames stay unread.
            download_error_line(2366);
        } else {
            i64_hl start;
            sys_read_timebase(&start);
            uint32_t position = 0;
            uint32_t bytes = 0;
            bool failed = false;
            int more = 1;
            while (more) {
                const int n = new_usb_main_recv(buffer.data(), int(DOWNLOAD_BUFFER), &more);
                if (n < 0) {
                    usb_avf_print("Error at %s %d\n", ERROR_PLACE, 2381);
                    failed = true;
                    break;
                }
                usb_avf_print("*");
                // A last piece shorter than a sector is kept, zero-padded to a whole one.
                const uint32_t count = (uint32_t(n) + SECTOR - 1) / SECTOR;
                // 1000 bytes make 2 sectors, and 24 zeros fill the second. A full buffer of 65536
                // bytes is exactly 128 sectors, so the padding never runs past its end.
                std::memset(buffer.data() + n, 0, count * SECTOR - uint32_t(n));
                // An empty piece has no sectors to write, but its `more` still decides whether the
                // loop goes on.
                if (count > 0 &&
                    drv_fs_fwrite(handle, position, uint16_t(count), buffer.data(), 1) != 0) {
                    download_error_line(2395);
                    failed = true;
                    break;
                }
                // The position moves by whole sectors and `bytes` by what came: a piece of 1000
                // adds 2 and 1000. Only the last piece may therefore be shorter than a sector
                // multiple, or its padding would end up inside the stream.
                position += count;
                bytes += uint32_t(n);
            }
            if (failed) {
                // Closes the handle as well, so the branch for success must not be reached after
                // it.
                delete_partial(handle);
            } else {
                print_rates("download", bytes, start);
                // Both values are read while the handle is still open; they are what the later
                // requests use to recognise the recording.
                const uint16_t file_index = handle->file_index;
                const uint32_t first_block = be32(handle->header + FH_FIRST_BLOCK);
                if (drv_fs_fclose(handle) < 0) {
                    download_error_line(2410);
                } else {
                    // Set only after the close has succeeded. From here on the header and tail
                    // downloads have a recording to write into.
                    download = {true, file_index, position, first_block};
                    usb_avf_print("End - Download AV File Stream\n");
                }
            }
        }
    }
    usb_set_hdd_busy(0);
    return 0;
}

int usb_download_avf_header()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::from_pc);
    usb_avf_print("file_header_size =%d\n", int(PXF_HEADER_BYTES));
    // `own` receives the header that the volume holds now, `header` the one from the PC. The two
    // are merged below, and nothing is written before all checks have passed.
    dma_block own(PXF_HEADER_BYTES);
    dma_block header(PXF_HEADER_BYTES);
    if (!own || !header) {
        download_error_line(2182);
        return 0;
    }
    usb_avf_print("Begin - Download AV File Header\n");
    // Checked before anything is received: without a target the PC's frames stay unread.
    const uint16_t t = download_table_index(own.data());
    if (t == 0xFFFF) {
        // No recording of this boot's stream download to write into.
        error_line(2190);
        return 0;
    }
    int more = 0;
    const int n = new_usb_main_recv(header.data(), int(PXF_HEADER_BYTES), &more);
    // A header shorter than the full size is refused whole, and the one on the volume stays as it
    // was.
    if (n != int(PXF_HEADER_BYTES)) {
        download_error_line(2199);
        return 0;
    }
    uint8_t *h = header.data();
    char name[REC_NAME_BYTES + 1];
    std::memcpy(name, h + FH_FILE_NAME, REC_NAME_BYTES);
    // The name field may be filled to its last byte, so the copy has one byte more for the
    // terminating zero.
    name[REC_NAME_BYTES] = 0;
    char unique[REC_NAME_BYTES + 1] = {};
    // Only the result 1 brings a new name; with any other the PC's name is kept. The field is
    // cleared first, so that no end of a longer old name stays behind the new one.
    if (make_unique_rec_file_name(name, unique, REC_NAME_BYTES, 1000) == 1) {
        std::memset(h + FH_FILE_NAME, 0, REC_NAME_BYTES);
        std::memcpy(h + FH_FILE_NAME, unique, std::strlen(unique));
    }
    h[FH_FILE_NAME + PXF_NAME_MAX] = 0;
    // The PC's header may come from another slot or another receiver; here it must name the slot
    // it is stored in.
    put_be16(h + FH_HEADER_INDEX, download.file_index);
    // What only this volume knows stays its own: the blocks, their room, the event slot and the
    // share group; the size is what the stream download wrote.
    const uint8_t *mine = own.data();
    std::memcpy(h + FH_FIRST_BLOCK, mine + FH_FIRST_BLOCK, 8);
    // Not the PC's figure: if that were larger than what was received, an upload, which takes its
    // length from this field, would read past the end of the stream.
    put_be32(h + FH_FILE_SIZE, download.sectors);
    // The resume point is set back, so the copy starts from its beginning.
    put_be32(h + FH_RESUME_SECTOR, 0);
    put_be32(h + FH_RESUME_MS, 0);
    std::memcpy(h + FH_LAST_BLOCK_ROOM, mine + FH_LAST_BLOCK_ROOM, 4);
    std::memcpy(h + FH_EPG_SLOT, mine + FH_EPG_SLOT, 8);
    // A longer tail has no room in the header slot. The tail download takes its size from this
    // field, so it has to be right before the header is written.
    if (be16(h + FH_TAIL_LENGTH) > PXF_TAIL_BYTES)
        put_be16(h + FH_TAIL_LENGTH, uint16_t(PXF_TAIL_BYTES));
    if (drv_fs_write_file_header(t, h) != 0) {
        error_line(2215);
        return 0;
    }
    usb_avf_print("End - Download AV File Header\n");
    return 0;
}

int usb_download_avf_capmt()
{
    if (upload_running)
        return -1;
    const framed_request request(direction::from_pc);
    usb_avf_print("Begin - Download AV File CAPMT\n");
    usb_avf_print("file_header_size =%d\n", int(PXF_HEADER_BYTES));
    dma_block own(PXF_HEADER_BYTES);
    dma_block tail(PXF_TAIL_BYTES);
    if (!own || !tail) {
        error_line(2262);
        return 0;
    }
    const uint16_t t = download_table_index(own.data());
    if (t == 0xFFFF) {
        error_line(2272);
        return 0;
    }
    // The length comes from the header on the volume, so the header download has to come before
    // this one. For a length of 1300 the PC has to send the padded 1536 bytes; any other amount is
    // refused.
    const uint32_t size = tail_size(own.data());
    usb_avf_print("file_capmt_size =%d\n", int(size));
    // With no tail nothing is received or written, and the request still ends as a success.
    if (size > 0) {
        int more = 0;
        const int n = new_usb_main_recv(tail.data(), int(size), &more);
        if (n != int(size)) {
            error_line(2295);
            return 0;
        }
        if (drv_fs_write_file_tail(t, tail.data(), size) != 0) {
            error_line(2300);
            return 0;
        }
    }
    usb_avf_print("End - Download AV File CAPMT\n");
    return 0;
}
