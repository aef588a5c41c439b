// The start-up task and the order in which the receiver's components start.
#include "system/stbmain.h"

#include "console/console.h"
#include "drv/common/timer/timer_drv.h"
#include "drv/minta/av/av.h"
#include "drv/minta/avsw/avsw.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/fifo/fifo.h"
#include "drv/minta/flash/flash.h"
#include "drv/minta/front/front.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/i2c/i2c.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/osd/hal_osd.h"
#include "drv/minta/uart/uart.h"
#include "drv/minta/usb/usb.h"
#include "drv/minta/xp/xp_init.h"
#include "mw/ci/ci.h"
#include "mw/db/settings.h"
#include "mw/db/storage.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/ota/image_area.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/subtitle/subtitle.h"
#include "mw/tuner/tuner.h"
#include "system/managers.h"
#include "ui/framework/ui.h"

namespace
{

constexpr int STBMAIN_PRIORITY = 254;
constexpr int STBMAIN_STACK_BYTES = 40960;
constexpr uint32_t CONSOLE_BAUD = 38400;
constexpr uint32_t FRONT_PANEL_BAUD = 9600;
constexpr int BOARD_I2C_BUS = 1; ///< carries the EEPROM and the A/V switch
constexpr int DENC_START_MODE = 4;
constexpr uint32_t CHIP_MEMORY = 0xA0000000;

// Zero until finish_initialisation sets it. Other layers read it through stbmain_init_done, which
// the power manager's call table includes.
uint8_t stbmain_init_flag;

// Has to run before the audio and video drivers start, as both are handed a pointer to this map.
// The OSD planes stay empty here until start_osd fills them.
void map_decoder_memory()
{
    os_debug_print("Initializing PLB Addresses for MPEG Decoder\r\n");
    // The first audio segment begins where the video area ends: 0xA0200000 + 0x000AF800 =
    // 0xA02AF800. Changing the start or size means moving the segments as well.
    decoder_mem_map = {
        .base = 0x80E00000,
        .start_addr = 0xA0200000,
        .mem_size = 0x000AF800,
        .alt_mcode = 0,
        .pal_mode = 1,
        .letterbox = 1,
        .mode_16x9 = 0,
        .vbi_lines = 1,
        .internal_denc = 1,
        .spare_areas = {},
        .osd_planes = {},
        .display_delay_pal = 0x4317,
        .display_delay_ntsc = 0x3B17,
        .display_delay_spare = 0x4317,
        .audio_segments = {0xA02AF800, 0xA02D7800, 0xA02D8000},
        .rate_buffer_size = 15,
        .segment1_offsets = 0x00080010,
        .audio_mode = 4,
        .stream_type = 1,
        .stream_id = 0xE0C0,
        .clip_mode = 0,
    };
}

int start_video_encoders()
{
    denc_init();
    return denc_setstat(DENC_START_MODE);
}

// Lays the planes out back to back from CHIP_MEMORY: plane 1 at 0xA0000000, plane 2 at 0xA00D0000,
// the cursor at 0xA01A0000. The cursor ends at 0xA01AD000, below the decoder's start address
// 0xA0200000; larger planes must still fit under it.
int start_osd()
{
    for (decoder_memory_area &area : decoder_mem_map.spare_areas)
        area = {CHIP_MEMORY, 0};
    // The names are references into decoder_mem_map, so these assignments update the shared map.
    auto &[plane1, plane2, cursor] = decoder_mem_map.osd_planes;
    plane1 = {CHIP_MEMORY, 0xD0000};
    plane2 = {CHIP_MEMORY + 0xD0000, 0xD0000};
    cursor = {CHIP_MEMORY + 0x1A0000, 0xD000};
    // Takes plane 2 before plane 1, for the sizes as well as for the addresses.
    return stbmain_calls.osd_init(plane2.size, plane1.size, cursor.size, plane2.address,
                                  plane1.address, cursor.address, 0);
}

void start_managers()
{
    Dvrmgr_init();
    zel_start_managers();
}

// The system data is loaded first, and the current channel is read last, when loading and the
// first-boot check are over.
void load_database()
{
    db_load_system_data();
    ota_image_check_cut_write();
    ota_image_note_own_version();
    db_check_first_boot();
    db_init_channel_list_view(get_cur_ch_index());
}

void start_tuners()
{
    drv_tuner_manager_init();
    AK4702_SetVideoOutput(get_video_output());
}

// Passes stored settings to the drivers, so it must follow load_database as well as the start of
// the A/V switch, video encoder, video and audio drivers.
void apply_av_settings()
{
    AK4702_SetVideoOutput(get_video_output());
    drv_denc_picture_control(get_contrast());
    mpeg_v_set_display_delay(get_video_output());
    mpeg_a_set_volume(get_volume());
}

void ask_front_panel()
{
    drv_front_send_power_type_req();
    drv_front_send_full_time_req();
}

// The flag is raised last, so whoever sees it set knows that the debug flags are loaded and
// recordings enabled. Disk standby and the console loop come after it.
void finish_initialisation()
{
    eeprom_load_debug_flags();
    stbmain_calls.recordings_enable();
    stbmain_init_flag = 1;
}

// A failure is printed and start-up goes on.
void arm_disk_standby()
{
    const auto result = static_cast<uint8_t>(stbmain_calls.disk_standby(get_hdd_idle_count()));
    if (result != 0)
        kernel::printf("zel_dvr_set_ata_status_idle fail : main [%d]\n", result);
}

/// A step without a result, or whose component reports its own failure.
template <auto start, auto... arguments>
int result_ignored()
{
    // The function and its arguments are template parameters, so each use is a plain function
    // without captures and fits the table's function pointer.
    start(arguments...);
    return 0;
}

// A null label means no trace line. Any step that can return non-zero needs a `failure_text`,
// because stbmain_task prints it without checking for null.
struct startup_step {
    const char *label; ///< for the debug trace
    int (*start)();
    const char *failure_text = nullptr; ///< printed when `start` returns non-zero
};

// Run from top to bottom, and the order carries dependencies: I2C comes before the EEPROM and the
// A/V switch, the memory map before the decoders, the database before the settings taken from it.
// For the front panel only the low 16 bits of the result count, so 0x10000 would pass as success.
constexpr startup_step STARTUP_STEPS[] = {
    {"Starting STB initialization\r\n", [] { return 0; }},
    {"GPIO initialization\r\n", result_ignored<gpio_init>},
    {"Initializing I2C driver\r\n", i2c_init, "i2c driver setup failed\r\n"},
    {nullptr, result_ignored<uart0_set_baud, CONSOLE_BAUD>},
    {"Initializing timer\r\n", result_ignored<os_timer_init>},
    {"GPT initialization\r\n", result_ignored<gpt_init>},
    {"Initializing UART1, Front\r\n", [] { return uart1_init(FRONT_PANEL_BAUD); },
     "UART1 init error\r\n"},
    {nullptr, [] { return drv_front_init(1) & 0xFFFF; }, "front init error\r\n"},
    {nullptr, result_ignored<av_timer_init>},
    {"Initializing HDD\r\n",
     [] {
         stbmain_calls.disk_init();
         return 0;
     }},
    {"Initializing DVR Manager\r\n", result_ignored<start_managers>},
    {"Initializing eeprom driver\r\n", [] { return eeprom_init(BOARD_I2C_BUS); },
     "eeprom driver setup failed\r\n"},
    {"Initializing av switch driver\r\n", result_ignored<map_decoder_memory>},
    {"Initializing Internal DENC\r\n", start_video_encoders,
     "Internal DENC Initialization Failed\r\n"},
    {"Initializing MPEG Audio Driver\r\n",
     [] { return stbmain_calls.audio_init(&decoder_mem_map); },
     "MPEG Audio Driver Initialization Failed\r\n"},
    {"Initializing MPEG Video Driver\r\n", [] { return mpeg_v_init(&decoder_mem_map); },
     "MPEG Video Driver Initialization Failed\r\n"},
    {"AK4702 initialization\r\n", [] { return AK4702_Init(BOARD_I2C_BUS); },
     "ak4702 driver setup failed\r\n"},
    {"HAL OSD initialization(used_cursor_plane)\r\n", start_osd,
     "hal_osd_driver_init() failed\r\n"},
    {"Initializing Demux and Transport drivers\r\n", drv_demux_init, "drv_demux_init() failed\r\n"},
    {"drv_fifo_init()\r\n", drv_fifo_init, "drv_fifo_init() failed\r\n"},
    {"Flash Init\n\r", result_ignored<flash_init>},
    {"Initializing database\r\n", result_ignored<load_database>},
    {"Initializing Tuner\r\n", result_ignored<start_tuners>},
    {"Initializing Device control\r\n", result_ignored<apply_av_settings>},
    {"Initializing UI\r\n", ui_init, "ui_init() failed\r\n"},
    {nullptr, result_ignored<drv_ci_init>},
    {"Initializing Power Manager\r\n", result_ignored<ask_front_panel>},
    {nullptr, result_ignored<drv_subt_init>},
    {"Initializing USB\r\n", [] { return stbmain_calls.usb_init(); }, "drv_usb_init failed.\r\n"},
    {nullptr, result_ignored<finish_initialisation>},
    {nullptr, result_ignored<arm_disk_standby>},
    {nullptr,
     [] {
         // Must stay the last entry: no later step starts until the loop returns, and then the
         // task ends too.
         stbmain_calls.console_loop();
         return 0;
     }},
};

} // namespace

