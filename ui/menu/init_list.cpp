// The menu list framework: the screens' list table, the list object, its frame and help line.
#include "ui/menu/init_list.h"

#include <cstring>

#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ota/ota.h"
#include "platform/kernel/kernel.h"
#include "ui/ci/ci_menu_screen.h"
#include "ui/fonts/dvb_text.h"
#include "ui/framework/legend.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/guide/guide.h"
#include "ui/live/live.h"
#include "ui/media/media.h"
#include "ui/ota/upgrade.h"
#include "ui/pvr/pvr.h"
#include "ui/service/service_menu.h"
#include "ui/setup/setup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

ui_init_list init_list;
Vela_List_Object *init_list_rows[INIT_LIST_ITEMS];
int32_t init_list_row_count;
Vela_List *init_list_object;
int32_t init_list_height;
Vela_Region *init_list_title_region;
Vela_Region *init_list_help_region;
Vela_Region *init_list_help_region2;
Vela_Region *help_line_region;

namespace
{

// Colours of the menu palette.
constexpr uint8_t LIST_BACKGROUND = 254;
constexpr uint8_t FOCUS_BAR = 139;
constexpr uint8_t FOCUS_TEXT = 252;
constexpr uint8_t NORMAL_TEXT = 70;
constexpr uint8_t DISABLED_TEXT = 150;
constexpr uint8_t DIVIDER = 105;
constexpr uint8_t TITLE_TEXT = 53;
constexpr uint8_t HELP_TEXT = 50;
constexpr uint8_t HELP_JOIN = 79;

enum class geometry { standard, info, value_only, channel_list, guide, recordings, mp3, timers };
enum class callbacks { generic, open_bottom, info, channel_list, guide, recordings, mp3, timers };

struct screen {
    where_menu id;
    ui_init_list_fn init; ///< null: the list stays empty
    geometry shape;
    callbacks draw;
};

const screen screens[] = {
    {WM_STB_VERSION, about_list_init, geometry::info, callbacks::info},
    {WM_CI_MENU, ci_mmi_list_init_stub, geometry::standard, callbacks::generic},
    {WM_CHANNEL_LIST, chlist_list_init, geometry::channel_list, callbacks::channel_list},
    {WM_DELETE_ALL_CHANNELS, delete_all_channels_list_init, geometry::standard, callbacks::generic},
    {WM_GUIDE, epg_list_init, geometry::guide, callbacks::guide},
    {WM_FACTORY_RESET, factory_reset_list_init, geometry::standard, callbacks::generic},
    {WM_HDD_FORMAT, hdd_format_list_init, geometry::standard, callbacks::generic},
    {WM_HDD_INFO, hdd_info_list_init, geometry::info, callbacks::info},
    {WM_PVR_LIST, pvr_list_init, geometry::recordings, callbacks::recordings},
    {WM_LANGUAGE, language_setup_list_init, geometry::standard, callbacks::generic},
    {WM_LOCAL_TIME, time_setup_list_init, geometry::standard, callbacks::generic},
    {WM_MP3_LIST, mp3_list_init, geometry::mp3, callbacks::mp3},
    {WM_PARENTAL_LOCK, parental_lock_list_init, geometry::standard, callbacks::generic},
    {WM_TIMER_SETUP, timer_setup_list_init, geometry::standard, callbacks::generic},
    {WM_AUTO_SEARCH, auto_search_list_init, geometry::standard, callbacks::generic},
    {WM_NETWORK_SEARCH, network_search_list_init, geometry::standard, callbacks::generic},
    {WM_MANUAL_SEARCH, manual_search_list_init, geometry::standard, callbacks::open_bottom},
    {WM_DVR_PROFILE, pvr_profile_list_init, geometry::standard, callbacks::generic},
    {WM_EMPTY, nullptr, geometry::standard, callbacks::generic},
    {WM_REC_TIMERS, rec_timer_list_init, geometry::timers, callbacks::timers},
    {WM_SERVICE_DOWNLOAD, service_download_list_init, geometry::value_only, callbacks::generic},
    {WM_CI_NOT_PRESENT, nullptr, geometry::standard, callbacks::generic},
    {WM_SOFTWARE_UPGRADE, ota_upgrade_list_init, geometry::standard, callbacks::open_bottom},
    {WM_LIVE, livetv_list_init_stub, geometry::standard, callbacks::generic},
    {WM_TV_OUTPUT, tv_output_list_init, geometry::standard, callbacks::generic},
    {WM_USER_PROFILE, user_profile_list_init, geometry::standard, callbacks::generic},
};

const screen *find_screen(where_menu id)
{
    for (const screen &s : screens)
        if (s.id == id)
            return &s;
    return nullptr;
}

// The value pointer arrays of the open list.
char *value_pointers[INIT_LIST_ITEMS][INIT_LIST_VALUES];

Vela_Region *make_region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t depth,
                         Vela_Region_Chain *chain, uint32_t flag = 0)
{
    Vela_Region *region = Vela_GR_Create_Region(x, y, w, h, depth, flag, chain);
    if (region) {
        region->visible = 1;
        region->blend = VELA_BLEND_OPAQUE;
    }
    return region;
}

