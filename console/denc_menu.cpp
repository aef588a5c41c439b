// The console's video encoder menu: registers, standards, colour bars and output power.
#include "console/denc_menu.h"

#include <cstdio>
#include <iterator>

#include "console/help.h"
#include "drv/common/util/cmd_text.h"
#include "drv/minta/denc/denc.h"
#include "platform/chip_regs/denc.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint32_t SPR_PVR = 0x11F;
constexpr uint32_t PVR_WITHOUT_SECAM = 0x41810890;
const char ARGUMENT_ERROR[] = "Incorrect number of arguments was specified\n\r";
const char REGISTER_ERROR[] = "Incorrect DENC register number was specified\n\r";

const char *const denc_help_table[] = {
    "reset             - Ext Denc Reset     ", "help              - Display Help       ",
    "dreg              - Int Denc Disp Regs ", "baroff            - Color Bars off     ",
    "read <addr>       - Int Denc Read Reg  ", "baron             - Color Bars on      ",
    "scarton           - Int Denc Scart on  ", "ntsc              - Init to NTSC Mode  ",
    "scartoff          - Int Denc Scart off ", "pal               - Init to PAL Mode   ",
    "switch            - Int Denc Sw output ", "secam             - Init to SECAM Mode ",
    "writ <addr><val>  - Int Denc Write Reg ", nullptr,
};

/// The register labels of one encoder, from "Control 1" on; a label ending in four blanks keeps
/// the next one on its line.
const char *const REGISTER_LABELS[] = {
    "Control 1      (0x%03X)=0x%08lx\n\r", "Reserved 1     (0x%03X)=0x%08lx    ",
    "Control 2      (0x%03X)=0x%08lx\n\r", "Reserved 2     (0x%03X)=0x%08lx    ",
    "Reserved 3     (0x%03X)=0x%08lx\n\r", "Reserver 4     (0x%03X)=0x%08lx    ",
    "Reserved 5     (0x%03X)=0x%08lx\n\r", "CC data        (0x%03X)=0x%08lx    ",
    "CC control     (0x%03X)=0x%08lx\n\r", "TTX request    (0x%03X)=0x%08lx    ",
    "TTX odd        (0x%03X)=0x%08lx\n\r", "TTX even       (0x%03X)=0x%08lx    ",
    "RGB level sh   (0x%03X)=0x%08lx\n\r", "Vid level sh   (0x%03X)=0x%08lx    ",
    "Video scale    (0x%03X)=0x%08lx\n\r",
};
const char *const DENC1_EXTRA_LABELS[] = {
    "Synclock       (0x%03X)=0x%08lx\n\r",
    "Secam1         (0x%03X)=0x%08lx\n\r",
    "Secam2         (0x%03X)=0x%08lx\n\r",
    "DencMux        (0x%03X)=0x%08lx\n\r",
};

bool is_denc_register(uint32_t number)
{
    return (number >= DENC0_DCR_FIRST && number < DENC0_DCR_FIRST + DENC0_DCR_COUNT) ||
           (number >= DENC1_DCR_FIRST && number < DENC1_DCR_FIRST + DENC1_DCR_COUNT);
}

void print_register(const char *label, uint32_t number)
{
    kernel::printf(label, unsigned(number), static_cast<unsigned long>(sysDcrGet(number)));
}

} // namespace

void denc_menu_help()
{
    dbg_print_menu_help("-Denc Menu-----------------------------", denc_help_table);
}

void denc_dump_regs()
{
    for (const uint32_t first : {DENC0_DCR_FIRST, DENC1_DCR_FIRST}) {
        for (uint32_t i = 0; i < std::size(REGISTER_LABELS); ++i)
            print_register(REGISTER_LABELS[i], first + i);
    }
    for (uint32_t i = 0; i < std::size(DENC1_EXTRA_LABELS); ++i)
        print_register(DENC1_EXTRA_LABELS[i], DENC1_REG_SYNCLOCK + i);
}

int denc_read_reg(uint32_t number)
{
    if (!is_denc_register(number)) {
        kernel::printf("%s", REGISTER_ERROR);
        return 0;
    }
    kernel::printf("read 0x%08x from register 0x%08x\n\r", unsigned(sysDcrGet(number)),
                   unsigned(number));
    return 0;
}

int denc_write_reg(uint32_t number, uint32_t value)
{
    if (!is_denc_register(number)) {
        kernel::printf("%s", REGISTER_ERROR);
        return 0;
    }
    sysDcrSet(number, value);
    kernel::printf("written 0x%08x to register 0x%08x\n\r", unsigned(value), unsigned(number));
    return 0;
}

int denc_apply_mode(int mode, const char *name)
{
    denc_init();
    for (int i = 0; i < 2; ++i) {
        if (denc_setstat(mode) != 0)
            kernel::printf("denc_setstat() %s MODE failed\n\r", name);
    }
    denc_init();
    return 0;
}

namespace
{

void read_register(const char *args)
{
    unsigned long number = 0;
    if (std::sscanf(args, "%lx", &number) == 1)
        denc_read_reg(uint32_t(number));
    else
        kernel::printf("%s", ARGUMENT_ERROR);
}

void write_register(const char *args)
{
    unsigned long number = 0, value = 0;
    if (std::sscanf(args, "%lx %lx", &number, &value) == 2)
        denc_write_reg(uint32_t(number), uint32_t(value));
    else
        kernel::printf("%s", ARGUMENT_ERROR);
}

template <int mode, const char *name>
void apply_mode(const char *)
{
    denc_apply_mode(mode, name);
}

void secam(const char *)
{
    if (sysSprGet(SPR_PVR) == PVR_WITHOUT_SECAM)
        kernel::printf("denc_setstat() SECAM not supported on this STB chip\n\r");
    else
        denc_apply_mode(DENC_SECAM, "SECAM");
}

template <uint8_t on>
void power(const char *)
{
    denc_set_power(on);
    kernel::printf(on ? "denc_setstat() DENC_POWER_ON \r\n" : "denc_setstat() DENC_POWER_OFF \r\n");
}

constexpr char BAR_OFF[] = "COLOR BAR OFF";
constexpr char BAR_ON[] = "COLOR_BAR_ON";
constexpr char NTSC[] = "NTSC";
constexpr char PAL[] = "PAL";

/// The first match wins; "ntsc" and "pal" are known by their first three letters.
constexpr shell_word WORDS[] = {
    {"help", 4, [](const char *) { denc_menu_help(); }},
    {"read", 4, read_register},
    {"dreg", 4, [](const char *) { denc_dump_regs(); }},
    {"writ", 4, write_register},
    {"baroff", 6, apply_mode<DENC_COLOR_BAR_OFF, BAR_OFF>},
    {"baron", 5, apply_mode<DENC_COLOR_BAR_ON, BAR_ON>},
    {"ntsc", 3, apply_mode<DENC_NTSC, NTSC>},
    {"pal", 3, apply_mode<DENC_PAL, PAL>},
    {"secam", 5, secam},
    {"off", 3, power<0>},
    {"on", 2, power<1>},
};

} // namespace

int denc_debug_menu(const char *argument)
{
    if (shell_run_word(WORDS, argument))
        return 0;
    kernel::printf("Unknown DENC command\n\r");
    return -1;
}
