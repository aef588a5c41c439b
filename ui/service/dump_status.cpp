// The serial dump's status words on the front display, and its log on the screen.
#include "ui/service/dump_status.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "drv/minta/front/front.h"
#include "ui/vela/vela.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// ---- The log

constexpr int32_t LOG_X = 171;
constexpr int32_t LOG_Y = 263;
constexpr int32_t LOG_W = 291;
constexpr int32_t LOG_H = 306;
constexpr int32_t LOG_DEPTH = 202;
constexpr int32_t LOG_LINE_HEIGHT = 34;
constexpr int32_t LOG_TEXT_OFFSET = 5;
constexpr int32_t LOG_LINES = 9;
constexpr uint8_t LOG_TEXT = 252;

struct {
    Vela_Region *region;
    int line;
    bool line_open; ///< the current line holds text that did not end in a line end
} dump_log;

} // namespace

void serial_dl_fp_status(int code, int number)
{
    static const char *const WORDS[] = {"prog", "data", "fact", "rdyz", "done", "errz"};
    char word[FRONT_DISPLAY_LENGTH + 1] = {};
    if (code >= 0 && code < static_cast<int>(std::size(WORDS)))
        std::snprintf(word, sizeof word, "%s", WORDS[code]);
    else if (code == SERIAL_DL_STATUS_PERCENT)
        std::snprintf(word, sizeof word, "pr%d", number);
    else if (code == SERIAL_DL_STATUS_TIME)
        std::snprintf(word, sizeof word, "t%d", number);
    else if (code == SERIAL_DL_STATUS_OTA)
        std::snprintf(word, sizeof word, "OTA.");
    else if (code == SERIAL_DL_STATUS_ALL)
        std::snprintf(word, sizeof word, "all.");
    else
        return; // nothing to show: the display keeps its word
    drv_front_send_display(word);
}

void serial_dl_log(const char *text)
{
    if (!br_region_chain_ptr)
        return;
    if (!dump_log.region) {
        dump_log.region =
            Vela_GR_Create_Region(LOG_X, LOG_Y, LOG_W, LOG_H, LOG_DEPTH, 0, br_region_chain_ptr);
        if (!dump_log.region)
            return;
        dump_log.region->visible = 1;
        Vela_GR_Draw_Rectangle(dump_log.region, 0, 0, LOG_W, LOG_H, VELA_TRANSPARENT);
    }
    Vela_Region *region = dump_log.region;
    // Each text starts a line of its own: the ninth wraps to the first and clears the log, any
    // other clears its own band.
    if (dump_log.line_open || dump_log.line >= LOG_LINES) {
        dump_log.line_open = false;
        if (++dump_log.line >= LOG_LINES) {
            dump_log.line = 0;
            Vela_GR_Draw_Rectangle(region, 0, 0, LOG_W, LOG_H, VELA_TRANSPARENT);
        }
    }
    const int32_t top = dump_log.line * LOG_LINE_HEIGHT;
    Vela_GR_Draw_Rectangle(region, 0, top, LOG_W, LOG_LINE_HEIGHT, VELA_TRANSPARENT);
    char line[VELA_ALIGN_COPY_BYTES];
    std::snprintf(line, sizeof line, "%.*s", static_cast<int>(std::strcspn(text, "\n")), text);
    Vela_GR_Put_Str_Width(0, top + LOG_TEXT_OFFSET, line, LOG_TEXT, region, VELA_DEFAULT_FONT, 0,
                          LOG_W - 1);
    dump_log.line_open = true;
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}