void delete_region(Vela_Region *&region, Vela_Region_Chain *chain)
{
    if (region)
        Vela_GR_Delete_Region(region, chain);
    region = nullptr;
}

// Help line entry: a text id, a legend, or nothing.
void draw_help_entry(Vela_Region *region, uint16_t code)
{
    if (!region || code == LEGEND_NONE)
        return;
    if (code < LEGEND_FIRST)
        Vela_GR_Put_Str(15, 6, ui_text_table(code), HELP_TEXT, region, VELA_DEFAULT_FONT);
    else
        write_Text_Info_real(15, code, HELP_TEXT, region, VELA_DEFAULT_FONT);
}

void draw_help_frame(Vela_Region *region)
{
    if (!region)
        return;
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        0, 0, region->w, region->h, LIST_BACKGROUND, region, &help_frame_top_left,
        &help_frame_top_right, &help_frame_bottom_left, &help_frame_bottom_right);
}

void draw_title(Vela_Region *region, uint16_t title)
{
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, VELA_TRANSPARENT);
    // A list without a title (the service menu's) has no title bar either.
    const char *text = ui_text_table(title);
    if (!text)
        return;
    Vela_GR_Put_Horizontal_Bar(0, 0, region->w, list_title_left.height, region, &list_title_left,
                               &list_title_right);
    Vela_GR_Put_Str_Width(0, region->h - 30, text, TITLE_TEXT, region, VELA_DEFAULT_FONT,
                          VELA_ALIGN_CENTRE, region->w);
}

void fill_rows(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        for (int j = 0; j < INIT_LIST_VALUES; ++j)
            value_pointers[i][j] = j < init_list.value_count[i] ? init_list.value[i][j] : nullptr;
        init_list_rows[i] =
            Vela_List_Create_Object(init_list.skip[i], init_list.value_kind[i], init_list.word_a[i],
                                    init_list.word_b[i], init_list.item_title[i], value_pointers[i],
                                    init_list.value_count[i], init_list.current[i]);
    }
    init_list_row_count = count;
}

int32_t item_count()
{
    return init_list.item_count > INIT_LIST_ITEMS ? INIT_LIST_ITEMS : init_list.item_count;
}

void free_rows()
{
    for (Vela_List_Object *&row : init_list_rows) {
        Vela_List_Delete_Object(row);
        row = nullptr;
    }
    init_list_row_count = 0;
}

Vela_Region *item_region(Vela_List *list, int32_t row)
{
    return list && list->items && row >= 0 && row < list->row_count ? list->items[row] : nullptr;
}

Vela_Region *value_region(Vela_List *list, int32_t row)
{
    return list && list->values && row >= 0 && row < list->row_count ? list->values[row] : nullptr;
}

bool row_skipped(Vela_List *list, int32_t row)
{
    return list && list->rows && list->rows[row] && list->rows[row]->skip;
}

void put_centred(Vela_Region *region, const char *text, uint8_t colour)
{
    Vela_GR_Put_Str_Width(0, 5, text, colour, region, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE,
                          region->w);
}

void draw_divider(Vela_Region *region, int32_t item_x, int32_t item_w, int32_t height)
{
    if (item_w != 0)
        Vela_GR_Draw_Rectangle(region, item_x + item_w, 6, 2, height, DIVIDER);
}

