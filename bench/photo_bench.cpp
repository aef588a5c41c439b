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
//   Where the time to the screen goes: the read, leaving the shown clip ("clip_off_virtual_us"),
//   the new clip's set-up until its last part is queued ("set_up_virtual_us") and from there to
//   the screen ("feed_virtual_us"). "commands" counts the decoder commands of a change and
//   "command_wait_virtual_us" is their part of the time: from each command's start to the poll
//   that finds it done.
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
#include "platform/chip_regs/video.h"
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
    double host = 0, virtual_us = 0;
    int count = 0;
};

/// The picture changes' times, summed over the changes; simulated ones in microseconds.
struct ChangeTotals {
    double host = 0, read = 0, clip_off = 0, set_up = 0, feed = 0, player = 0;
    double command_wait = 0;
    int commands = 0, count = 0;

    void add(const ChangeTotals &other)
    {
        host += other.host;
        read += other.read;
        clip_off += other.clip_off;
        set_up += other.set_up;
        feed += other.feed;
        player += other.player;
        command_wait += other.command_wait;
        commands += other.commands;
        count += other.count;
    }
};

double us_between(sim::Time from, sim::Time to)
{
    return double(to - from) / 1000.0;
}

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
bool picture_changes(sim::Board &board, ChangeTotals &totals)
{
    const appl_fs_handle handle = drv_fs_appl_open("dense.pta", APPL_FS_READ, 0);
    const uint32_t size = handle == -1 ? 0 : drv_fs_appl_get_file_size(handle);
    drv_fs_appl_close(handle);
    if (size <= STILL_AT)
        return false;
    const uint32_t length = size - STILL_AT;
    // When the picture is on the screen: the driver's first poll that finds the clip queue idle
    // after it queued the picture's last entry. A command runs from the write of its status to
    // the first read of the status that finds it done.
    ChangeTotals one; // the change under way
    sim::Time last_queued = 0, on_screen = 0, command_start = 0;
    bool command_running = false;
    struct Hooks {
        sim::Bus &bus;
        ~Hooks()
        {
            bus.on_dcr_write = nullptr;
            bus.on_dcr_read = nullptr;
        }
    } hooks{board.bus};
    board.bus.on_dcr_write = [&](uint32_t number, uint32_t value) {
        if (number == VID_REG_CLIP_QUEUE_LEN && (value & 0x40000000)) {
            last_queued = board.clock.now();
            on_screen = 0;
        } else if (number == VID_REG_COMMAND_STATUS && (value & VID_COMMAND_BUSY)) {
            command_start = board.clock.now();
            command_running = true;
            ++one.commands;
        }
    };
    board.bus.on_dcr_read = [&](uint32_t number, uint32_t value) {
        if (number == VID_REG_CLIP_QUEUE_LEN && last_queued != 0 && on_screen == 0 &&
            !(value & 0x20000000)) {
            on_screen = board.clock.now();
        } else if (number == VID_REG_COMMAND_STATUS && command_running &&
                   !(value & VID_COMMAND_BUSY)) {
            one.command_wait += us_between(command_start, board.clock.now());
            command_running = false;
        }
    };
    // The first change, not counted, shows the first picture: each counted one leaves the
    // picture shown before, as the album's changes do.
    for (int change = -1; change < PICTURE_CHANGES; ++change) {
        one = {};
        const sim::Time v = board.clock.now();
        const auto h = host_clock::now();
        auto *still = static_cast<uint8_t *>(kernel::malloc(length));
        const bool read = still && read_part("dense.pta", STILL_AT, length, still);
        const sim::Time read_done = board.clock.now();
        last_queued = on_screen = 0;
        drv_video_play_clip_off(0);
        const sim::Time clip_off_done = board.clock.now();
        const int shown = read ? drv_video_play_clip_on(still, length, 0) : -1;
        kernel::free(still);
        one.host = us_since(h);
        one.read = us_between(v, read_done);
        one.clip_off = us_between(read_done, clip_off_done);
        one.set_up = us_between(clip_off_done, last_queued);
        one.feed = us_between(last_queued, on_screen);
        one.player = us_between(read_done, board.clock.now());
        one.count = 1;
        if (shown != 0 || !board.video.picture().luma || on_screen == 0)
            return false;
        if (change >= 0)
            totals.add(one);
    }
    return true;
}

// The firmware's heap can be set up only once in a process: one run of both steps.
void photo_album_steps(benchmark::State &state)
{
    PhotoBoard photo;
    sim::Board &board = *photo.board;
    Totals focus;
    ChangeTotals change;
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
    const double changes = change.count;
    state.counters["read_virtual_us"] = change.read / changes;
    state.counters["clip_off_virtual_us"] = change.clip_off / changes;
    state.counters["set_up_virtual_us"] = change.set_up / changes;
    state.counters["feed_virtual_us"] = change.feed / changes;
    state.counters["on_screen_virtual_us"] =
        (change.read + change.clip_off + change.set_up + change.feed) / changes;
    state.counters["show_virtual_us"] = change.player / changes;
    state.counters["change_virtual_us"] = (change.read + change.player) / changes;
    state.counters["commands"] = change.commands / changes;
    state.counters["command_wait_virtual_us"] = change.command_wait / changes;
    state.counters["change_host_us"] = change.host / changes;
    if (libavcodec_us > 0)
        state.counters["change_vs_libavcodec"] = change.host / changes / libavcodec_us;
}
BENCHMARK(photo_album_steps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
