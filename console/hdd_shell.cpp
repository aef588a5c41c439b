// The console's disk shell "hdd>".
#include "console/hdd_shell.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/common/os/os.h"
#include "drv/common/util/util.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/av/av.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/sys/dbg.h"
#include "mw/dvr/common/hdd_io.h"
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

/// One line of the shell; false when it asks to leave.
bool run_line(const char *line)
{
    const auto is = [line](const char *word, size_t compared) {
        return std::strncmp(line, word, compared) == 0;
    };
    const auto args = [line](const char *word) { return line + std::strlen(word); };
    int a = 0, b = 0, c = 0;
    if (is("format", 6)) {
        kernel::printf(" drv_fs_format()\n");
        drv_fs_format();
    } else if (is("hddclear", 7)) {
        kernel::printf("drv_fs_clear\n");
        drv_fs_clear();
    } else if (is("filenum", 7)) {
        kernel::printf(" drv_fs_get_total_file_num()\n");
        uint32_t count = 0;
        drv_fs_get_total_file_num(&count);
        kernel::printf(" total file num %d\n", static_cast<int>(count));
    } else if (is("remspace", 8)) {
        kernel::printf(" drv_fs_get_total_remain_space()\n");
        uint32_t space = 0;
        drv_fs_get_total_remain_space(&space);
        kernel::printf(" remain_space %d\n", static_cast<int>(space));
    } else if (is("remtime", 7)) {
        kernel::printf(" drv_fs_get_total_remain_time()\n");
        uint32_t s = 0;
        drv_fs_get_total_remain_time(&s);
        kernel::printf(" remain_time %02d:%02d:%02d\n", static_cast<int>(s / 3600),
                       static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
    } else if (is("fname", 5)) {
        if (std::sscanf(args("fname"), "%d", &a) < 1) {
            kernel::printf("file_index ??");
        } else {
            kernel::printf(" drv_fs_get_file_name(%d)\n", a);
            std::memset(name_buffer, 0, sizeof name_buffer);
            file_get_file_name(static_cast<uint16_t>(a), name_buffer);
            kernel::printf(" file_name %s\n", name_buffer);
        }
    } else if (is("fsize", 5)) {
        if (std::sscanf(args("fsize"), "%d", &a) < 1) {
            kernel::printf("file_index ??");
        } else {
            kernel::printf(" drv_fs_get_file_size(%d)\n", a);
            uint32_t sectors = 0;
            drv_fs_get_file_size(static_cast<uint16_t>(a), &sectors);
            const int kbytes = static_cast<int>(sectors / 1000 * 512);
            kernel::printf(" filesize [real %dKBytes, allocated %dKBytes]\n", kbytes, kbytes);
        }
    } else if (is("readbl", 6)) {
        if (std::sscanf(args("readbl"), "%d", &a) < 1)
            kernel::printf("lba ?");
        else
            read_one(a);
    } else if (is("readc", 5)) {
        if (std::sscanf(args("readc"), "%d", &a) < 1) {
            kernel::printf("lba ?");
        } else {
            read_one(a);
            for (uint32_t i = 0; i < READC_SECTORS; ++i) {
                const uint32_t lba = static_cast<uint32_t>(a) + i;
                if (lba % 10000 == 0)
                    kernel::printf(" i = %d\n", static_cast<int>(lba));
                read_sector(lba, write_buffer);
            }
            kernel::printf(" readc end\n");
        }
    } else if (is("writebl", 7)) {
        if (std::sscanf(args("writebl"), "%d %d %d", &a, &b, &c) < 3) {
            kernel::printf("lba cnt value ?");
        } else {
            kernel::printf(" writelba(lba %d,cnt %d,value %d)\n", a, b, c);
            std::memset(write_buffer, c & 0xFF, SECTOR);
            for (int i = 0; i < b; ++i)
                write_sector(static_cast<uint32_t>(a + i), write_buffer);
        }
    } else if (is("testbl", 6)) {
        if (std::sscanf(args("testbl"), "%d %d", &a, &b) < 2) {
            kernel::printf("lba cnt ?");
        } else {
            kernel::printf(" test lba(lba %d, cnt %d)\n", a, b);
            block_test(a, b);
            kernel::printf(" test lba done\n");
        }
    } else if (is("writec", 6)) {
        if (std::sscanf(args("writec"), "%d %d", &a, &b) < 2) {
            kernel::printf("lba ?");
        } else {
            kernel::printf(" writec(%d, %d)\n", a, b);
            write_pattern(a, b);
            kernel::printf(" readc end\n");
        }
    } else if (is("fsinfo", 7)) {
        drv_fs_show_info();
    } else if (is("finfo", 5)) {
        if (std::sscanf(args("finfo"), "%d", &a) < 1) {
            kernel::printf("Invalid paramter\n\n");
        } else {
            kernel::printf(" file_dump(%d)\n", a);
            drv_fs_dump_file(static_cast<uint16_t>(a));
        }
    } else if (is("fdel", 4)) {
        if (std::sscanf(args("fdel"), "%d", &a) < 1) {
            kernel::printf("Invalid paramter\n\n");
        } else {
            drv_fs_fdelete(static_cast<uint16_t>(a));
            kernel::printf(" file Delete(%d)", a);
        }
    } else if (is("rstav", 5)) {
        const uint16_t video = cchan_get_video_pid();
        kernel::printf("drv_demux_start_video(xid:0, apid:0x%x, vpid:0x%x)\n",
                       cchan_get_audio_pid(), video);
        drv_demux_start_video(0, video);
    } else if (is("readtst", 7)) {
        if (std::sscanf(args("readtst"), "%d", &a) < 1) {
            kernel::printf("lba ?");
        } else {
            kernel::printf(" readtest(%d)\n", a);
            read_test(a);
        }
    } else if (is("efread", 6)) {
        if (std::sscanf(args("efread"), "%d %d", &a, &b) < 2)
            kernel::printf("Invalid paramter\n\n");
        else
            epg_step(a, b);
    } else if (is("chkpwr", 6)) {
        kernel::printf("HDD Power Mode:%d\n", ATA_Check_Power_mode(hdd));
    } else if (is("standy0", 7)) {
        ATA_Standby(hdd);
    } else if (is("standy1", 7)) {
        ATA_Standby_Immediate(hdd);
    } else if (is("idle0", 5)) {
        if (std::sscanf(args("idle0"), "%d", &a) < 1)
            kernel::printf("input the timer period value(0~255)\n");
        else
            ATA_Idle(hdd, static_cast<uint8_t>(a));
    } else if (is("idle1", 5)) {
        ATA_Idle_Immediate(hdd);
    } else if (is("sleep", 5)) {
        ATA_Sleep(hdd);
    } else if (is("sftrst1", 7)) {
        ATAPI_Soft_Reset(0);
    } else if (is("sftrst2", 7)) {
        ATAPI_Soft_Reset(1);
    } else if (is("astream", 7)) {
        if (std::sscanf(args("astream"), "%x", &a) < 1)
            kernel::printf("Input audio stream type(0:ac3, 1:mpeg)\n");
        else
            mpeg_a_set_stream_mode(static_cast<uint16_t>(a));
    } else if (is("vrbsize", 7)) {
        unsigned size = 0;
        if (std::sscanf(args("vrbsize"), "%x", &size) < 1) {
            kernel::printf("input vid ratebuffer size(under 0x80000)\n");
        } else if (size > VRB_LIMIT) {
            kernel::printf("error : size is too large to accept (under 0x80000)\n");
        } else {
            hdd_vid_rbsz = size;
            kernel::printf(
                " This size will be accepted when restart file..\n hdd_vid_rbsz = 0x%x\n",
                static_cast<unsigned>(hdd_vid_rbsz));
        }
    } else {
        kernel::printf(" Invalid hdd command\n");
    }
    return true;
}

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
        run_line(line);
    }
}