void frame_region(Vela_Region *region)
{
    Vela_GR_Draw_Bitmap_Rectangle_with_center_color(
        0, 0, region->w, region->h, LIST_BACKGROUND, region, &list_frame_top_left,
        &list_frame_top_right, &list_frame_bottom_left, &list_frame_bottom_right);
}

void edge(Vela_Region *region, int32_t x, int32_t top, int32_t bottom)
{
    if (bottom > top)
        Vela_GR_Draw_Rectangle(region, x, top, 8, bottom - top, DIVIDER);
}

void unfocused_cell(Vela_Region *region, Vela_List *list, int32_t row, const char *text,
                    bool centred)
{
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, LIST_BACKGROUND);
    const uint8_t colour = row_skipped(list, row) ? DISABLED_TEXT : NORMAL_TEXT;
    if (centred)
        put_centred(region, text, colour);
    else
        Vela_GR_Put_Str(10, 5, text, colour, region, VELA_DEFAULT_FONT);
}

} // namespace

void set_init_list(where_menu id, ui_init_list *list, uint8_t event)
{
    std::memset(list, 0, sizeof *list);
    const screen *s = find_screen(id);
    if (!s) {
        kernel::printf("\n*(dlw) set_init_list() ..ERROR..where_menu = %d..", id);
        return;
    }
    if (s->init)
        s->init(list, event);
}

void get_init_list_geometry(int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *row_height,
                            int32_t *first_row, int32_t *item_x, int32_t *value_x, int32_t *item_w,
                            int32_t *value_w, int32_t count, where_menu id)
{
    struct shape {
        int32_t x, y, w, h_base, h_per_row, row_height, first_row, item_x, item_w, value_x, value_w;
    };
    static const shape shapes[] = {
        {107, 123, 530, 32, 30, 30, 16, 8, 280, 290, 232}, // standard
        {107, 123, 530, 32, 30, 30, 16, 8, 190, 198, 324}, // info
        {107, 123, 530, 32, 30, 30, 16, 8, 0, 8, 514},     // value only
        {93, 176, 521, 262, 0, 24, 15, 52, 469, 0, 50},    // channel list
        {80, 90, 180, 280, 0, 30, 40, 50, 118, 0, 50},     // guide
        {89, 103, 542, 378, 0, 24, 72, 59, 459, 7, 50},    // recordings
        {107, 123, 530, 344, 0, 26, 64, 63, 461, 8, 53},   // mp3
        {107, 123, 530, 66, 28, 28, 54, 8, 53, 63, 459},   // record timers
    };
    const screen *s = find_screen(id);
    const shape &g = shapes[static_cast<int>(s ? s->shape : geometry::standard)];
    *x = g.x;
    *y = g.y;
    *w = g.w;
    *h = g.h_base + g.h_per_row * count;
    *row_height = g.row_height;
    *first_row = g.first_row;
    *item_x = g.item_x;
    *value_x = g.value_x;
    *item_w = g.item_w;
    *value_w = g.value_w;
}

void create_init_list_object(where_menu id, int32_t count, int32_t depth, uint8_t value_mode,
                             Vela_List_Object **rows, Vela_Region_Chain *chain)
{
    int32_t x, y, w, h, row_height, first_row, item_x, value_x, item_w, value_w;
    get_init_list_geometry(&x, &y, &w, &h, &row_height, &first_row, &item_x, &value_x, &item_w,
                           &value_w, count, id);
    init_list_height = h;
    const screen *s = find_screen(id);
    Vela_List_Cell_Draw item = draw_init_list_item;
    Vela_List_Cell_Draw value = draw_init_list_value;
    Vela_List_Frame_Draw frame = draw_list_frame;
    switch (s ? s->draw : callbacks::generic) {
    case callbacks::generic:
        break;
    case callbacks::open_bottom:
        frame = draw_list_frame_open;
        break;
    case callbacks::info:
        item = draw_info_list_item;
        value = draw_info_list_value;
        frame = draw_info_list_frame;
        break;
    case callbacks::channel_list:
        item = chlist_draw_item;
        value = chlist_draw_value;
        frame = chlist_draw_frame;
        break;
    case callbacks::guide:
        item = epg_draw_channel_item;
        value = epg_draw_channel_value;
        frame = epg_draw_clear;
        value_mode = 1;
        break;
    case callbacks::recordings:
        item = pvr_list_draw_item_title;
        value = pvr_list_draw_item_value;
        frame = pvr_list_draw_frame;
        break;
    case callbacks::mp3:
        item = mp3_list_draw_item_title;
        value = mp3_list_draw_item_value;
        frame = mp3_list_draw_frame;
        break;
    case callbacks::timers:
        item = rec_timer_list_draw_item_title;
        value = rec_timer_list_draw_item_value;
        frame = rec_timer_list_draw_frame;
        break;
    }
    init_list_object = Vela_List_Create(x, y, w, h, count, row_height, item_w, value_w, item_x,
                                        value_x, first_row, init_list.initial_focus, rows, item,
                                        value, frame, chain, depth, value_mode);
}

