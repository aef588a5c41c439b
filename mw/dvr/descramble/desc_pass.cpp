// The descramble pass: desc_ctrl[n], fifo_trans and the header ring.
#include "mw/dvr/descramble/desc_pass.h"

#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/gpio/gpio.h"
#include "mw/dvr/descramble/desc_blocks.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t BUFFER_RAW_BYTES = 33'311;
constexpr uint32_t BLOCK_BYTES = REC_BLOCK_BYTES;
constexpr uint32_t HEADER_BYTES = REC_SECTOR_BYTES;
constexpr uint32_t FILLER_PACKETS = 5;
constexpr uint32_t PACKET_BYTES = 188;
constexpr uint32_t FILLER_BYTES = FILLER_PACKETS * PACKET_BYTES;
constexpr uint32_t PUSH_OUT_BYTES = 0x8000;
constexpr uint32_t LARGE_TRANSFER = 70'535;
constexpr int FIFO_TRANS_PRIORITY = 20;
constexpr int FIFO_TRANS_STACK = 8096;
constexpr int RING_FULL_SLEEPS = 31;
constexpr int RECEIVE_MS = 20;

/// A stream buffer: one block's room, 32-byte aligned in its own heap block (24 bytes, the
/// element of the buffer queues).
struct desc_stream_buffer {
    uint8_t *raw;
    uint8_t *data;
    uint32_t size;
    uint32_t count;    ///< bytes filled
    uint32_t position; ///< in the file, sectors
    uint8_t index;
    uint8_t bucket;
    uint8_t pad[2];
};
static_assert(sizeof(desc_stream_buffer) == 24);

/// A command of a pass's own queue (12 bytes).
struct desc_command {
    uint32_t code;
    uint32_t p1;
    uint32_t p2;
};
enum : uint32_t { DESC_SET_DIRECTION = 1, DESC_SEEK = 2, DESC_NEXT_GROUP = 3 };

struct header_ring {
    uint8_t *slots; ///< DESC_BUFFERS x 512 bytes
    uint8_t write;
    uint8_t read;
    uint8_t available;
};

struct pass_state {
    desc_stream_buffer buffers[REC_BUCKETS][DESC_BUFFERS];
    os_queue_id pool[REC_BUCKETS]; ///< the free buffers of each bucket
    os_queue_id trans_queue;       ///< the filled ones, for fifo_trans
    os_sem_id trans_sem;           ///< keeps a pass's group of six together in the queue
    header_ring rings[REC_BUCKETS];
    uint8_t *filler;   ///< five packets of PID 0 at each group's start
    uint8_t *push_out; ///< packets that push the last data through at the end
    bool lead_in[REC_BUCKETS];
    uint32_t lead_in_target[REC_BUCKETS];
};

pass_state pass;

void trace(const char *format, int a = 0, int b = 0)
{
    if (rec_mgr_debug)
        kernel::printf(format, a, b);
}

uint8_t ring_next(uint8_t index, int step = 1)
{
    return static_cast<uint8_t>((index + step) % DESC_BUFFERS);
}

/// Five transport packets with the header 0x47 0x00 0x00 0x10 and 0xFF payload.
void build_packets(uint8_t *to, uint32_t packets, uint16_t pid)
{
    for (uint32_t k = 0; k < packets; ++k) {
        uint8_t *p = to + k * PACKET_BYTES;
        std::memset(p, 0xFF, PACKET_BYTES);
        p[0] = 0x47;
        p[1] = static_cast<uint8_t>(pid >> 8);
        p[2] = static_cast<uint8_t>(pid);
        p[3] = 0x10;
    }
}

/// The push-out: packets of adaptation field alone on a PID that the bucket records (its PCR's,
/// else its first audio's), which pass any descrambler unchanged and carry no data.
void build_push_out(uint8_t bucket)
{
    const uint8_t *header = rec_buckets[bucket].file->header;
    uint16_t pid = be16(header + RH_PCR_PID) & 0x1FFF;
    if (pid == 0x1FFF)
        pid = be16(header + RH_AUDIO_PIDS) & 0x1FFF;
    build_packets(pass.push_out, PUSH_OUT_BYTES / PACKET_BYTES, pid);
    for (uint32_t k = 0; k < PUSH_OUT_BYTES / PACKET_BYTES; ++k) {
        uint8_t *p = pass.push_out + k * PACKET_BYTES;
        p[3] = 0x20;
        p[4] = PACKET_BYTES - 5;
        p[5] = 0;
    }
}

