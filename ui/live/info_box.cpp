// The information box: transponder, PIDs, signal and the CA systems of a channel.
#include "ui/live/info_box.h"

#include <cstdio>

#include "drv/minta/front/front_key.h"
#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/zapping.h"
#include "mw/tuner/tuner.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/banner.h"
#include "ui/live/live.h"
#include "ui/live/live_text.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Draws a box with the technical data of one channel and keeps it up to date. osd_info_box is the
// entry: it turns an action into drawing, hiding or a signal refresh and composes the chain last
// if asked. info_box_draw makes the region when there is none, paints the frame and has the fields
// written over it. box_region and box_mode carry the open box from call to call; while box_region
// is null the field and signal functions draw nothing.
constexpr uint8_t COLOUR_FIELDS = 70;
constexpr uint8_t COLOUR_INSIDE = 254;
// Three lines of two names, which is what the box has room for: in mode 3 the last line starts at
// 200 in a box 240 high.
constexpr int MAX_NAMES_DRAWN = 6;

// Entry i belongs to bit i of the channel's CA mask, so the order must not change and new names
// need a wider mask.
constexpr const char *CA_NAMES[12] = {"Mediaguard", "Viaccess",    "Irdeto",      "Videoguard",
                                      "Conax",      "RAS",         "Cryptoworks", "PowerVU",
                                      "Betacrypt",  "Nagravision", "SkyCrypt",    "Aladin"};
// Indexed by the transponder's modulation value; the caller checks for values of 5 and above.
constexpr const char *MODULATIONS[5] = {"16", "32", "64", "128", "256"};

// Made by info_box_draw and deleted by hide_box; null means that no box is open.
Vela_Region *box_region;
// The mode of the last draw, kept so that a signal refresh can tell whether this box has signal
// lines.
int box_mode;

// Labels take the left two thirds. In a box 227 wide they run from 10 to 148, and the values from
// 161 to 223.
void put_label(Vela_Region *r, int32_t y, const char *text)
{
    Vela_GR_Put_Str_Align(10, y, text, COLOUR_FIELDS, r, VELA_DEFAULT_FONT, 0, 2 * r->w / 3 - 13,
                          20);
}

void put_value(Vela_Region *r, int32_t y, const char *text)
{
    Vela_GR_Put_Str_Align(2 * r->w / 3 + 10, y, text, COLOUR_FIELDS, r, VELA_DEFAULT_FONT, 0,
                          r->w / 3 - 13, 20);
}

} // namespace

void info_box_draw_signal()
{
    Vela_Region *r = box_region;
    if (!r)
        return;
    const uint8_t tuner = DB_GET_LIVE_TUNER_ID();
    int level = drv_tmgr_get_signal_level(tuner);
    int quality = drv_tmgr_get_signal_quality(tuner);
    // The cap keeps the number at two digits.
    level = level > 99 ? 99 : level;
    quality = quality > 99 ? 99 : quality;
    // Wipes y 140 to 199, just the two signal lines, so that old digits do not show through and
    // the names from y 200 on stay.
    Vela_GR_Draw_Rectangle(r, 10, 140, r->w - 20, 60, COLOUR_INSIDE);
    char text[24];
    put_label(r, 140, ui_text_table(LTEXT_SIGNAL_LEVEL));
    std::snprintf(text, sizeof text, "%d%%", level);
    put_value(r, 140, text);
    put_label(r, 170, ui_text_table(LTEXT_SIGNAL_QUALITY));
    std::snprintf(text, sizeof text, "%d%%", quality);
    put_value(r, 170, text);
}

