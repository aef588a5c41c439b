// The descriptors that the lines of a description stand for.
#include "tools/tsbuild/descriptors.h"

#include <bit>

#include "tools/tsbuild/coding.h"

namespace tsbuild
{
namespace
{

using std::chrono::minutes;

// Builds descriptors, mostly from a Statement's keys and child lines, and in two cases from a
// Transponder or a list of services. The builders gather data bytes with the small helpers and
// pair them with a tag; the length byte is not part of that data, and coded_size() accounts for
// it. Where input can make the data too long, the builder either goes through checked(), which
// reports the line, or spreads the data over several descriptors.
enum Tag : uint8_t {
    TAG_CA = 0x09,
    TAG_LANGUAGE = 0x0A,
    TAG_NETWORK_NAME = 0x40,
    TAG_SERVICE_LIST = 0x41,
    TAG_CABLE_DELIVERY = 0x44,
    TAG_BOUQUET_NAME = 0x47,
    TAG_SERVICE = 0x48,
    TAG_SHORT_EVENT = 0x4D,
    TAG_EXTENDED_EVENT = 0x4E,
    TAG_TELETEXT = 0x56,
    TAG_LOCAL_TIME_OFFSET = 0x58,
    TAG_SUBTITLING = 0x59,
};

constexpr size_t MAX_DATA = 255;
// What precedes the text in an extended event: numbers 1, language 3, items length 1, text length
// 1. That leaves 249 bytes for each piece.
constexpr size_t EXTENDED_EVENT_HEAD = 6;
constexpr uint16_t FIRST_FREE_PID = 0x20;

// The length field is one byte, hence the limit. Builders that skip this call have data of fixed
// size or divide it themselves.
Descriptor checked(const Statement &line, uint8_t tag, Bytes data)
{
    if (data.size() > MAX_DATA) {
        line.fail("this needs a descriptor of " + std::to_string(data.size()) +
                  " bytes; the most is 255");
    }
    return {tag, std::move(data)};
}

// The raw form wins when both keys are given, and it bypasses encode_text(), so no selector is
// added or checked.
Bytes text_field(Statement &line, std::string_view key, std::optional<std::string> fallback = {})
{
    // `<key>_bytes` sends the field's bytes as they are: selectors and tables of the test's choice.
    if (const std::string raw = std::string(key) + "_bytes"; line.has(raw))
        return line.hex(raw);
    const std::optional<Bytes> field = encode_text(line.text(key, std::move(fallback)));
    if (!field)
        line.fail(std::string(key) + " is not valid UTF-8");
    return *field;
}

/// A language or country code.
Bytes three_letters(Statement &line, std::string_view key, std::optional<std::string> fallback = {})
{
    // Only the length is tested, in bytes; it keeps the fields after the code at their offsets.
    const std::string code = line.text(key, std::move(fallback));
    if (code.size() != 3)
        line.fail(std::string(key) + "=" + code + ": expected three letters");
    return Bytes(code.begin(), code.end());
}

// The count is one byte and would wrap for a longer field, but such a field also takes the
// descriptor past 255 bytes, so callers that pass unlimited text must finish with checked().
void put_counted(Bytes &data, const Bytes &field)
{
    put(data, field.size(), 1);
    append(data, field);
}

// Drops the seconds of hhmmss: 90 minutes are 0x013000 and go out as 0x0130. The sign is lost
// here, so the caller has to send it separately.
void put_hhmm(Bytes &data, minutes offset)
{
    put(data, bcd_duration(std::chrono::abs(offset)) >> 8, 2);
}

} // namespace

size_t coded_size(const Descriptors &descriptors)
{
    size_t size = 0;
    for (const Descriptor &descriptor : descriptors)
        size += 2 + descriptor.data.size();
    return size;
}

uint16_t read_pid(Statement &line, std::string_view key, std::optional<uint16_t> fallback)
{
    return line.number(key, FIRST_FREE_PID, NULL_PID - 1, fallback);
}

void add_raw_descriptors(Statement &parent, Descriptors &descriptors)
{
    for (Statement *line : parent.children({"descriptor"}))
        descriptors.push_back(raw_descriptor(*line));
}

void add_ca_descriptors(Statement &parent, Descriptors &descriptors)
{
    for (Statement *line : parent.children({"ca"})) {
        Bytes data;
        put(data, line->number("system", 0, 0xFFFF), 2);
        // The three bits above the 13-bit PID are reserved and set to one: PID 0x100 goes out as
        // 0xE100.
        put(data, 0xE000 | read_pid(*line, "pid"), 2);
        append(data, line->hex("data"));
        descriptors.push_back(checked(*line, TAG_CA, data));
    }
}

Descriptor raw_descriptor(Statement &line)
{
    return checked(line, line.number("tag", 0, 0xFF), line.hex("data"));
}

Descriptor network_name_descriptor(Statement &line)
{
    return checked(line, TAG_NETWORK_NAME, text_field(line, "name"));
}

Descriptor bouquet_name_descriptor(Statement &line)
{
    return checked(line, TAG_BOUQUET_NAME, text_field(line, "name"));
}

// The provider is optional and is then sent as a zero length byte, which must stay so that the
// name is found after it.
Descriptor service_descriptor(Statement &line, uint8_t service_type)
{
    Bytes data = {service_type};
    put_counted(data, text_field(line, "provider", ""));
    put_counted(data, text_field(line, "name"));
    return checked(line, TAG_SERVICE, data);
}

Descriptor language_descriptor(Statement &line)
{
    Bytes data = three_letters(line, "language");
    put(data, 0, 1); // audio type: undefined
    return {TAG_LANGUAGE, data};
}

// An entry takes 8 bytes, so 31 fit and a 32nd makes checked() fail. Without an ancillary page,
// the composition page is named twice.
Descriptor subtitling_descriptor(Statement &line)
{
    Bytes data;
    for (Statement *entry : line.children({"entry"})) {
        append(data, three_letters(*entry, "language"));
        put(data, entry->number("type", 0, 0xFF, 0x10), 1);
        put(data, entry->number("composition", 0, 0xFFFF), 2);
        put(data, entry->number("ancillary", 0, 0xFFFF, entry->number("composition", 0, 0xFFFF)),
            2);
    }
    return checked(line, TAG_SUBTITLING, data);
}

Descriptor teletext_descriptor(Statement &line)
{
    Bytes data;
    for (Statement *entry : line.children({"entry"})) {
        append(data, three_letters(*entry, "language"));
        // Magazine 8 is sent as 0.
        put(data, entry->number("type", 0, 0x1F) << 3 | (entry->number("magazine", 1, 8) & 7), 1);
        // Five bytes per entry, so 51 entries fill the descriptor exactly.
        put(data, entry->number("page", 0, 0xFF), 1);
    }
    return checked(line, TAG_TELETEXT, data);
}

Descriptor local_time_offset_descriptor(Statement &line, Instant now)
{
    const minutes offset = line.offset("offset");
    const minutes next_offset = line.offset("next_offset", offset);
    // One polarity bit serves both offsets, so opposite signs cannot be expressed. Zero goes with
    // either sign, since the product is then 0.
    if (offset.count() * next_offset.count() < 0)
        line.fail("offset and next_offset share one sign");
    // With the signs known to agree, the sum is negative as soon as one offset is: 0 and -60
    // minutes count as behind.
    const bool behind_utc = (offset + next_offset).count() < 0;

    Bytes data = three_letters(line, "country");
    // Region in the upper six bits, then a reserved one, then the polarity: region 1 behind UTC
    // gives 0x07.
    put(data, line.number("region", 0, 60, 0) << 2 | 0x02 | behind_utc, 1);
    put_hhmm(data, offset);
    put(data, utc_time(line.instant("change", now)), 5);
    put_hhmm(data, next_offset);
    return {TAG_LOCAL_TIME_OFFSET, data};
}

Descriptors event_descriptors(Statement &line)
{
    const Bytes language = three_letters(line, "language", "eng");
    Bytes data = language;
    put_counted(data, text_field(line, "name"));
    put_counted(data, text_field(line, "text", ""));
    Descriptors descriptors = {checked(line, TAG_SHORT_EVENT, data)};

    // Empty details give no pieces, so the event has its short descriptor alone.
    const std::vector<Bytes> pieces =
        split_text(text_field(line, "details", ""), MAX_DATA - EXTENDED_EVENT_HEAD);
    for (size_t i = 0; i < pieces.size(); ++i) {
        data.clear();
        // This piece's number in the high half, the last one's in the low half: three pieces carry
        // 0x02, 0x12 and 0x22.
        put(data, i << 4 | (pieces.size() - 1), 1);
        append(data, language);
        put(data, 0, 1); // no items
        put_counted(data, pieces[i]);
        descriptors.push_back({TAG_EXTENDED_EVENT, data});
    }
    return descriptors;
}

Descriptor cable_delivery_descriptor(const Transponder &transponder)
{
    constexpr uint16_t FEC_OUTER_REED_SOLOMON = 0xFFF2; // after 12 reserved bits
    constexpr uint32_t FEC_INNER_NONE = 0xF;

    // Frequency and symbol rate count in hundreds.
    Bytes data;
    // 650000 kHz become 6500000 and are sent as the digits 06500000.
    put(data, bcd(transponder.frequency_khz * 10), 4);
    put(data, FEC_OUTER_REED_SOLOMON, 2);
    // For a power of two the trailing zeros are its logarithm: 64 / 8 = 8 gives 3.
    put(data, std::countr_zero(transponder.qam / 8), 1); // 1 is 16-QAM ... 5 is 256-QAM
    // The rate has 28 bits, seven digits, and shares the word with the inner FEC: 6900 ksym/s give
    // 0x0069000F.
    put(data, bcd(transponder.symbol_rate_ksym * 10) << 4 | FEC_INNER_NONE, 4);
    return {TAG_CABLE_DELIVERY, data};
}

Descriptors service_list_descriptors(const std::vector<const Service *> &services)
{
    Descriptors descriptors;
    for (const Service *service : services) {
        // A service takes 3 bytes, so 85 fill a descriptor and the 86th opens another. No services
        // give no descriptor.
        if (descriptors.empty() || descriptors.back().data.size() + 3 > MAX_DATA)
            descriptors.push_back({TAG_SERVICE_LIST, {}});
        put(descriptors.back().data, service->id, 2);
        put(descriptors.back().data, service->type, 1);
    }
    return descriptors;
}

} // namespace tsbuild
