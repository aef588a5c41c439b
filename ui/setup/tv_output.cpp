// The TV Output screen: picture format, contrast of the video encoders and Dolby Digital output,
// each applied and saved when it changes; the second step of the first installation.
#include <cstdio>

#include "drv/minta/denc/denc.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

// The value also indexes TITLES in set_tv_output_item_and_value(), where entry 1 is a filler
// because no kind has that number.
enum tv_output_kind : uint8_t { KIND_ASPECT = 0, KIND_CONTRAST = 2, KIND_DOLBY = 3 };

constexpr int ROWS = 3;
constexpr uint8_t CONTRAST_LEVELS = 11;
constexpr uint8_t CONTRAST_SHOWN_WHEN_BAD = 5;
constexpr uint16_t ASPECT_TEXTS[] = {11, 13, 12, 8};
constexpr uint8_t ASPECT_FORMATS = 4;
/// A wide-screen TV is offered the first three formats only.
constexpr uint8_t ASPECT_FORMATS_WIDE = 3;

struct tv_output_screen {
    uint8_t kind[ROWS];
    uint8_t count;
    // The contrast level typed so far. The handler sets it back to 0 when it passes on a key that
    // is not a digit.
    uint16_t digits;
    uint8_t last_key;
};

tv_output_screen screen;

// Has to run before kind_of_row() is of use: while count is still 0, every row reads as 0xFF and
// is ignored.
void build_row_map()
{
    screen.kind[0] = KIND_ASPECT;
    screen.kind[1] = KIND_CONTRAST;
    screen.kind[2] = KIND_DOLBY;
    screen.count = ROWS;
}

uint8_t kind_of_row(int row)
{
    return row >= 0 && row < screen.count ? screen.kind[row] : 0xFF;
}

// Shared by the list keys, the pop-up and the typed digits, so a change is stored at once
// whichever way it is made. Contrast is also passed to the encoder driver here.
void apply(int row, uint32_t value)
{
    const auto v = static_cast<uint8_t>(value);
    switch (kind_of_row(row)) {
    case KIND_ASPECT:
        set_aspect_ratio(v);
        break;
    case KIND_CONTRAST:
        drv_denc_picture_control(v);
        set_contrast(v);
        break;
    case KIND_DOLBY:
        set_dolby_digital(v);
        break;
    default:
        break;
    }
}

void fill_aspect(ui_init_list *list, int row)
{
    const bool wide = get_aspect_tv_wide() != 0;
    const uint8_t count = wide ? ASPECT_FORMATS_WIDE : ASPECT_FORMATS;
    uint8_t current = get_aspect_ratio();
    // Format 3 has an entry for a normal TV but none for a wide one, so a stored format can fall
    // outside the list when the TV type differs.
    if (current >= count) {
        // Shown as the default format and stored so.
        current = wide ? 0 : 1;
        set_aspect_ratio(current);
    }
    list->current[row] = current;
    list->value_count[row] = count;
    for (int i = 0; i < count; ++i)
        setup_list::set_value(list, row, i, ASPECT_TEXTS[i]);
}

void digit(uint8_t key)
{
    const int row = setup_list::focused_row();
    if (kind_of_row(row) != KIND_CONTRAST)
        return;
    // Two digits make a level up to 10; a digit that would go beyond starts a new entry.
    screen.digits = static_cast<uint16_t>(screen.digits * 10 + key);
    // 1 then 0 gives 10, and a further 5 gives 105 and starts again at 5; 1 1 gives 11 and becomes
    // 1. Each digit is applied as it comes, so typing 10 passes through level 1.
    if (screen.digits > 10)
        screen.digits = key;
    setup_list::set_focused_value(screen.digits);
    apply(row, screen.digits);
    setup_list::draw_row(row);
    setup_list::update();
}

