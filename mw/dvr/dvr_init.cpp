// DVR bring-up and the disk's wake-up and power operations.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/ata/ata.h"
#include "mw/appl_fs/appl_fs.h"
#include "mw/db/settings.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"

namespace
{

constexpr uint8_t PLAY_PAUSE = 3;
constexpr int FIRST_SECTOR_TRIES = 9;
constexpr int FIRST_SECTOR_PAUSE_MS = 1000;

uint8_t *sector_buffer; ///< 512 bytes on a 32-byte boundary, never freed

} // namespace

uint8_t dvr_trace_switch;

// Success needs both a working controller and a disk object in hdd; a controller without a disk
// counts as no drive.
int zel_dvr_detect_hdd()
{
    if (Ide_init() != 0 || !hdd) {
        kernel::printf("No Hard Drive detected\n");
        return -1;
    }
    // The check keeps a repeated detection from creating the shared tasks and queues a second
    // time.
    if (!hdd_io_is_ready())
        hdd_io_init();
    return 0;
}

// The steps build on each other: disk and stream I/O first, then the file systems, then the
// managers. Failed reads of the first sector and a failed drv_fs_mount() are only printed and
// start-up goes on; the other failures end it with -1.
int zel_dvr_init()
{
    // 512 bytes plus 31 spare ones, so that a 32-byte boundary with a full sector behind it always
    // exists in the block.
    auto *raw = static_cast<uint8_t *>(kernel::malloc(543));
    if (!raw) {
        kernel::printf("file_system_mount err: malloc fail.\n");
        return -1;
    }
    // Rounds up to the boundary: 0x1005 becomes 0x1020. This also meets the 16-byte alignment that
    // hdd_lba_read() requires.
    sector_buffer = pointer_to<uint8_t>((address_of(raw) + 31) & ~31u);
    if (zel_dvr_detect_hdd() != 0) {
        kernel::printf("zel_dvr_init fail 1 [%d]\n", -1);
        return -1;
    }
    int tries = 0;
    // Gives a slow disk time to answer: up to nine reads with a second between them, thus eight
    // pauses at most. Each hdd_lba_read() already makes up to three tries of its own.
    while (hdd_lba_read(sector_buffer, 1, 1) != 0) {
        if (++tries == FIRST_SECTOR_TRIES) {
            kernel::printf(" hdd read fail!=%d\n", tries);
            break;
        }
        kernel::printf("hdd retry = %d\n", tries - 1);
        os_delay(FIRST_SECTOR_PAUSE_MS);
    }
    const int store = appl_file_system_mount(APPL_FS_SIZE);
    if (store != 0) {
        kernel::printf("zel_dvr_init fail 3 [%d]\n", store);
        return -1;
    }
    drv_fs_appl_init();
    const int mounted = drv_fs_mount();
    if (mounted != 0)
        kernel::printf("zel_dvr_init fail 4 [%d]:drv_fs_mount fail \n", mounted);
    const int recording = dvr_rec_manager_init();
    if (recording != 0) {
        kernel::printf("zel_dvr_init fail 6 [%d]\n", recording);
        return -1;
    }
    const int playing = dvr_play_manager_init();
    if (playing != 0) {
        kernel::printf("zel_dvr_init fail 7 [%d]\n", playing);
        return -1;
    }
    return 0;
}

uint32_t zel_dvr_is_ready()
{
    // Reads the flag afresh on each call, so callers follow the current mount state and not the
    // result of start-up.
    return file_system_mounted;
}

int16_t zel_dvr_get_ata_status()
{
    return static_cast<int16_t>(ATA_Check_Power_mode(hdd));
}

int zel_dvr_set_ata_status_idle(uint8_t standby_timer_code)
{
    if (dvr_trace_switch)
        kernel::printf("zel_dvr_set_ata_status_idle(%d)\n", standby_timer_code);
    if (ATA_Idle(hdd, standby_timer_code) != 0) {
        kernel::printf("ERROR : zel_dvr_set_ata_status_idle FAIL!\n");
        return 255;
    }
    return 0;
}

uint8_t zel_dvr_set_ata_status_idle_immediate()
{
    if (ATA_Idle_Immediate(hdd) != 0) {
        kernel::printf("ERROR : zel_dvr_set_ata_status_idle_immediate FAIL!\n");
        return 255;
    }
    return 0;
}

uint8_t zel_dvr_set_ata_status_standby()
{
    if (ATA_Standby(hdd) != 0) {
        kernel::printf("ERROR : zel_dvr_set_ata_status_standby FAIL!\n");
        return 255;
    }
    return 0;
}

uint8_t hdd_set_ata_status_standby_immediate()
{
    if (ATA_Standby_Immediate(hdd) != 0) {
        kernel::printf("ERROR : hdd_set_ata_status_standby_immediate FAIL!\n");
        return 255;
    }
    return 0;
}

// The recording and playback checks come before the power query, so a busy disk isn't sent an
// extra command. Paused playback doesn't count as busy, as the disk may have gone to standby
// meanwhile.
uint8_t zel_dvr_hdd_wakeup(uint8_t keep_awake, uint16_t delay_ms)
{
    if (!hdd || zel_dvr_is_recording())
        return 0;
    if (zel_dvr_get_play_mode() != DVR_PLAY_NONE && zel_dvr_get_play_status() != PLAY_PAUSE)
        return 0;
    const int16_t mode = zel_dvr_get_ata_status();
    // Only standby (1) and an unrecognised mode (255) lead to a wake-up. Idle and active disks
    // need none, and -1 means that the disk gave no answer.
    if (mode != 1 && mode != 255)
        return 0;
    // Timer code 0 turns the standby timer off. The result isn't checked, so the 1 returned below
    // means that the command was issued, not that it succeeded.
    zel_dvr_set_ata_status_idle(keep_awake ? 0 : get_hdd_idle_count());
    if (delay_ms != 0)
        os_delay(delay_ms);
    return 1;
}

int zel_dvr_hdd_spin_up()
{
    if (!hdd)
        return 0;
    // Whether a command was needed is ignored: the caller learns only that a disk exists.
    zel_dvr_hdd_wakeup(0, 500);
    return 1;
}

int zel_dvr_get_model_number(char *buffer)
{
    if (dvr_trace_switch)
        kernel::printf(" zel_dvr_get_model_number\n");
    if (!zel_dvr_is_ready() || !hdd)
        return -1;
    // Copies the whole field whatever the length of the text, so the buffer must have room for all
    // of model_num.
    std::memcpy(buffer, hdd->model_num, sizeof hdd->model_num);
    return 0;
}
