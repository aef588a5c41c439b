// The console word "debug".
#include "console/debug_switch.h"

#include "drv/common/util/cmd_text.h"
#include "platform/kernel/kernel.h"

namespace
{

struct module_switch {
    const char *word;
    const char *label; ///< in the status list; null for none
    uint32_t mask;
};

/// In the order of the status list. No word begins with another, so any order matches alike.
constexpr module_switch MODULES[] = {
    {"all", nullptr, DBG_SWITCH_ALL},
    {"flash", "flash", DBG_SWITCH_FLASH},
    {"eeprom", "eeprom", DBG_SWITCH_EEPROM},
    {"tuner", "tuner", DBG_SWITCH_TUNER},
    {"phone", "phone", DBG_SWITCH_PHONE},
    {"usb", "usb", DBG_SWITCH_USB},
    {"ci", "ci", DBG_SWITCH_CI},
    {"psi", "psi", DBG_SWITCH_PSI},
    {"timer", "timer", DBG_SWITCH_TIMER},
    {"scan", "scan", DBG_SWITCH_SCAN},
    {"ch", "ch", DBG_SWITCH_CH},
    {"db", "db", DBG_SWITCH_DB},
    {"popup", "popup", DBG_SWITCH_POPUP},
    {"osd", "osd", DBG_SWITCH_OSD},
    {"demux", "demux", DBG_SWITCH_DEMUX},
    {"ipcom", "ipcom", DBG_SWITCH_IPCOM},
    {"key", "key", DBG_SWITCH_KEY},
    {"front", "front", DBG_SWITCH_FRONT},
    {"ps2", "ps2", DBG_SWITCH_PS2},
    {"irkbd", "irkeyboard", DBG_SWITCH_IRKEYBOARD},
    {"memory", "mem", DBG_SWITCH_MEM},
    {"power", "power", DBG_SWITCH_POWER},
    {"cmos", "cmos", DBG_SWITCH_CMOS},
    {"rec", "recovery", DBG_SWITCH_RECOVERY},
    {"error", "error", DBG_SWITCH_ERROR},
};

int change_switch(const module_switch &module, const char *text)
{
    // Any one character separates the two words, but the text may also end with the first.
    const char *state = text + std::strlen(module.word);
    if (*state != '\0')
        ++state;

    if (starts_with(state, "on")) {
        dbg_switch_on(module.mask);
    } else if (starts_with(state, "off")) {
        dbg_switch_off(module.mask);
    } else {
        kernel::printf("on / off error\n");
        return -1;
    }
    kernel::printf("dbg %s\n", text);
    return 0;
}

} // namespace

int dbg_switch_command(const char *text)
{
    if (asks_for_help(text)) {
        dbg_switch_show();
        return -1;
    }
    for (const module_switch &module : MODULES) {
        if (starts_with(text, module.word))
            return change_switch(module, text);
    }
    kernel::printf("dbg error: %s\n", text);
    return -1;
}

void dbg_switch_on(uint32_t mask)
{
    dbg_switches |= mask;
}

void dbg_switch_off(uint32_t mask)
{
    dbg_switches &= ~mask;
}

int dbg_switch_get(uint32_t mask)
{
    return (dbg_switches & mask) != 0;
}

void dbg_switch_show()
{
    kernel::printf("dbg all\n");
    for (const module_switch &module : MODULES) {
        if (module.label)
            kernel::printf("dbg %s: %d\n", module.label, dbg_switch_get(module.mask));
    }
}
