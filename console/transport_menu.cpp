// The console's transport menu.
#include "console/transport_menu.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "console/console_line.h"
#include "console/help.h"
#include "drv/minta/av/av.h"
#include "drv/minta/xp/xp_config.h"
#include "drv/minta/xp/xp_dcr.h"
#include "platform/chip_regs/xp.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t XP0 = 0;
constexpr int MAX_TOKENS = 8;

const char *const transport_help_table[] = {
    "cf disp            - Display Config    ",
    "cf set TSCP <val>  - Set TSCP Value    ",
    "cf set TSSM <val>  - Set TSSM Value    ",
    "disp <PAT|PMT>     - Display PSI Table ",
    "start aud <PID>    - Start Aud Acquire ",
    "start vid <PID>    - Start Vid Acquire ",
    "start pcr <PID>    - Start PCR Acquire ",
    "start <PAT|PMT>    - Acquire PSI Table ",
    "stop <aud|vid|pcr> - Stop PID Acquire  ",
    "stop <PAT|PMT>     - Stop PSI Acquire  ",
    "pcr  delay <val>   - Set PCR Delay     ",
    "stat disp          - Display FE Status ",
    "stat clear         - Clear FE Status   ",
    "help               - Display Help      ",
    nullptr,
};

const struct {
    int word;
    uint32_t mask;
    const char *label;
} CONFIG_FIELDS[] = {
    {0, XP_CONFIG_DE, "DE   - Descrambling Enabled   "},
    {0, XP_CONFIG_VPU, "VPU  - Video Unloader Enabled "},
    {0, XP_CONFIG_APU, "APU  - Audio Unloader Enabled "},
    {0, XP_CONFIG_TSTOE, "TSTOE- Stream Time-Out Enable "},
    {0, XP_CONFIG_TSCP, "TSCP - Clock Polarity         "},
    {0, XP_CONFIG_TSDP, "TSDP - Data Polarity          "},
    {0, XP_CONFIG_TSSP, "TSSP - Packet Start Polarity  "},
    {0, XP_CONFIG_TSEP, "TSEP - Data Error Polarity    "},
    {0, XP_CONFIG_TSVP, "TSVP - Data Enable Polarity   "},
    {0, XP_CONFIG_TSSM, "TSSM - Packet Start Mode      "},
    {0, XP_CONFIG_SYNCD, "SYNCD- Sync Lost Bytes        "},
    {0, XP_CONFIG_BB, "BB   - Byte/Bit Data Mode     "},
    {0, XP_CONFIG_SYNCL, "SYNCL- Sync Lock Bytes        "},
    {0, XP_CONFIG_VED, "VED  - Video Error Disable    "},
    {0, XP_CONFIG_MWE, "MWE  - Match Word Enable      "},
    {0, XP_CONFIG_SA, "SA   - Section Alignment      "},
    {0, XP_CONFIG_ATSED, "ATSED- Audio Str Error Disable"},
    {0, XP_CONFIG_ATBD, "ATBD - Audio Time Base Disable"},
    {0, XP_CONFIG_ACCD, "ACCD - Audio CC Disable       "},
    {0, XP_CONFIG_VTSED, "VTSED- Video Str Error Disable"},
    {0, XP_CONFIG_VTBD, "VTBD - Video Time Base Disable"},
    {0, XP_CONFIG_VCCD, "VCCD - Video CC Disable       "},
    {0, XP_CONFIG_INSEL, "INSEL- Transport Input Select "},
    {0, XP_CONFIG_SBE, "SBE  - Sync Bypass Enable     "},
    {0, XP_CONFIG_PBE, "PBE  - Parser Bypass Enable   "},
    {0, XP_CONFIG_SE, "SE   - Transport Sync Enable  "},
    {0, XP_CONFIG_SDOP, "SDOP - Sync Disable on Bounds "},
    {1, XP_CONFIG_QPT, "QPT  - Queue Packet Threshold "},
    {1, XP_CONFIG_APT, "APT  - Audio Packet Threshold "},
    {1, XP_CONFIG_VPT, "VPT  - Video Packet Threshold "},
};

const struct {
    int bit;
    const char *line;
} STATUS_BITS[] = {
    {14, "  First PCR                 : %d       "},
    {13, "  Short Packet              : %d     \n"},
    {12, "  Multiple PID Matches      : %d       "},
    {11, "  Queue Packet Overflow     : %d     \n"},
    {10, "  Audio Packet Overflow     : %d       "},
    {9, "  Video Packet Overflow     : %d     \n"},
    {8, "  Trasport Stream error     : %d       "},
    {5, "  Packet Buffer Overflow    : %d     \n"},
    {4, "  Missing Sync              : %d       "},
    {3, "  TS header error           : %d     \n"},
    {2, "  Error Input               : %d       "},
    {1, "  Sync Lost                 : %d     \n"},
    {0, "  Sync Locked               : %d     \n"},
};