/// Pushes `length` bytes at `data` through the FIFO and waits for the end.
void push(const uint8_t *data, uint32_t length)
{
    drv_fifo_reset_counters();
    drv_fifo_buffer = data;
    drv_fifo_length = length;
    fifo_transfer(length);
    fifo_transfer_wait();
}

uint32_t mask_of(uint8_t bucket)
{
    return 4u << bucket;
}

bool in_descramble_use(const rec_bucket &b)
{
    return b.state == REC_BUCKET_RECORDING && b.mode == REC_MODE_DESCRAMBLE;
}

void ask_stop(uint8_t bucket)
{
    if (in_descramble_use(rec_buckets[bucket]))
        zel_send_msg_to_rec_manager(MSG_RMGR_STOP_RECORD, mask_of(bucket), 0, 0, 1);
}

int buffers_home(uint8_t bucket)
{
    return msgQNumMsgs(pass.pool[bucket]);
}

/// A position found beyond the first 180 blocks is led into: the blocks before it go through the
/// descrambler unmarked.
void lead_in_rule(uint8_t bucket, uint32_t found)
{
    rec_bucket &b = rec_buckets[bucket];
    if (found >= DESC_LEAD_IN_BLOCKS) {
        pass.lead_in[bucket] = true;
        pass.lead_in_target[bucket] = found;
        b.desc_position = found - DESC_LEAD_IN_BLOCKS;
    }
}

/// A search from the pass's position; `error` is the trace of a negative result.
void search(uint8_t bucket, const char *error)
{
    rec_bucket &b = rec_buckets[bucket];
    const int32_t found =
        find_next_descramble_block(&b.desc_position, b.desc_direction, b.file->header);
    if (found < 0) {
        trace(error, found);
        b.desc_state = DESC_STATE_ERROR;
    } else if (found == 1) {
        lead_in_rule(bucket, b.desc_position);
    } else if (found == 2) {
        b.desc_state = DESC_STATE_DONE;
    }
}

/// Reads the group at the pass's position and hands its blocks to fifo_trans.
void read_group(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    uint8_t *header = b.file->header;
    if (b.desc_position % REC_GROUP_BLOCKS != 0) {
        kernel::printf("#Warning 1: descramble_control_task: rec->desc_position = %d\n",
                       b.desc_position);
        b.desc_position -= b.desc_position % REC_GROUP_BLOCKS;
    }
    // Blocks of the file only: a buffer read past its end would hold an older block.
    if (b.desc_position >= desc_whole_blocks(header))
        return;
    os_wait_semaphore(pass.trans_sem, OS_WAIT_FOREVER);
    for (uint32_t k = 0; k < REC_GROUP_BLOCKS; ++k) {
        const uint32_t block = b.desc_position + k;
        desc_stream_buffer buffer{};
        if (os_receive_msg(pass.pool[bucket], &buffer, sizeof buffer, OS_WAIT_FOREVER) !=
            static_cast<int>(sizeof buffer)) {
            kernel::printf("descramble_control_task: desc_buff_q dequeue failed[demux = %d]\n",
                           b.demux);
            continue;
        }
        hdd_io_cmd read{};
        read.command = HDD_IO_READ;
        read.count = REC_BLOCK_SECTORS;
        read.file = address_of(b.source_file);
        read.buffer = address_of(buffer.data);
        read.position = block * REC_BLOCK_SECTORS;
        read.semaphore = b.desc_sem;
        os_send_msg(hdd_read_stream_que, &read, sizeof read, OS_WAIT_FOREVER, 0);
        os_wait_semaphore(b.desc_sem, OS_WAIT_FOREVER);
        if (!pass.lead_in[bucket]) {
            const int32_t marked = set_descramble_block(block, header);
            if (marked < 0) {
                trace("\t\t&&descramble control check #1\n");
                b.desc_state = DESC_STATE_ERROR;
            } else if (marked == 1) {
                b.desc_state = DESC_STATE_DONE;
            }
        }
        buffer.count = BLOCK_BYTES;
        buffer.position = block * REC_BLOCK_SECTORS;
        buffer.bucket = bucket;
        os_send_msg(pass.trans_queue, &buffer, sizeof buffer, OS_WAIT_FOREVER, 0);
    }
    os_signal_semaphore(pass.trans_sem);
}

