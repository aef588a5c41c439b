// Model of a Common Interface module's sessions and resources.
#include "platform/board/cam/cam_app.h"

#include <algorithm>

namespace sim
{

namespace
{

// SPDU tags.
constexpr uint8_t SESSION_NUMBER = 0x90;
constexpr uint8_t OPEN_REQUEST = 0x91;
constexpr uint8_t OPEN_RESPONSE = 0x92;
constexpr uint8_t CREATE = 0x93;
constexpr uint8_t CREATE_RESPONSE = 0x94;
constexpr uint8_t CLOSE_REQUEST = 0x95;
constexpr uint8_t CLOSE_RESPONSE = 0x96;

// APDU tags.
constexpr uint32_t PROFILE_ENQ = 0x9F8010;
constexpr uint32_t PROFILE = 0x9F8011;
constexpr uint32_t PROFILE_CHANGED = 0x9F8012;
constexpr uint32_t APPLICATION_INFO_ENQ = 0x9F8020;
constexpr uint32_t APPLICATION_INFO = 0x9F8021;
constexpr uint32_t CA_INFO_ENQ = 0x9F8030;
constexpr uint32_t CA_INFO = 0x9F8031;
constexpr uint32_t CA_PMT = 0x9F8032;
constexpr uint32_t DATE_TIME_ENQ = 0x9F8440;
constexpr uint32_t ENTER_MENU = 0x9F8022;
constexpr uint32_t CLOSE_MMI = 0x9F8800;
constexpr uint32_t TEXT_LAST = 0x9F8803;
constexpr uint32_t ENQ = 0x9F8807;
constexpr uint32_t ANSW = 0x9F8808;
constexpr uint32_t MENU_LAST = 0x9F8809;
constexpr uint32_t MENU_MORE = 0x9F880A;
constexpr uint32_t MENU_ANSW = 0x9F880B;
constexpr uint32_t LIST_LAST = 0x9F880C;
constexpr uint32_t LIST_MORE = 0x9F880D;

// Compares resource identifiers without their low six bits, the version: 0x00010041 and 0x00010042
// match. Module and host may thus use different versions of a resource.
bool same_kind(uint32_t a, uint32_t b)
{
    return (a & 0xFFFFFFC0u) == (b & 0xFFFFFFC0u);
}

void append32(CamAppBytes &bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

void append16(CamAppBytes &bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

uint32_t read32(const CamAppBytes &bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

uint16_t read16(const CamAppBytes &bytes, size_t at)
{
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

/// An APDU: the tag, the length field and the body.
CamAppBytes object(uint32_t tag, const CamAppBytes &body)
{
    CamAppBytes apdu{uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)};
    // Below 0x80 the length is one byte; otherwise a first byte tells how many length bytes
    // follow. A body of 200 bytes gets 0x81 0xC8, one of 300 gets 0x82 0x01 0x2C. The body has to
    // fit a 16-bit length.
    const size_t length = body.size();
    if (length < 0x80) {
        apdu.push_back(uint8_t(length));
    } else if (length < 0x100) {
        apdu.push_back(0x81);
        apdu.push_back(uint8_t(length));
    } else {
        apdu.push_back(0x82);
        append16(apdu, uint16_t(length));
    }
    apdu.insert(apdu.end(), body.begin(), body.end());
    return apdu;
}

// Returns 0 for an APDU too short to hold a tag, which matches no case in the switches below.
uint32_t tag_of(const CamAppBytes &apdu)
{
    return apdu.size() < 3 ? 0 : uint32_t(apdu[0]) << 16 | uint32_t(apdu[1]) << 8 | apdu[2];
}

} // namespace

CamAppDescription cam_lantern_access()
{
    return CamAppDescription();
}

CamApplication::CamApplication(const Clock &clock, CamAppDescription description, Send send)
    : clock_(clock), description_(std::move(description)), send_(std::move(send))
{
}

void CamApplication::record(bool from_host, uint8_t tcid, const CamAppBytes &spdu)
{
    // A session SPDU makes two log entries: the whole SPDU with session 0, then the APDU inside it
    // with its session number. When on_log is set, it is called for each of them.
    auto add = [&](bool apdu, uint16_t session, CamAppBytes bytes) {
        log_.push_back({clock_.now(), from_host, tcid, apdu, session, std::move(bytes)});
        if (on_log)
            on_log(log_.back());
    };
    add(false, 0, spdu);
    if (spdu.size() >= 4 && spdu[0] == SESSION_NUMBER)
        add(true, read16(spdu, 2), CamAppBytes(spdu.begin() + 4, spdu.end()));
}

bool CamApplication::send(uint8_t tcid, const CamAppBytes &spdu)
{
    // Only what the transport accepted is logged; an empty send function counts as a failure.
    if (!send_ || !send_(tcid, spdu))
        return false;
    record(false, tcid, spdu);
    return true;
}

bool CamApplication::send_raw(uint8_t tcid, const CamAppBytes &spdu)
{
    return send(tcid, spdu);
}

bool CamApplication::open_session(uint8_t tcid, uint32_t resource)
{
    CamAppBytes spdu{OPEN_REQUEST, 4};
    append32(spdu, resource);
    if (!send(tcid, spdu))
        return false;
    // Remembered only after a successful send, for receive() to match with the host's
    // OPEN_RESPONSE. The session has no number until then.
    pending_.push_back({tcid, resource});
    return true;
}

bool CamApplication::send_apdu(uint8_t tcid, uint16_t session, const CamAppBytes &apdu)
{
    CamAppBytes spdu{SESSION_NUMBER, 2};
    append16(spdu, session);
    spdu.insert(spdu.end(), apdu.begin(), apdu.end());
    return send(tcid, spdu);
}

bool CamApplication::close_session(uint8_t tcid, uint16_t session)
{
    // The session stays in the table, and keeps receiving, until the host's CLOSE_RESPONSE
    // arrives.
    CamAppBytes spdu{CLOSE_REQUEST, 2};
    append16(spdu, session);
    return send(tcid, spdu);
}

// Searches the sessions of all connections and returns a copy of the first match, so a caller has
// to send on that session's own tcid.
std::optional<CamApplication::Session> CamApplication::session_of(uint32_t resource) const
{
    for (const Session &session : sessions_) {
        if (same_kind(session.resource, resource))
            return session;
    }
    return std::nullopt;
}

CamApplication::Session *CamApplication::find(uint8_t tcid, uint16_t session)
{
    for (Session &entry : sessions_) {
        if (entry.tcid == tcid && entry.number == session)
            return &entry;
    }
    return nullptr;
}

void CamApplication::forget(uint8_t tcid, uint16_t session)
{
    const auto gone = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session &entry) {
        return entry.tcid == tcid && entry.number == session;
    });
    if (gone == sessions_.end())
        return;
    // Read before the erase, which invalidates the iterator. When the module's own resource
    // manager session ends before the profile exchange did, the other sessions are opened now; if
    // they were already, open_rest() does nothing.
    const bool resource_manager = !gone->provided && same_kind(gone->resource, CAM_RID_RM);
    sessions_.erase(gone);
    if (resource_manager)
        open_rest(tcid);
}

void CamApplication::connection_opened(uint8_t tcid)
{
    const std::vector<uint32_t> &opens = description_.opens;
    if (opens.empty())
        return;
    // A resource manager at the head of the list goes alone. The others wait until the host's
    // PROFILE arrives, the request is refused or that session closes.
    if (same_kind(opens.front(), CAM_RID_RM))
        open_session(tcid, opens.front());
    else
        open_rest(tcid);
}

void CamApplication::open_rest(uint8_t tcid)
{
    // Several events lead here, and a host may send PROFILE more than once; this keeps the
    // sessions from being opened twice on one connection.
    if (std::find(rest_opened_.begin(), rest_opened_.end(), tcid) != rest_opened_.end())
        return;
    rest_opened_.push_back(tcid);
    const std::vector<uint32_t> &opens = description_.opens;
    // Skips the resource manager, which connection_opened() has already requested. With
    // CAM_RID_RM, CAM_RID_AI and CAM_RID_CA in the list, the last two are queued: CAM_RID_AI is
    // requested now, CAM_RID_CA when the host has answered.
    const size_t first = !opens.empty() && same_kind(opens.front(), CAM_RID_RM) ? 1 : 0;
    for (size_t i = first; i < opens.size(); ++i)
        to_open_.push_back({tcid, opens[i]});
    open_next(tcid);
}

void CamApplication::open_next(uint8_t tcid)
{
    // Takes the connection's oldest queued entry. receive() comes back here after an open
    // response, granted or refused, and so works through the queue.
    const auto next = std::find_if(to_open_.begin(), to_open_.end(),
                                   [&](const Pending &entry) { return entry.tcid == tcid; });
    if (next == to_open_.end())
        return;
    const uint32_t resource = next->resource;
    to_open_.erase(next);
    open_session(tcid, resource);
}

void CamApplication::connection_closed(uint8_t tcid)
{
    std::erase_if(sessions_, [&](const Session &entry) { return entry.tcid == tcid; });
    std::erase_if(pending_, [&](const Pending &entry) { return entry.tcid == tcid; });
    std::erase_if(to_open_, [&](const Pending &entry) { return entry.tcid == tcid; });
    // Without this, a connection opened again under the same number would not get its sessions, as
    // open_rest() would take them for done.
    std::erase(rest_opened_, tcid);
    std::erase(menu_wanted_, tcid);
    descrambler_.clear();
}

void CamApplication::reset()
{
    sessions_.clear();
    pending_.clear();
    to_open_.clear();
    rest_opened_.clear();
    menu_wanted_.clear();
    descrambler_.clear();
}

void CamApplication::receive(uint8_t tcid, const CamAppBytes &spdu)
{
    // Logged before any check, so malformed SPDUs show up in the log too.
    record(true, tcid, spdu);
    if (spdu.size() < 2)
        return;
    switch (spdu[0]) {
    case OPEN_RESPONSE: {
        if (spdu.size() != 9 || spdu[1] != 7)
            return;
        const uint8_t status = spdu[2];
        const uint32_t resource = read32(spdu, 3);
        const uint16_t number = read16(spdu, 7);
        // Matched by kind, because the host may answer with its own version of the resource.
        const auto request = std::find_if(pending_.begin(), pending_.end(), [&](const Pending &p) {
            return p.tcid == tcid && same_kind(p.resource, resource);
        });
        // A refusal may carry no identifier: it answers the oldest request.
        auto answered = request;
        if (answered == pending_.end()) {
            answered = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const Pending &p) { return p.tcid == tcid; });
        }
        if (answered == pending_.end())
            return;
        // Kept apart from `resource`, which in a refusal may not name what was requested. A
        // refused resource manager means that no profile exchange will follow, so the other
        // sessions are opened at once.
        const uint32_t asked = answered->resource;
        pending_.erase(answered);
        if (status != 0) {
            if (same_kind(asked, CAM_RID_RM))
                open_rest(tcid);
        } else {
            sessions_.push_back({tcid, number, resource, false});
            opened(sessions_.back());
        }
        open_next(tcid);
        return;
    }
    case CREATE: {
        if (spdu.size() != 8 || spdu[1] != 6 || description_.ignore_create_session)
            return;
        const uint32_t resource = read32(spdu, 2);
        const uint16_t number = read16(spdu, 6);
        // 0 stands for not provided. On a match the answer carries the module's own identifier
        // with its version; otherwise it returns the host's identifier with status 0xF0.
        uint32_t served = 0;
        for (const uint32_t provided : description_.provides) {
            if (same_kind(provided, resource))
                served = provided;
        }
        CamAppBytes answer{CREATE_RESPONSE, 7, uint8_t(served ? 0x00 : 0xF0)};
        append32(answer, served ? served : resource);
        append16(answer, number);
        // The session is entered only if the answer that grants it was sent.
        if (send(tcid, answer) && served)
            sessions_.push_back({tcid, number, served, true});
        return;
    }
    case CLOSE_REQUEST: {
        if (spdu.size() != 4 || spdu[1] != 2)
            return;
        const uint16_t number = read16(spdu, 2);
        // The status is looked up while the session is still in the table, and the answer goes out
        // before forget(), which may send open requests of its own.
        CamAppBytes answer{CLOSE_RESPONSE, 3, uint8_t(find(tcid, number) ? 0x00 : 0xF0)};
        append16(answer, number);
        send(tcid, answer);
        forget(tcid, number);
        return;
    }
    // The status byte is not looked at: the session is dropped whatever it says, and an unknown
    // number has no effect.
    case CLOSE_RESPONSE:
        if (spdu.size() == 5 && spdu[1] == 3)
            forget(tcid, read16(spdu, 3));
        return;
    case SESSION_NUMBER: {
        if (spdu.size() < 4 || spdu[1] != 2)
            return;
        const Session *session = find(tcid, read16(spdu, 2));
        if (session)
            apdu_received(*session, CamAppBytes(spdu.begin() + 4, spdu.end()));
        return;
    }
    default:
        return;
    }
}

