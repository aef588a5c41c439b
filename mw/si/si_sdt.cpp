// SDT, NIT and BAT sections into the store: service names, cable transponders, network ids.
//
// Every read is bounded by the section, as in the PAT and PMT parsers.
#include <cstdio>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/db/ota_block.h"
#include "mw/si/dvb_charset.h"
#include "mw/si/si_store.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint8_t TABLE_SDT_ACTUAL = 0x42;
constexpr uint8_t TABLE_SDT_OTHER = 0x46;
constexpr uint8_t TAG_NETWORK_NAME = 0x40;
constexpr uint8_t TAG_CABLE_DELIVERY = 0x44;
constexpr uint8_t TAG_SERVICE = 0x48;
constexpr uint8_t TAG_LINKAGE = 0x4A;
constexpr uint8_t TAG_NVOD_REFERENCE = 0x4B;
constexpr uint8_t TAG_TIME_SHIFTED = 0x4C;
constexpr uint8_t TAG_MULTILINGUAL_NETWORK_NAME = 0x5B;
constexpr uint8_t LINKAGE_SOFTWARE_DOWNLOAD = 0x81;
constexpr uint8_t SERVICE_NVOD_REFERENCE = 4;
constexpr int CRC_BYTES = 4;
constexpr int CABLE_DELIVERY_LENGTH = 11;
constexpr int LINKAGE_HEAD = 7;
constexpr int DOWNLOAD_ENTRY = 19;
constexpr uint8_t MODULATION_UNDEFINED = 31;
constexpr uint8_t TEXT_SELECTOR_3 = 0x10;

// What a download announcement must name to be for this receiver.
constexpr uint16_t DOWNLOAD_IDS[3] = {0x0101, 0x0001, 0x0001};
constexpr uint32_t DOWNLOAD_MODEL = 0x00010001;
constexpr uint16_t DOWNLOAD_MIN_NUMBER = 1;

uint16_t length12(const uint8_t *bytes)
{
    return be16(bytes) & 0x0FFF;
}

/// As in the PMT parser: the descriptors that fit in the loop; a length of 0 ends them when
/// `zero_ends` is set.
template <typename F>
void for_each_descriptor(const uint8_t *loop, uint32_t length, bool zero_ends, F each)
{
    uint32_t offset = 0;
    while (offset + 2 <= length) {
        const uint8_t tag = loop[offset];
        const uint8_t size = loop[offset + 1];
        if (size == 0 && zero_ends)
            return;
        if (offset + 2 + size > length) {
            ++si_overrun_count;
            return;
        }
        each(tag, loop + offset + 2, size);
        offset += 2 + size;
    }
}

