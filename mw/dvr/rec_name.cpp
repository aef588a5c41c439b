// The names of new recordings: default names and their first free numbered form.
#include "mw/dvr/rec_name.h"

#include <cstdio>
#include <cstring>

#include "drv/common/os/os.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_mgr.h"
#include "mw/epg/epg.h"
#include "mw/pxf/pxf.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/si/dvb_charset.h"

namespace
{

constexpr int RECENT_NAMES = 4;

// The names a candidate must differ from, gathered afresh under the module's semaphore at every
// call: the recorded-file list screen's table is not read, so no task refreshes it from here.
struct name_snapshot {
    char volume[PXF_MAX_FILES][REC_NAME_BYTES];
    uint32_t volume_count;
    char slots[DVR_RECORD_SLOTS][REC_NAME_BYTES];
    char reserved[RR_MAX_ITEMS][RR_NAME_BYTES + 1];
    // The last names handed out. Between the naming and the start of its recording (or the
    // record-timer manager's taking of a reservation) a name is nowhere else, and another task
    // naming then must not get it too.
    char recent[RECENT_NAMES][REC_NAME_BYTES];
    int next_recent;
};

name_snapshot snapshot;
os_sem_id name_sem;

class name_lock
{
public:
    name_lock()
    {
        if (!name_sem) {
            const int key = os_lock();
            if (!name_sem)
                name_sem = os_create_semaphore(1);
            os_unlock(key);
        }
        if (name_sem)
            os_wait_semaphore(name_sem, OS_WAIT_FOREVER);
    }
    ~name_lock()
    {
        if (name_sem)
            os_signal_semaphore(name_sem);
    }
    name_lock(const name_lock &) = delete;
    name_lock &operator=(const name_lock &) = delete;
};

// Character-table selector bytes and spaces that open a broadcast text.
const char *skip_selectors(const char *text)
{
    while (*text != 0) {
        const auto c = static_cast<uint8_t>(*text);
        if (c > 0x20 && (c < 0x80 || c > 0x9E))
            break;
        ++text;
    }
    return text;
}

bool same_name(const char *candidate, const char *other, size_t length)
{
    return std::strncmp(skip_selectors(candidate), skip_selectors(other), length) == 0;
}

void gather_names()
{
    uint32_t count = 0;
    drv_fs_get_total_file_num(&count);
    if (count > PXF_MAX_FILES)
        count = PXF_MAX_FILES;
    snapshot.volume_count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char *name = snapshot.volume[snapshot.volume_count];
        if (drv_fs_get_file_info(static_cast<uint16_t>(i), name, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) == 0)
            ++snapshot.volume_count;
    }
    for (int s = 0; s < DVR_RECORD_SLOTS; ++s) {
        const record_file_info *slot = dvr_record_slot(static_cast<uint8_t>(s));
        snapshot.slots[s][0] = 0;
        if (slot && slot->channel_index != 0xFFFF) {
            std::memcpy(snapshot.slots[s], slot->name, REC_NAME_BYTES);
            snapshot.slots[s][REC_NAME_BYTES - 1] = 0;
        }
    }
    reserved_rec_lock();
    for (int r = 0; r < RR_MAX_ITEMS; ++r) {
        reserved_rec_get_name(static_cast<uint8_t>(r), snapshot.reserved[r]);
        snapshot.reserved[r][RR_NAME_BYTES] = 0;
    }
    reserved_rec_unlock();
}

bool name_taken(const char *candidate, size_t length)
{
    for (uint32_t i = 0; i < snapshot.volume_count; ++i)
        if (same_name(candidate, snapshot.volume[i], length))
            return true;
    for (const auto &slot : snapshot.slots)
        if (slot[0] && same_name(candidate, slot, length))
            return true;
    for (const auto &reserved : snapshot.reserved)
        if (reserved[0] && same_name(candidate, reserved, length))
            return true;
    for (const auto &recent : snapshot.recent)
        if (recent[0] && same_name(candidate, recent, length))
            return true;
    return false;
}

int suffix_room(uint16_t max_number)
{
    switch (max_number) {
    case 1000:
        return 5;
    case 100:
        return 4;
    case 10:
        return 3;
    default:
        return 0;
    }
}

