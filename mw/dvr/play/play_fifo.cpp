// The FIFO factory test: the packets of two test PIDs from tuner B go through demultiplexer 2's
// test bucket, the playback FIFO and TSS0 into demultiplexer 1's test bucket, and from there by
// the PVR DMA into demultiplexer 0, which plays them.
#include <cstring>
#include <initializer_list>

#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/xp/xp_dcr.h"
#include "drv/minta/xp/xp_interrupt.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/dvr/rec/rec_bucket.h"
#include "mw/dvr/rec/rec_header.h"
#include "platform/chip_regs/xp.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t TEST_VIDEO_PID = 515;
constexpr uint16_t TEST_AUDIO_PID = 652;
constexpr uint8_t FIFO_BUCKET = 2; ///< on demultiplexer 2
constexpr uint8_t PVR_BUCKET = 0;  ///< on demultiplexer 1
// Upper bound in bytes for what one queue event passes on. It is not a multiple of 188, so the
// handler rounds it down to whole packets before use.
constexpr uint32_t MOST_PER_EVENT = 0x10000;
constexpr uint32_t TS_INPUT_0 = 0;
constexpr uint32_t TS_INPUT_1 = 1;
// Bits 1 and 2 of the input select register. The saved value keeps its register position and must
// be shifted right by one before it is passed to bucket_set_demux_input: a saved 0x4 becomes input
// 2.
constexpr uint32_t INPUT_BITS = 0x6;

// The routing fields hold what was set before the test. The start fills them and the stop writes
// them back, so they have meaning only while the flag is 1.
struct fifo_test_state {
    uint8_t running; ///< the FIFO-test flag
    tss_source tss0;
    tss_source tss1;
    uint32_t demux1_input;
    uint32_t demux2_input;
    uint8_t header[FH_ENGINE_BYTES];
};

fifo_test_state fifo_test;

/// A recording header whose only PIDs are the two test PIDs.
void test_pid_table(uint8_t *h)
{
    // Zeroing alone would leave PID 0, a real PID that carries the PAT, in each slot, so the PID
    // slots are then filled with REC_NO_PID before the two test PIDs go in.
    std::memset(h, 0, FH_ENGINE_BYTES);
    for (uint32_t at : {FH_VIDEO_PID, RH_PCR_PID, RH_TTX_PID})
        put_be16(h + at, REC_NO_PID);
    for (uint32_t i = 0; i < 5; ++i)
        put_be16(h + RH_AUDIO_PIDS + 2 * i, REC_NO_PID);
    for (uint32_t i = 0; i < 3; ++i)
        put_be16(h + RH_AC3_PIDS + 2 * i, REC_NO_PID);
    for (uint32_t i = 0; i < 4; ++i)
        put_be16(h + RH_SUBTITLE_PIDS + 2 * i, REC_NO_PID);
    for (uint32_t i = 0; i < 19; ++i)
        put_be16(h + RH_CA_PIDS + 2 * i, REC_NO_PID);
    put_be16(h + FH_VIDEO_PID, TEST_VIDEO_PID);
    put_be16(h + RH_AUDIO_COUNT, 1);
    put_be16(h + RH_AUDIO_PIDS, TEST_AUDIO_PID);
}

/// Hands the new data of a test queue on: demultiplexer 2's to the playback FIFO, demultiplexer
/// 1's to the PVR DMA; then gives the queue space back.
void forward(uint16_t demux, rec_queue_state &q, uint32_t from, uint32_t n)
{
    // The section lasts until the transfer has been waited for, so the buffer pointer and length
    // shared with the FIFO driver stay unchanged while in use.
    const int key = os_enter_critical();
    if (demux == 2) {
        drv_fifo_reset_counters();
        drv_fifo_buffer = reinterpret_cast<const uint8_t *>(from);
        drv_fifo_length = n;
        fifo_transfer(n);
        fifo_transfer_wait();
    } else {
        const int rc = pvr_transfer(reinterpret_cast<const uint8_t *>(from), n);
        if (rc != 0)
            kernel::printf("pvr_transfer error [%d]", rc);
        pvr_transfer_wait();
    }
    os_exit_critical(key);
    // The transfer reads straight from queue memory, so the space is given back only after the
    // wait. A failed PVR transfer gives it back too: its packets are dropped and the queue moves
    // on.
    bucket_release_data(demux, static_cast<uint32_t>(q.channel), from + n);
}

/// Both buckets' channels stopped; 0, or 255 when a stop failed (hdd_xp_stop printed it).
int stop_buckets()
{
    // Both stops run before either result is looked at, so a failure on the first bucket does not
    // keep the second from being stopped.
    const int fifo = hdd_xp_stop(FIFO_BUCKET);
    const int pvr = hdd_xp_stop(PVR_BUCKET);
    return fifo != 0 ? fifo : pvr;
}

} // namespace

uint8_t demux_rec_test_bucket_init(uint8_t demux, uint8_t bucket)
{
    // Buckets 0 and 1 belong to demultiplexer 1, higher ones to demultiplexer 2. Demultiplexer 1
    // with bucket 2, for example, gives 255.
    if (bucket >= REC_BUCKETS || demux != (bucket < 2 ? 1 : 2))
        return 255;
    return demux_rec_queue_init(bucket, bucket_test_rpi_notify, bucket_test_int_notify);
}

