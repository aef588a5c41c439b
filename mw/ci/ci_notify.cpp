// The Common Interface stack's notices to the UI manager, its bookkeeping and the menu-enter timer.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/timer/timer_drv.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_dispatch.h"
#include "mw/ci/ci_msg.h"
#include "mw/ci/ci_trans.h"
#include "mw/ci/ci_upper.h"

namespace
{

// Both CA PMT countdowns of each module start idle at 65535, since 0 would be a countdown value;
// every other field starts at zero. ci_get_book() hands out this very object by reference, so a
// field changed here is seen at once by the physical layer and the driver API.
ci_book book = {{{0, 0, 0, 0, 0, {65535, 65535}}, {0, 0, 0, 0, 0, {65535, 65535}}},
                0,
                0,
                0,
                0,
                0,
                0,
                nullptr,
                0};
timer_handle menu_timer = 0;
// Raised by send_to_ui alone, and also from the timer task, since ci_menu_enter_timer_notify sends
// through it too.
uint32_t notify_losses = 0;

constexpr uint32_t MENU_ENTER_MS = 10000;
constexpr int UI_WAIT_TICKS = CI_SEND_WAIT_MS / OS_TICK_MS;

void idle_countdowns()
{
    for (ci_module_book &module : book.module)
        module.ca_pmt_countdown[0] = module.ca_pmt_countdown[1] = 65535;
}

// Slots 1 and 2 map to entries 0 and 1; any other slot gives null, which the callers test before
// they touch the entry.
ci_module_book *module_of(uint16_t slot)
{
    return slot == 1 || slot == 2 ? &book.module[slot - 1] : nullptr;
}

void stop_menu_timer()
{
    // The handle is 0 before the first timer and TIMER_HANDLE_DELETED after a deletion. Testing
    // both lets callers come here without knowing whether a timer exists.
    if (menu_timer != 0 && menu_timer != TIMER_HANDLE_DELETED) {
        os_timer_stop(menu_timer);
        os_timer_delete(&menu_timer);
    }
}

/// A notice that waits at most `ticks` for room in the UI queue. A lost notice is counted and
/// reported, the first and then every 64th.
void send_to_ui(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, int ticks)
{
    if (zel_send_msg_to_ui_manager(code, p1, p2, p3, p4, ticks) == 0)
        return;
    // The old count is tested before it is raised, so losses 1, 65 and 129 are printed and the
    // ones between are only counted.
    if (notify_losses++ % 64 == 0)
        kernel::printf("ci: notice 0x%05x to the UI lost (%u so far)\n", unsigned(code),
                       unsigned(notify_losses));
}

} // namespace

ci_book &ci_get_book()
{
    return book;
}

uint32_t ci_notify_losses()
{
    return notify_losses;
}