void open_init_list(Vela_Region_Chain *chain, where_menu id, uint8_t event)
{
    set_init_list(id, &init_list, event);
    fill_rows(item_count());

    // Title region.
    if (id == WM_CHANNEL_LIST)
        init_list_title_region = make_region(0, 0, 10, 10, 0, chain);
    else if (id == WM_GUIDE)
        init_list_title_region = make_region(80, 62, 560, 28, 1, chain);
    else if (id == WM_PVR_LIST)
        init_list_title_region = make_region(98, 53, 250, 50, 0, chain);
    else
        init_list_title_region = make_region(113, 73, 250, 50, 0, chain);
    if (id != WM_CHANNEL_LIST && id != WM_GUIDE)
        draw_title(init_list_title_region, init_list.title);

    // Help regions.
    if (id == WM_CHANNEL_LIST) {
        init_list_help_region = make_region(93, 444, 534, 34, 0, chain);
        draw_help_frame(init_list_help_region);
    } else if (id == WM_GUIDE) {
        if (mpeg_v_get_pal_mode()) {
            init_list_help_region = make_region(85, 470, 550, 34, 0, chain);
            init_list_help_region2 = make_region(85, 500, 550, 34, 0, chain, 1);
            draw_help_frame(init_list_help_region);
            draw_help_frame(init_list_help_region2);
            if (Vela_Region *r = init_list_help_region) {
                Vela_GR_Draw_Rectangle(r, 0, r->h - 4, r->w, 4, HELP_JOIN);
                Vela_GR_Draw_Rectangle(r, 4, r->h - 4, r->w - 8, 4, LIST_BACKGROUND);
            }
        }
    } else if (id == WM_PVR_LIST) {
        init_list_help_region = make_region(96, 484, 528, 34, 0, chain);
        draw_help_frame(init_list_help_region);
    } else {
        init_list_help_region = make_region(101, 500, 525, 30, 0, chain);
        // Record Timer Setting opens over the picture too (its key in live TV): its help line
        // has a ground of its own.
        if (id == WM_REC_TIMERS)
            draw_help_frame(init_list_help_region);
    }
    if (id != WM_STB_VERSION && id != WM_SERVICE_DOWNLOAD) {
        draw_help_entry(init_list_help_region, init_list.help1);
        draw_help_entry(init_list_help_region2, init_list.help2);
    }

    create_init_list_object(id, init_list_row_count, 0, 1, init_list_rows, chain);

    if (id == WM_CHANNEL_LIST)
        chlist_tenkey_process(1, 0);
    if (id == WM_MANUAL_SEARCH || id == WM_SOFTWARE_UPGRADE)
        osd_signal_box_open(chain, 101, 0, 0, 107, init_list_height + 125, 530);
    if (id == WM_GUIDE)
        epg_redraw_lines();
    Vela_OSD_Update_Screen(chain);
}

void open_init_list_items(Vela_Region_Chain *chain, where_menu id, uint8_t event)
{
    set_init_list(id, &init_list, event);
    fill_rows(item_count());
    create_init_list_object(id, init_list_row_count, 0, 1, init_list_rows, chain);
    Vela_OSD_Update_Screen(chain);
}