uint32_t bcd(const uint8_t *bytes, int digits)
{
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const uint8_t byte = bytes[i / 2];
        value = value * 10 + (i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
    return value;
}

/// A heap copy of a DVB text with its selector folded.
char *copy_name(const uint8_t *text, uint8_t length)
{
    char *copy = si_copy_text(text, length);
    if (copy && length > 2 && text[0] == TEXT_SELECTOR_3)
        dvb_text_convert_prefix(copy);
    // A name without a selector is in the default table of EN 300 468 annex A, ISO 6937, whose
    // accented letters are two bytes. Folded to ISO 8859-2, the table of every menu language, it
    // draws as the letters it names wherever it is shown.
    else if (copy && length > 0 && text[0] > 0x20)
        convert_6937_to_8859_2(copy);
    return copy;
}

void replace(char *&text, char *copy)
{
    kernel::free(text);
    text = copy;
}

/// The first empty record after the counted ones; 0xFFFF when the table is full.
uint16_t new_record()
{
    for (int i = si_store.program_count; i < SI_MAX_PROGRAMS; ++i) {
        if (si_store.programs[i].program_number == SI_NO_NUMBER)
            return static_cast<uint16_t>(i);
    }
    return SI_NO_NUMBER;
}

bool make_sdt_record(uint16_t index, uint16_t service_id)
{
    pid_table_rec &rec = si_store.programs[index];
    si_clear_record(rec);
    if (!si_resize(rec.video_pids, 0, 1) || !si_resize(rec.audio_pids, 0, 1) ||
        !si_resize(rec.dvb_subtitle_pids, 0, 1)) {
        si_clear_record(rec);
        return false;
    }
    rec.program_number = service_id;
    rec.video_pids[0] = SI_NO_PID;
    rec.audio_pids[0] = SI_NO_PID;
    rec.dvb_subtitle_pids[0] = SI_NO_PID;
    rec.flags = SI_FLAG_VALID;
    si_store.program_count = static_cast<uint8_t>(index + 1);
    return true;
}

bool sdt_listed(uint16_t ts_id, uint16_t onid, uint16_t service_id)
{
    for (int i = 0; i < si_store.sdt_service_count; ++i) {
        const si_sdt_service_ref &ref = si_store.sdt_services[i];
        if (ref.transport_stream_id == ts_id && ref.original_network_id == onid &&
            ref.service_id == service_id) {
            return true;
        }
    }
    return false;
}

bool sdt_other_listed(uint16_t ts_id, uint16_t onid, uint16_t service_id)
{
    for (int i = 0; i < si_store.sdt_other_count; ++i) {
        const si_sdt_other_rec &rec = si_store.sdt_other[i];
        if (rec.transport_stream_id == ts_id && rec.original_network_id == onid &&
            rec.service_id == service_id) {
            return true;
        }
    }
    return false;
}

struct service_descriptor {
    uint8_t type;
    const uint8_t *provider;
    uint8_t provider_length;
    const uint8_t *name;
    uint8_t name_length;
};

bool read_service_descriptor(const uint8_t *body, uint8_t length, service_descriptor *out)
{
    if (length < 2)
        return false;
    out->type = body[0];
    out->provider_length = body[1];
    out->provider = body + 2;
    if (2 + out->provider_length + 1 > length) {
        ++si_overrun_count;
        return false;
    }
    out->name_length = body[2 + out->provider_length];
    out->name = body + 3 + out->provider_length;
    if (3 + out->provider_length + out->name_length > length) {
        ++si_overrun_count;
        return false;
    }
    return true;
}

struct sdt_service {
    uint16_t ts_id;
    uint16_t onid;
    uint16_t service_id;
    bool actual;
    uint8_t free_ca_mode;
    uint16_t index; ///< record; 0xFFFF for SDT other
    bool made_here;
};

void service_actual(const sdt_service &service, const service_descriptor &d)
{
    if (!sdt_listed(service.ts_id, service.onid, service.service_id) &&
        si_store.sdt_service_count < SI_MAX_SDT_SERVICES) {
        si_store.sdt_services[si_store.sdt_service_count++] = {service.ts_id, service.onid,
                                                               service.service_id};
    }
    pid_table_rec &rec = si_store.programs[service.index];
    rec.service_type = d.type;
    replace(rec.provider_name, copy_name(d.provider, d.provider_length));
    replace(rec.service_name, copy_name(d.name, d.name_length));
    if (debug_sdt_printf) {
        kernel::printf("\ntable_index=%d, channel name = %s\n", service.index,
                       rec.service_name ? rec.service_name : "");
        kernel::printf("SDTServiceNum=%d, provider name = %s\n", si_store.sdt_service_count,
                       rec.provider_name ? rec.provider_name : "");
    }
}

void service_other(const sdt_service &service, const service_descriptor &d)
{
    if (si_store.sdt_other_count >= SI_MAX_SDT_OTHER ||
        sdt_other_listed(service.ts_id, service.onid, service.service_id)) {
        return;
    }
    si_sdt_other_rec &rec = si_store.sdt_other[si_store.sdt_other_count++];
    rec = {service.ts_id,
           service.onid,
           service.service_id,
           d.type,
           service.free_ca_mode,
           copy_name(d.provider, d.provider_length),
           copy_name(d.name, d.name_length)};
    if (debug_sdt_printf) {
        kernel::printf("OTHER : SDTServiceNum=%d, prog=%04x, channel name = %s\n",
                       si_store.sdt_other_count, service.service_id,
                       rec.service_name ? rec.service_name : "");
    }
}

/// An NVOD reference service gives back the record that its SDT entry made.
void give_back(const sdt_service &service)
{
    pid_table_rec &rec = si_store.programs[service.index];
    if (rec.service_type != SERVICE_NVOD_REFERENCE)
        return;
    rec.flags &= static_cast<uint8_t>(~SI_FLAG_VALID);
    if (!service.made_here)
        return;
    // Only the last record leaves the count; one before it stays as an invalid record, so that the
    // records after it keep their places.
    if (service.index + 1 == si_store.program_count) {
        si_clear_record(rec);
        --si_store.program_count;
    }
}

void name_time_shifted(const sdt_service &service)
{
    pid_table_rec &rec = si_store.programs[service.index];
    auto *name = static_cast<char *>(kernel::malloc(10));
    if (name)
        std::snprintf(name, 10, "NVOD%04X", service.service_id);
    replace(rec.service_name, name);
    if (debug_sdt_printf)
        kernel::printf("Channel name = NVOD + %4x\n", service.service_id);
}

void parse_service(sdt_service &service, const uint8_t *descriptors, uint16_t length)
{
    for_each_descriptor(
        descriptors, length, true, [&](uint8_t tag, const uint8_t *body, uint8_t size) {
            if (debug_sdt_printf) {
                kernel::printf("<descriptor, desc_ptr=%p>\n", static_cast<const void *>(body - 2));
                kernel::printf(" SDT desc tag=%x, leng=%x\n", tag, size);
            }
            service_descriptor d;
            if (tag == TAG_SERVICE && read_service_descriptor(body, size, &d)) {
                if (debug_sdt_printf) {
                    kernel::printf("SERVICE type %x\n", d.type);
                    kernel::printf("tsid=%x onid=%x sid=%x, type=%x, free_CA=%d\n", service.ts_id,
                                   service.onid, service.service_id, d.type, service.free_ca_mode);
                }
                if (service.actual)
                    service_actual(service, d);
                else
                    service_other(service, d);
            } else if (tag == TAG_NVOD_REFERENCE && service.actual) {
                if (debug_sdt_printf) {
                    for (int at = 0; at + 6 <= size; at += 6)
                        kernel::printf("NVOD_serviceID = %x\n", be16(body + at + 4));
                }
                give_back(service);
            } else if (tag == TAG_TIME_SHIFTED && service.actual) {
                name_time_shifted(service);
            }
        });
}

void network_name(const uint8_t *body, uint8_t length)
{
    if (debug_nit_printf) {
        kernel::printf("<NETWORK_NAME_DESCRIPTOR>\n");
        for (int i = 0; i < length; ++i)
            kernel::printf("%c", body[i]);
        kernel::printf("\n");
    }
    int kept = 0;
    for (int i = 0; i < length && kept < SI_NETWORK_NAME_LENGTH; ++i) {
        if (body[i] >= 0x80 && body[i] <= 0x9F)
            continue;
        si_store.network_name[kept++] = static_cast<char>(body[i]);
    }
    si_store.network_name[kept] = '\0';
    if (kept > 2 && static_cast<uint8_t>(si_store.network_name[0]) == TEXT_SELECTOR_3)
        dvb_text_convert_prefix(si_store.network_name);
    if (debug_nit_printf)
        kernel::printf("network name = %s\n", si_store.network_name);
}

void download_linkage(const uint8_t *body, uint8_t length)
{
    if (length < LINKAGE_HEAD || body[6] != LINKAGE_SOFTWARE_DOWNLOAD)
        return;
    const int entries = (length - LINKAGE_HEAD) / DOWNLOAD_ENTRY;
    for (int i = 0; i < entries && !si_store.ota_announced; ++i) {
        const uint8_t *entry = body + LINKAGE_HEAD + i * DOWNLOAD_ENTRY;
        const bool ours = be16(entry) == DOWNLOAD_IDS[0] && be16(entry + 2) == DOWNLOAD_IDS[1] &&
                          be16(entry + 4) == DOWNLOAD_IDS[2] &&
                          be32(entry + 10) == DOWNLOAD_MODEL &&
                          be16(entry + 8) >= DOWNLOAD_MIN_NUMBER;
        if (!ours)
            continue;
        si_store.ota_announced = 1;
        ota_set_pid(be16(body + 4));
        ota_set_tp_from_si(be16(body), be16(body + 2));
    }
}

void cable_delivery(uint16_t network_id, uint16_t ts_id, uint16_t onid, const uint8_t *body,
                    uint8_t length)
{
    if (length < CABLE_DELIVERY_LENGTH) {
        ++si_overrun_count;
        return;
    }
    const uint32_t frequency_khz = bcd(body, 8) / 10;
    const uint8_t modulation =
        body[6] >= 1 && body[6] <= 5 ? static_cast<uint8_t>(body[6] - 1) : MODULATION_UNDEFINED;
    const auto symbol_rate = static_cast<uint16_t>(bcd(body + 7, 6));
    if (debug_nit_printf)
        kernel::printf("\n TPfreq = %d ", static_cast<int>(frequency_khz));
    // An undefined modulation or a zero symbol rate cannot be tuned; 16-QAM can.
    if (si_store.nit_tp_count >= SI_MAX_NIT_TPS || modulation == MODULATION_UNDEFINED ||
        symbol_rate == 0) {
        return;
    }
    si_store.nit_tps[si_store.nit_tp_count++] = {network_id, ts_id, onid,        frequency_khz,
                                                 modulation, 0,     symbol_rate, 0};
}

} // namespace

