// The Parental Lock screen: the channel, install and STB locks and the change of the parental PIN,
// usable only once the PIN has been given.
#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/db/settings.h"
#include "ui/framework/popup.h"
#include "ui/menu/main_menu.h"
#include "ui/setup/setup.h"
#include "ui/setup/setup_list.h"
#include "ui/vela/vela_list.h"
#include "ui/vela/vela_screen.h"

uint32_t parental_pin_state;

namespace
{

constexpr int ROWS = 4;
constexpr int ROW_CHANGE_PIN = 3;
constexpr uint8_t ROW_TYPE_ACTION = 8;
constexpr int32_t POPUP_DEPTH = 200;
constexpr uint16_t TEXT_ENTER_PIN = 270, TEXT_CURRENT_PIN = 169, TEXT_NEW_PIN = 539,
                   TEXT_VERIFY_PIN = 932, TEXT_WRONG_PIN = 956;
constexpr int WRONG_ACCESS_PIN_MS = 500;
constexpr int32_t WRONG_CHANGE_PIN_MS = 1000;
/// p1 of the answer that the initialiser posts: ask for the PIN.
constexpr uint32_t ASK_ACCESS_PIN = 7;

/// Which of this screen's PIN pop-ups is open and waits for its answer.
enum class pending_pin : uint8_t { none, access, current, fresh, verify };

struct parental_screen {
    pending_pin pending;
    uint8_t last_key;
};

parental_screen screen;

const char *text(uint16_t id)
{
    const char *t = ui_text_table(id);
    return t ? t : "";
}

void open_pin(uint32_t kind, uint16_t id, uint32_t lines, pending_pin step)
{
    osd_popup_open(kind, reinterpret_cast<uint32_t>(parental_lock_handler), -1, br_region_chain_ptr,
                   POPUP_DEPTH, lines, text(id), nullptr, 0, 0);
    screen.pending = step;
}

void ask_access_pin()
{
    open_pin(OSD_POPUP_PIN, TEXT_ENTER_PIN, 1, pending_pin::access);
}

void wrong_pin(int32_t timeout_ms)
{
    osd_popup_open(OSD_POPUP_MESSAGE, reinterpret_cast<uint32_t>(parental_lock_handler), timeout_ms,
                   br_region_chain_ptr, POPUP_DEPTH, 1, text(TEXT_WRONG_PIN), nullptr, 0,
                   VELA_POPUP_CENTRED);
}

void save_lock(int row, uint32_t value)
{
    const auto on = static_cast<uint8_t>(value & 1);
    switch (row) {
    case 0:
        set_channel_lock(on);
        break;
    case 1:
        set_install_lock(on);
        break;
    case 2:
        set_stb_lock(on);
        break;
    default:
        break;
    }
}

// The answer of the reserved-record prompt that the UI manager opened over this screen (and over
// the PIN pop-up it displaced). Its "Yes" or time-out leaves for live TV without touching the PIN
// steps; any other answer gives back the step the prompt interrupted.
bool prompt_answer(uint32_t answer)
{
    ui_popup_question = 0;
    screen.pending = pending_pin::none;
    if (answer == OSD_ANSWER_YES)
        return true;
    if (parental_pin_state == 270)
        ask_access_pin();
    else
        parental_pin_state = 0; // a change of the PIN is abandoned
    return false;
}

// One answer of this screen's own PIN pop-ups; true when it asks to leave with `*key`.
bool pin_answer(const ui_msg &message, uint8_t *key)
{
    const pending_pin step = screen.pending;
    if (step == pending_pin::none)
        return false;
    screen.pending = pending_pin::none;
    switch (message.p1) {
    case OSD_ANSWER_YES:
        if (step == pending_pin::access) {
            osd_popup_close();
            parental_pin_state = 0;
        } else if (step == pending_pin::current) {
            parental_pin_state = 1;
            open_pin(OSD_POPUP_NEW_PIN, TEXT_NEW_PIN, 0, pending_pin::fresh);
        } else if (step == pending_pin::fresh) {
            parental_pin_state = 2;
            open_pin(OSD_POPUP_CONFIRM_PIN, TEXT_VERIFY_PIN, 0, pending_pin::verify);
        } else {
            parental_pin_state = 0; // the pop-up has stored the new PIN
        }
        return false;
    case OSD_ANSWER_NO:
        if (step == pending_pin::access) {
            wrong_pin(-1);
            os_delay(WRONG_ACCESS_PIN_MS);
            ask_access_pin();
        } else if (step == pending_pin::current) {
            wrong_pin(WRONG_CHANGE_PIN_MS);
        } else if (step == pending_pin::verify) {
            parental_pin_state = 0;
            wrong_pin(WRONG_CHANGE_PIN_MS);
        }
        return false;
    case OSD_ANSWER_CANCEL:
        if (step != pending_pin::access) {
            parental_pin_state = 0;
            return false;
        }
        if (message.p2 == RC_MENU || message.p2 == RC_EXIT) {
            osd_popup_close();
            *key = static_cast<uint8_t>(message.p2);
            return true;
        }
        ask_access_pin();
        return false;
    default:
        return false;
    }
}

} // namespace