void bucket_test_rpi_notify(uint16_t demux, uint16_t, uint32_t, uint32_t status)
{
    os_report("bucket_test_rpi_notify : xpid[%d], interrupt=%x\n", demux, status);
}

void bucket_test_int_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t)
{
    if ((demux != 1 && demux != 2) || bucket >= REC_BUCKETS)
        return;
    rec_channel_table &t = rec_buckets[bucket].channels;
    rec_queue_state &q = t.queue;
    // A bucket has one queue record here, so events of its other channels are ignored.
    if (q.channel != channel)
        return;
    uint32_t position = 0;
    const int rc = xp_dcr_get_queue_field(demux, XP_FIELD_WRITE_POSITION, channel, &position);
    if (rc != 0) {
        os_report("bucket test int ERR::rc = %d\n", rc);
        return;
    }
    // The field supplies the low 24 bits of the address; the window bits come from the queue's
    // memory base.
    const uint32_t wp = (t.memory_base & XP_WINDOW_MASK) | (position & 0x00FFFFFF);
    if (wp < q.begin || wp >= q.end) {
        os_report("bucket test int ERR::wp = %d, qbeg = %d, qend = %d\n", wp, q.begin, q.end);
        return;
    }
    // Whole packets, from the read position up to the write position or the queue's end.
    const uint32_t r = q.read == q.end ? q.begin : q.read;
    // Only one contiguous run is taken. With 1880 bytes of queue, read offset 1504 and write
    // offset 376, this gives 376 bytes up to the end; the 376 at the start wait for the next
    // event. Equal positions mean empty, and 500 new bytes give 376, leaving 124 for later.
    uint32_t n = (wp < r ? q.end - r : wp - r) / 188 * 188;
    // The cap comes to 348 packets, 65424 bytes; the remainder stays queued.
    if (n > MOST_PER_EVENT)
        n = MOST_PER_EVENT / 188 * 188;
    if (n == 0)
        return;
    // This may equal the queue's end, which the next event turns back into its beginning.
    q.read = r + n;
    forward(demux, q, r, n);
}

int dvr_fifo_test_start()
{
    kernel::printf("fifo test start: flag = %d\n", fifo_test.running);
    // A repeated start must return before the saves below, or the test's own routing would replace
    // the saved one.
    if (fifo_test.running)
        return 0;
    fifo_test.tss0 = gpio_get_tss0_source();
    fifo_test.tss1 = gpio_get_tss1_source();
    fifo_test.demux1_input = xp_dcr_read(1, XP_REG_INPUT_SELECT) & INPUT_BITS;
    fifo_test.demux2_input = xp_dcr_read(2, XP_REG_INPUT_SELECT) & INPUT_BITS;
    gpio_set_tss1_source(TSS_SOURCE_TUNER_B);
    gpio_set_tss0_source(TSS_SOURCE_FIFO);
    gpio_set_fifo_reset(1);
    bucket_set_demux_input(TS_INPUT_1, 2);
    bucket_set_demux_input(TS_INPUT_0, 1);
    test_pid_table(fifo_test.header);
    if (demux_rec_channel_init(FIFO_BUCKET, &rec_buckets[FIFO_BUCKET].channels, fifo_test.header) !=
        0) {
        kernel::printf("demux2_rec_channel_init FAIL\n");
        return -2;
    }
    if (demux_rec_test_bucket_init(2, FIFO_BUCKET) != 0) {
        kernel::printf("demux2_test_bucket_init FAIL 2\n");
        hdd_xp_stop(FIFO_BUCKET);
        return -3;
    }
    if (demux_rec_channel_init(PVR_BUCKET, &rec_buckets[PVR_BUCKET].channels, fifo_test.header) !=
        0) {
        kernel::printf("demux1_rec_channel_init FAIL\n");
        // Only the FIFO bucket has been set up by now; the next failure path has both to stop.
        hdd_xp_stop(FIFO_BUCKET);
        return -2;
    }
    if (demux_rec_test_bucket_init(1, PVR_BUCKET) != 0) {
        kernel::printf("demux1_test_bucket_init FAIL 1\n");
        stop_buckets();
        return -3;
    }
    pvr_input_select();
    hdd_xp_start(FIFO_BUCKET);
    hdd_xp_start(PVR_BUCKET);
    fifo_test.running = 1;
    return 0;
}

int dvr_fifo_test_stop()
{
    kernel::printf("fifo test stop: flag = %d\n", fifo_test.running);
    if (fifo_test.running != 1)
        return 0;
    // The result is kept until the end, so inputs and TSS sources are restored and the flag
    // cleared even when a bucket fails to stop.
    const int stopped = stop_buckets();
    pvr_input_restore();
    bucket_set_demux_input(fifo_test.demux1_input >> 1, 1);
    bucket_set_demux_input(fifo_test.demux2_input >> 1, 2);
    gpio_set_tss0_source(fifo_test.tss0);
    gpio_set_tss1_source(fifo_test.tss1);
    fifo_test.running = 0;
    return stopped == 0 ? 0 : -1;
}
