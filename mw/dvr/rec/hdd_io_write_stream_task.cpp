// The record buckets' writer task hdd_io_write_stream_task.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "mw/dvr/descramble/desc_pass.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/rec/hdd_io_write_stream_task.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t FILLER_BYTES = REC_FILLER_SECTORS * REC_SECTOR_BYTES;
constexpr uint32_t RATE_HOLD_COMMANDS = 50;
constexpr uint32_t TV_MIN_RATE = 99'999;
constexpr uint32_t TV_DEFAULT_RATE = 400'000;
constexpr uint32_t SCRAMBLE_GROUP_SECTORS = 390;
constexpr uint32_t OPEN_END = 0xFFFFFFFF;
/// A range closed by a take-over ends this far beyond the last whole group: the blocks the
/// record queue still holds were captured scrambled.
constexpr uint32_t TAKE_OVER_BLOCKS = 18;

hdd_io_write_stream_state writers[REC_BUCKETS];
/// 0xFF sectors in the board's memory, where the disk's DMA reaches; one per bucket, kept.
uint8_t *fillers[REC_BUCKETS];

uint32_t file_sectors(const pxf_file_handle *file)
{
    return be32(file->header + FH_FILE_SIZE);
}

void release(const rec_bucket &b, uint16_t demux, uint32_t channel, uint32_t address)
{
    if (channel == 0)
        return;
    // The queue's end stands for its beginning.
    const rec_queue_state &q = b.channels.queue;
    bucket_release_data(demux, channel, address == q.end ? q.begin : address);
}

/// One write of the block format; false (printed) when it fell short, which stops the writing.
bool put(uint8_t bucket, const char *label, uint32_t position, uint32_t count, void *data,
         uint8_t grow = 1)
{
    rec_bucket &b = rec_buckets[bucket];
    const uint32_t written = hdd_write_sectors(b.file, position, count, data, grow);
    if (written == count)
        return true;
    kernel::printf("%s : channel_index = %d, bucket_num = %d, start = %x, req_cnt = %d, wrt_cnt = "
                   "%d\n",
                   label, b.channel_index, bucket, address_of(data), count, written);
    hdd_io_write_stream_state &w = writers[bucket];
    w.failed = 1;
    w.failed_sector = position + written;
    return false;
}

/// The sync bytes of the last three packets before `at`; the byte at `at` itself only when it lies
/// inside the queue.
void check_sync(uint32_t size, const uint8_t *at, bool inside, const char *label = "NOR[%d]: ")
{
    const uint8_t bytes[4] = {inside ? at[0] : uint8_t{0}, at[-188], at[-376], at[-564]};
    if (bytes[1] != 0x47 || bytes[2] != 0x47 || bytes[3] != 0x47) {
        kernel::printf(label, size);
        kernel::printf("%x,%x,%x,%x\n", bytes[0], bytes[1], bytes[2], bytes[3]);
    }
}

void update_rate(rec_bucket &b, hdd_io_write_stream_state &w)
{
    if (w.rate_hold != 0) {
        --w.rate_hold;
        return;
    }
    uint8_t *header = b.file->header;
    const uint32_t size = file_sectors(b.file);
    const uint32_t seconds = (dvr_get_msec() - w.base_ms) / 1000 + 1;
    uint32_t rate = (size - w.base_size) / seconds * REC_SECTOR_BYTES;
    if (header[FH_VIDEO_FLAG] == 1 && rate <= TV_MIN_RATE)
        rate = TV_DEFAULT_RATE;
    if (be32(header + FH_BYTE_RATE) != rate)
        put_be32(header + FH_BYTE_RATE, rate);
}

} // namespace

const hdd_io_write_stream_state &hdd_io_write_stream_state_of(uint8_t bucket)
{
    return writers[bucket];
}

