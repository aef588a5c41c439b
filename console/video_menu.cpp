// The console's video menu.
#include "console/video_menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "console/help.h"
#include "console/register_words.h"
#include "drv/minta/denc/denc.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_v/decoder_mem_map.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/mpeg_v_still.h"
#include "drv/minta/osd/hal_osd.h"
#include "mw/db/settings.h"
#include "platform/chip_regs/osd.h"
#include "platform/chip_regs/video.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/cursor_region.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/vela/vela.h"

namespace
{

const char ARGUMENT_ERROR[] = "Incorrect number of arguments was specified\n\r";
const char ADDRESS_ERROR[] = "Invalid address specified\n";
constexpr int AUDIO_CLOCK_POLLS = 50;
constexpr uint32_t DISPLAY_MODE_PICTURE = 0xE; ///< bits 1-3
constexpr uint32_t DISPLAY_MODE_OWN = 0xFFFF;  ///< what the background colour keeps
constexpr uint32_t BYTES_PER_LINE = 16;
constexpr int ICON_SIZE = 20;
constexpr uint8_t VOLUME_BAR_COLOUR = 3;

const char *const video_help_table[] = {
    "clip [addr len]   - play video clip    ",
    "dreg              - display all regs   ",
    "help              - display help menu  ",
    "ini5 <0|1>        - set letterbox flag ",
    "ini6 <0|1>        - set 16x9 flag      ",
    "ini7 <val>        - set # vbi lines    ",
    "inid              - disp init values   ",
    "inin              - init NTSC mode     ",
    "inip              - init PAL mode      ",
    "init              - re-init video core ",
    "play              - play video         ",
    "read <addr>       - read register      ",
    "soff              - turn sync off      ",
    "son               - turn sync on       ",
    "spd [x y addr len]- display sp         ",
    "spoff             - sp off             ",
    "stop              - video stop         ",
    "ver               - disp ucode version ",
    "writ <addr val>   - write register     ",
    "wstc <b32-1 b0>   - write STC          ",
    nullptr,
};

// ---- Register dump

/// Where an entry of the dump stands on its line.
enum class dump_end : uint8_t { Blanks, CrLf, LfCr };

constexpr uint32_t STC_HIGH_ENTRY = VID_REG_STC_HIGH;
constexpr uint32_t STC_BIT0_ENTRY = VID_REG_STC_LOW;

const struct {
    const char *label;
    uint32_t number;
    dump_end end;
} DUMPED[] = {
    {"Video Control", 0x140, dump_end::Blanks},   {"Video Mode", 0x141, dump_end::CrLf},
    {"STC Bits 32:1", 0x142, dump_end::Blanks},   {"STC Bit  0", 0x143, dump_end::CrLf},
    {"FIFO Data", 0x146, dump_end::Blanks},       {"FIFO Status", 0x147, dump_end::CrLf},
    {"Command Data", 0x149, dump_end::Blanks},    {"Command Status", 0x14A, dump_end::CrLf},
    {"Command Address", 0x14B, dump_end::Blanks}, {"I Store Address", 0x14C, dump_end::CrLf},
    {"I Store Data", 0x14D, dump_end::Blanks},    {"Display Control", 0x151, dump_end::LfCr},
    {"Interrupt Stat", 0x152, dump_end::Blanks},  {"Interrupt Mask", 0x153, dump_end::CrLf},
    {"Display Mode", 0x154, dump_end::Blanks},    {"Transp Delay", 0x155, dump_end::LfCr},
    {"VBI Control", 0x156, dump_end::Blanks},     {"TTX Control", 0x157, dump_end::CrLf},
    {"Display Border", 0x158, dump_end::Blanks},  {"Cursor Control", 0x15A, dump_end::LfCr},
    {"RB Threshold", 0x15B, dump_end::CrLf},      {"Still Bgnd Cntl", 0x15C, dump_end::LfCr},
    {"PTS Delta", 0x15E, dump_end::CrLf},         {"PTS Control", 0x15F, dump_end::Blanks},
    {"I-Store W-Prot", 0x165, dump_end::CrLf},    {"Clip Queue Addr", 0x167, dump_end::Blanks},
    {"Clip Queue Len", 0x168, dump_end::CrLf},    {"User Data Base", 0x16B, dump_end::Blanks},
    {"VBI Base", 0x16C, dump_end::CrLf},          {"Rate Buff Base", 0x16F, dump_end::Blanks},
    {"MEM Address", 0x170, dump_end::CrLf},       {"MEM Data", 0x171, dump_end::Blanks},
    {"MEM Control", 0x172, dump_end::CrLf},       {"Clip Work Addr", 0x173, dump_end::Blanks},
    {"Clip Work Len", 0x174, dump_end::CrLf},     {"Segment 0", 0x175, dump_end::Blanks},
    {"Segment 1", 0x176, dump_end::CrLf},         {"Segment 2", 0x177, dump_end::Blanks},
    {"Segment 3", 0x178, dump_end::CrLf},         {"Frame Buff Base", 0x179, dump_end::Blanks},
    {"Cursor Position", 0x17A, dump_end::CrLf},   {"Scale Size", 0x17B, dump_end::Blanks},
    {"Crop Size", 0x17C, dump_end::CrLf},         {"Scale Border", 0x17D, dump_end::Blanks},
    {"Crop Offset", 0x17E, dump_end::CrLf},       {"Rate Buff Size", 0x17F, dump_end::CrLf},
};
static_assert(std::size(DUMPED) == 46);

// ---- Reading the numbers

uint32_t &field_of(uint32_t decoder_memory::*field)
{
    return decoder_mem_map.*field;
}

/// "ini5", "ini6", "ini7": a field with its own usage line.
template <uint32_t decoder_memory::*field>
void set_field_with_usage(const char *text, const char *usage)
{
    unsigned long value;
    if (menu_read_numbers(text, "%lx", &value))
        field_of(field) = static_cast<uint32_t>(value);
    else
        menu_usage_error(usage);
}

template <uint32_t decoder_memory::*field>
void set_field(const char *text)
{
    unsigned long value;
    if (menu_read_numbers(text, "%lx", &value))
        field_of(field) = static_cast<uint32_t>(value);
    else
        kernel::printf("%s", ARGUMENT_ERROR);
}

// ---- Decoder and encoders

void print_clock(const char *high_format, const char *bit0_format, uint32_t high, uint32_t bit0)
{
    kernel::printf(high_format, static_cast<unsigned long>(high));
    kernel::printf(bit0_format, static_cast<unsigned long>(bit0));
}

void show_fields(const char *)
{
    const decoder_memory &map = decoder_mem_map;
    const struct {
        const char *label;
        uint32_t value;
    } rows[] = {
        {"pal_mode  (4)", map.pal_mode},   {"letterbox (5)", map.letterbox},
        {"mode_16x9 (6)", map.mode_16x9},  {"num vbi l (7)", map.vbi_lines},
        {"start_addr(8)", map.start_addr}, {"mem_size  (9)", map.mem_size},
        {"alt_mcode (b)", map.alt_mcode},  {"denc flag (c)", map.internal_denc},
    };
    for (const auto &row : rows)
        kernel::printf("%s= 0x%08lx\r\n", row.label, static_cast<unsigned long>(row.value));
}

void set_standard(int mode, const char *failure)
{
    denc_init();
    if (denc_setstat(mode) != 0)
        kernel::printf("%s", failure);
}

void init_ntsc(const char *)
{
    decoder_mem_map.pal_mode = 0;
    set_standard(DENC_NTSC, "denc_setstat() for NTSC mode failed(int denc)\n\r");
    mpeg_v_hw_reinit();
}

void init_pal(const char *)
{
    if (decoder_mem_map.pal_mode != 1 && decoder_mem_map.pal_mode != 2)
        decoder_mem_map.pal_mode = 1;
    set_standard(DENC_PAL, "denc_setstat() for PAL mode failed(int denc)\n\r");
    mpeg_v_hw_reinit();
}

/// Unlike mpeg_v_hw_reinit(), with interrupts enabled and Display Control not kept.
void init_core(const char *)
{
    if (decoder_mem_map.pal_mode != 0) {
        decoder_mem_map.pal_mode = 1;
        set_standard(DENC_PAL, "denc_setstat() for PAL mode failed\n\r");
    } else {
        set_standard(DENC_NTSC, "denc_setstat() for NTSC mode failed\n\r");
    }
    if (mpeg_v_hw_init(&decoder_mem_map) != 0)
        kernel::printf("mpeg_v_hw_init() failed\n\r");
    if (mpeg_v_hw_vid_play() != 0)
        kernel::printf("mpeg_v_hw_init() failed\n\r");
}

template <int (*operation)()>
void run_or_say(const char *failure)
{
    if (operation() != 0)
        kernel::printf("%s", failure);
}

void read_register(const char *text)
{
    menu_read_register(
        text,
        [](uint32_t number, uint32_t *value) { return mpeg_v_hw_access_reg(number, value, 1); },
        "Usage: v read <addr>  ie. v read 0x140\r\n");
}

void write_register(const char *text)
{
    menu_write_register(text, mpeg_v_hw_write_reg,
                        "Usage: v writ <addr value>  ie. v writ 0x140 0x0000A01B\r\n");
}

void write_stc(const char *text)
{
    unsigned long high, bit0;
    if (!menu_read_numbers(text, "%lx %lx", &high, &bit0)) {
        menu_usage_error("Usage: v wstc <bits 32-1 bit 0>  ie. v wstc 0x0308A5B1 1\r\n");
        return;
    }
    const mpeg_v_clock stc{static_cast<uint32_t>(high), static_cast<uint32_t>(bit0)};
    mpeg_v_hw_write_stc(&stc);
}

void write_pts(const char *text)
{
    unsigned long high, bit0;
    if (!menu_read_numbers(text, "%lx %lx", &high, &bit0)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    kernel::printf("calling mpeg_v_hw_write_pts() with following args\n\r");
    kernel::printf("%lx %lx\n\r", high, bit0);
    const mpeg_v_clock pts{static_cast<uint32_t>(high), static_cast<uint32_t>(bit0)};
    mpeg_v_hw_write_pts(&pts);
}

void show_version(const char *)
{
    uint32_t version = 0;
    if (mpeg_v_get_microcode_version(&version) == 0)
        kernel::printf("Standard video microcode version: 0x%04lx\r\n",
                       static_cast<unsigned long>(version));
    else
        kernel::printf("Standard video microcode version: not available\r\n");
}

void show_times(const char *)
{
    mpeg_v_clock video{};
    mpeg_v_hw_read_stc(&video);
    mpeg_a_clock audio{};
    if (mpeg_a_hw_read_stc(&audio, AUDIO_CLOCK_POLLS) == 0)
        print_clock("ASTC bits 32_1  =0x%08lx\n\r", "ASTC bit 0      =0x%1lx\n\r", audio.high,
                    audio.bit0);
    else
        kernel::printf("mpeg_a_hw_read_stc() failed\n\r");
    print_clock("VSTC bits 32_1  =0x%08lx\n\r", "VSTC bit 0      =0x%1lx\n\r", video.high,
                video.bit0);
}

void show_stc(const char *)
{
    kernel::printf("      Use 'v dreg' instead to read the STC\n");
    mpeg_v_clock stc{};
    mpeg_v_hw_read_stc(&stc);
    print_clock("STC bits 32_1  =0x%08lx\n\r", "STC bit  0     =0x%1lx\n\r", stc.high, stc.bit0);
}

void set_background(const char *text)
{
    long red, green, blue;
    if (!menu_read_numbers(text, "%ld %ld %ld", &red, &green, &blue)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    uint8_t y, cb, cr;
    mpeg_v_rgb_to_ycbcr(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                        static_cast<uint8_t>(blue), &y, &cb, &cr);
    uint32_t mode = 0;
    mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &mode, 1);
    mode = (mode & DISPLAY_MODE_OWN) | uint32_t(y) << VID_MODE_BACKGROUND_Y_SHIFT |
           uint32_t(cr & 0xF) << VID_MODE_BACKGROUND_CR_SHIFT |
           uint32_t(cb & 0xF) << VID_MODE_BACKGROUND_CB_SHIFT;
    mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &mode, 0);
}

void set_picture_mode(const char *text)
{
    long mode;
    if (!menu_read_numbers(text, "%ld", &mode)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    if (mode != 0 && mode != 1 && mode != 7) {
        kernel::printf("Incorrect display mode was entered\n\r");
        return;
    }
    uint32_t value = 0;
    mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &value, 1);
    value = (value & ~DISPLAY_MODE_PICTURE) | uint32_t(mode) << 1;
    mpeg_v_hw_access_reg(VID_REG_DISPLAY_MODE, &value, 0);
}

void contrast(const char *text)
{
    long level, steps[4];
    if (!menu_read_numbers(text, "%ld %ld %ld %ld %ld", &level, &steps[0], &steps[1], &steps[2],
                           &steps[3])) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    drv_denc_contrast_control(static_cast<uint8_t>(level), int(steps[0]), int(steps[1]),
                              int(steps[2]), int(steps[3]));
}

// ---- Memory, through the address map: a range that is nothing, wraps or straddles is refused

/// Whether [address, address + count) all lies in one region of `kind` (any region when
/// SYS_ADDRESS_NOTHING); a count of 0 lies nowhere.
bool lies_in(uint32_t address, unsigned long count, sys_address_kind kind)
{
    const sys_address_kind found = sysAddressKind(address, static_cast<uint32_t>(count));
    return count > 0 &&
           (kind == SYS_ADDRESS_NOTHING ? found != SYS_ADDRESS_NOTHING : found == kind);
}

/// "mems": fills take chip memory only.
void fill_memory(const char *text)
{
    unsigned long address, value, length;
    if (!menu_read_numbers(text, "%lx %lx %lx", &address, &value, &length)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    if (length == 0)
        return;
    if (!lies_in(static_cast<uint32_t>(address), length, SYS_ADDRESS_CHIP_MEMORY)) {
        kernel::printf("%s", ADDRESS_ERROR);
        return;
    }
    for (unsigned long i = 0; i < length; ++i)
        sysAddressWrite(static_cast<uint32_t>(address + i), 1, value & 0xFF);
}

void end_dump_line(unsigned long done)
{
    if (done % BYTES_PER_LINE == 0)
        kernel::printf("\n");
}

/// "wmemn": one value into count bytes, each read back; a fill, so chip memory only.
void write_memory_bytes(const char *text)
{
    unsigned long address, value;
    long count;
    if (!menu_read_numbers(text, "%lx %ld %lx", &address, &count, &value)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    if (count <= 0)
        return;
    if (!lies_in(static_cast<uint32_t>(address), static_cast<unsigned long>(count),
                 SYS_ADDRESS_CHIP_MEMORY)) {
        kernel::printf("%s", ADDRESS_ERROR);
        return;
    }
    for (long i = 0; i < count; ++i) {
        const uint32_t at = static_cast<uint32_t>(address + static_cast<unsigned long>(i));
        sysAddressWrite(at, 1, value & 0xFF);
        kernel::printf("%02x", unsigned(sysAddressRead(at, 1)));
        end_dump_line(static_cast<unsigned long>(i) + 1);
    }
}

void read_memory(const char *text)
{
    unsigned long address;
    long count;
    if (!menu_read_numbers(text, "%lx %ld", &address, &count)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    if (count <= 0)
        return;
    if (!lies_in(static_cast<uint32_t>(address), static_cast<unsigned long>(count),
                 SYS_ADDRESS_NOTHING)) {
        kernel::printf("%s", ADDRESS_ERROR);
        return;
    }
    for (long i = 0; i < count; ++i) {
        const uint32_t at = static_cast<uint32_t>(address + static_cast<unsigned long>(i));
        kernel::printf("%02x", unsigned(sysAddressRead(at, 1)));
        end_dump_line(static_cast<unsigned long>(i) + 1);
    }
}

void write_memory(const char *text)
{
    unsigned long address, value;
    if (!menu_read_numbers(text, "%lx %lx", &address, &value)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    if (!lies_in(static_cast<uint32_t>(address), 1, SYS_ADDRESS_NOTHING)) {
        kernel::printf("%s", ADDRESS_ERROR);
        return;
    }
    sysAddressWrite(static_cast<uint32_t>(address), 1, value & 0xFF);
}

// ---- Cursor plane

/// Register 0x16E after selecting `which` in 0x16D: 0 the control block's base, 1 the bitmap's.
uint32_t cursor_base(uint32_t which)
{
    mpeg_v_hw_write_reg(OSD_REG_INDEX, which);
    return mpeg_v_hw_read_reg(OSD_REG_DATA);
}

void set_cursor_base(uint32_t which, const char *text)
{
    unsigned long address;
    if (!menu_read_numbers(text, "%lx", &address)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    mpeg_v_hw_write_reg(OSD_REG_INDEX, which);
    mpeg_v_hw_write_reg(OSD_REG_DATA, static_cast<uint32_t>(address));
}

void show_cursor_bases(const char *)
{
    kernel::printf("Cursor control block base address = 0x%08lx\n",
                   static_cast<unsigned long>(cursor_base(OSD_CURSOR_BLOCK)));
    kernel::printf("Cursor bitmap base address = 0x%08lx\n",
                   static_cast<unsigned long>(cursor_base(OSD_CURSOR_PIXELS)));
}

/// The attribute planes: three bit planes 4 bytes apart from byte 96 of the control block.
constexpr uint32_t ATTRIBUTE_PLANE_STEP = 4;
constexpr uint32_t ATTRIBUTE_SPAN = 2 * ATTRIBUTE_PLANE_STEP + 2;

void set_cursor_attribute(const char *text)
{
    long index, attribute;
    if (!menu_read_numbers(text, "%ld %ld", &index, &attribute)) {
        kernel::printf("Incorrect number of arguments was specified[ex : v atrset 2 5]\n\r");
        return;
    }
    if (attribute < 0 || attribute > 7)
        return;
    if (index < 0 || index > 15) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    const uint32_t block = cursor_base(OSD_CURSOR_BLOCK);
    const uint64_t first = uint64_t(block) + OSD_BLOCK_CURSOR_ATTRIBUTES;
    if (first + ATTRIBUTE_SPAN > (uint64_t(1) << 32) ||
        !lies_in(static_cast<uint32_t>(first), ATTRIBUTE_SPAN, SYS_ADDRESS_NOTHING)) {
        kernel::printf("%s", ADDRESS_ERROR);
        return;
    }
    const uint32_t byte = static_cast<uint32_t>(first) + (index >= 8 ? 1 : 0);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (index % 8));
    for (uint32_t plane = 0; plane < 3; ++plane) {
        const uint32_t at = byte + plane * ATTRIBUTE_PLANE_STEP;
        const uint32_t old = sysAddressRead(at, 1);
        const bool set = (attribute >> (2 - plane)) & 1;
        sysAddressWrite(at, 1, set ? old | bit : old & ~uint32_t(bit));
    }
}

hal_osd_region *graphics_region()
{
    return br_region_chain_ptr ? br_region_chain_ptr->front : nullptr;
}

void switch_plane(const char *text, int (*operation)(hal_osd_region *), const char *const lines[3])
{
    long plane;
    if (!menu_read_numbers(text, "%ld", &plane) || plane < 1 || plane > 3) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    hal_osd_region *region = plane == 3 ? cur_region_get() : graphics_region();
    if (operation(region) == -1)
        kernel::printf("%s", lines[plane - 1]);
}

void enable_plane(const char *text)
{
    static const char *const LINES[3] = {"Graphic Region enable(activate) failed!\n",
                                         "Still Region enable(activate) failed!\n",
                                         "Cursor Region enable(activate) failed!\n"};
    switch_plane(text, hal_osd_activate_region, LINES);
}

void disable_plane(const char *text)
{
    static const char *const LINES[3] = {"Graphic Region disable(deactivate) failed!\n",
                                         "Still Region disable(deactivate) failed!\n",
                                         "Cursor Region disable(deactivate) failed!\n"};
    switch_plane(text, hal_osd_deactivate_region, LINES);
}

void create_cursor_region(const char *text)
{
    long top, bottom, left, right, colour;
    if (!menu_read_numbers(text, "%ld %ld %ld %ld %ld", &top, &bottom, &left, &right, &colour)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    // A region that cannot be had ends the command there; the UI keeps drawing into its own.
    cur_region_make({int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)},
                    static_cast<uint8_t>(colour));
}

void fill_cursor_region(const char *text)
{
    unsigned long colour;
    long top, bottom, left, right;
    if (!menu_read_numbers(text, "%lx %ld %ld %ld %ld", &colour, &top, &bottom, &left, &right)) {
        kernel::printf("%s", ARGUMENT_ERROR);
        return;
    }
    kernel::printf(
        "Fill color in the region of Cursor region!(color : %08lx region:%ld,%ld,%ld,%ld)\n",
        colour, top, bottom, left, right);
    const hal_osd_rect rect{int32_t(left), int32_t(right), int32_t(top), int32_t(bottom)};
    hal_osd_fill_region(cur_region_get(), static_cast<uint32_t>(colour), &rect);
}

/// Clears x 0-240, y 0-40 and draws the icon at x 0-40, y 0-20, each pixel doubled. The driver
/// draws nothing for a rectangle outside the region.
void draw_volume_icon(const Vela_Bitmap &icon)
{
    hal_osd_region *region = cur_region_get();
    const hal_osd_rect clear{0, 240, 0, 40};
    hal_osd_fill_region(region, 0, &clear);
    uint8_t doubled[ICON_SIZE * ICON_SIZE];
    for (int i = 0; i < ICON_SIZE * ICON_SIZE; ++i)
        doubled[i] = static_cast<uint8_t>((icon.data[i] & 0xF) << 4 | (icon.data[i] & 0xF));
    const hal_osd_rect rect{0, 2 * ICON_SIZE, 0, ICON_SIZE};
    const void *sources[2] = {doubled, nullptr};
    hal_osd_blit_m2s(region, ICON_SIZE, &rect, sources);
}

void draw_volume(int32_t bar_start)
{
    draw_volume_icon(cursor_icon_speaker);
    const int volume = get_volume();
    kernel::printf("volume level = %d\n", volume);
    const hal_osd_rect bar{46, bar_start + 2 * volume, 3, 17};
    hal_osd_fill_region(cur_region_get(), VOLUME_BAR_COLOUR, &bar);
}

// ---- The words

void ini5(const char *text)
{
    set_field_with_usage<&decoder_memory::letterbox>(text, "Usage: v ini5 <0|1>  ie. v ini5 1\r\n");
}

void ini6(const char *text)
{
    set_field_with_usage<&decoder_memory::mode_16x9>(text, "Usage: v ini6 <0|1>  ie. v ini6 1\r\n");
}

void ini7(const char *text)
{
    set_field_with_usage<&decoder_memory::vbi_lines>(
        text, "Usage: v ini7 <no. VBI Lines>  ie. v ini7 0x10\r\n");
}

struct video_word {
    const char *word;
    bool noted; ///< prints the removal note first
    void (*action)(const char *rest);
};

const video_word WORDS[] = {
    {"help", false, [](const char *) { video_menu_help(); }},
    {"clip1", false, [](const char *) { video_show_still_picture(1); }},
    {"dreg", false, [](const char *) { video_dump_regs(); }},
    {"ini5", false, ini5},
    {"ini6", false, ini6},
    {"ini7", false, ini7},
    {"inid", false, show_fields},
    {"inin", false, init_ntsc},
    {"inip", false, init_pal},
    {"init", false, init_core},
    {"hwinit", false, [](const char *) { mpeg_v_hw_reinit(); }},
    {"play", false,
     [](const char *) { run_or_say<mpeg_v_hw_vid_play>("mpeg_v_hw_vid_play() failed\r\n"); }},
    {"read", false, read_register},
    {"soff", false, [](const char *) { mpeg_v_sync_off(); }},
    {"son", false, [](const char *) { mpeg_v_sync_on(); }},
    {"spoff", false, [](const char *) { run_or_say<mpeg_v_sp_off>("mpeg_v_sp_off() failed\r\n"); }},
    {"stop", false,
     [](const char *) { run_or_say<mpeg_v_hw_vid_stop>("mpeg_v_hw_vid_stop() failed\r\n"); }},
    {"ver", false, show_version},
    {"writ", false, write_register},
    {"wstc", false, write_stc},
    {"abor", true,
     [](const char *) { run_or_say<mpeg_v_hw_vid_abort>("mpeg_v_hw_vid_abort() failed\n\r"); }},
    {"bkc", true, set_background},
    {"blnk", true, [](const char *) { mpeg_v_hw_vid_blank(); }},
    {"time", true, show_times},
    {"buff", true, [](const char *) { mpeg_v_print_buffers(); }},
    {"ini4", true, set_field<&decoder_memory::pal_mode>},
    {"ini8", true, set_field<&decoder_memory::start_addr>},
    {"ini9", true, set_field<&decoder_memory::mem_size>},
    {"inib", true, set_field<&decoder_memory::alt_mcode>},
    {"inic", true, set_field<&decoder_memory::internal_denc>},
    {"mems", true, fill_memory},
    {"pict", true, set_picture_mode},
    {"rtim", true, show_stc},
    {"show", true, [](const char *) { mpeg_v_hw_vid_unblank(); }},
    {"wpts", true, write_pts},
    {"crepln", false, create_cursor_region},
    {"enapln", false, enable_plane},
    {"displn", false, disable_plane},
    {"filclr", false, fill_cursor_region},
    {"volmt", false, [](const char *) { draw_volume_icon(cursor_icon_mute); }},
    {"volup", false, [](const char *) { draw_volume(86); }},
    {"voldn", false, [](const char *) { draw_volume(6); }},
    {"dcur", false, show_cursor_bases},
    {"wcurcb", false, [](const char *text) { set_cursor_base(OSD_CURSOR_BLOCK, text); }},
    {"wcurbb", false, [](const char *text) { set_cursor_base(OSD_CURSOR_PIXELS, text); }},
    {"wmemn", false, write_memory_bytes},
    {"atrset", false, set_cursor_attribute},
    {"rmem", false, read_memory},
    {"wmem", false, write_memory},
    {"contcon", false, contrast},
};

} // namespace

void video_menu_help()
{
    dbg_print_menu_help("-Video Menu----------------------------", video_help_table, "\r\n",
                        "\r\n");
}

void video_dump_regs()
{
    mpeg_v_clock stc{};
    mpeg_v_hw_read_stc(&stc);
    for (const auto &entry : DUMPED) {
        const unsigned long value = entry.number == STC_HIGH_ENTRY   ? stc.high
                                    : entry.number == STC_BIT0_ENTRY ? stc.bit0
                                                                     : sysDcrGet(entry.number);
        kernel::printf(entry.number == STC_BIT0_ENTRY ? "%-15s(0x%03lX) = 0x%1lx"
                                                      : "%-15s(0x%03lX) = 0x%08lx",
                       entry.label, static_cast<unsigned long>(entry.number), value);
        kernel::printf("%s", entry.end == dump_end::Blanks ? "    "
                             : entry.end == dump_end::CrLf ? "\r\n"
                                                           : "\n\r");
    }
}

int video_debug_menu(const char *argument)
{
    for (const video_word &row : WORDS) {
        const size_t length = std::strlen(row.word);
        if (std::strncmp(argument, row.word, length) != 0)
            continue;
        if (row.noted) {
            kernel::printf("NOTE: This command is targetted for removal in the future\n");
            kernel::printf("      Notify your FAE if you require this command\n");
        }
        row.action(argument + length);
        return 0;
    }
    kernel::printf("Unknown video command\r\n");
    return -1;
}