// The table of steps reaches these functions through small lambdas, so an entry is looked up when
// its step runs and a replacement made before then takes effect.
stbmain_ops stbmain_calls = {zel_dvr_init,      mpeg_a_init,      hal_osd_driver_init,
                             drv_usb_init,      rec_timer_enable, zel_dvr_set_ata_status_idle,
                             debug_console_loop};

void usrAppInit()
{
    stbmain_start();
}

// Returns once the task is created; the start-up steps themselves run inside that task. The lambda
// only adapts stbmain_task to the entry signature, dropping the argument and the result.
os_task_id stbmain_start()
{
    kernel::printf("\r\n");
    os_debug_print("STBMain initialization\r\n");
    return os_create_process(
        "stbmain", [](uint32_t) { stbmain_task(); }, 0, 0, STBMAIN_STACK_BYTES, STBMAIN_PRIORITY);
}

// A failed step is reported and the next one still runs, so later steps cannot assume that earlier
// ones succeeded. The result is 0 either way.
int stbmain_task()
{
    for (const startup_step &step : STARTUP_STEPS) {
        if (step.label)
            os_debug_print(step.label);
        if (step.start() != 0)
            kernel::printf("%s", step.failure_text);
    }
    return 0;
}

uint8_t stbmain_init_done()
{
    return stbmain_init_flag;
}