void hdd_io_write_stream_start(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    hdd_io_write_stream_state &w = writers[bucket];
    w = {};
    rec_block_header_init(b.file->sector_buffer);
    w.base_size = file_sectors(b.file);
    w.base_ms = dvr_get_msec();
    if (!fillers[bucket]) {
        auto *raw = static_cast<uint8_t *>(kernel::malloc(FILLER_BYTES + 31));
        fillers[bucket] = raw ? pointer_to<uint8_t>((address_of(raw) + 31) & ~31u) : nullptr;
    }
    if (fillers[bucket])
        std::memset(fillers[bucket], 0xFF, FILLER_BYTES);
}

void hdd_io_write_stream_close_range(uint8_t *header, uint32_t sectors)
{
    const uint32_t count = be32(header + FH_SCRAMBLE_BLOCK_NUM);
    if (count == 0)
        return;
    uint8_t *end = header + FH_SCRAMBLE_BLOCK_END + 4 * (count - 1);
    const uint32_t value = be32(end);
    put_be32(end, value == OPEN_END ? sectors / SCRAMBLE_GROUP_SECTORS * REC_GROUP_BLOCKS
                                    : value / REC_GROUP_BLOCKS * REC_GROUP_BLOCKS);
}

bool hdd_io_write_stream_take_descrambler(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    uint8_t *header = b.file->header;
    const uint32_t count = be32(header + FH_SCRAMBLE_BLOCK_NUM);
    if (!header[FH_SCRAMBLE] || b.descrambling || !b.descrambler || count == 0 || count > 10)
        return false;
    uint8_t *end = header + FH_SCRAMBLE_BLOCK_END + 4 * (count - 1);
    if (be32(end) != OPEN_END)
        return false;
    rec_descrambler_entry &entry = *b.descrambler;
    int taken = 0;
    if (entry.state == 0) {
        // The Common Interface gets the service, so that the descrambler has its keys; with no CA
        // session to take it, the writer takes nothing over.
        if (dvr_put_ca_info(b.mode, b.demux, bucket, b.file) != 0)
            return false;
        entry.state = 1;
        entry.first_bucket = bucket;
        entry.second_bucket = 255;
        taken = 1;
    } else if (entry.state == 1 && entry.first_bucket != bucket && rec_is_same_ca(bucket)) {
        entry.state = 2;
        entry.second_bucket = bucket;
        taken = 2;
    } else {
        return false;
    }
    put_be32(end,
             file_sectors(b.file) / SCRAMBLE_GROUP_SECTORS * REC_GROUP_BLOCKS + TAKE_OVER_BLOCKS);
    put_be32(b.file->sector_buffer + RB_SCRAMBLED, 0);
    hdd_xp_ca_stop(bucket);
    hdd_set_descramble_keys(bucket);
    b.descrambling = 1;
    kernel::printf(" hdd_io_write_stream %d: #Start descramble record: demux = %d, bucket =%d, "
                   "scramble_blk_num = %d\n",
                   taken, b.demux, bucket, count);
    return true;
}