// Each code updates the bookkeeping first and sends its notice after that, so the UI finds the new
// state when it reads the book. The result is 1 even for an unknown code or a lost notice; losses
// show only in ci_notify_losses().
int ci_notify_ui(int code, uint16_t slot, const void *args)
{
    ci_module_book *module = module_of(slot);
    switch (code) {
    case 4:
        // From here until code 17, drv_read counts empty reads and gives up on a module that stays
        // silent too long.
        book.awaiting_ca_info = 1;
        if (module) {
            module->state = 1;
            module->new_module = 1;
        }
        // A forced re-initialisation brings the same module back, so the UI gets no second
        // insertion notice. The flag stays set until code 17 clears it.
        if (!book.forced_reinit)
            send_to_ui(0x50502, slot, 0, 0, 0, UI_WAIT_TICKS);
        break;
    case 5:
        if (module) {
            module->ca_pmt_countdown[0] = module->ca_pmt_countdown[1] = 65535;
            module->state = 0;
        }
        send_to_ui(0x50505, slot, 0, 0, 0, UI_WAIT_TICKS);
        break;
    // Here `slot` carries the session number, not a module slot, and `args` points to the
    // transport connection id. The module slot is looked up from that connection, and the notice
    // carries both.
    case 8: {
        const uint8_t tcid = args ? *static_cast<const uint8_t *>(args) : 0;
        const uint16_t module_slot = ci_trans_conn_slot(tcid);
        if (ci_module_book *owner = module_of(module_slot)) {
            owner->state = 2;
            owner->ai_session = uint8_t(slot);
            owner->initialising = 0;
        }
        send_to_ui(0x50504, module_slot, slot, 0, 0, UI_WAIT_TICKS);
        break;
    }
    case 10:
        // The menu came before the 10 s ran out, so the timer is stopped; otherwise its callback
        // would still give the menu up and request a restart.
        if (book.menu_enter_pending) {
            book.menu_enter_pending = 0;
            book.module[0].menu_requested = book.module[1].menu_requested = 0;
            stop_menu_timer();
        }
        idle_countdowns();
        send_to_ui(0x50506, slot, 0, 0, 0, UI_WAIT_TICKS);
        break;
    case 11:
        idle_countdowns();
        send_to_ui(0x50507, slot, 0, 0, 0, UI_WAIT_TICKS);
        break;
    case 13: {
        idle_countdowns();
        const auto *enquiry = static_cast<const ci_enquiry_args *>(args);
        // An enquiry with null or empty text leaves the stored text as it was; the notice goes out
        // in either case.
        if (enquiry && enquiry->text && enquiry->text_length != 0) {
            ci_mem_free(book.text);
            book.text = static_cast<char *>(ci_mem_alloc(uint16_t(enquiry->text_length + 1)));
            if (book.text) {
                // The extra zeroed byte is the terminator: a text of 5 bytes takes a block of 6.
                std::memset(book.text, 0, enquiry->text_length + 1u);
                std::memcpy(book.text, enquiry->text, enquiry->text_length);
            }
        }
        send_to_ui(0x50508, slot, enquiry ? enquiry->blind : 0,
                   enquiry ? enquiry->answer_length : 0, 0, UI_WAIT_TICKS);
        break;
    }
    case 16:
        // While a menu is awaited nothing is sent here, because the timer's callback sends the
        // same 0x5050A itself when the time runs out.
        if (book.menu_enter_pending)
            break;
        send_to_ui(0x5050A, 0, 0, 0, 0, UI_WAIT_TICKS);
        if (ci_ui_is_live_screen())
            drv_ci_processing_restart();
        break;
    case 17:
        // The CA information ends the start-up of the module: the next insertion is announced
        // again, and drv_read stops counting empty reads.
        book.forced_reinit = 0;
        book.restart = 0;
        book.awaiting_ca_info = 0;
        book.ca_info_received = 1;
        // The module that reported serves the single CA system 0x0500 (1280).
        if (ci_ca_single_system(slot, 0x0500))
            book.ca_1280 = 1;
        if (book.module[0].state == 2 && book.module[1].state == 2)
            ci_dual_module_hook();
        drv_ci_processing_restart();
        send_to_ui(0x50509, slot, 0, 0, 0, UI_WAIT_TICKS);
        break;
    default:
        break;
    }
    return 1;
}

// A timer still running from an earlier request is removed first, so the 10 s count from the
// latest request.
void ci_menu_enter_start()
{
    stop_menu_timer();
    if (os_timer_create(&menu_timer, TIMER_ONE_SHOT, ci_menu_enter_timer_notify,
                        "ci_menu_enter_timer_notify") == 0)
        os_timer_start(menu_timer, MENU_ENTER_MS);
    book.menu_enter_pending = 1;
}

void ci_menu_enter_timer_notify()
{
    book.menu_enter_pending = 0;
    stop_menu_timer();
    drv_ci_request_restart();
    // One module at most is invalidated, slot 1 before slot 2. The request flags are cleared only
    // after this test, which depends on them.
    if (book.module[0].menu_requested)
        drv_ci_invalidate_ca_pmt(1);
    else if (book.module[1].menu_requested)
        drv_ci_invalidate_ca_pmt(2);
    book.module[0].menu_requested = book.module[1].menu_requested = 0;
    // The software-timer task must not wait for the UI queue.
    send_to_ui(0x5050A, 0, 0, 0, 0, OS_NO_WAIT);
}
