// The console's disk shell "hdd>".
#include "console/hdd_shell.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/common/os/os.h"
#include "drv/common/util/cmd_text.h"
#include "drv/common/util/util.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/sys/dbg.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"

uint32_t hdd_vid_rbsz;

namespace
{

constexpr size_t LINE_BYTES = 128;
constexpr uint32_t SECTOR = 512;
constexpr uint32_t READ_TEST_SECTORS = 256;
constexpr uint32_t WRITE_PATTERN_SECTORS = 64;
constexpr uint32_t READC_SECTORS = 102400;
constexpr uint32_t EPG_TEST_BYTES = 200;
constexpr uint32_t VRB_LIMIT = 0x80000;

// Sector buffers in the heap, where the disk's DMA reaches; made at the shell's first start.
uint8_t *write_buffer;
uint8_t *read_buffer;
uint8_t *transfer_buffer;

uint8_t *aligned_block(size_t bytes)
{
    auto *raw = static_cast<uint8_t *>(kernel::malloc(bytes + 31));
    return raw ? pointer_to<uint8_t>((address_of(raw) + 31) & ~31u) : nullptr;
}
uint8_t epg_buffer[EPG_TEST_BYTES];
char name_buffer[40];

const char *const HELP[] = {
    "------------------ HDD Menu -------------------",
    "quit,exit      - leave the hdd menu",
    "init           - initialize hdd",
    "format         - format hdd",
    "startplay n1 n2 n3 - start play (file index, start, speed)",
    "startpplay n   - start pause play (file index)",
    "stopplay       - stop play",
    "stoppplay      - stop pause play",
    "startrec n1,n2,n3,n4,n5 - start record (channel, bucket, kind, time, name)",
    "stoprec        - stop record",
    "play           - play",
    "pause          - pause",
    "stop           - stop",
    "ff2x/4x/6x/8x  - fast forward",
    "rew2x/4x/6x/8x - rewind",
    "fs2x/4x/8x/16x - forward slow",
    "rs2x/4x/8x/16x - reverse slow",
    "fj n           - forward jump (seconds)",
    "rj n           - reverse jump (seconds)",
    "recskip        - skip recording",
    "recrestart     - restart recording",
    "repall         - repeat all",
    "repab n        - repeat a-b",
    "rectime        - recorded time",
    "recbitrate     - recording bit rate",
    "elapsedtime    - elapsed time",
    "difftime       - time difference",
    "dump           - dump play control",
    "filenum        - total file number",
    "remspace       - remain space (MByte)",
    "remtime        - remain time (hh:mm:ss)",
    "fname n        - file name (file index)",
    "fsize n        - file size (file index)",
    "frectime n     - file record time (file index)",
    "fpmtinfo n     - file pmt info (file index)",
    "fchinfo n      - file channel info (file index)",
    "readbl n       - read hdd physical block (lba)",
    "writebl n1 n2 n3 - write hdd physical block (lba, count, value)",
    "testbl n1 n2   - test hdd physical block (lba, count)",
    "fsinfo         - file system info",
    "finfo n        - file info (file index)",
    "fdel n         - delete file (file index)",
    "chkdemux       - check demux",
    "ch2demux n1 n2 - change demux (channel, demux)",
    "apid n1        - audio pid",
    "rstaudio       - restart audio",
    "sizefileheader - size of file header",
    "debugfifo n    - fifo debug level",
    "debugav n      - av debug level",
    "debug n        - debug level",
    "chkpwr         - check hdd power mode",
    "idle0          - hdd idle (standby timer)",
    "idle1          - hdd idle immediate",
    "sleep          - hdd sleep",
    "hddclear       - clear hdd volume",
    "-----------------------------------------------",
    "cutstr n1 n2 n3       - delete part (file index, offset(sector), count(sector))",
    "       n1 0 n3        - delete from the start",
    "       n1 n2 0        - delete to the end",
    "       n1 n2 n3       - delete a part in the middle",
    "       n1 0 0         - delete everything",
    "-----------------------------------------------",
};
static_assert(std::size(HELP) == 62);

int read_sector(uint32_t lba, uint8_t *buffer)
{
    return hdd_simple_io(0, 1, buffer, lba);
}

int write_sector(uint32_t lba, uint8_t *buffer)
{
    return hdd_simple_io(1, 1, buffer, lba);
}

void read_one(int lba)
{
    kernel::printf(" readlba(%d)\n", lba);
    std::memset(write_buffer, 0, SECTOR);
    read_sector(static_cast<uint32_t>(lba), write_buffer);
    mem_dump(write_buffer, SECTOR);
}

void block_test(int first, int count)
{
    for (int lba = first; lba < first + count; ++lba) {
        for (int step = 0; step < 3; ++step) {
            for (uint32_t k = 0; k < SECTOR; ++k)
                write_buffer[k] = step == 0 ? 0x00 : step == 1 ? 0xFF : static_cast<uint8_t>(k);
            write_sector(static_cast<uint32_t>(lba), write_buffer);
            std::memset(read_buffer, 0, SECTOR);
            read_sector(static_cast<uint32_t>(lba), read_buffer);
            if (std::memcmp(write_buffer, read_buffer, SECTOR) != 0) {
                if (step < 2)
                    kernel::printf(" - LBA #%d error - %d\n", lba, step);
                else
                    kernel::printf(" - LBA #%d error - N\n", lba);
                break;
            }
        }
    }
}

void write_pattern(int first, int count)
{
    std::memset(transfer_buffer, 0xAA, WRITE_PATTERN_SECTORS * SECTOR);
    for (int64_t i = first; i < int64_t{first} + count; i += 68) {
        kernel::printf(" i = %d\n", static_cast<int>(i));
        const auto lba = static_cast<uint32_t>(i);
        hdd_simple_io(1, WRITE_PATTERN_SECTORS, transfer_buffer, lba);
        for (uint32_t extra = 0; extra < 4; ++extra)
            hdd_simple_io(1, 1, transfer_buffer, lba + 64 + extra);
    }
}

void read_test(int count)
{
    for (int i = 0; i < count; ++i) {
        const auto lba = static_cast<uint32_t>(256 * i);
        kernel::printf(" lba = %d", static_cast<int>(lba));
        hdd_simple_io(0, READ_TEST_SECTORS, transfer_buffer, lba);
        if (ATA_Read_DMA(hdd, lba, READ_TEST_SECTORS, transfer_buffer) != 0) {
            kernel::printf("  : fail\n");
            return;
        }
        kernel::printf("  : success\n");
    }
}

void epg_step(int step, int slot)
{
    switch (step) {
    case 1:
        file_load_epg_fat();
        break;
    case 2:
        file_free_epg_space(static_cast<uint16_t>(slot));
        break;
    case 3:
        for (uint32_t k = 0; k < EPG_TEST_BYTES; ++k)
            epg_buffer[k] = static_cast<uint8_t>(k);
        file_save_epg_data(epg_buffer, EPG_TEST_BYTES);
        break;
    case 4:
        std::memset(epg_buffer, 0, EPG_TEST_BYTES);
        file_load_epg_data(static_cast<uint16_t>(slot), epg_buffer, EPG_TEST_BYTES);
        break;
    default:
        break;
    }
}

// ---- The words

void format_volume(const char *)
{
    kernel::printf(" drv_fs_format()\n");
    drv_fs_format();
}

void clear_volume(const char *)
{
    kernel::printf("drv_fs_clear\n");
    drv_fs_clear();
}

void file_count(const char *)
{
    kernel::printf(" drv_fs_get_total_file_num()\n");
    uint32_t count = 0;
    drv_fs_get_total_file_num(&count);
    kernel::printf(" total file num %d\n", static_cast<int>(count));
}

void free_space(const char *)
{
    kernel::printf(" drv_fs_get_total_remain_space()\n");
    uint32_t space = 0;
    drv_fs_get_total_remain_space(&space);
    kernel::printf(" remain_space %d\n", static_cast<int>(space));
}

void free_time(const char *)
{
    kernel::printf(" drv_fs_get_total_remain_time()\n");
    uint32_t s = 0;
    drv_fs_get_total_remain_time(&s);
    kernel::printf(" remain_time %02d:%02d:%02d\n", static_cast<int>(s / 3600),
                   static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
}

void file_name(const char *args)
{
    int index = 0;
    if (std::sscanf(args, "%d", &index) < 1) {
        kernel::printf("file_index ??");
        return;
    }
    kernel::printf(" drv_fs_get_file_name(%d)\n", index);
    std::memset(name_buffer, 0, sizeof name_buffer);
    file_get_file_name(static_cast<uint16_t>(index), name_buffer);
    kernel::printf(" file_name %s\n", name_buffer);
}

void file_size(const char *args)
{
    int index = 0;
    if (std::sscanf(args, "%d", &index) < 1) {
        kernel::printf("file_index ??");
        return;
    }
    kernel::printf(" drv_fs_get_file_size(%d)\n", index);
    uint32_t sectors = 0;
    drv_fs_get_file_size(static_cast<uint16_t>(index), &sectors);
    const int kbytes = static_cast<int>(sectors / 1000 * 512);
    kernel::printf(" filesize [real %dKBytes, allocated %dKBytes]\n", kbytes, kbytes);
}

void read_block(const char *args)
{
    int lba = 0;
    if (std::sscanf(args, "%d", &lba) < 1)
        kernel::printf("lba ?");
    else
        read_one(lba);
}

void read_blocks(const char *args)
{
    int first = 0;
    if (std::sscanf(args, "%d", &first) < 1) {
        kernel::printf("lba ?");
        return;
    }
    read_one(first);
    for (uint32_t i = 0; i < READC_SECTORS; ++i) {
        const uint32_t lba = static_cast<uint32_t>(first) + i;
        if (lba % 10000 == 0)
            kernel::printf(" i = %d\n", static_cast<int>(lba));
        read_sector(lba, write_buffer);
    }
    kernel::printf(" readc end\n");
}

void write_blocks(const char *args)
{
    int lba = 0, count = 0, value = 0;
    if (std::sscanf(args, "%d %d %d", &lba, &count, &value) < 3) {
        kernel::printf("lba cnt value ?");
        return;
    }
    kernel::printf(" writelba(lba %d,cnt %d,value %d)\n", lba, count, value);
    std::memset(write_buffer, value & 0xFF, SECTOR);
    for (int i = 0; i < count; ++i)
        write_sector(static_cast<uint32_t>(lba + i), write_buffer);
}

void test_blocks(const char *args)
{
    int lba = 0, count = 0;
    if (std::sscanf(args, "%d %d", &lba, &count) < 2) {
        kernel::printf("lba cnt ?");
        return;
    }
    kernel::printf(" test lba(lba %d, cnt %d)\n", lba, count);
    block_test(lba, count);
    kernel::printf(" test lba done\n");
}

void write_blocks_pattern(const char *args)
{
    int lba = 0, count = 0;
    if (std::sscanf(args, "%d %d", &lba, &count) < 2) {
        kernel::printf("lba ?");
        return;
    }
    kernel::printf(" writec(%d, %d)\n", lba, count);
    write_pattern(lba, count);
    kernel::printf(" readc end\n");
}

void volume_info(const char *)
{
    drv_fs_show_info();
}

void file_info(const char *args)
{
    int index = 0;
    if (std::sscanf(args, "%d", &index) < 1) {
        kernel::printf("Invalid paramter\n\n");
        return;
    }
    kernel::printf(" file_dump(%d)\n", index);
    drv_fs_dump_file(static_cast<uint16_t>(index));
}

void file_delete(const char *args)
{
    int index = 0;
    if (std::sscanf(args, "%d", &index) < 1) {
        kernel::printf("Invalid paramter\n\n");
        return;
    }
    drv_fs_fdelete(static_cast<uint16_t>(index));
    kernel::printf(" file Delete(%d)", index);
}

void restart_video(const char *)
{
    const uint16_t video = cchan_get_video_pid();
    kernel::printf("drv_demux_start_video(xid:0, apid:0x%x, vpid:0x%x)\n", cchan_get_audio_pid(),
                   video);
    drv_demux_start_video(0, video);
}

void read_speed(const char *args)
{
    int count = 0;
    if (std::sscanf(args, "%d", &count) < 1) {
        kernel::printf("lba ?");
        return;
    }
    kernel::printf(" readtest(%d)\n", count);
    read_test(count);
}

void epg_slot(const char *args)
{
    int step = 0, slot = 0;
    if (std::sscanf(args, "%d %d", &step, &slot) < 2)
        kernel::printf("Invalid paramter\n\n");
    else
        epg_step(step, slot);
}

void power_mode(const char *)
{
    kernel::printf("HDD Power Mode:%d\n", ATA_Check_Power_mode(hdd));
}

void standby(const char *)
{
    ATA_Standby(hdd);
}

void standby_now(const char *)
{
    ATA_Standby_Immediate(hdd);
}

void idle(const char *args)
{
    int period = 0;
    if (std::sscanf(args, "%d", &period) < 1)
        kernel::printf("input the timer period value(0~255)\n");
    else
        ATA_Idle(hdd, static_cast<uint8_t>(period));
}

void idle_now(const char *)
{
    ATA_Idle_Immediate(hdd);
}

void sleep_now(const char *)
{
    ATA_Sleep(hdd);
}

template <int drive>
void soft_reset(const char *)
{
    ATAPI_Soft_Reset(drive);
}

void audio_stream(const char *args)
{
    int mode = 0;
    if (std::sscanf(args, "%x", &mode) < 1)
        kernel::printf("Input audio stream type(0:ac3, 1:mpeg)\n");
    else
        mpeg_a_set_stream_mode(static_cast<uint16_t>(mode));
}

void video_rate_buffer(const char *args)
{
    unsigned size = 0;
    if (std::sscanf(args, "%x", &size) < 1) {
        kernel::printf("input vid ratebuffer size(under 0x80000)\n");
    } else if (size > VRB_LIMIT) {
        kernel::printf("error : size is too large to accept (under 0x80000)\n");
    } else {
        hdd_vid_rbsz = size;
        kernel::printf(" This size will be accepted when restart file..\n hdd_vid_rbsz = 0x%x\n",
                       static_cast<unsigned>(hdd_vid_rbsz));
    }
}

/// The first match wins. A row compares as many characters as it says, which lets "hddclea"
/// through and asks "fsinfo" to end the line.
constexpr shell_word WORDS[] = {
    {"format", 6, format_volume},  {"hddclear", 7, clear_volume},
    {"filenum", 7, file_count},    {"remspace", 8, free_space},
    {"remtime", 7, free_time},     {"fname", 5, file_name},
    {"fsize", 5, file_size},       {"readbl", 6, read_block},
    {"readc", 5, read_blocks},     {"writebl", 7, write_blocks},
    {"testbl", 6, test_blocks},    {"writec", 6, write_blocks_pattern},
    {"fsinfo", 7, volume_info},    {"finfo", 5, file_info},
    {"fdel", 4, file_delete},      {"rstav", 5, restart_video},
    {"readtst", 7, read_speed},    {"efread", 6, epg_slot},
    {"chkpwr", 6, power_mode},     {"standy0", 7, standby},
    {"standy1", 7, standby_now},   {"idle0", 5, idle},
    {"idle1", 5, idle_now},        {"sleep", 5, sleep_now},
    {"sftrst1", 7, soft_reset<0>}, {"sftrst2", 7, soft_reset<1>},
    {"astream", 7, audio_stream},  {"vrbsize", 7, video_rate_buffer},
};

} // namespace

void dbg_hdd_help()
{
    for (const char *line : HELP)
        kernel::printf("%s\n", line);
}

int dbg_hdd_shell(const char *)
{
    if (!transfer_buffer) {
        write_buffer = aligned_block(SECTOR);
        read_buffer = aligned_block(SECTOR);
        transfer_buffer = aligned_block(READ_TEST_SECTORS * SECTOR);
        if (!write_buffer || !read_buffer || !transfer_buffer) {
            kernel::printf("malloc fail.\n");
            return 0;
        }
    }
    char line[LINE_BYTES];
    for (;;) {
        kernel::printf("hdd>");
        // A terminal that hung up leaves the shell; the next user starts logged out at the top.
        if (!dbg_shell_gets(line, sizeof line))
            return 0;
        if (line[0] == '\0')
            continue;
        if (line[0] == ' ' || std::strncmp(line, "help", 4) == 0) {
            dbg_hdd_help();
            continue;
        }
        if (std::strncmp(line, "quit", 4) == 0 || std::strncmp(line, "exit", 4) == 0)
            return 0;
        if (!shell_run_word(WORDS, line))
            kernel::printf(" Invalid hdd command\n");
    }
}
