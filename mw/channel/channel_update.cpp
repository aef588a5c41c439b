// The services of the live transponder kept up to date: after a version change of the live PMT,
// the SI store is compared with the database's channels of the transponder and, when they differ,
// every service of the transponder is written into the database.
#include <cstring>

#include "mw/channel/channel.h"
#include "mw/channel/channel_state.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/search.h"
#include "mw/db/tables.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"

namespace
{

/// The network whose SDT actual is the service list and whose names count.
constexpr uint16_t NAMED_NETWORK = 133;
constexpr size_t DB_NAME_LENGTH = 25;
constexpr size_t NAME_BUFFER = 256;
constexpr uint8_t TYPE_NVOD_TIME_SHIFTED = 5;
constexpr uint8_t MAX_SERVICE_TYPE = 16;

uint16_t original_network_id(uint16_t tp)
{
    uint16_t network = 0, ts = 0, onid = 0, bouquet = 0;
    si_get_ts_ids(&network, &ts, &onid, &bouquet);
    if (onid != 0)
        return onid;
    db_get_tp_info(tp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &onid, nullptr, nullptr);
    return onid;
}

/// One service of the transponder's list: its program number and SI record.
struct service_ref {
    uint16_t program_number;
    uint16_t index;
};

uint16_t service_count(uint16_t onid)
{
    return onid == NAMED_NETWORK ? si_get_sdt_service_count() : si_get_program_count();
}

service_ref service_at(uint16_t onid, uint16_t i)
{
    if (onid == NAMED_NETWORK) {
        const uint16_t number = si_get_sdt_service_id(i);
        return {number, number == SI_NO_NUMBER ? SI_NO_NUMBER : si_get_program_index(number)};
    }
    return {si_get_program_number(i), i};
}

/// The SI name without the blanks and tabs around it; "unnamed" when the service has none.
void service_name(uint16_t index, char *out)
{
    char raw[NAME_BUFFER] = "";
    if (si_get_service_name(index, raw) == 0) {
        std::strcpy(out, "unnamed");
        return;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const char *first = raw;
    while (*first && blank(*first))
        ++first;
    size_t length = std::strlen(first);
    while (length > 0 && blank(first[length - 1]))
        --length;
    std::memcpy(out, first, length);
    out[length] = '\0';
}

/// Which services a refresh writes. Outside the named network the PAT is the list: its network
/// entry (program 0) and programs whose PMT never came are not services.
bool storable(uint16_t onid, const service_ref &s)
{
    const uint8_t type = si_get_service_type(s.index);
    if (type == TYPE_NVOD_TIME_SHIFTED || type > MAX_SERVICE_TYPE)
        return false;
    if (onid != NAMED_NETWORK &&
        (s.program_number == 0 || type == 0 || si_get_pmt_version(s.index) == SI_NO_BYTE))
        return false;
    return true;
}

uint16_t *tp_channels = nullptr;

} // namespace

int zel_channel_services_unchanged(uint16_t tp)
{
    const uint16_t onid = original_network_id(tp);
    const uint16_t n_db = db_count_tp_channels(0, tp);
    if (n_db == 0)
        return 1;
    if (onid == NAMED_NETWORK) {
        uint16_t count = 0;
        for (uint16_t i = 0; i < service_count(onid); ++i) {
            const service_ref s = service_at(onid, i);
            const uint8_t type = si_get_service_type(s.index);
            if (s.program_number != SI_NO_NUMBER && s.index != SI_NO_NUMBER &&
                (type == 1 || type == 2 || type == 4))
                ++count;
        }
        if (count != n_db)
            return 0;
    }
    kernel::free(tp_channels);
    tp_channels = static_cast<uint16_t *>(kernel::malloc(n_db * sizeof(uint16_t)));
    if (!tp_channels)
        return 0;
    const uint16_t n = db_get_tp_channel_list(0, tp, tp_channels, n_db);
    for (uint16_t k = 0; k < n; ++k) {
        const uint16_t ch = tp_channels[k];
        uint16_t program = 0, video = 0;
        uint8_t type = 0;
        db_get_channel_info(ch, nullptr, &program, &video, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                            nullptr);
        const uint16_t index = si_get_program_index(program);
        if (index == SI_NO_NUMBER)
            return 0;
        if (si_get_program_number(index) != program || si_get_video_pid(index, 0) != video ||
            (si_get_service_type(index) & 0x07) != (type & 0x07))
            return 0;
        if (onid == NAMED_NETWORK) {
            char name[NAME_BUFFER];
            service_name(index, name);
            name[DB_NAME_LENGTH] = '\0';
            const char *stored = db_get_channel_name(ch);
            if (!stored || std::strncmp(name, stored, DB_NAME_LENGTH) != 0)
                return 0;
        }
    }
    return 1;
}

void zel_channel_update_services(uint16_t tp)
{
    if ((chm.tables_failed & CHM_TABLE_SDT) || !chm.update_pending)
        return;
    char network_name[SI_NETWORK_NAME_LENGTH + 1] = "";
    si_get_network_name(network_name);
    if (db_get_channel_tp_index(zel_channel_live_channel()) != tp)
        return;
    const uint16_t onid = original_network_id(tp);
    if (zel_channel_services_unchanged(tp) == 1)
        return;
    for (uint16_t i = 0; i < service_count(onid); ++i) {
        const service_ref s = service_at(onid, i);
        if (s.program_number == SI_NO_NUMBER || s.index == SI_NO_NUMBER || !storable(onid, s))
            continue;
        // The database transponder with the same frequency, symbol rate and modulation.
        search_list_make_from_db();
        const uint16_t found = db_add_tp_from_search(tp);
        search_list_free();
        if (found != DB_NONE)
            tp = found;
        char name[NAME_BUFFER];
        service_name(s.index, name);
        db_add_channel(db_get_cable_sat_index(), tp, name, si_get_video_pid(s.index, 0),
                       si_get_audio_pid(s.index, 0), si_get_pcr_pid(s.index),
                       si_get_service_type(s.index), s.program_number, si_get_free_ca_mode(s.index),
                       si_get_ca_system_mask(s.index), network_name, DB_GET_LIVE_TUNER_ID());
    }
    chm_ops.notify_ui(MSG_UI_CHM_UPDATE_CHANNEL, 0, CHM_SEND_WAIT_TICKS);
}
