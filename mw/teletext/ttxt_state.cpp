// The shared teletext display state, the national option table and teletext-subtitle mode.
#include "mw/teletext/ttxt_state.h"

#include "mw/lang/iso639.h"
#include "mw/subtitle/subtitle.h"
#include "mw/teletext/ttxt_national.h"
#include "platform/kernel/kernel.h"

uint8_t osd_ttxt_start;
uint8_t osd_subtitle_start;
uint32_t txt_cur_page;
uint32_t txt_cur_subpage;
uint32_t txt_cur_page_bak;
uint32_t txt_prev_page;
uint8_t page_searching;
uint8_t video_display;
uint8_t nation_option;
uint32_t nation_option_subset[8] = {TTXT_ENGLISH, TTXT_GERMAN,     TTXT_SWEDISH, TTXT_ITALIAN,
                                    TTXT_FRENCH,  TTXT_PORTUGUESE, TTXT_CZECH,   TTXT_ARABIC};
uint32_t color_key_page[4];
uint32_t color_key_subpage[4];
uint16_t ttxt_subtitle_language;
uint8_t *ttxt_displayed;

uint8_t ttxt_header_row[TTXT_COLUMNS];
uint8_t ttxt_scratch_row[TTXT_COLUMNS];
uint8_t ttxt_overlay[TTXT_ROWS][TTXT_COLUMNS][2];
uint8_t ttxt_row_state[TTXT_ROWS + 1];

namespace
{

struct language_change {
    const char *codes[4];
    int option[5];
    uint32_t value[5];
};

constexpr language_change LANGUAGE_CHANGES[] = {
    {{"POL"}, {0, -1}, {TTXT_POLISH}},
    {{"TUR"}, {6, -1}, {TTXT_TURKISH}},
    {{"SCR", "SLV"}, {5, -1}, {TTXT_SERBIAN}},
    {{"DAN"}, {2, -1}, {TTXT_DANISH}},
    {{"RUM"}, {7, -1}, {TTXT_RUMANIAN}},
    {{"GRE"}, {7, -1}, {TTXT_GREEK}},
    {{"EST", "LIT", "RUS", "UKR"},
     {0, 2, 3, 4, 5},
     {TTXT_CYRILLIC_1, TTXT_ESTONIAN, TTXT_LETTISH, TTXT_CYRILLIC_2, TTXT_CYRILLIC_3}},
};

} // namespace

void osd_ttxt_set_national(uint16_t language)
{
    static constexpr uint32_t DEFAULTS[8] = {TTXT_ENGLISH, TTXT_GERMAN, TTXT_SWEDISH,
                                             TTXT_ITALIAN, TTXT_FRENCH, TTXT_PORTUGUESE,
                                             TTXT_CZECH,   TTXT_ARABIC};
    for (int i = 0; i < 8; ++i)
        nation_option_subset[i] = DEFAULTS[i];
    const uint8_t low = uint8_t(language);
    for (const language_change &change : LANGUAGE_CHANGES) {
        bool matches = false;
        for (const char *code : change.codes)
            if (code && uint8_t(iso639_code_index(code)) == low)
                matches = true;
        if (!matches)
            continue;
        for (int i = 0; i < 5 && change.option[i] >= 0; ++i)
            nation_option_subset[change.option[i]] = change.value[i];
        return;
    }
}

int osd_ttxt_is_started()
{
    return osd_ttxt_start;
}

int osd_ttxt_subtitle_is_on()
{
    return osd_subtitle_start;
}

void osd_ttxt_subtitle_start(uint16_t language, uint8_t magazine, uint8_t page)
{
    if (osd_subtitle_start || drv_subt_is_running())
        return;
    const uint8_t tens = page >> 4, units = page & 0xF;
    if (tens > 9 || units > 9)
        return;
    txt_cur_subpage = 1;
    osd_subtitle_start = 1;
    const uint32_t m = (magazine & 7) == 0 ? 8 : magazine & 7;
    txt_cur_page = m * 100 + tens * 10 + units;
    osd_ttxt_set_national(language);
    ttxt_subtitle_language = language;
    video_display = 1;
    if (ttxt_render.subtitles_began)
        ttxt_render.subtitles_began();
}

void osd_ttxt_subtitle_stop()
{
    if (!osd_subtitle_start)
        return;
    osd_subtitle_start = 0;
    video_display = 0;
}

void osd_ttxt_dump_state()
{
    kernel::printf("osd_ttxt_start\t\t%d\n", osd_ttxt_start);
    kernel::printf("osd_subtitle_start\t%d\n", osd_subtitle_start);
    kernel::printf("txt_cur_page\t\t%d\n", int(txt_cur_page));
    kernel::printf("txt_cur_subpage\t\t%d\n", int(txt_cur_subpage));
    kernel::printf("txt_cur_page_bak\t%d\n", int(txt_cur_page_bak));
    kernel::printf("txt_prev_page\t\t%d\n", int(txt_prev_page));
    kernel::printf("page_searching\t\t%d\n", page_searching);
    kernel::printf("video_display\t\t%d\n", video_display);
    kernel::printf("nation_option\t\t%d\n", nation_option);
    kernel::printf("nation_option_subset    %d\n", int(nation_option_subset[nation_option & 7]));
    kernel::printf("color_key_page %d %d %d %d \n", int(color_key_page[0]), int(color_key_page[1]),
                   int(color_key_page[2]), int(color_key_page[3]));
    kernel::printf("color_key_subpage %d %d %d %d \n", int(color_key_subpage[0]),
                   int(color_key_subpage[1]), int(color_key_subpage[2]), int(color_key_subpage[3]));
}

void osd_ttxt_release(uint32_t) {}

int ttxt_national_position(uint8_t c)
{
    switch (c) {
    case 0x23:
        return 0;
    case 0x24:
        return 1;
    case 0x40:
        return 2;
    default:
        if (c >= 0x5B && c <= 0x60)
            return 3 + (c - 0x5B);
        if (c >= 0x7B && c <= 0x7E)
            return 9 + (c - 0x7B);
        return -1;
    }
}
