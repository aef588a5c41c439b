// Benchmarks of the photo album's two costly steps on the drivers, the store on the disk model and
// the display:
// - a focus move on a picture row: the thumbnail's 50,688 bytes read from the store into two heap
//   buffers, blitted into the still plane at (436, 191), and the screen composed. The goal in
//   simulated time is one 20 ms pass of the UI task ("focus_virtual_us"); "focus_vs_memcpy" is its
//   host time over a plain memcpy of the two planes in the same run.
// - a picture change: a 300 KB still read from the store ("read_virtual_us") and shown by the
//   clip player, which first leaves the picture shown before. "on_screen_virtual_us" runs from the
//   start of the read to the new picture on the screen (the goal: under 100 ms);
//   "show_virtual_us" is the clip player's whole time, with its fixed wait of 100 ms after the
//   picture is on the screen, and "change_virtual_us" the read and the player together.
//   "change_vs_libavcodec" is the host time of the change over libavcodec decoding that still
//   alone (goal 2 at most).
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_timing.h"
#include "bench/decoder_bench_floor.h"
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/av/av.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/appl_fs/appl_fs.h"
#include "platform/kernel/kernel.h"
#include "sim/application.h"

namespace
{

using bench::host_clock;
using bench::us_since;

constexpr uint32_t PLANE_BYTES = 176 * 144;
constexpr uint32_t THUMBNAIL_AT = 512;
constexpr uint32_t STILL_AT = 512 + 2 * PLANE_BYTES;
constexpr hal_osd_rect SCREEN = {0, 720, 0, 576};
constexpr hal_osd_rect THUMBNAIL = {436, 612, 191, 335};
const char *const PHOTOS[] = {"testsrc2.pta", "smptebars.pta"};

decoder_memory config = mpeg_a_start_up_record(mpeg_v_start_up_record());

/// The board with a disk whose store holds the test pictures in folder 1.
struct PhotoBoard {
    PhotoBoard()
    {
        sim::BoardConfig board_config;
        board_config.disk.master = sim::DiskConfig::Device::Ata;
        board_config.disk.new_sectors = 6'700'000;
        board = std::make_unique<sim::Board>(board_config);
    }

    /// The drivers as start-up leaves them, the store formatted with the pictures; false when a
    /// step fails.
    static bool start()
    {
        os_timer_init();
        av_timer_init();
        OsdRequestQueue = msgQCreate(32, sizeof(manager_msg), WaitOrder::Fifo);
        if (denc_setstat(DENC_PAL) != 0 || mpeg_a_init(&config) != 0 || mpeg_v_init(&config) != 0 ||
            drv_demux_init() != 0 ||
            hal_osd_driver_init(0xD0000, 0xD0000, 0xD000, 0xA00D0000, 0xA0000000, 0xA01A0000, 0) !=
                0 ||
            Ide_init() != 0 || appl_file_system_mount(APPL_FS_SIZE) != 0 ||
            drv_fs_appl_format() != 0)
            return false;
        drv_fs_appl_init();
        drv_fs_appl_change_dir(APPL_FS_WRITE, 1);
        drv_fs_appl_change_dir(APPL_FS_READ, 1);
        for (const char *name : {"testsrc2.pta", "smptebars.pta", "dense.pta"}) {
            const std::vector<uint8_t> file =
                decoder_bench::read_file((std::string(PHOTO_FOLDER) + "/" + name).c_str());
            const appl_fs_handle handle = drv_fs_appl_create(name, APPL_FS_WRITE);
            if (file.empty() || handle == -1 ||
                drv_fs_appl_write(handle, file.data(), uint32_t(file.size())) != int(file.size()) ||
                drv_fs_appl_close(handle) != 0)
                return false;
        }
        return true;
    }