uint32_t unmasked_status()
{
    return xp_dcr_read(XP0, XP_REG_FRONTEND_STATUS) & ~xp_dcr_read(XP0, XP_REG_FRONTEND_MASK);
}

bool read_number(const char *token, int *number)
{
    return token && std::sscanf(token, "%d", number) == 1;
}

/// Whether the tokens are exactly these words.
bool are(char *const *tokens, int count, std::initializer_list<const char *> words)
{
    if (count != static_cast<int>(words.size()))
        return false;
    int i = 0;
    for (const char *word : words) {
        if (std::strcmp(tokens[i++], word) != 0)
            return false;
    }
    return true;
}

bool run(char *const *tokens, int count)
{
    if (count == 0)
        return false;
    const char *first = tokens[0];
    const char *second = count > 1 ? tokens[1] : "";
    int number;
    if (std::strcmp(first, "pcr") == 0 && std::strcmp(second, "delay") == 0 && count == 3 &&
        read_number(tokens[2], &number)) {
        cchan_set_stc_offset(number);
        return true;
    }
    if (are(tokens, count, {"cf", "disp"})) {
        xp_debug_show_config();
        return true;
    }
    if (std::strcmp(first, "cf") == 0 && std::strcmp(second, "set") == 0)
        return xp_debug_set_config(count > 2 ? tokens[2] : nullptr,
                                   count > 3 ? tokens[3] : nullptr) == 1;
    if (are(tokens, count, {"stat", "clear"})) {
        xp_debug_clear_fe_status();
        return true;
    }
    if (are(tokens, count, {"stat", "disp"})) {
        xp_debug_show_fe_status();
        return true;
    }
    if (are(tokens, count, {"q", "freelist"}) || are(tokens, count, {"q", "allocate"}) ||
        are(tokens, count, {"q", "locks"}) || are(tokens, count, {"derr"}))
        return true;
    if (are(tokens, count, {"help"})) {
        transport_menu_help();
        return true;
    }
    return false;
}

} // namespace

char *str_to_lower(char *text)
{
    for (char *c = text; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    }
    return text;
}

void xp_debug_show_config()
{
    uint32_t words[XP_CONFIG_WORDS];
    xp_get_config(XP0, words);
    kernel::printf("Transport 0 Configuration Parameters\n");
    for (size_t i = 0; i < std::size(CONFIG_FIELDS); ++i) {
        const auto &field = CONFIG_FIELDS[i];
        const uint32_t value = (words[field.word] & field.mask) >> std::countr_zero(field.mask);
        kernel::printf("  %s = %d%s", field.label, static_cast<int>(value),
                       i % 2 == 0 ? "  " : "\n");
    }
    kernel::printf("\n");
}

int xp_debug_set_config(const char *name, const char *number)
{
    uint32_t words[XP_CONFIG_WORDS];
    xp_get_config(XP0, words);
    int value;
    if (!name || !read_number(number, &value))
        return 0;
    const uint32_t bit = std::strcmp(name, "tscp") == 0   ? XP_CONFIG_TSCP
                         : std::strcmp(name, "tssm") == 0 ? XP_CONFIG_TSSM
                                                          : 0;
    if (bit)
        words[0] = value & 1 ? words[0] | bit : words[0] & ~bit;
    xp_set_config(XP0, words);
    return bit ? 1 : 0;
}

void xp_debug_clear_fe_status()
{
    xp_dcr_write(XP0, XP_REG_FRONTEND_STATUS, unmasked_status());
}

void xp_debug_show_fe_status()
{
    const uint32_t status = unmasked_status();
    kernel::printf("Transport 0 Front End Status: 0x%08lx\n", static_cast<unsigned long>(status));
    for (const auto &bit : STATUS_BITS)
        kernel::printf(bit.line, static_cast<int>(status >> bit.bit & 1));
    kernel::printf("\n");
}

void transport_menu_help()
{
    dbg_print_menu_help("-Transport 0 Menu----------------------", transport_help_table);
}

int transport_debug_menu(const char *argument)
{
    char text[CONSOLE_LINE_SIZE];
    std::snprintf(text, sizeof text, "%s", argument);
    // The text is cut up at its blanks and tabs; a line of more words than any command is none.
    char *tokens[MAX_TOKENS];
    int count = 0;
    bool too_many = false;
    for (char *next = text;;) {
        next += std::strspn(next, " \t");
        if (*next == '\0')
            break;
        if (count == MAX_TOKENS) {
            too_many = true;
            break;
        }
        tokens[count++] = str_to_lower(next);
        next += std::strcspn(next, " \t");
        if (*next != '\0')
            *next++ = '\0';
    }
    if (too_many || !run(tokens, count)) {
        kernel::printf("Unknown transport command\n\r");
        kernel::printf("Type 'x help' for command options and format\n\r");
    }
    return 0;
}