void set_parental_lock_item_and_value(ui_init_list *list, int item, uint8_t event)
{
    static constexpr uint16_t TITLES[ROWS] = {131, 389, 819, 122};
    if (item < 0 || item >= ROWS)
        return;
    if (item == ROW_CHANGE_PIN) {
        if (event != INIT_LIST_EVENT_INIT)
            return;
        setup_list::set_title(list, item, TITLES[item]);
        list->value[item][0][0] = ' ';
        list->value[item][0][1] = 0;
        list->value_count[item] = 1;
        list->value_kind[item] = INIT_LIST_PLAIN;
        list->word_a[item] = ROW_TYPE_ACTION;
        list->current[item] = 0;
        list->skip[item] = 0;
        list->word_b[item] = 0;
        return;
    }
    setup_list::set_title(list, item, TITLES[item]);
    const uint8_t lock = item == 0   ? get_channel_lock()
                         : item == 1 ? get_install_lock()
                                     : get_stb_lock();
    setup_list::fill_choice(list, item, setup_list::NO_YES, 2, lock & 1);
    list->skip[item] = 0;
    list->word_b[item] = 0;
}

void parental_lock_list_init(ui_init_list *list, uint8_t event)
{
    if (event != INIT_LIST_EVENT_INIT)
        return;
    list->group_title = 927;
    list->title = 595;
    list->help1 = setup_list::HELP_NO_SELECT;
    list->help2 = setup_list::HELP_MENU;
    list->item_count = ROWS;
    list->initial_focus = 0;
    for (int item = 0; item < ROWS; ++item)
        set_parental_lock_item_and_value(list, item, event);
    parental_pin_state = 270;
    screen.pending = pending_pin::none;
    // No question can be pending while a menu opens this screen; a stale one would turn this
    // screen's PIN answers into answers of the reserved-record prompt.
    ui_popup_question = 0;
    ui_post_message(MSG_UI_POPUP_ANSWER, ASK_ACCESS_PIN, 0, 0, 0);
}

namespace
{

void value_chosen(int row, uint32_t value)
{
    save_lock(row, value);
    setup_list::draw_row(setup_list::focused_row());
    setup_list::update();
}

/// Every key, the one without a code too; no value while the PIN is asked; the answers of the PIN
/// pop-ups and of the reserved-record prompt.
int own_message(const ui_msg &message)
{
    switch (message.code) {
    case MSG_UI_KEY:
        return static_cast<int>(message.p1 & 0xFF);
    case MSG_UI_POPUP_LIST_ANSWER:
        return parental_pin_state == 270 ? setup_list::NOTHING : setup_list::COMMON;
    case MSG_UI_POPUP_ANSWER: {
        if (message.p1 == ASK_ACCESS_PIN) {
            if (parental_pin_state == 270)
                ask_access_pin();
            return setup_list::NOTHING;
        }
        if (ui_popup_question == UI_QUESTION_RESERVED_RECORD)
            return prompt_answer(message.p1) ? RC_EXIT : setup_list::NOTHING;
        uint8_t key;
        return pin_answer(message, &key) ? key : setup_list::NOTHING;
    }
    default:
        return setup_list::NOTHING;
    }
}

} // namespace

void parental_lock_handler()
{
    uint8_t key;
    if (!setup_list::next_key({value_chosen, nullptr, own_message}, &key))
        return;
    if (key == RC_REPEAT)
        key = screen.last_key;
    else
        screen.last_key = key;
    // Until the PIN is given the list takes no key but the ways out.
    if (parental_pin_state == 270 && key != RC_MENU && key != RC_EXIT)
        return;
    Vela_List *list = init_list_object;
    const int row = setup_list::focused_row();
    switch (key) {
    case RC_LEFT:
    case RC_RIGHT:
        if (list)
            save_lock(row, setup_list::step_value(key));
        setup_list::update();
        break;
    case RC_UP:
    case RC_DOWN:
        setup_list::move_focus(key);
        break;
    case RC_OK:
        if (row == ROW_CHANGE_PIN) {
            open_pin(OSD_POPUP_PIN, TEXT_CURRENT_PIN, 0, pending_pin::current);
            // A change needs the PIN itself; the master code opens the screen, not a new PIN.
            osd_popup_pin_stored_only();
        } else {
            setup_list::open_value_popup();
        }
        break;
    case RC_MENU:
    case RC_EXIT:
        screen.pending = pending_pin::none;
        setup_list::leave(key);
        break;
    default:
        break;
    }
}