namespace
{

/// How a command's sectors go into blocks: appended behind the file's end (recording), or back
/// into the blocks they were read from (descramble recording), each with the header the pass kept.
struct block_writing {
    bool in_place;
    const char *labels[5]; ///< of the header write and the data writes 2-5
    const char *sync_label;
};

const block_writing APPEND = {false,
                              {"Packet Header Write Error1", "Packet data Write Error2",
                               "Packet data Write Error3", "Packet data Write Error4",
                               "Packet data Write Error5"},
                              "NOR[%d]: "};
const block_writing IN_PLACE = {true,
                                {"Packet Header Write Error Des1", "Packet data Write Error Des2",
                                 "Packet data Write Error Des3", "Packet data Write Error Des4",
                                 "Packet data Write Error Des5"},
                                "DES[%d]:"};

/// Begins a block: its header sector written, its start in the writer state. False when the
/// writing stops (a failed write, or no kept header: the data are dropped).
bool begin_block(uint8_t bucket, const block_writing &how)
{
    rec_bucket &b = rec_buckets[bucket];
    hdd_io_write_stream_state &w = writers[bucket];
    uint8_t *block = b.file->sector_buffer;
    if (how.in_place) {
        // The block's own header, as the pass read it: the data go back where they came from.
        const uint8_t *source = dvr_get_packet_header(bucket);
        if (!source)
            return false;
        std::memcpy(block, source, REC_SECTOR_BYTES);
        w.block_start = be32(block + RB_START);
        put_be32(block + RB_DATA_BYTES, rec_block_data_bytes(w.block_start / REC_BLOCK_SECTORS));
        // What goes back is in clear.
        put_be32(block + RB_SCRAMBLED, 0);
        return put(bucket, how.labels[0], w.block_start, 1, block, 0);
    }
    uint32_t size = file_sectors(b.file);
    if (size % REC_BLOCK_SECTORS != 0) {
        kernel::printf("#ERROR: write stream: %d\n", size);
        size = size / REC_BLOCK_SECTORS * REC_BLOCK_SECTORS;
    }
    if (size != 0 && be32(block + RB_PREVIOUS) == size) {
        // The block is begun again (the new writer of a moved recording cut the size back to
        // it): it keeps its place in the chain and its sequence number.
        put_be32(block + RB_PREVIOUS, size - REC_BLOCK_SECTORS);
        put_be32(block + RB_SEQUENCE, be32(block + RB_SEQUENCE) - 1);
    }
    rec_block_begin(block, &w.marks, size, be32(b.file->header + FH_DURATION_MS));
    if (!put(bucket, how.labels[0], size, 1, block))
        return false;
    rec_block_end(block, size);
    w.block_start = size;
    return true;
}

/// Writes `sectors` sectors at `address` in block format; see hdd_io_write_stream_blocks.
void write_blocks(uint8_t bucket, uint32_t address, uint32_t sectors, uint16_t demux,
                  uint32_t channel, const block_writing &how)
{
    rec_bucket &b = rec_buckets[bucket];
    hdd_io_write_stream_state &w = writers[bucket];
    const uint8_t grow = how.in_place ? 0 : 1;
    uint32_t a = address;
    uint32_t n = sectors;
    while (n > 0 && !w.failed) {
        if (w.counter == 0 && !begin_block(bucket, how))
            return;
        const uint32_t start = w.block_start;
        // Appending, the data follow the file's end; in place, the block's own sectors.
        const uint32_t at = how.in_place ? start + 1 + w.counter : file_sectors(b.file);
        if (start / REC_BLOCK_SECTORS % REC_GROUP_BLOCKS == REC_GROUP_BLOCKS - 1 &&
            w.counter <= REC_SIXTH_DATA_SECTORS && w.counter + n >= REC_SIXTH_DATA_SECTORS) {
            const uint32_t rest = REC_SIXTH_DATA_SECTORS - w.counter;
            if (rest && !put(bucket, how.labels[1], at, rest, pointer_to<uint8_t>(a), grow))
                return;
            a += rest * REC_SECTOR_BYTES;
            n -= rest;
            release(b, demux, channel, a);
            uint32_t filler = start + 1 + REC_SIXTH_DATA_SECTORS;
            const uint32_t size = how.in_place ? at + rest : file_sectors(b.file);
            check_sync(size, pointer_to<uint8_t>(a), a < b.channels.queue.end || channel == 0,
                       how.sync_label);
            if (!how.in_place) {
                filler = size / REC_BLOCK_SECTORS * REC_BLOCK_SECTORS + 57;
                if (size != filler)
                    kernel::printf("IO Write Stream ERROR : %d, %d\n", size, filler);
            }
            if (!fillers[bucket] ||
                !put(bucket, how.labels[2], filler, REC_FILLER_SECTORS, fillers[bucket], grow))
                return;
            w.counter = 0;
            // A group is back in place: the header's ranges say so on the disk.
            if (how.in_place)
                drv_fs_fwrite_header(b.file);
        } else if (w.counter + n > REC_BLOCK_DATA_SECTORS) {
            const uint32_t rest = REC_BLOCK_DATA_SECTORS - w.counter;
            if (!put(bucket, how.labels[3], at, rest, pointer_to<uint8_t>(a), grow))
                return;
            a += rest * REC_SECTOR_BYTES;
            n -= rest;
            w.counter = 0;
            release(b, demux, channel, a);
        } else {
            if (!put(bucket, how.labels[4], at, n, pointer_to<uint8_t>(a), grow))
                return;
            w.counter += n;
            if (w.counter > REC_BLOCK_DATA_SECTORS - 1)
                w.counter = 0;
            a += n * REC_SECTOR_BYTES;
            n = 0;
        }
    }
}

} // namespace