void CamApplication::opened(const Session &session)
{
    if (same_kind(session.resource, CAM_RID_DT))
        send_apdu(session.tcid, session.number,
                  object(DATE_TIME_ENQ, {description_.date_time_interval}));
    // The second half of ENTER_MENU when no MMI session was open: apdu_received() noted the
    // connection, and the menu goes out now. Removing the note keeps a later MMI session from
    // getting the menu unasked.
    if (same_kind(session.resource, CAM_RID_MMI) &&
        std::find(menu_wanted_.begin(), menu_wanted_.end(), session.tcid) != menu_wanted_.end()) {
        std::erase(menu_wanted_, session.tcid);
        send_menu(session.tcid, session.number);
    }
}

void CamApplication::send_menu(uint8_t tcid, uint16_t session)
{
    const CamAppDescription &d = description_;
    const auto text = [](const std::string &t) {
        return object(TEXT_LAST, CamAppBytes(t.begin(), t.end()));
    };
    // At least one part keeps the division below valid. per_part rounds up: 7 items in 3 parts go
    // out as 3, 3 and 1, while 4 items in 3 parts leave the last part empty.
    const int parts = std::max(1, d.mmi_parts);
    const size_t per_part = (d.mmi_items.size() + size_t(parts) - 1) / size_t(parts);
    size_t item = 0;
    for (int part = 0; part < parts; ++part) {
        const bool last = part == parts - 1;
        const size_t end =
            last ? d.mmi_items.size() : std::min(d.mmi_items.size(), item + per_part);
        // Counts the items of this part, not of the whole menu, unless the description asks for
        // 255.
        CamAppBytes body{uint8_t(d.mmi_choice_nb_255 ? 255 : end - item)};
        for (const std::string *header : {&d.mmi_title, &d.mmi_subtitle, &d.mmi_bottom}) {
            // Later parts keep the three header texts but leave them empty, so the items still
            // begin at the fourth text.
            const CamAppBytes t = text(part == 0 ? *header : std::string());
            body.insert(body.end(), t.begin(), t.end());
        }
        for (; item < end; ++item) {
            const CamAppBytes t = text(d.mmi_items[item]);
            body.insert(body.end(), t.begin(), t.end());
        }
        const uint32_t tag =
            d.mmi_list ? (last ? LIST_LAST : LIST_MORE) : (last ? MENU_LAST : MENU_MORE);
        send_apdu(tcid, session, object(tag, body));
    }
}

