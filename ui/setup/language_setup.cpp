// The Language Settings screen: the menu language and the preferred audio, subtitle and teletext
// languages, and the first step of the first installation.
#include <cstring>

#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "mw/lang/iso639.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui_text.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

namespace
{

constexpr int ITEMS = 6;
constexpr int MENU_LANGUAGES = 4;
// The order follows the menu language numbers, the same order that menu_language_codes and the
// default tables use, so one position picks the matching entry from each of them.
constexpr uint16_t LANGUAGE_TEXTS[MENU_LANGUAGES] = {260, 343, 177, 792};
constexpr uint16_t ITEM_TITLES[ITEMS] = {485, 459, 745, 462, 747, 851};
// Items 3 and 4 have five values because "None" comes before the four languages. The counts must
// agree with with_none(), which shifts their positions by one.
constexpr uint8_t VALUE_COUNTS[ITEMS] = {4, 4, 4, 5, 5, 4};
constexpr uint16_t TEXT_NONE = 564;
/// The row written for a code that the table does not hold.
constexpr uint8_t ROW_NOT_FOUND = 65;

struct language_screen {
    // Compared on leaving, to decide whether the guide store has to be emptied.
    uint8_t language_at_open;
    // The last key other than RC_REPEAT. A repeat does not overwrite it, so a held arrow key goes
    // on acting.
    uint8_t last_key;
    bool flush;
};

language_screen screen;

bool with_none(int item)
{
    return item == 3 || item == 4;
}

bool in_installation()
{
    return ui_get_state() == setup_list::STATE_AFTER_RESET;
}

// Item 0 must not come here: it is no ISO 639 row, and the default branch would answer with the
// teletext language.
uint8_t stored_row(int item)
{
    switch (item) {
    case 1:
        return get_main_audio_lang();
    case 2:
        return get_second_audio_lang();
    case 3:
        return get_main_subtitle_lang();
    case 4:
        return get_second_subtitle_lang();
    default:
        return get_teletext_lang();
    }
}

// The value position of a stored row: its code among the four menu codes, English when none.
uint8_t position_of_row(int item, uint8_t row)
{
    // With "None" at position 0 the languages start at 1. Row 15, Czech, is position 2 on an audio
    // item and position 3 on a subtitle item.
    const uint8_t offset = with_none(item) ? 1 : 0;
    // Row 0 means "None" on the subtitle items alone. On the audio and teletext items it is an
    // ordinary table row and goes through the code comparison.
    if (with_none(item) && row == 0) {
        kernel::printf("\n None");
        return 0;
    }
    // Three letters without a terminating zero, hence the comparisons limited to three characters.
    char code[3];
    iso639_get_code(row, code);
    for (int p = 0; p < MENU_LANGUAGES; ++p)
        if (std::strncmp(code, menu_language_codes[p], 3) == 0)
            return static_cast<uint8_t>(p + offset);
    kernel::printf("\n error");
    // The offset is itself the position of English: 0 without "None", 1 with it. Only the display
    // falls back; the stored row stays until the user changes the item.
    return offset;
}

// The row of a menu code, by the first form of the codes of rows 0 to 64.
uint8_t row_of_code(const char *code)
{
    for (int row = 0; row < ISO639_ROWS - 1; ++row) {
        char form1[3];
        iso639_get_code(static_cast<uint8_t>(row), form1);
        if (std::strncmp(form1, code, 3) == 0)
            return static_cast<uint8_t>(row);
    }
    kernel::printf("\n error");
    return ROW_NOT_FOUND;
}

// The inverse of position_of_row(). Subtitle position 1 becomes index 0, "ENG", and so row 19. A
// position past the end counts as 0, which is "None" for subtitles and English for the other
// items.
uint8_t row_of_position(int item, uint32_t position)
{
    if (position >= VALUE_COUNTS[item])
        position = 0;
    if (with_none(item)) {
        if (position == 0)
            return 0;
        --position;
    }
    return row_of_code(menu_language_codes[position]);
}

void draw_installation_help()
{
    clear_help_line_region();
    draw_help_line_menu_exit();
}

void redraw_after_language_change()
{
    setup_list::draw_all_rows();
    draw_init_list_title_bar();
    setup_list::update();
}

// During the installation both ways out lead forward to TV Output, so the key makes no difference
// there and the guide store is not touched.
void leave(uint8_t key)
{
    if (in_installation()) {
        delete_help_line_region();
        close_init_list(br_region_chain_ptr);
        setup_list::update();
        // The state moves on before the next list opens, since a list may read it while it is
        // being filled, as this screen does to choose its help line.
        ui_set_state(setup_list::STATE_AFTER_LANGUAGE);
        open_init_list(br_region_chain_ptr, WM_TV_OUTPUT, INIT_LIST_EVENT_INIT);
        ui_switch_screen(tv_output_handler, 1);
        return;
    }
    close_init_list(br_region_chain_ptr);
    setup_list::update();
    // The comparison is with the language at opening, not with each step. Going from Czech to
    // German and back to Czech keeps the guide store.
    if (get_menu_language() != screen.language_at_open)
        setup_list::clear_epg();
    if (key == RC_EXIT)
        main_menu_check_exit_key(RC_EXIT);
    else
        setup_list::back_to_main_menu();
}

// Left or right; a new menu language redraws everything.
void value_changed(int item, uint32_t value)
{
    // 128 comes back for item 0 alone, where every text on the screen has changed; the other items
    // answer 255.
    if (language_setup_apply_item(item, value) == 128)
        redraw_after_language_change();
}

} // namespace