void hdd_io_write_stream_blocks(uint8_t bucket, uint32_t address, uint32_t sectors, uint16_t demux,
                                uint32_t channel)
{
    write_blocks(bucket, address, sectors, demux, channel, APPEND);
}

void hdd_io_write_stream_descrambled(uint8_t bucket, uint32_t address, uint32_t sectors,
                                     uint16_t demux, uint32_t channel)
{
    write_blocks(bucket, address, sectors, demux, channel, IN_PLACE);
}

void hdd_io_write_stream_task(uint32_t argument)
{
    const auto bucket = static_cast<uint8_t>(argument);
    rec_bucket &b = rec_buckets[bucket];
    hdd_io_write_stream_state &w = writers[bucket];
    hdd_io_write_stream_start(bucket);
    for (;;) {
        if (b.stop_req) {
            if (b.mode != REC_MODE_DESCRAMBLE) {
                hdd_io_write_stream_close_range(b.file->header, file_sectors(b.file));
                b.state = REC_BUCKET_FREE;
                return;
            }
            // A descramble writer ends only after its pass.
            if (b.desc_state == DESC_STATE_ENDED) {
                b.state = REC_BUCKET_FREE;
                return;
            }
        }
        rec_write_cmd cmd{};
        if (os_receive_msg(b.writer_queue, &cmd, sizeof cmd, OS_WAIT_FOREVER) !=
            static_cast<int>(sizeof cmd)) {
            kernel::printf(
                "hdd_io_write_stream_task dequeue failed:: channel_index = %d, bucket_num = %d\n",
                b.channel_index, bucket);
            // The record manager waits for the state: say the writer is gone.
            b.state = REC_BUCKET_FREE;
            return;
        }
        if (cmd.kind == REC_WRITE_POKE)
            continue;
        const uint32_t end = cmd.address + cmd.count * REC_SECTOR_BYTES;
        if (cmd.address == b.channels.queue.begin) {
            if (b.skip == 0 && b.skip_ack == 1) {
                b.skip_ack = 0;
                w.base_size = file_sectors(b.file);
                w.base_ms = dvr_get_msec();
                w.rate_hold = RATE_HOLD_COMMANDS;
            } else if (b.mode == REC_MODE_NORMAL && b.skip == 1 && b.skip_ack == 0) {
                b.skip_ack = 1;
            }
        }
        if (b.skip_ack || w.failed) {
            release(b, cmd.demux, cmd.channel, end);
            continue;
        }
        if (b.mode == REC_MODE_DESCRAMBLE) {
            hdd_io_write_stream_descrambled(bucket, cmd.address, cmd.count, cmd.demux, cmd.channel);
            release(b, cmd.demux, cmd.channel, end);
            continue;
        }
        hdd_io_write_stream_take_descrambler(bucket);
        if (b.elapsed_ms > b.duration_ms) {
            release(b, cmd.demux, cmd.channel, end);
            continue;
        }
        if (b.elapsed_ms / 1000 != w.last_second) {
            w.last_second = b.elapsed_ms / 1000;
            drv_fs_fwrite_header(b.file);
        }
        hdd_io_write_stream_blocks(bucket, cmd.address, cmd.count, cmd.demux, cmd.channel);
        update_rate(b, w);
        release(b, cmd.demux, cmd.channel, end);
    }
}