void CamApplication::mmi_received(const Session &session, const CamAppBytes &apdu)
{
    const CamAppDescription &d = description_;
    // With a one-byte length field the body starts at offset 4. A longer length form is treated as
    // no body, and a MENU_ANSW is then ignored.
    const size_t body = apdu.size() >= 4 && apdu[3] < 0x80 ? 4 : apdu.size();
    switch (tag_of(apdu)) {
    case MENU_ANSW:
        if (body >= apdu.size())
            return;
        // 0 closes the dialogue. Other answers count items from 1 while mmi_pin_item counts from
        // 0: with mmi_pin_item 2, answer 3 brings the PIN prompt. A negative mmi_pin_item matches
        // no answer.
        if (apdu[body] == 0) {
            const CamAppBytes close =
                d.close_mmi_delay ? CamAppBytes{0x01, d.close_mmi_delay} : CamAppBytes{0x00};
            send_apdu(session.tcid, session.number, object(CLOSE_MMI, close));
        } else if (int(apdu[body]) - 1 == d.mmi_pin_item) {
            const std::string prompt = "Enter PIN";
            CamAppBytes enq{0x01, 0x04};
            enq.insert(enq.end(), prompt.begin(), prompt.end());
            send_apdu(session.tcid, session.number, object(ENQ, enq));
        } else {
            send_menu(session.tcid, session.number);
        }
        return;
    // What was entered is not checked; any answer leads back to the menu.
    case ANSW:
        send_menu(session.tcid, session.number);
        return;
    case CLOSE_MMI:
        close_session(session.tcid, session.number);
        return;
    default:
        return;
    }
}