    std::unique_ptr<sim::Board> board;
};

/// Reads `bytes` at `offset` of the store file `name` into `to`; false on a failure.
bool read_part(const char *name, uint32_t offset, uint32_t bytes, void *to)
{
    const appl_fs_handle handle = drv_fs_appl_open(name, APPL_FS_READ, 0);
    if (handle == -1)
        return false;
    const bool read = drv_fs_appl_seek(handle, int32_t(offset), APPL_FS_SEEK_SET) == int(offset) &&
                      drv_fs_appl_read(handle, to, bytes) == int(bytes);
    drv_fs_appl_close(handle);
    return read;
}

double libavcodec_us = 0;

/// The floor of the picture change, measured before the album's steps.
void photo_still_libavcodec(benchmark::State &state)
{
    const auto start = host_clock::now();
    decoder_bench::libavcodec_alone(state, DENSE_STILL, AV_CODEC_ID_MPEG2VIDEO);
    libavcodec_us = us_since(start) / double(state.iterations());
}
BENCHMARK(photo_still_libavcodec)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr int FOCUS_MOVES = 200;
constexpr int PICTURE_CHANGES = 20;

struct Totals {
    double host = 0, virtual_us = 0, second_virtual_us = 0, third_virtual_us = 0;
    int count = 0;
};

/// Focus moves between two picture rows; false when one fails.
bool focus_moves(sim::Board &board, hal_osd_region *still, Totals &totals)
{
    sim::Image frame;
    for (int move = 0; move < FOCUS_MOVES; ++move) {
        const sim::Time v = board.clock.now();
        const auto h = host_clock::now();
        auto *first = static_cast<uint8_t *>(kernel::malloc(PLANE_BYTES));
        auto *second = static_cast<uint8_t *>(kernel::malloc(PLANE_BYTES));
        const char *name = PHOTOS[move % 2];
        const bool read = first && second && read_part(name, THUMBNAIL_AT, PLANE_BYTES, first) &&
                          read_part(name, THUMBNAIL_AT + PLANE_BYTES, PLANE_BYTES, second);
        const void *const planes[2] = {first, second};
        const bool blitted = read && hal_osd_blit_m2s(still, 176, &THUMBNAIL, planes) == 0;
        kernel::free(first);
        kernel::free(second);
        board.display.capture(frame);
        benchmark::DoNotOptimize(frame.rgb.data());
        totals.host += us_since(h);
        totals.virtual_us += double(board.clock.now() - v) / 1000.0;
        ++totals.count;
        if (!blitted)
            return false;
    }
    return true;
}

/// Picture changes to the 300 KB still; false when one fails.
bool picture_changes(sim::Board &board, Totals &totals)
{
    const appl_fs_handle handle = drv_fs_appl_open("dense.pta", APPL_FS_READ, 0);
    const uint32_t size = handle == -1 ? 0 : drv_fs_appl_get_file_size(handle);
    drv_fs_appl_close(handle);
    if (size <= STILL_AT)
        return false;
    const uint32_t length = size - STILL_AT;
    // When the picture is on the screen: the driver's first poll that finds the clip queue idle
    // after it queued the picture's last entry.
    sim::Time last_queued = 0, on_screen = 0;
    board.bus.on_dcr_write = [&](uint32_t number, uint32_t value) {
        if (number == 0x168 && (value & 0x40000000)) {
            last_queued = board.clock.now();
            on_screen = 0;
        }
    };
    board.bus.on_dcr_read = [&](uint32_t number, uint32_t value) {
        if (number == 0x168 && last_queued != 0 && on_screen == 0 && !(value & 0x20000000))
            on_screen = board.clock.now();
    };
    for (int change = 0; change < PICTURE_CHANGES; ++change) {
        const sim::Time v = board.clock.now();
        const auto h = host_clock::now();
        auto *still = static_cast<uint8_t *>(kernel::malloc(length));
        const bool read = still && read_part("dense.pta", STILL_AT, length, still);
        const sim::Time read_done = board.clock.now();
        last_queued = on_screen = 0;
        drv_video_play_clip_off(0);
        const int shown = read ? drv_video_play_clip_on(still, length, 0) : -1;
        kernel::free(still);
        totals.third_virtual_us += double(on_screen - v) / 1000.0;
        totals.host += us_since(h);
        totals.virtual_us += double(read_done - v) / 1000.0;
        totals.second_virtual_us += double(board.clock.now() - read_done) / 1000.0;
        ++totals.count;
        if (shown != 0 || !board.video.picture().luma || on_screen == 0)
            return false;
    }
    board.bus.on_dcr_write = nullptr;
    board.bus.on_dcr_read = nullptr;
    return true;
}

// The firmware's heap can be set up only once in a process: one run of both steps.
void photo_album_steps(benchmark::State &state)
{
    PhotoBoard photo;
    sim::Board &board = *photo.board;
    Totals focus, change;
    const double floor = bench::frame_copy_us(2 * PLANE_BYTES, 2000);
    for (auto _ : state) {
        sim::run_as_task(board, [&] {
            if (!PhotoBoard::start()) {
                state.SkipWithError("the drivers or the store did not start");
                return;
            }
            hal_osd_region *still = hal_osd_create_region(HAL_OSD_KIND_STILL, &SCREEN, 64, nullptr);
            if (!still || hal_osd_fill_region(still, 0x515BEF, nullptr) != 0 ||
                hal_osd_activate_region(still) != 0) {
                state.SkipWithError("no still region");
                return;
            }
            if (!focus_moves(board, still, focus))
                state.SkipWithError("a thumbnail was not read or blitted");
            else if (!picture_changes(board, change))
                state.SkipWithError("the still was not shown");
        });
    }
    if (focus.count == 0 || change.count == 0)
        return;
    state.counters["focus_virtual_us"] = focus.virtual_us / focus.count;
    state.counters["focus_host_us"] = focus.host / focus.count;
    state.counters["planes_memcpy_us"] = floor;
    state.counters["focus_vs_memcpy"] = focus.host / focus.count / floor;
    state.counters["read_virtual_us"] = change.virtual_us / change.count;
    state.counters["show_virtual_us"] = change.second_virtual_us / change.count;
    state.counters["on_screen_virtual_us"] = change.third_virtual_us / change.count;
    state.counters["change_virtual_us"] =
        (change.virtual_us + change.second_virtual_us) / change.count;
    state.counters["change_host_us"] = change.host / change.count;
    if (libavcodec_us > 0)
        state.counters["change_vs_libavcodec"] = change.host / change.count / libavcodec_us;
}
BENCHMARK(photo_album_steps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