/// The position after a group: the next group of the lead-in, or the next one to descramble.
void next_position(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    uint8_t *header = b.file->header;
    if (pass.lead_in[bucket]) {
        b.desc_position += REC_GROUP_BLOCKS;
    } else {
        search(bucket, "desc error 3: find_next_descramble_block: res = %d\n");
        const uint32_t size = be32(header + FH_FILE_SIZE);
        if (b.desc_state == DESC_STATE_RUNNING &&
            REC_BLOCK_SECTORS * b.desc_position + REC_BLOCK_SECTORS > size) {
            const int32_t marked = set_descramble_block(b.desc_position, header);
            if (marked < 0) {
                trace("\t\t&&descramble control check #4\n");
                b.desc_state = DESC_STATE_ERROR;
            } else if (marked == 1) {
                b.desc_state = DESC_STATE_DONE;
            } else {
                const int32_t found =
                    find_next_descramble_block(&b.desc_position, b.desc_direction, header);
                if (found < 0) {
                    trace("desc error 4: find_next_descramble_block: res = %d\n", found);
                    b.desc_state = DESC_STATE_ERROR;
                } else if (found == 2) {
                    b.desc_state = DESC_STATE_DONE;
                }
            }
        }
        b.desc_position -= b.desc_position % REC_GROUP_BLOCKS;
    }
    if (pass.lead_in[bucket] && b.desc_position >= pass.lead_in_target[bucket])
        pass.lead_in[bucket] = false;
}

/// The end of a pass that is done, stopped or failed, once every buffer is home. True when it
/// ended.
bool finish(uint8_t bucket)
{
    rec_bucket &b = rec_buckets[bucket];
    if (buffers_home(bucket) < DESC_BUFFERS)
        return false;
    os_delay(300);
    if (desc_headers_waiting(bucket) > 0) {
        // The last data still in the demultiplexer go on to the writer behind packets that its
        // record queue takes: null packets never reach it, and the last block would be left as
        // it was, scrambled, while its range is done.
        os_wait_semaphore(pass.trans_sem, OS_WAIT_FOREVER);
        if (pass.push_out) {
            build_push_out(bucket);
            push(pass.push_out, PUSH_OUT_BYTES);
        }
        os_signal_semaphore(pass.trans_sem);
        os_delay(300);
    }
    if (desc_headers_waiting(bucket) > 0)
        trace("#descramble stop warning[%d]: diff = %d\n", bucket,
              static_cast<int>(desc_headers_waiting(bucket)));
    ask_stop(bucket);
    b.desc_state = DESC_STATE_ENDED;
    return true;
}

} // namespace

int desc_pass_init()
{
    pass = {};
    for (uint8_t bucket = 0; bucket < REC_BUCKETS; ++bucket) {
        pass.rings[bucket].slots =
            static_cast<uint8_t *>(kernel::malloc(DESC_BUFFERS * HEADER_BYTES));
        if (!pass.rings[bucket].slots) {
            kernel::printf("ERROR :: dvr_rec_manager_init: 1\n");
            return -1;
        }
        for (uint8_t k = 0; k < DESC_BUFFERS; ++k) {
            desc_stream_buffer &buffer = pass.buffers[bucket][k];
            buffer.raw = static_cast<uint8_t *>(kernel::malloc(BUFFER_RAW_BYTES));
            if (!buffer.raw) {
                kernel::printf("ERROR :: dvr_rec_manager_init: 1\n");
                return -1;
            }
            buffer.data = pointer_to<uint8_t>((address_of(buffer.raw) + 31) & ~31u);
            buffer.size = BLOCK_BYTES;
            buffer.index = k;
            buffer.bucket = bucket;
            os_cache_flush(buffer.data, BLOCK_BYTES);
        }
        pass.pool[bucket] = msgQCreate(DESC_BUFFERS, sizeof(desc_stream_buffer), WaitOrder::Fifo);
        if (!pass.pool[bucket]) {
            kernel::printf("createqueue for stream_buff_que failed\n");
            return -1;
        }
        for (const desc_stream_buffer &buffer : pass.buffers[bucket])
            os_send_msg(pass.pool[bucket], &buffer, sizeof buffer, OS_NO_WAIT, 0);
    }
    pass.trans_sem = os_create_semaphore(1);
    if (!pass.trans_sem)
        return -1;
    pass.trans_queue = msgQCreate(DESC_TRANS_DEPTH, sizeof(desc_stream_buffer), WaitOrder::Fifo);
    if (!pass.trans_queue) {
        kernel::printf("createqueue for pvr_trans_q failed\n");
        return -1;
    }
    if (!os_create_process("fifo_trans", fifo_trans_task, 0, 0, FIFO_TRANS_STACK,
                           FIFO_TRANS_PRIORITY)) {
        kernel::printf("os_create_process pvr_trans_task failed\n");
        return -1;
    }
    return 0;
}

