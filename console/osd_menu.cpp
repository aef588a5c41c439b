// The console's OSD test menu.
#include "console/osd_menu.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "drv/minta/osd/hal_osd.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/menu/main_menu.h"
#include "ui/vela/vela_screen.h"

namespace
{

/// Whether a dump may read the range: anything that answers there, through the address map.
bool readable(uint32_t address, uint32_t count)
{
    return count == 0 || sysAddressKind(address, count) != SYS_ADDRESS_NOTHING;
}

bool starts(const char *text, const char *word)
{
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// The second word sits at a fixed position behind the first; a shorter line has none there.
const char *second_word(const char *text, size_t position)
{
    return std::strlen(text) >= position ? text + position : "";
}

int on_off(const char *text, size_t position, void (*on)(), void (*off)(), const char *on_line,
           const char *off_line)
{
    const char *word = second_word(text, position);
    if (starts(word, "on")) {
        kernel::printf("%s", on_line);
        on();
        return 0;
    }
    if (starts(word, "off")) {
        kernel::printf("%s", off_line);
        off();
        return 0;
    }
    kernel::printf(" %s on / off error\n", text);
    return -1;
}

void graphics_on()
{
    enable_osd_plane(HAL_OSD_KIND_GRAPHICS);
}

void graphics_off()
{
    disable_osd_plane(HAL_OSD_KIND_GRAPHICS);
}

} // namespace

void osd_menu_help()
{
    static const char *const LINES[] = {"osd help\n", "video on\n", "video off\n", "osd on\n",
                                        "osd off\n",  "img on\n",   "img off\n",   "pm addr\n",
                                        "color1\n",   "color2\n",   "color3\n",    "clear\n",
                                        "rect [nn]\n"};
    for (const char *line : LINES)
        kernel::printf("%s", line);
}

void osd_debug_peek(const char *text)
{
    char *end;
    const unsigned long address = std::strtoul(text, &end, 16);
    const char *count_text = end;
    const long count = std::strtol(count_text, &end, 10);
    if (end == text || end == count_text || count < 0 ||
        !readable(static_cast<uint32_t>(address), static_cast<uint32_t>(count))) {
        kernel::printf("wrong parameters\n");
        return;
    }
    for (long i = 0; i < count; ++i) {
        if (i > 0 && i % 8 == 0)
            kernel::printf("\n");
        kernel::printf("%02x ", unsigned(sysAddressRead(static_cast<uint32_t>(address + i), 1)));
    }
    kernel::printf("\n");
}

int osd_debug_menu(const char *text)
{
    if (!text || text[0] == 0 || text[0] == ' ' || starts(text, "help")) {
        osd_menu_help();
        return 0;
    }
    if (starts(text, "video"))
        return on_off(text, 6, enable_video_plane, disable_video_plane, "enable_video_plane\n",
                      "disable_video_plane\n");
    if (starts(text, "osd"))
        return on_off(text, 4, graphics_on, graphics_off, "enable_osd_plane\n",
                      "disable_osd_plane\n");
    if (starts(text, "pm")) {
        osd_debug_peek(second_word(text, 3));
        return 0;
    }
    if (starts(text, "banner")) {
        const char *word = second_word(text, 7);
        if (starts(word, "on")) {
            ui_ring_put_key(RC_EXIT);
            ui_ring_put_key(RC_EXIT);
            ui_ring_put_key(RC_INFO);
            return 0;
        }
        if (starts(word, "off")) {
            ui_ring_put_key(RC_EXIT);
            return 0;
        }
        kernel::printf("on / off error\n");
        return -1;
    }
    if (starts(text, "main")) {
        const char *word = second_word(text, 5);
        if (starts(word, "show")) {
            main_menu_show();
            return 0;
        }
        if (starts(word, "hide")) {
            main_menu_hide();
            return 0;
        }
        kernel::printf("show / hide error\n");
        return -1;
    }
    const struct {
        const char *word;
        int first;
    } COLOURS[] = {{"color1", 0}, {"color2", 100}, {"color3", 200}};
    for (const auto &c : COLOURS)
        if (starts(text, c.word)) {
            Vela_GR_Test_Palette(c.first);
            return 0;
        }
    if (starts(text, "clear")) {
        Vela_GR_Test_Delete();
        return 0;
    }
    if (starts(text, "rect")) {
        char *end;
        long number = std::strtol(text + 4, &end, 10);
        if (end == text + 4)
            number = 1;
        kernel::printf("num=%d\n", static_cast<int>(number));
        Vela_GR_Test_Fill(static_cast<uint8_t>(number & 0xFF));
        return 0;
    }
    kernel::printf("osd command error: %s\n", text);
    return -1;
}