void update_init_list(int mode)
{
    int32_t first, last;
    if (mode == INIT_LIST_UPDATE_ALL) {
        first = 0;
        last = INIT_LIST_ITEMS - 1;
    } else if (mode == INIT_LIST_UPDATE_FROM_FOCUS) {
        first = init_list_object ? init_list_object->focus : 0;
        last = INIT_LIST_ITEMS - 1;
    } else if (mode >= 0 && mode <= 14) {
        first = last = mode;
    } else {
        return;
    }
    const int32_t count = item_count();
    for (int32_t i = first; i <= last && i < count && i < INIT_LIST_ITEMS; ++i) {
        for (int j = 0; j < INIT_LIST_VALUES; ++j)
            value_pointers[i][j] = j < init_list.value_count[i] ? init_list.value[i][j] : nullptr;
        if (!Vela_List_Update_Object(i, init_list.skip[i], init_list.value_kind[i],
                                     init_list.word_a[i], init_list.word_b[i],
                                     init_list.item_title[i], value_pointers[i],
                                     init_list.value_count[i], init_list.current[i]))
            kernel::printf("list update fail\n");
    }
}

int Vela_List_Update_Object(int32_t row, uint32_t skip, uint32_t value_kind, uint32_t word_a,
                            uint32_t word_b, const char *title, char *const *values,
                            uint32_t value_count, uint32_t current)
{
    Vela_List_Object *object = row >= 0 && row < INIT_LIST_ITEMS ? init_list_rows[row] : nullptr;
    if (!object) {
        kernel::printf("Vela_List_Update_Object() error1\n");
        return 0;
    }
    *object =
        Vela_List_Object{skip, value_kind, word_a, word_b, title, values, value_count, current};
    return 1;
}

void close_init_list(Vela_Region_Chain *chain)
{
    free_rows();
    delete_region(init_list_title_region, chain);
    delete_region(init_list_help_region, chain);
    delete_region(init_list_help_region2, chain);
    Vela_List_Delete(init_list_object, chain);
    init_list_object = nullptr;
}

void close_init_list_items(Vela_Region_Chain *chain)
{
    free_rows();
    Vela_List_Delete(init_list_object, chain);
    init_list_object = nullptr;
}

void draw_init_list_title_bar()
{
    draw_title(init_list_title_region, init_list.title);
    if (init_list_help_region) {
        Vela_GR_Draw_Rectangle(init_list_help_region, 0, 0, init_list_help_region->w,
                               init_list_help_region->h, VELA_TRANSPARENT);
        draw_help_entry(init_list_help_region, init_list.help1);
    }
}

void draw_init_list_title_frame(const ui_init_list *header)
{
    Vela_Region *region = init_list_help_region;
    if (!region || !header)
        return;
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, VELA_TRANSPARENT);
    draw_help_frame(region);
    draw_help_entry(region, header->help1);
}

void draw_init_list_item(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                         uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = item_region(list, row);
    if (!region || (focus != 0 && focus != 1))
        return;
    if (focus == 0) {
        unfocused_cell(region, list, row, text, false);
        return;
    }
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w, region->h, FOCUS_BAR);
    Vela_GR_Put_Str(10, 5, text, FOCUS_TEXT, region, VELA_DEFAULT_FONT);
}

void draw_init_list_value(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                          uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = value_region(list, row);
    if (!region || (focus != 0 && focus != 1))
        return;
    if (focus == 0) {
        unfocused_cell(region, list, row, text, true);
        return;
    }
    Vela_GR_Draw_Rectangle(region, 0, 0, region->w - 2, region->h, FOCUS_BAR);
    Vela_GR_Draw_Rectangle(region, region->w - 2, 0, 2, region->h, LIST_BACKGROUND);
    put_centred(region, text, FOCUS_TEXT);
    const int32_t t = dvb_text_get_width(text);
    const int32_t m = (region->w - t) / 2;
    const uint32_t kind = list->rows && list->rows[row] ? list->rows[row]->value_kind : 1;
    if (kind == INIT_LIST_ARROWS || kind == INIT_LIST_ARROWS_DIGITS) {
        Vela_GR_Put_Bitmap(m - 15, 10, region, &list_arrow_left);
        Vela_GR_Put_Bitmap(m + t + 5, 10, region, &list_arrow_right);
    }
    // The hint lies on the focus bar: drawn as the value is, dark on light.
    if (kind == INIT_LIST_DIGITS)
        Vela_GR_Put_Str(m + t + 5, 5, "(0..9)", FOCUS_TEXT, region, VELA_DEFAULT_FONT);
    else if (kind == INIT_LIST_ARROWS_DIGITS)
        Vela_GR_Put_Str(m + t + 25, 5, "(0..9)", FOCUS_TEXT, region, VELA_DEFAULT_FONT);
}