void CamApplication::apdu_received(const Session &session, const CamAppBytes &apdu)
{
    const Session copy = session; // the table may change below
    // Sessions that the host created on a resource of the module echo what they receive.
    if (copy.provided) {
        send_apdu(copy.tcid, copy.number, apdu);
        return;
    }
    if (same_kind(copy.resource, CAM_RID_MMI)) {
        mmi_received(copy, apdu);
        return;
    }
    // The cases also check the session's resource, so a tag that arrives on the wrong kind of
    // session is ignored.
    switch (tag_of(apdu)) {
    case ENTER_MENU: {
        if (description_.no_menu_on_enter || !same_kind(copy.resource, CAM_RID_AI))
            return;
        // An open MMI session is reused. Otherwise one is requested, and opened() sends the menu
        // once the host grants it; a request that could not be sent leaves no note behind.
        const std::optional<Session> mmi = session_of(CAM_RID_MMI);
        if (mmi)
            send_menu(mmi->tcid, mmi->number);
        else if (open_session(copy.tcid, CAM_RID_MMI))
            menu_wanted_.push_back(copy.tcid);
        return;
    }
    case PROFILE_ENQ:
        if (!description_.ignore_profile_enq && same_kind(copy.resource, CAM_RID_RM)) {
            CamAppBytes body;
            for (const uint32_t provided : description_.provides)
                append32(body, provided);
            send_apdu(copy.tcid, copy.number, object(PROFILE, body));
        }
        return;
    case PROFILE_CHANGED:
        if (same_kind(copy.resource, CAM_RID_RM))
            send_apdu(copy.tcid, copy.number, object(PROFILE_ENQ, {}));
        return;
    case PROFILE:
        // The host's profile ends the exchange: now the other sessions.
        if (same_kind(copy.resource, CAM_RID_RM))
            open_rest(copy.tcid);
        return;
    case APPLICATION_INFO_ENQ: {
        if (description_.ignore_application_info_enq || !same_kind(copy.resource, CAM_RID_AI))
            return;
        CamAppBytes body{description_.application_type};
        append16(body, description_.manufacturer);
        append16(body, description_.manufacturer_code);
        const std::string &menu = description_.menu;
        // The menu text's length is sent in one byte, so a longer text is cut at 255.
        const size_t length = std::min<size_t>(menu.size(), 255);
        body.push_back(uint8_t(length));
        body.insert(body.end(), menu.begin(), menu.begin() + long(length));
        const CamAppBytes info = object(APPLICATION_INFO, body);
        send_apdu(copy.tcid, copy.number, info);
        if (description_.second_application_info)
            send_apdu(copy.tcid, copy.number, info);
        return;
    }
    case CA_PMT:
        if (same_kind(copy.resource, CAM_RID_CA)) {
            // Handed over before each CA_PMT, so that ca_pmt() works with the description's
            // present values.
            descrambler_.set_systems(description_.ca_systems);
            descrambler_.set_disabled(description_.never_descramble);
            descrambler_.ca_pmt(apdu);
        }
        return;
    case CA_INFO_ENQ: {
        if (description_.no_ca_info || !same_kind(copy.resource, CAM_RID_CA))
            return;
        CamAppBytes body;
        for (const uint16_t id : description_.ca_systems)
            append16(body, id);
        send_apdu(copy.tcid, copy.number, object(CA_INFO, body));
        return;
    }
    default:
        return;
    }
}

std::vector<CamAppBytes> CamApplication::apdus(bool from_host, uint32_t tag) const
{
    std::vector<CamAppBytes> result;
    for (const CamLogEntry &entry : log_) {
        // Tag 0 stands for any tag. The log is the source, so APDUs for unknown sessions are
        // returned too.
        if (entry.apdu && entry.from_host == from_host && (tag == 0 || tag_of(entry.bytes) == tag))
            result.push_back(entry.bytes);
    }
    return result;
}

std::vector<CamAppBytes> CamApplication::spdus(bool from_host, uint8_t tag) const
{
    std::vector<CamAppBytes> result;
    for (const CamLogEntry &entry : log_) {
        // Entries marked `apdu` are skipped because they repeat the inside of an SPDU. The empty
        // check guards bytes[0], since an empty SPDU is logged as well.
        if (!entry.apdu && entry.from_host == from_host && !entry.bytes.empty() &&
            entry.bytes[0] == tag)
            result.push_back(entry.bytes);
    }
    return result;
}

} // namespace sim