const char *suffix_format(uint16_t max_number)
{
    switch (max_number) {
    case 1000:
        return "%s-%03d";
    case 100:
        return "%s-%02d";
    default:
        return "%s-%d";
    }
}

/// The title of `event` as a name: decoded as the banner decodes it (a three-byte table selector
/// folded, ISO 6937 pairs folded to ISO 8859-2, the table of the event's language), and keeping
/// its one-byte selector only where characters of the upper half need it, as the names typed on
/// the keyboard carry theirs. False when the title has no characters.
bool event_name(uint16_t event, char *out, size_t size)
{
    char raw[EIT_TITLE_BYTES];
    const int length = epg_copy_event_title(0, event, raw, sizeof raw);
    char language[4] = {};
    const bool has_language = epg_copy_event_language(0, event, language) >= 0;
    dvb_text_event_text(out, size, raw, length, has_language ? language : nullptr);
    int charset = 0;
    const char *chars = dvb_text_skip_selector(out, &charset);
    bool upper = false;
    for (const char *c = chars; *c; ++c)
        upper = upper || static_cast<uint8_t>(*c) >= 0x80;
    const bool any = *chars != 0;
    if (!upper && chars != out)
        std::memmove(out, chars, std::strlen(chars) + 1);
    return any;
}

} // namespace

int make_unique_rec_file_name(const char *name, char *out, uint8_t max_length, uint16_t max_number)
{
    if (!name) {
        if (out)
            out[0] = 0;
        return 0;
    }
    const int length_limit = max_length < REC_NAME_BYTES ? max_length : REC_NAME_BYTES;
    if (!out || length_limit < 2)
        return 0;
    const int room = suffix_room(max_number);
    char base[REC_NAME_BYTES + 1] = {};
    const int name_length = static_cast<int>(strnlen(name, REC_NAME_BYTES));
    const int keep = name_length + room >= length_limit ? length_limit - room : name_length;
    if (keep > 0)
        std::memcpy(base, name, static_cast<size_t>(keep));

    name_lock lock;
    gather_names();
    for (int n = 1; n <= max_number; ++n) {
        // Room for the base, a dash and a number of up to five digits.
        char candidate[REC_NAME_BYTES + 8];
        std::snprintf(candidate, sizeof candidate, suffix_format(max_number), base, n);
        if (static_cast<int>(std::strlen(candidate)) >= length_limit)
            candidate[length_limit - 1] = 0;
        if (name_taken(candidate, static_cast<size_t>(length_limit)))
            continue;
        std::memset(out, 0, static_cast<size_t>(length_limit));
        std::memcpy(out, candidate, std::strlen(candidate));
        char *recent = snapshot.recent[snapshot.next_recent];
        std::memcpy(recent, candidate, REC_NAME_BYTES);
        recent[REC_NAME_BYTES - 1] = 0;
        snapshot.next_recent = (snapshot.next_recent + 1) % RECENT_NAMES;
        return 1;
    }
    return 0;
}

void rec_name_release(const char *name)
{
    if (!name || !name[0])
        return;
    name_lock lock;
    for (auto &recent : snapshot.recent)
        if (std::strncmp(recent, name, REC_NAME_BYTES) == 0)
            recent[0] = 0;
}

int make_instant_rec_name(char *out)
{
    const uint16_t channel = get_cur_ch_index();
    uint16_t tp = 0;
    uint16_t program = 0;
    db_get_channel_info(channel, &tp, &program, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    const uint16_t event = epg_find_first_event(tp, program);
    char title[EIT_TITLE_BYTES + 2];
    if (event != 0 && event_name(event, title, sizeof title))
        return make_unique_rec_file_name(title, out, REC_NAME_BYTES, 1000);
    const char *channel_name = db_get_channel_name(channel);
    if (!channel_name)
        return 0;
    // The record can lack its terminator: at most 25 characters are the name.
    char copy[26] = {};
    std::memcpy(copy, channel_name, strnlen(channel_name, 25));
    return make_unique_rec_file_name(copy, out, REC_NAME_BYTES, 1000);
}