void parse_sdt_section(si_section section)
{
    const uint8_t *s = section.data;
    if (section.length < 11 + CRC_BYTES)
        return;
    if (debug_sdt_printf)
        kernel::printf("parse_sdt_section()\n");
    const uint8_t table_id = s[0];
    const uint16_t ts_id = be16(s + 3);
    const uint16_t onid = be16(s + 8);
    const bool actual = table_id == TABLE_SDT_ACTUAL;
    if (actual) {
        si_store.ts_ids.transport_stream_id = ts_id;
        si_store.ts_ids.original_network_id = onid;
    }
    si_store.sdt_version = (s[5] >> 1) & 0x1F;
    if (table_id == TABLE_SDT_OTHER)
        si_store.sdt_other_version = si_store.sdt_version;

    const uint32_t end = section.length - CRC_BYTES;
    uint32_t offset = 11;
    while (offset + 5 <= end) {
        const uint8_t *entry = s + offset;
        const uint16_t loop_length = length12(entry + 3);
        if (offset + 5 + loop_length > end) {
            ++si_overrun_count;
            break;
        }
        sdt_service service{
            ts_id,        onid, be16(entry), actual, static_cast<uint8_t>(entry[3] >> 4 & 1),
            SI_NO_NUMBER, false};
        if (actual) {
            service.index = si_find_program(service.service_id);
            if (debug_sdt_printf) {
                kernel::printf("\nservice_id = %d, table_index = %d\n", service.service_id,
                               service.index);
            }
            if (service.index == SI_NO_NUMBER) {
                if (debug_sdt_printf) {
                    kernel::printf("(SDT) PAT/PMT has not this service_id 0x%x\n",
                                   service.service_id);
                }
                service.index = new_record();
                if (service.index == SI_NO_NUMBER ||
                    !make_sdt_record(service.index, service.service_id)) {
                    kernel::printf("pidTable[] is full\n");
                    offset += 5 + loop_length;
                    continue;
                }
                service.made_here = true;
                if (debug_sdt_printf) {
                    kernel::printf("Now save SDT info(not exist PAT/PMT). table_index=%d\n",
                                   service.index);
                }
            }
            pid_table_rec &rec = si_store.programs[service.index];
            const uint8_t running = entry[3] >> 5;
            rec.flags = static_cast<uint8_t>((rec.flags & ~(SI_RUNNING_MASK | SI_FLAG_FREE_CA)) |
                                             running << SI_RUNNING_SHIFT |
                                             (service.free_ca_mode ? SI_FLAG_FREE_CA : 0));
            if (debug_sdt_printf) {
                kernel::printf(service.free_ca_mode ? "CAS\n" : "FTA\n");
                kernel::printf("service_id:0x%02x, running_status:%d\n", service.service_id,
                               running);
            }
        }
        if (debug_sdt_printf) {
            kernel::printf("start=%p, descriptors_loop_length = 0x%x\n",
                           static_cast<const void *>(entry + 5), loop_length);
        }
        parse_service(service, entry + 5, loop_length);
        offset += 5 + loop_length;
    }
}

