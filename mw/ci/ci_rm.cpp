// The Common Interface resource manager (resource 0): the profile exchange with each module and
// the resources the modules announce.
#include "mw/ci/ci_appl.h"

namespace
{

constexpr uint16_t PROFILE_WAIT_MS = 6000;
constexpr int AWAITED = 0; // field: 1 while the module's profile is awaited

ci_session_slot &slot_of(int slot)
{
    return ci_appl_resource(CI_RES_RM).slots[slot];
}

/// The module-provided entry of the same class and type, or -1.
int find_module_resource(uint32_t resource)
{
    for (int i = 0; i < CI_MODULE_RESOURCES; ++i) {
        const ci_module_resource &entry = ci_appl_module_resource(i);
        if (entry.in_use && ci_resource_id_match(entry.resource, resource))
            return i;
    }
    return -1;
}

bool is_host_resource(uint32_t resource)
{
    for (int r = 0; r < CI_RESOURCES; ++r) {
        if (ci_resource_id_match(ci_appl_resource(r).resource, resource))
            return true;
    }
    return false;
}

void on_apdu(int slot)
{
    ci_session_slot &entry = slot_of(slot);
    const ci_received_apdu in = ci_appl_received_apdu();
    ci_appl_timer_stop(CI_RES_RM, slot);
    const ci_apdu_body &body = in.body;
    if (in.parsed) {
        switch (in.tag) {
        case CI_TAG_PROFILE_ENQ:
            ci_appl_send_object(entry.session, CI_TAG_PROFILE, ci_appl_profile_count());
            break;
        case CI_TAG_PROFILE:
            if (body.length >= 4 && ci_rm_store_profile(slot, body.body, body.length)) {
                entry.fields[AWAITED] = 0;
                ci_rm_send_profile_changed();
            } else if (entry.fields[AWAITED]) {
                entry.fields[AWAITED] = 0;
                ci_appl_send_object(entry.session, CI_TAG_PROFILE_CHANGED);
            }
            break;
        case CI_TAG_PROFILE_CHANGED:
            ci_appl_send_object(entry.session, CI_TAG_PROFILE_ENQ);
            break;
        default:
            break;
        }
    }
    ci_mem_free(in.apdu);
}

} // namespace

void ci_rm_handler(int slot, uint8_t code)
{
    if (slot < 0 || slot >= CI_RESOURCE_SLOTS || slot_of(slot).state == CI_SLOT_FREE)
        return;
    ci_session_slot &entry = slot_of(slot);
    switch (code) {
    case CI_SP_OPENED:
        ci_appl_send_object(entry.session, CI_TAG_PROFILE_ENQ);
        entry.state = CI_SLOT_OPEN;
        entry.timer = ci_appl_timer_start(PROFILE_WAIT_MS);
        entry.fields[AWAITED] = 1;
        break;
    case CI_SP_APDU:
        on_apdu(slot);
        break;
    case CI_SP_CLOSED:
        ci_appl_release_slot(CI_RES_RM, slot);
        entry.fields[AWAITED] = 0;
        break;
    case CI_APPL_TIMEOUT:
        ci_appl_send_close(entry.session);
        break;
    default:
        break;
    }
}

int ci_rm_store_profile(int slot, const uint8_t *body, uint16_t length)
{
    const uint8_t tcid = slot_of(slot).tcid;
    int added = 0;
    // Whole identifiers only: a trailing part of one is not read.
    for (uint16_t at = 0; at + 4 <= length; at = uint16_t(at + 4)) {
        const uint32_t resource = uint32_t(body[at]) << 24 | uint32_t(body[at + 1]) << 16 |
                                  uint32_t(body[at + 2]) << 8 | body[at + 3];
        if (is_host_resource(resource))
            continue;
        const int known = find_module_resource(resource);
        if (known >= 0) {
            if ((ci_appl_module_resource(known).resource & 0x3F) >= (resource & 0x3F))
                continue;
            ci_rm_remove_module_resource(known);
        }
        // What was added before the table filled is still announced.
        if (!ci_rm_add_module_resource(resource, tcid))
            break;
        added = 1;
    }
    return added;
}

void ci_rm_send_profile_changed()
{
    for (const ci_session_slot &entry : ci_appl_resource(CI_RES_RM).slots) {
        if (entry.state == CI_SLOT_FREE)
            continue;
        if (!ci_appl_send_object(entry.session, CI_TAG_PROFILE_CHANGED))
            return;
    }
}