void info_box_draw_fields(int mode, uint16_t channel, char names[12][20], int n)
{
    Vela_Region *r = box_region;
    if (!r)
        return;
    // The zeros are what the box shows for a value that the lookup leaves unset.
    uint16_t tp = 0, program = 0, video = 0, audio = 0, pcr = 0;
    db_get_channel_info(channel, &tp, &program, &video, &audio, &pcr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    uint32_t frequency = 0;
    uint16_t symbol_rate = 0;
    uint8_t modulation = 0;
    db_get_tp_freq_sr_mod(tp, &frequency, &symbol_rate, &modulation);
    char text[32];
    // A stored frequency of 346000 prints as 346, and a modulation value of 2 as 64; a value
    // outside the table leaves that part blank.
    std::snprintf(text, sizeof text, "%3u/%s/%d", frequency / 1000,
                  modulation < 5 ? MODULATIONS[modulation] : "", symbol_rate);
    Vela_GR_Put_Str_Align(10, 20, text, COLOUR_FIELDS, r, VELA_DEFAULT_FONT, 0, r->w - 20, 20);
    const struct {
        int32_t y;
        uint16_t label;
        uint16_t value;
    } rows[] = {
        {50, LTEXT_VIDEO_PID, video}, {80, LTEXT_AUDIO_PID, audio}, {110, LTEXT_PCR_PID, pcr}};
    for (const auto &row : rows) {
        put_label(r, row.y, ui_text_table(row.label));
        std::snprintf(text, sizeof text, "%d", row.value);
        put_value(r, row.y, text);
    }
    if (mode == 1 || mode == 2)
        info_box_draw_signal();
    // Mode 3 has no signal lines, so the names move up into their place.
    const int32_t first_y = mode == 3 ? 140 : 200;
    for (int i = 0; i < n && i < MAX_NAMES_DRAWN; ++i) {
        // Names fill two columns line by line: with first_y 200, name 3 lands in the right column
        // at y 230.
        const int32_t y = first_y + 30 * (i / 2);
        const int32_t x = i % 2 ? r->w / 2 + 10 : 10;
        Vela_GR_Put_Str_Align(x, y, names[i], COLOUR_FIELDS, r, VELA_DEFAULT_FONT, 0, r->w / 2 - 13,
                              20);
    }
}

namespace
{

void hide_box()
{
    if (box_region)
        Vela_GR_Delete_Region(box_region, br_region_chain_ptr);
    // Clearing the pointer lets the next draw make a new region, with a height that fits its own
    // channel.
    box_region = nullptr;
    osd_set_info_box_shown(0);
}

} // namespace

int info_box_ca_names(int, uint16_t channel, char names[12][20])
{
    // Keeps the twelve bits that have a table entry, so n cannot pass the twelve rows of `names`.
    // The names are packed from row 0: mask 0x1F gives 5, and later rows stay untouched.
    const uint16_t mask = db_get_channel_cas_id(channel) & 0x0FFF;
    int n = 0;
    for (int bit = 0; bit < 12; ++bit)
        if (mask & (1u << bit))
            std::snprintf(names[n++], 20, "%s", CA_NAMES[bit]);
    return n;
}

void info_box_draw(int mode, uint16_t channel)
{
    // These modes follow the current channel whatever was passed, which is why callers may give
    // 0xFFFF.
    if (mode == 1 || mode == 2)
        channel = get_cur_ch_index();
    if (channel == 0xFFFF)
        return;
    char names[12][20];
    const int n = info_box_ca_names(mode, channel, names);
    if (mode == 1 || mode == 2) {
        // Without names the box has 7 rows, then one more for each started pair, up to 10: 5 names
        // give 7 + 6 / 2 = 10. The y formula keeps the bottom edge at 350: 140 + 210 for 7 rows,
        // 50 + 300 for 10.
        const int rows = n + 1 < 8 ? 7 + (n + 1) / 2 : 10;
        if (!box_region)
            box_region = Vela_GR_Create_Region(400, (9 - rows) * 30 + 80, 227, rows * 30, 200, 0,
                                               br_region_chain_ptr);
    } else if (mode == 3) {
        if (!box_region)
            box_region = Vela_GR_Create_Region(400, 176, 224, 240, 200, 0, br_region_chain_ptr);
    }
    if (!box_region)
        return;
    if (mode == 1 || mode == 2 || mode == 3) {
        box_region->visible = 1;
        box_region->blend = VELA_BLEND_TRANSPARENT;
        // Fills the whole region, so it must come before the fields; it also removes the text of
        // an earlier draw.
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, box_region->w, box_region->h, box_region,
                                      &popup_corner_top_left, &popup_corner_top_right,
                                      &popup_corner_bottom_left, &popup_corner_bottom_right);
    }
    box_mode = mode;
    info_box_draw_fields(mode, channel, names, n);
    osd_set_info_box_shown(1);
}

void osd_info_box(int action, int update, uint16_t channel)
{
    if (db_get_list_count() == 0)
        return;
    switch (action) {
    case INFO_BOX_HIDE:
        hide_box();
        break;
    case INFO_BOX_INFO_KEY:
        // The order of the tests gives the key its cycle: an open details panel gives way to the
        // box, an open box closes, and with the banner alone the panel opens if there is an event,
        // else the box.
        if (osd_get_rec_mark_shown()) {
            osd_rec_mark_hide();
            info_box_draw(1, 0xFFFF);
        } else if (osd_get_info_box_shown()) {
            hide_box();
        } else if (osd_get_banner_shown()) {
            livetv_banner_reset_timeout();
            if (!osd_banner_has_event())
                info_box_draw(1, 0xFFFF);
            else
                osd_rec_mark_key(0, RC_INFO);
        } else {
            return; // without a banner nothing is composed here
        }
        break;
    case INFO_BOX_REDRAW:
        if (osd_get_info_box_shown())
            info_box_draw(2, 0xFFFF);
        break;
    case INFO_BOX_SHOW_CHANNEL:
        info_box_draw(3, channel);
        break;
    case INFO_BOX_SIGNAL:
        // In mode 3 the names start at y 140, where the signal lines would overwrite them.
        if (osd_get_info_box_shown() && box_region && box_mode != 3)
            info_box_draw_signal();
        break;
    default:
        break;
    }
    if (update)
        Vela_OSD_Update_Screen(br_region_chain_ptr);
}