void descramble_control_task(uint32_t argument)
{
    const auto bucket = static_cast<uint8_t>(argument);
    rec_bucket &b = rec_buckets[bucket];
    uint8_t *header = b.file->header;
    put_be32(header + FH_FILE_SIZE,
             be32(header + FH_FILE_SIZE) / (REC_GROUP_BLOCKS * 65) * (REC_GROUP_BLOCKS * 65));
    b.desc_state = DESC_STATE_RUNNING;
    b.desc_direction = 1;
    pass.lead_in[bucket] = false;
    dvr_reset_packet_header(bucket);
    check_descramble_block(header);

    b.desc_position = 0;
    const bool at_zero =
        be32(header + FH_SCRAMBLE_BLOCK_NUM) != 0 && be32(header + FH_SCRAMBLE_BLOCK_START) == 0;
    if (!at_zero) {
        const int32_t found = find_next_descramble_block(&b.desc_position, 1, header);
        if (found < 0 || found == 2) {
            b.desc_state = DESC_STATE_DONE;
            if (found == -1) {
                // Too short to descramble: the file is taken as clear.
                header[FH_SCRAMBLE] = 0;
                put_be32(header + FH_SCRAMBLE_BLOCK_NUM, 0);
            }
            ask_stop(bucket);
        } else if (found == 1) {
            lead_in_rule(bucket, b.desc_position);
        }
    }
    // The module has only just been given the recording's CA PMT: with no lead-in, the first
    // blocks would pass before it descrambles and be marked done while still scrambled.
    if (b.desc_state == DESC_STATE_RUNNING && !pass.lead_in[bucket])
        os_delay(DESC_KEY_WAIT_MS);

    for (;;) {
        if (b.stop_req) {
            trace("hdd_io_read_scramble_stream_task(buc:%d)\n", bucket);
            while (buffers_home(bucket) < DESC_BUFFERS) {
                kernel::printf("Warning: desc term wait(%d)\n", buffers_home(bucket));
                os_delay(100);
            }
            b.desc_state = DESC_STATE_ENDED;
            return;
        }
        desc_command command{};
        const int got = os_receive_msg(b.desc_queue, &command, sizeof command, RECEIVE_MS);
        if (got == static_cast<int>(sizeof command)) {
            if (command.code == DESC_SET_DIRECTION) {
                b.desc_direction = static_cast<uint8_t>(command.p2);
                search(bucket, "desc error 1: find_next_descramble_block: res = %d\n");
            } else if (command.code == DESC_SEEK) {
                b.desc_position = dvr_time_to_sector(header, command.p1, 255) / REC_BLOCK_SECTORS;
                search(bucket, "desc error 2: find_next_descramble_block: res = %d\n");
            }
        } else if (got != OS_RECEIVE_TIMEOUT) {
            kernel::printf("ERROR: os_receive_msg(descramble_control_task) : rmsg[%d], demux = "
                           "%d, bucket = %d",
                           -1, b.demux, bucket);
        }
        if (b.desc_state == DESC_STATE_STOP || b.desc_state == DESC_STATE_DONE ||
            b.desc_state == DESC_STATE_ERROR) {
            if (finish(bucket))
                return;
            continue;
        }
        if (b.desc_state != DESC_STATE_RUNNING)
            continue;
        read_group(bucket);
        next_position(bucket);
        const desc_command next{DESC_NEXT_GROUP, 0, 0};
        os_send_msg(b.desc_queue, &next, sizeof next, OS_WAIT_FOREVER, 0);
    }
}

