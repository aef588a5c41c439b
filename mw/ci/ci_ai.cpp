// The Common Interface application information resource (resource 1): each module's type,
// manufacturer and name, the module ready notice, and enter_menu.
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"

namespace
{

// The wait runs from the application_info_enq sent on opening until the first APDU; when it runs
// out, the handler asks for the session to be closed.
constexpr uint16_t INFO_WAIT_MS = 4000;
// Fields of the slot (the record's bytes 8, 10-11, 12-13 and 14-67).
constexpr int TYPE = 2;
constexpr int MANUFACTURER = 4;
constexpr int CODE = 6;
constexpr int MENU = 8;
// MENU + 53 characters + 1 terminator = 62, the whole size of `fields`, so a full-length name ends
// in the record's last byte.
constexpr int MENU_CHARACTERS = 53;
constexpr int CLEARED_MENU_BYTES = 20;
static_assert(MENU + MENU_CHARACTERS + 1 == sizeof(ci_session_slot::fields));

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_AI).slots[slot];
}

// Stops the wait whatever APDU arrived, so a module that answers with another tag is not closed by
// the timer either.
void on_apdu(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    const ci_received_apdu in = ci_appl_received_apdu();
    ci_appl_timer_stop(CI_RES_AI, slot);
    // Null when parsing failed, so `in.parsed` has to be tested before `body` is read.
    const uint8_t *body = in.body.body;
    // application_type, application_manufacturer, manufacturer_code, menu_string_length and the
    // menu string: one that claims more than it holds is refused.
    if (in.parsed && in.tag == CI_TAG_APPLICATION_INFO && in.body.length >= 6 &&
        6 + body[5] <= in.body.length) {
        entry.fields[TYPE] = body[0];
        // The two codes are kept in the byte order received; ci_ai_manufacturer_code() reads its
        // bytes big-endian.
        std::memcpy(&entry.fields[MANUFACTURER], &body[1], 2);
        std::memcpy(&entry.fields[CODE], &body[3], 2);
        // A longer menu string is cut to what the record holds.
        const int characters = body[5] < MENU_CHARACTERS ? body[5] : MENU_CHARACTERS;
        std::memcpy(&entry.fields[MENU], &body[6], size_t(characters));
        entry.fields[MENU + characters] = 0;
        const uint8_t tcid = entry.tcid;
        ci_notify_ui(8, uint16_t(slot), &tcid);
    }
    ci_mem_free(in.apdu);
}

} // namespace

// Touches only this resource's own fields, so it works on a slot already released, as in
// CI_SP_CLOSED and ci_appl_tc_gone(). The four bytes from MANUFACTURER include the code.
void ci_ai_clear(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    std::memset(&entry.fields[MENU], 0, CLEARED_MENU_BYTES);
    entry.fields[TYPE] = 0;
    std::memset(&entry.fields[MANUFACTURER], 0, 4);
}

void ci_ai_handler(int slot, uint8_t code)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    ci_session_slot &entry = slot_of(slot);
    switch (code) {
    case CI_SP_OPENED:
        ci_ai_clear(slot);
        // The slot becomes open only if the enquiry went out; otherwise it stays in
        // CI_SLOT_OPENING with no timer.
        if (ci_appl_send_object(entry.session, CI_TAG_APPLICATION_INFO_ENQ)) {
            entry.timer = ci_appl_timer_start(INFO_WAIT_MS);
            entry.state = CI_SLOT_OPEN;
        }
        break;
    case CI_SP_APDU:
        on_apdu(slot);
        break;
    case CI_SP_CLOSED:
        ci_appl_release_slot(CI_RES_AI, slot);
        ci_ai_clear(slot);
        break;
    case CI_APPL_TIMEOUT:
        // The slot stays taken here; it is released when CI_SP_CLOSED arrives or the module's
        // connection goes.
        ci_appl_send_close(entry.session);
        break;
    case CI_REQUEST_ENTER_MENU:
        ci_appl_timer_stop(CI_RES_AI, slot);
        ci_appl_send_object(entry.session, CI_TAG_ENTER_MENU);
        break;
    default:
        break;
    }
}

// Returns a pointer into the live record, not a copy, so the text changes when ci_appl stores or
// clears the information. `slot` is the session slot index, 0 to 3.
const char *drv_ci_get_module_info(uint32_t slot)
{
    if (slot >= uint32_t(CI_RESOURCE_SLOTS))
        return nullptr;
    return reinterpret_cast<const char *>(&slot_of(int(slot)).fields[MENU]);
}

uint16_t ci_ai_manufacturer_code(int slot)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS)
        return 0;
    return be16(&slot_of(slot).fields[CODE]);
}