// After the language step of the installation, either way of leaving goes on to the local time
// list and the key is not looked at. Otherwise setup_list deals with the key.
void leave(uint8_t key)
{
    if (ui_get_state() != setup_list::STATE_AFTER_LANGUAGE) {
        setup_list::leave(key);
        return;
    }
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    delete_help_line_region();
    // Set before the next list is opened, so that an initialiser which asks for the state, as
    // tv_output_list_init() does, finds the new step.
    ui_set_state(setup_list::STATE_AFTER_TV_OUTPUT);
    open_init_list(br_region_chain_ptr, WM_LOCAL_TIME, INIT_LIST_EVENT_INIT);
    ui_switch_screen(time_setup_handler, 1);
}

} // namespace

// For an event other than init, the contrast and Dolby rows get only their texts again and keep
// selection and count. The aspect row is refilled from the settings each time.
void set_tv_output_item_and_value(ui_init_list *list, int row, uint8_t event)
{
    static constexpr uint16_t TITLES[] = {53, 0, 161, 229};
    const uint8_t kind = kind_of_row(row);
    if (kind == 0xFF)
        return;
    if (event == INIT_LIST_EVENT_INIT) {
        setup_list::set_title(list, row, TITLES[kind]);
        list->skip[row] = 0;
        list->value_kind[row] = INIT_LIST_ARROWS;
    }
    switch (kind) {
    case KIND_ASPECT:
        fill_aspect(list, row);
        break;
    case KIND_CONTRAST:
        if (event == INIT_LIST_EVENT_INIT) {
            const uint8_t level = get_contrast();
            // A stored level above 10 is shown as 5 but, unlike a bad aspect format, is not
            // written back.
            list->current[row] = level < CONTRAST_LEVELS ? level : CONTRAST_SHOWN_WHEN_BAD;
            list->value_count[row] = CONTRAST_LEVELS;
        }
        for (int i = 0; i < CONTRAST_LEVELS; ++i)
            std::snprintf(list->value[row][i], INIT_LIST_VALUE_BYTES, " %2d ", i);
        break;
    default:
        if (event == INIT_LIST_EVENT_INIT) {
            const uint8_t on = get_dolby_digital();
            list->current[row] = on < 2 ? on : 0;
            list->value_count[row] = 2;
        }
        setup_list::set_values(list, row, setup_list::OFF_ON, 2);
        break;
    }
}

void tv_output_list_init(ui_init_list *list, uint8_t event)
{
    // Built ahead of the event check, so the row map is valid after any event; the rows below are
    // filled through it.
    build_row_map();
    if (event != INIT_LIST_EVENT_INIT)
        return;
    const bool installation = ui_get_state() == setup_list::STATE_AFTER_LANGUAGE;
    list->group_title = 927;
    list->title = 903;
    list->help1 = installation ? setup_list::HELP_INSTALLATION : setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = screen.count;
    list->initial_focus = 0;
    // The help line region made here is the one leave() deletes when the installation moves on.
    if (installation) {
        create_help_line_region();
        draw_help_line_menu_exit();
    }
    for (int row = 0; row < screen.count; ++row)
        set_tv_output_item_and_value(list, row, event);
}

namespace
{

void popup_answered()
{
    setup_list::draw_row(setup_list::focused_row());
    setup_list::update();
}

} // namespace

void tv_output_handler()
{
    uint8_t key;
    if (!setup_list::next_key({apply, popup_answered}, &key))
        return;
    if (key == RC_REPEAT) {
        // Only up and down repeat. After another key the repeat is dropped, which keeps a held
        // digit from being entered twice; last_key then holds RC_REPEAT, so the repeats that
        // follow are dropped too.
        if (screen.last_key != RC_UP && screen.last_key != RC_DOWN) {
            screen.last_key = key;
            return;
        }
        key = screen.last_key;
    } else {
        screen.last_key = key;
    }
    if (key <= 9) {
        digit(key);
        return;
    }
    // Ends the number being typed, so that the next digit starts a fresh level instead of
    // extending the old one.
    screen.digits = 0;
    setup_list::list_key(key, apply, leave);
}