void fifo_trans_task(uint32_t)
{
    pass.filler = static_cast<uint8_t *>(kernel::malloc(FILLER_BYTES));
    pass.push_out = static_cast<uint8_t *>(kernel::malloc(PUSH_OUT_BYTES));
    if (pass.filler)
        build_packets(pass.filler, FILLER_PACKETS, 0);
    if (pass.push_out) {
        std::memset(pass.push_out, 0xFF, PUSH_OUT_BYTES);
        build_packets(pass.push_out, PUSH_OUT_BYTES / PACKET_BYTES, 0x1FFF);
    }
    gpio_set_fifo_reset(1);
    for (;;) {
        desc_stream_buffer buffer{};
        if (os_receive_msg(pass.trans_queue, &buffer, sizeof buffer, OS_WAIT_FOREVER) !=
            static_cast<int>(sizeof buffer)) {
            kernel::printf("fifo_trans_task dequeue failed\n");
            continue;
        }
        const uint8_t bucket = buffer.bucket < REC_BUCKETS ? buffer.bucket : 0;
        const bool group_start = buffer.position / REC_BLOCK_SECTORS % REC_GROUP_BLOCKS == 0;
        if (buffer.count == 0)
            kernel::printf("#Warning: fifo_trans_task: fifo buffer empty\n");
        if (group_start && pass.filler) {
            push(pass.filler, FILLER_BYTES);
            os_delay(50);
        }
        uint8_t *block = buffer.data;
        uint32_t remaining = buffer.count;
        if (remaining >= HEADER_BYTES) {
            if (std::memcmp(block, REC_BLOCK_MAGIC, sizeof REC_BLOCK_MAGIC) != 0) {
                kernel::printf("Packet header missing\n");
                remaining = 0;
            } else {
                const uint32_t header_length = be32(block + RB_HEADER_LENGTH);
                remaining = header_length <= remaining ? remaining - header_length : 0;
                uint32_t data = be32(block + RB_DATA_BYTES);
                if (data > remaining)
                    data = remaining;
                uint8_t *payload = block + header_length;
                if (remaining > 0) {
                    if (group_start) {
                        std::memcpy(block + 12, payload, 4);
                        block[15] &= 0x3F;
                    }
                    dvr_put_packet_header(bucket, block);
                    if (data > LARGE_TRANSFER)
                        kernel::printf(
                            " Waringing : fifo transfer size : cnt = %d, packet_length = %d\n",
                            data, data);
                    if (group_start && (payload[0] != 0x47 || payload[188] != 0x47 ||
                                        payload[376] != 0x47 || payload[564] != 0x47))
                        kernel::printf("FIFO: %x, %x, %x, %x\n", payload[0], payload[188],
                                       payload[376], payload[564]);
                    // Only the data: a sixth block's filler never reaches the FIFO.
                    push(payload, data);
                }
            }
        }
        os_send_msg(pass.pool[bucket], &buffer, sizeof buffer, OS_WAIT_FOREVER, 0);
    }
}

void dvr_put_packet_header(uint8_t bucket, const uint8_t *header)
{
    header_ring &ring = pass.rings[bucket];
    int sleeps = 0;
    while (ring_next(ring.write) == ring.read) {
        os_delay(100);
        if (++sleeps == RING_FULL_SLEEPS) {
            // The writer has taken nothing for 3.1 s: the oldest six headers are given up.
            trace("\n !!!! Waste Some Packet \n");
            ring.read = ring_next(ring.read, REC_GROUP_BLOCKS);
        }
    }
    std::memcpy(ring.slots + ring.write * HEADER_BYTES, header, HEADER_BYTES);
    ring.write = ring_next(ring.write);
}

uint8_t *dvr_get_packet_header(uint8_t bucket)
{
    header_ring &ring = pass.rings[bucket];
    if (ring.read == ring.write) {
        os_delay(100);
        if (ring.read == ring.write)
            trace("### check dvr_get_packet_header\n");
    }
    if (ring.read == ring.write) {
        trace("get packet header error\n");
        ring.available = 0;
        return nullptr;
    }
    ring.available =
        static_cast<uint8_t>((ring.write + DESC_BUFFERS - ring.read) % DESC_BUFFERS - 1);
    uint8_t *slot = ring.slots + ring.read * HEADER_BYTES;
    ring.read = ring_next(ring.read);
    return slot;
}

void dvr_reset_packet_header(uint8_t bucket)
{
    header_ring &ring = pass.rings[bucket];
    if (ring.read != ring.write)
        kernel::printf("#Warning Desc packet header control: read = %d, write = %d\n", ring.read,
                       ring.write);
    ring.read = ring.write = 0;
}

uint32_t desc_headers_waiting(uint8_t bucket)
{
    const header_ring &ring = pass.rings[bucket];
    return (ring.write + DESC_BUFFERS - ring.read) % DESC_BUFFERS;
}