// Sets all five preferences from the menu language, overwriting what the user had chosen. Language
// 2 gives "CZE" and "ENG", so rows 15 and 19: main audio, main subtitle and teletext get 15, the
// two second choices 19. A number outside the table changes nothing.
void language_defaults_from_menu_language(uint8_t menu_language)
{
    static constexpr const char *MAIN[MENU_LANGUAGES] = {"ENG", "GER", "CZE", "SLK"};
    static constexpr const char *SECOND[MENU_LANGUAGES] = {"CZE", "CZE", "ENG", "CZE"};
    if (menu_language >= MENU_LANGUAGES)
        return;
    const auto main_row = static_cast<uint8_t>(iso639_code_index(MAIN[menu_language]));
    const auto second_row = static_cast<uint8_t>(iso639_code_index(SECOND[menu_language]));
    kernel::printf(" %d, %d, %d", menu_language, main_row, second_row);
    set_main_audio_lang(main_row);
    set_second_audio_lang(second_row);
    set_main_subtitle_lang(main_row);
    set_second_subtitle_lang(second_row);
    set_teletext_lang(main_row);
}

void set_language_setup_item_and_value(ui_init_list *list, int item, uint8_t event)
{
    if (item < 0 || item >= ITEMS) {
        kernel::printf("Error in set_language_setup_item_and_value\n");
        return;
    }
    // Counts and current positions are loaded from the settings at INIT only; titles and value
    // texts are written on every call.
    if (event == INIT_LIST_EVENT_INIT) {
        list->value_count[item] = VALUE_COUNTS[item];
        if (item == 0) {
            const uint8_t language = get_menu_language();
            list->current[item] = language < MENU_LANGUAGES ? language : 0;
        } else {
            list->current[item] = position_of_row(item, stored_row(item));
        }
        list->skip[item] = 0;
        list->word_b[item] = 0;
    }
    setup_list::set_title(list, item, ITEM_TITLES[item]);
    const int first = with_none(item) ? 1 : 0;
    if (with_none(item))
        setup_list::set_value(list, item, 0, TEXT_NONE);
    for (int p = 0; p < MENU_LANGUAGES; ++p)
        setup_list::set_value(list, item, first + p, LANGUAGE_TEXTS[p]);
}

void language_setup_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT)
        return;
    // Must be read before the user can change the language, since leave() compares against it.
    screen.language_at_open = get_menu_language();
    list->group_title = 927;
    list->title = 421;
    list->help1 = in_installation() ? setup_list::HELP_INSTALLATION : setup_list::HELP_MENU;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = ITEMS;
    list->initial_focus = 0;
    if (in_installation()) {
        // The region has to exist before its line is drawn. leave() deletes it again when the
        // installation goes on.
        create_help_line_region();
        draw_help_line_menu_exit();
    }
    for (int item = 0; item < ITEMS; ++item)
        set_language_setup_item_and_value(list, item, event);
}

// Stores one value and returns 128 when the whole screen must be redrawn, 255 otherwise, also for
// an unknown item. Choosing the language already set takes the full path too and so resets the
// preferences.
int language_setup_apply_item(int item, uint32_t position)
{
    switch (item) {
    case 0: {
        const auto language = static_cast<uint8_t>(position < MENU_LANGUAGES ? position : 0);
        set_menu_language(language);
        // The text column changes before the rows are filled again, so that they pick up the new
        // language.
        ui_text_select_column(language);
        language_defaults_from_menu_language(language);
        // All rows are loaded again, not just item 0, because the new defaults have moved the
        // positions of the other five.
        for (int i = 0; i < ITEMS; ++i)
            set_language_setup_item_and_value(&init_list, i, INIT_LIST_EVENT_INIT);
        update_init_list(INIT_LIST_UPDATE_ALL);
        ui_set_menu_language_texts();
        // The main menu keeps its focus; setting it again would also show its item column over
        // this list while the menu is hidden.
        main_menu_redraw();
        if (in_installation())
            draw_installation_help();
        return 128;
    }
    case 1:
        set_main_audio_lang(row_of_position(item, position));
        return 255;
    case 2:
        set_second_audio_lang(row_of_position(item, position));
        return 255;
    case 3:
        set_main_subtitle_lang(row_of_position(item, position));
        return 255;
    case 4:
        set_second_subtitle_lang(row_of_position(item, position));
        return 255;
    case 5:
        set_teletext_lang(row_of_position(item, position));
        return 255;
    default:
        return 255;
    }
}

// Call it before the switch to this screen. The flag stays set until the handler finds the ring
// empty.
void language_setup_set_flush()
{
    screen.flush = true;
}

namespace
{

void value_chosen(int item, uint32_t value)
{
    if (language_setup_apply_item(item, value) == 128) {
        redraw_after_language_change();
    } else {
        setup_list::draw_row(item);
        setup_list::update();
    }
}

} // namespace

void language_setup_handler()
{
    // Messages meant for the screen before this one are dropped until the ring is empty.
    if (screen.flush) {
        // The pass that finds the ring empty only clears the flag, so two queued messages take
        // three passes before keys count again.
        if (ui_ring_count() == 0) {
            screen.flush = false;
            return;
        }
        ui_msg dropped;
        ui_ring_get(&dropped);
        return;
    }
    uint8_t key;
    if (!setup_list::next_key({value_chosen}, &key))
        return;
    if (key == RC_REPEAT) {
        const uint8_t last = screen.last_key;
        // The range test relies on the four arrow codes lying together, from RC_LEFT to RC_DOWN. A
        // repeat after OK, Menu or Exit is dropped.
        if (last < RC_LEFT || last > RC_DOWN)
            return;
        key = last;
    } else {
        screen.last_key = key;
    }
    setup_list::list_key(key, value_changed, leave);
}