void parse_nit_section(uint16_t, si_section section)
{
    const uint8_t *s = section.data;
    if (section.length < 10 + CRC_BYTES)
        return;
    if (debug_nit_printf)
        kernel::printf("parse_nit_section()\n");
    const uint16_t network_id = be16(s + 3);
    si_store.ts_ids.network_id = network_id;
    si_set_nit_version((s[5] >> 1) & 0x1F);

    const uint32_t end = section.length - CRC_BYTES;
    const uint16_t network_length = length12(s + 8);
    if (10U + network_length > end) {
        ++si_overrun_count;
        return;
    }
    for_each_descriptor(s + 10, network_length, false,
                        [&](uint8_t tag, const uint8_t *body, uint8_t size) {
                            if (tag == TAG_NETWORK_NAME) {
                                network_name(body, size);
                            } else if (tag == TAG_LINKAGE) {
                                download_linkage(body, size);
                            } else if (tag != TAG_MULTILINGUAL_NETWORK_NAME && debug_nit_printf) {
                                kernel::printf("<UNKNOWN_DESCRIPTOR> tag= 0x%x\n", tag);
                            }
                        });

    uint32_t offset = 10 + network_length;
    if (offset + 2 > end) {
        ++si_overrun_count;
        return;
    }
    const uint16_t ts_loop_length = length12(s + offset);
    offset += 2;
    const uint32_t ts_end = offset + ts_loop_length <= end ? offset + ts_loop_length : end;
    if (offset + ts_loop_length > end)
        ++si_overrun_count;
    while (offset + 6 <= ts_end) {
        const uint8_t *entry = s + offset;
        const uint16_t ts_id = be16(entry);
        const uint16_t onid = be16(entry + 2);
        const uint16_t loop_length = length12(entry + 4);
        if (offset + 6 + loop_length > ts_end) {
            ++si_overrun_count;
            break;
        }
        if (debug_nit_printf)
            kernel::printf("(NIT) TS_id=%x, orgNetId=%x\n", ts_id, onid);
        for_each_descriptor(entry + 6, loop_length, false,
                            [&](uint8_t tag, const uint8_t *body, uint8_t size) {
                                if (tag == TAG_CABLE_DELIVERY)
                                    cable_delivery(network_id, ts_id, onid, body, size);
                            });
        offset += 6 + loop_length;
    }
}

void parse_bat_section(si_section section)
{
    const uint8_t *s = section.data;
    if (section.length < 10 + CRC_BYTES)
        return;
    si_store.ts_ids.bouquet_id = be16(s + 3);
    if (!debug_bat_printf)
        return;
    kernel::printf("parse_bat_section()\n");
    kernel::printf(" bouquet_id %x\n", si_store.ts_ids.bouquet_id);
    const uint32_t end = section.length - CRC_BYTES;
    const uint16_t bouquet_length = length12(s + 8);
    if (10U + bouquet_length + 2 > end)
        return;
    for_each_descriptor(s + 10, bouquet_length, false,
                        [](uint8_t tag, const uint8_t *, uint8_t size) {
                            kernel::printf(" tag = %x, length = %d\n", tag, size);
                        });
    uint32_t offset = 10 + bouquet_length + 2;
    while (offset + 6 <= end) {
        const uint16_t loop_length = length12(s + offset + 4);
        kernel::printf("(BAT) TS_id=%x, orgNetId=%x\n", be16(s + offset), be16(s + offset + 2));
        offset += 6 + loop_length;
    }
}
