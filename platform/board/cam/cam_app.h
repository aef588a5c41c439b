// Model of a Common Interface module above its transport layer: its session layer and the
// resources it uses and provides (EN 50221 with the resources of TS 101 699), coded from the
// module's side.
//
// Modelled: on each new transport connection the module asks for the sessions its description
// names, the resource manager first and the others once the profile exchange is over (or the
// resource manager's session is refused or closed), one at a time: each request after the answer
// to the one before. Resource manager: profile_enq is answered with
// the profile of the resources the module provides, profile_changed with a profile_enq. Application
// information: application_info_enq is answered with application_info (type, manufacturer, code,
// menu string). Date-time: once the session is open the module sends date_time_enq with its
// interval. Conditional access: ca_info_enq is answered with ca_info (the CA systems). Sessions the
// host creates on the module (create_session) for a resource it provides are answered with
// create_session_response and then serve that resource, which answers each object with the same
// object. close_session_request is answered with close_session_response, from either side. Every
// SPDU and APDU both ways is logged. MMI (high level): enter_menu brings the menu of the
// description (in parts where asked); a chosen item brings the menu again, the PIN item a blind
// enquiry of 4 digits, whose answer brings the menu again; a back answer (choice 0) closes the MMI
// with close_mmi (with the description's delay); the host's close_mmi is answered by closing the
// MMI session. Not modelled: descrambling, and the module's own timers (a host that does not answer
// leaves the module waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/board/cam/cam_descrambler.h"
#include "platform/core/clock.h"

namespace sim
{

using CamAppBytes = std::vector<uint8_t>;

constexpr uint32_t CAM_RID_RM = 0x00010041;
constexpr uint32_t CAM_RID_AI = 0x00020041;
constexpr uint32_t CAM_RID_CA = 0x00030041;
constexpr uint32_t CAM_RID_DT = 0x00240041;
constexpr uint32_t CAM_RID_MMI = 0x00400041;

/// What the module is, and its knobs; they may be changed at any time.
struct CamAppDescription {
    /// Opened on each new connection, in order (the resource manager first when it is named).
    std::vector<uint32_t> opens = {CAM_RID_RM, CAM_RID_AI, CAM_RID_CA, CAM_RID_DT};
    /// Announced in the module's profile and served when the host creates a session for them.
    std::vector<uint32_t> provides;
    uint8_t application_type = 1;
    uint16_t manufacturer = 0x4C41;
    uint16_t manufacturer_code = 0x0100;
    std::string menu = "Lantern Access"; ///< up to 255 bytes, sent as it is
    uint8_t date_time_interval = 60;     ///< asked in date_time_enq, seconds
    /// Announced in ca_info (0x4C41 the project's test CA system).
    std::vector<uint16_t> ca_systems = {0x4C41};
    // Knobs.
    bool ignore_profile_enq = false;
    bool ignore_application_info_enq = false;
    bool ignore_create_session = false;
    bool second_application_info = false; ///< each application_info is followed by another
    bool no_ca_info = false;              ///< ca_info_enq goes unanswered
    bool never_descramble = false;
    // The MMI: enter_menu opens an MMI session (when none is open) and sends the menu.
    std::string mmi_title = "Lantern Access";
    std::string mmi_subtitle = "Main menu";
    std::string mmi_bottom = "Press OK to select";
    std::vector<std::string> mmi_items = {"Subscription status", "Change PIN", "Parental rating",
                                          "Module information",  "Smart card", "Language",
                                          "Software version",    "Messages",   "Factory reset"};
    int mmi_pin_item = 1; ///< the item (from 0) that asks a blind 4-digit PIN; -1 none
    int mmi_parts = 1;    ///< the menu in this many objects (menu_more before menu_last)
    bool mmi_choice_nb_255 = false;
    bool mmi_list = false;       ///< list_last/list_more instead of menus
    uint8_t close_mmi_delay = 0; ///< the module's close_mmi after a back answer: 0 at once
    bool no_menu_on_enter = false;
};

/// The built-in module.
CamAppDescription cam_lantern_access();

struct CamLogEntry {
    Time when;
    bool from_host;
    uint8_t tcid;
    bool apdu;        ///< else an SPDU
    uint16_t session; ///< an APDU's session number
    CamAppBytes bytes;
};

class CamApplication
{
public:
    /// Queues an SPDU for the host on a connection; false when it is not open.
    using Send = std::function<bool(uint8_t tcid, CamAppBytes spdu)>;

    CamApplication(const Clock &clock, CamAppDescription description, Send send);

    CamAppDescription &description() { return description_; }

    // ---- From the transport layer of the module

    void connection_opened(uint8_t tcid);
    void connection_closed(uint8_t tcid);
    /// Every connection is gone (reset, removal).
    void reset();
    void receive(uint8_t tcid, const CamAppBytes &spdu);

    // ---- For tests

    struct Session {
        uint8_t tcid;
        uint16_t number;
        uint32_t resource;
        bool provided; ///< created by the host on this module
    };
    const std::vector<Session> &sessions() const { return sessions_; }
    /// The first open session of the resource's class and type.
    std::optional<Session> session_of(uint32_t resource) const;
    bool open_session(uint8_t tcid, uint32_t resource);
    bool send_apdu(uint8_t tcid, uint16_t session, const CamAppBytes &apdu);
    /// close_session_request from the module.
    bool close_session(uint8_t tcid, uint16_t session);
    /// An SPDU as it is, logged.
    bool send_raw(uint8_t tcid, const CamAppBytes &spdu);

    const std::vector<CamLogEntry> &log() const { return log_; }
    void clear_log() { log_.clear(); }
    /// The APDUs of the log one way, optionally of one tag (24 bits).
    std::vector<CamAppBytes> apdus(bool from_host, uint32_t tag = 0) const;
    /// The SPDUs of the log one way with the tag.
    std::vector<CamAppBytes> spdus(bool from_host, uint8_t tag) const;
    /// The module's descrambler, fed by the CA PMTs on its CA sessions.
    CamDescrambler &descrambler() { return descrambler_; }
    /// Called for each new log entry.
    std::function<void(const CamLogEntry &)> on_log;

private:
    struct Pending {
        uint8_t tcid;
        uint32_t resource;
    };

    bool send(uint8_t tcid, const CamAppBytes &spdu);
    void record(bool from_host, uint8_t tcid, const CamAppBytes &spdu);
    void open_rest(uint8_t tcid);
    void open_next(uint8_t tcid);
    void opened(const Session &session);
    void apdu_received(const Session &session, const CamAppBytes &apdu);
    void mmi_received(const Session &session, const CamAppBytes &apdu);
    void send_menu(uint8_t tcid, uint16_t session);
    void forget(uint8_t tcid, uint16_t session);
    Session *find(uint8_t tcid, uint16_t session);

    const Clock &clock_;
    CamAppDescription description_;
    Send send_;
    std::vector<Session> sessions_;
    std::vector<Pending> pending_;
    std::vector<uint8_t> rest_opened_; ///< connections whose other sessions were asked for
    std::vector<Pending> to_open_;     ///< requests still to make, in order
    std::vector<CamLogEntry> log_;
    std::vector<uint8_t> menu_wanted_;
    CamDescrambler descrambler_; ///< connections whose MMI session is opened for a menu
};

} // namespace sim
