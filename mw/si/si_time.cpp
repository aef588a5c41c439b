// TDT and TOT sections: the broadcast time into the store, the local time offsets to the time
// manager; sections of the download carousel to the download.
#include <cstdint>
#include <cstring>

#include "drv/common/util/endian.h"
#include "mw/ota/ota.h"
#include "mw/si/si_store.h"
#include "mw/si/si_time.h"
#include "mw/time/time_manager.h"
#include "platform/kernel/kernel.h"

namespace
{

// Turns time sections into the stored broadcast time and into local offsets for the time manager.
// parse_tdt_section() checks and stores the time, then walks a TOT's descriptors; take_offsets()
// collects the entries of one descriptor and si_tot_apply_offsets() settles duplicates and passes
// on the offset in force. The time must be stored before the walk, because now_value() reads it to
// tell past changes from future ones. Carousel sections go straight to the download.
constexpr uint8_t TABLE_TOT = 0x73;
constexpr uint8_t TAG_LOCAL_TIME_OFFSET = 0x58;
constexpr int TIME_END = 8;  ///< table_id to the end of UTC_time
constexpr int TOT_LOOP = 10; ///< first descriptor of a TOT
constexpr int CRC_BYTES = 4;
// Country 3, region and polarity 1, offset 2, change date 2, change time 3 and next offset 2 make
// 13 bytes.
constexpr int OFFSET_ENTRY = 13;
constexpr int MINUTES_PER_HOUR = 60;

/// A BCD byte as a number; -1 when a digit is above 9.
int from_bcd(uint8_t value)
{
    const int high = value >> 4;
    const int low = value & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

/// Hour, minute and second of a BCD time; false unless each is a real time of day.
bool read_time(const uint8_t *bcd, uint8_t *hour, uint8_t *minute, uint8_t *second)
{
    const int h = from_bcd(bcd[0]);
    const int m = from_bcd(bcd[1]);
    const int s = from_bcd(bcd[2]);
    // The outputs are written after all three checks, so a refused time leaves them untouched. A
    // second of 60 is refused too.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    *hour = static_cast<uint8_t>(h);
    *minute = static_cast<uint8_t>(m);
    *second = static_cast<uint8_t>(s);
    return true;
}

/// The change time as a time value; the seconds take no part.
uint32_t change_value(const si_time_of_change &t)
{
    // The MJD fills the upper 16 bits and the minute of the day the lower, so 02:59 gives 179 and
    // plain integer comparison orders the changes. The BCD digits must be valid, which
    // entry_readable() has checked for entries marked valid.
    const int hour = from_bcd(t.hour);
    const int minute = from_bcd(t.minute);
    return static_cast<uint32_t>(t.mjd) << 16 |
           static_cast<uint32_t>(hour * MINUTES_PER_HOUR + minute);
}

// Same layout as change_value(), so the two compare directly. The stored hour and minute are
// already plain numbers and need no BCD step.
uint32_t now_value()
{
    return static_cast<uint32_t>(si_store.tdt_mjd) << 16 |
           static_cast<uint32_t>(si_store.tdt_hour * MINUTES_PER_HOUR + si_store.tdt_minute);
}

/// An entry's offset and change time hold BCD digits and real times.
bool entry_readable(const si_local_time_offset &e)
{
    uint8_t h, m, s;
    const uint8_t change[3] = {e.time_of_change.hour, e.time_of_change.minute,
                               e.time_of_change.second};
    return read_time(change, &h, &m, &s) && from_bcd(e.local_time_offset >> 8) >= 0 &&
           from_bcd(e.local_time_offset & 0xFF) >= 0 && from_bcd(e.next_time_offset >> 8) >= 0 &&
           from_bcd(e.next_time_offset & 0xFF) >= 0;
}

si_local_time_offset read_entry(const uint8_t *p)
{
    si_local_time_offset e{};
    for (int k = 0; k < 3; ++k) {
        const char c = static_cast<char>(p[k]);
        // Upper case makes "cze" and "CZE" one country in the memcmp() of si_tot_apply_offsets().
        e.country_code[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    e.region_polarity = p[3];
    e.local_time_offset = be16(p + 4);
    e.time_of_change.mjd = be16(p + 6);
    e.time_of_change.hour = p[8];
    e.time_of_change.minute = p[9];
    e.time_of_change.second = p[10];
    e.next_time_offset = be16(p + 11);
    e.valid = entry_readable(e) ? 1 : 0;
    return e;
}

/// The entries of one local_time_offset_descriptor, handed over.
void take_offsets(const uint8_t *body, uint8_t length)
{
    si_local_time_offset *entries = nullptr;
    int count = 0;
    // Bytes left over after the last whole entry are ignored: a length of 30 gives entries at 0
    // and 13.
    for (int at = 0; at + OFFSET_ENTRY <= length; at += OFFSET_ENTRY) {
        // When the list cannot grow, the entries read so far are dropped and nothing from this
        // descriptor is applied.
        if (!si_resize(entries, count, count + 1)) {
            kernel::free(entries);
            return;
        }
        entries[count++] = read_entry(body + at);
    }
    si_tot_apply_offsets(entries, static_cast<uint16_t>(count));
    kernel::free(entries);
}

} // namespace

bool si_tot_pick_entry(const si_time_of_change &a, const si_time_of_change &b)
{
    const uint32_t now = now_value();
    const uint32_t va = change_value(a);
    const uint32_t vb = change_value(b);
    // A change falling exactly now is settled before the comparisons below, which count a change
    // as past when it is strictly smaller. Otherwise an older change would win over one taking
    // effect this minute.
    if (va == vb || va == now)
        return true;
    if (vb == now)
        return false;
    if (va < now && vb < now)
        return va > vb;
    // The smaller value is right in both cases left: of one past and one future change it is the
    // past one, and of two future changes the nearer.
    return va < vb;
}

void si_tot_apply_offsets(si_local_time_offset *entries, uint16_t n)
{
    for (int i = 0; i < n; ++i) {
        // The loop ends as soon as entry i loses, so a dropped entry cannot knock out others.
        // Polarity is shifted out of the comparison, leaving country and region.
        for (int j = i + 1; j < n && entries[i].valid; ++j) {
            if (!entries[j].valid ||
                std::memcmp(entries[i].country_code, entries[j].country_code, 3) != 0 ||
                (entries[i].region_polarity >> 2) != (entries[j].region_polarity >> 2))
                continue;
            if (si_tot_pick_entry(entries[i].time_of_change, entries[j].time_of_change))
                entries[j].valid = 0;
            else
                entries[i].valid = 0;
        }
    }
    const uint32_t now = now_value();
    for (int i = 0; i < n; ++i) {
        const si_local_time_offset &e = entries[i];
        if (!e.valid)
            continue;
        const uint32_t change = change_value(e.time_of_change);
        // The time values stop at minutes, so seconds decide within the same minute. For a change
        // at 02:59:30, 02:59:29 still takes the old offset and 02:59:30 the next one.
        const bool before =
            now < change ||
            (now == change && si_store.tdt_second < from_bcd(e.time_of_change.second));
        const uint16_t offset = before ? e.local_time_offset : e.next_time_offset;
        time_set_tot_local_offset(e.country_code, static_cast<uint8_t>(e.region_polarity >> 2),
                                  static_cast<uint8_t>(from_bcd(offset >> 8)),
                                  static_cast<uint8_t>(from_bcd(offset & 0xFF)),
                                  static_cast<uint8_t>(e.region_polarity & 0x01));
    }
}

void parse_tdt_section(si_section section)
{
    if (debug_tdt_printf)
        kernel::printf("parse_tdt_section()\n");
    const uint8_t *s = section.data;
    if (section.length < TIME_END)
        return;
    uint8_t hour, minute, second;
    if (!read_time(s + 5, &hour, &minute, &second)) {
        // A time that is no time of day is refused whole; the stored time stays.
        kernel::printf("si: TDT/TOT with a bad time %02x:%02x:%02x refused\n", s[5], s[6], s[7]);
        return;
    }
    si_store.time_carried = 1;
    if (s[0] != TABLE_TOT) {
        si_store.time_received = 1;
        si_store.tdt_mjd = be16(s + 3);
        si_store.tdt_hour = hour;
        si_store.tdt_minute = minute;
        si_store.tdt_second = second;
        return;
    }
    // The section ends before the loop length, so the flag set above is taken back and the stored
    // time stays as it was.
    if (section.length < TOT_LOOP) {
        si_store.time_carried = 0;
        return;
    }
    const uint32_t loop_length = be16(s + 8) & 0x0FFF;
    si_store.time_carried = loop_length != 0 ? 1 : 0;
    // A TOT with an empty loop does not set the time.
    if (loop_length == 0)
        return;
    si_store.time_received = 1;
    si_store.tot_received = 1;
    si_store.tdt_mjd = be16(s + 3);
    si_store.tdt_hour = hour;
    si_store.tdt_minute = minute;
    si_store.tdt_second = second;
    uint32_t end = TOT_LOOP + loop_length;
    // The loop must stop before the CRC. With one entry the section has 29 bytes and the loop 15,
    // so end and limit are both 25. A longer claimed loop is counted as an overrun and cut.
    const uint32_t limit =
        section.length >= TOT_LOOP + CRC_BYTES ? section.length - CRC_BYTES : section.length;
    if (end > limit) {
        ++si_overrun_count;
        end = limit;
    }
    for (uint32_t at = TOT_LOOP; at + 2 <= end;) {
        const uint8_t tag = s[at];
        const uint8_t length = s[at + 1];
        // A descriptor running past the end stops the walk, and those already handled stay
        // applied.
        if (at + 2 + length > end) {
            ++si_overrun_count;
            break;
        }
        if (tag == TAG_LOCAL_TIME_OFFSET)
            take_offsets(s + at + 2, length);
        at += 2 + length;
    }
}

void parse_ota_section(si_section section)
{
    ota_download_section(section.data, section.length);
}