void draw_list_frame(Vela_List *list, int32_t, int32_t h, int32_t item_x, int32_t, int32_t item_w,
                     int32_t)
{
    if (!list || !list->frame)
        return;
    frame_region(list->frame);
    draw_divider(list->frame, item_x, item_w, h - 12);
}

void draw_list_frame_open(Vela_List *list, int32_t, int32_t h, int32_t item_x, int32_t,
                          int32_t item_w, int32_t)
{
    if (!list || !list->frame)
        return;
    Vela_Region *region = list->frame;
    Vela_GR_Draw_Rectangle(region, 8, 6, region->w - 16, region->h - 6, LIST_BACKGROUND);
    Vela_GR_Put_Horizontal_Bar(0, 0, region->w, list_frame_top_left.height, region,
                               &list_frame_top_left, &list_frame_top_right);
    edge(region, 0, static_cast<int32_t>(list_frame_top_left.height), region->h);
    edge(region, region->w - 8, static_cast<int32_t>(list_frame_top_left.height), region->h);
    draw_divider(region, item_x, item_w, h - 6);
}

void draw_info_list_item(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                         uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = item_region(list, row);
    if (region && (focus == 0 || focus == 1))
        unfocused_cell(region, list, row, text, false);
}

void draw_info_list_value(Vela_List *list, int32_t row, int32_t focus, const char *text, uint32_t,
                          uint32_t, Vela_List_Object *, Vela_List_Object **)
{
    Vela_Region *region = value_region(list, row);
    if (region && (focus == 0 || focus == 1))
        unfocused_cell(region, list, row, text, false);
}

void draw_info_list_frame(Vela_List *list, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (list && list->frame)
        frame_region(list->frame);
}

void draw_list_frame_top(Vela_Region *region)
{
    if (!region)
        return;
    Vela_GR_Draw_Rectangle(region, 8, 6, region->w - 16, region->h - 6, LIST_BACKGROUND);
    Vela_GR_Put_Horizontal_Bar(0, 0, region->w, list_frame_top_left.height, region,
                               &list_frame_top_left, &list_frame_top_right);
    edge(region, 0, static_cast<int32_t>(list_frame_top_left.height), region->h);
    edge(region, region->w - 8, static_cast<int32_t>(list_frame_top_left.height), region->h);
}

void draw_list_frame_bottom(Vela_Region *region)
{
    if (!region)
        return;
    const int32_t bar = static_cast<int32_t>(list_frame_bottom_left.height);
    Vela_GR_Draw_Rectangle(region, 8, 0, region->w - 16, region->h - 6, LIST_BACKGROUND);
    edge(region, 0, 0, region->h - bar);
    edge(region, region->w - 8, 0, region->h - bar);
    Vela_GR_Put_Horizontal_Bar(0, region->h - bar, region->w, bar, region, &list_frame_bottom_left,
                               &list_frame_bottom_right);
}

void draw_list_frame_left(Vela_Region *region)
{
    if (region)
        edge(region, 0, 0, region->h);
}

void draw_list_frame_right(Vela_Region *region)
{
    if (region)
        edge(region, region->w - 8, 0, region->h);
}

void create_help_line_region()
{
    if (!help_line_region)
        help_line_region = make_region(101, 470, 525, 30, 10, br_region_chain_ptr);
}

void delete_help_line_region()
{
    delete_region(help_line_region, br_region_chain_ptr);
}

void clear_help_line_region()
{
    if (help_line_region)
        Vela_GR_Draw_Rectangle(help_line_region, 0, 0, help_line_region->w, help_line_region->h,
                               VELA_TRANSPARENT);
}

void draw_help_line_menu_exit()
{
    if (!help_line_region)
        return;
    const char *labels[] = {nullptr, ui_text_table(157)};
    write_Text_Info_icons(15, (1u << 30) | (1u << 31), labels, HELP_TEXT, help_line_region,
                          VELA_DEFAULT_FONT);
}

void open_init_list_stub(where_menu, Vela_Region_Chain *) {}

void close_init_list_stub(Vela_Region_Chain *) {}
