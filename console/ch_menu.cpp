// The console's channel menu ("ch").
#include "console/ch_menu.h"

#include <cstdio>
#include <cstring>

#include "drv/common/util/cmd_text.h"
#include "mw/db/fields.h"
#include "mw/db/search.h"
#include "mw/db/storage.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"
#include "ui/live/live_zap.h"
#include "ui/live/livetv_channel.h"
#include "ui/setup/setup.h"

namespace
{

constexpr size_t NAME_BUFFER = 128;
constexpr uint16_t NO_NUMBER = 65535;
constexpr uint16_t NO_CHANNEL = 0xFFFF;
constexpr uint8_t MAX_SERVICE_TYPE = 16;
constexpr uint8_t TUNER_MASK = 1;

/// The decimal number at `offset`. An offset beyond the text reads nothing: "store" alone has no
/// character after it to read.
bool number_at(const char *text, size_t offset, long *number)
{
    if (std::strlen(text) < offset)
        return false;
    return std::sscanf(text + offset, "%ld", number) == 1;
}

/// The SI name with characters of code 32 or below cut off at both ends; "unnamed" when the
/// service has none.
void service_name(uint16_t index, char *out)
{
    char raw[256] = "";
    const uint8_t length = si_get_service_name(static_cast<uint16_t>(index), raw);
    if (length == 0) {
        std::strcpy(out, "unnamed");
        return;
    }
    raw[NAME_BUFFER - 1] = '\0';
    const char *first = raw;
    while (*first && static_cast<unsigned char>(*first) <= ' ')
        ++first;
    size_t n = std::strlen(first);
    while (n > 0 && static_cast<unsigned char>(first[n - 1]) <= ' ')
        --n;
    std::memcpy(out, first, n);
    out[n] = '\0';
}

/// A zap from the console makes the channel the current one (in RAM, as a temporary choice), as
/// the zap keys do: the SI parser announces the PMT of the current channel's service, and the live
/// job applies it to that channel. A zap between TV and radio builds the list view of the new
/// kind first, as recall does, so that the channel numbers and the number lookups are those of
/// its kind, and live TV's list follows it.
void change_channel(uint16_t channel)
{
    if (db_is_valid_channel(channel)) {
        const uint16_t before = get_cur_ch_index();
        set_cur_ch_index_only(channel);
        if (before == NO_CHANNEL || db_is_tv_channel(before) != db_is_tv_channel(channel)) {
            db_init_channel_list_view(channel);
            livetv_note_list_kind();
        }
    }
    livetv_change_channel(channel);
}

} // namespace

void dbg_ch_help()
{
    kernel::printf("ch change [num]\n");
    kernel::printf("ch info [num]\n");
}

void dbg_ch_info(long index)
{
    if (index < 0 || index >= DB_CHANNEL_CAPACITY) {
        kernel::printf("ch info: %ld is beyond the channel table\n", index);
        return;
    }
    const uint8_t *b = db_channel(static_cast<uint16_t>(index)).bytes;
    const auto bits = [b](int byte, int shift, int width) {
        return (b[byte] >> shift) & ((1 << width) - 1);
    };
    const auto pid = [b](int byte) { return (b[byte] & 0x1F) << 8 | b[byte + 1]; };
    kernel::printf("< ch %ld >\n", index);
    kernel::printf("Digital: %d\n", bits(0, 7, 1));
    kernel::printf("Tv: %d\n", bits(0, 6, 1));
    kernel::printf("Valid: %d\n", bits(0, 5, 1));
    kernel::printf("Lock: %d\n", bits(0, 4, 1));
    kernel::printf("Hide: %d\n", bits(0, 3, 1));
    kernel::printf("EditMark: %d\n", bits(0, 2, 1));
    kernel::printf("Tuner: %d\n", bits(0, 0, 2));
    kernel::printf("Scrambled: %d\n", bits(1, 7, 1));
    kernel::printf("Satellite: %d\n", bits(1, 0, 7));
    kernel::printf("FAVch: %d\n", b[2]);
    kernel::printf("AudioMode: %d\n", bits(3, 7, 1));
    kernel::printf("AudioLang: %d\n", bits(3, 3, 4));
    kernel::printf("video_index: %d\n", bits(3, 0, 3));
    kernel::printf("VolOffset: %d\n", bits(4, 4, 4));
    kernel::printf("TP_index: %d\n", bits(4, 0, 4) << 8 | b[5]);
    kernel::printf("ServiceType: %d\n", bits(6, 5, 3));
    kernel::printf("VideoPid: 0x%x\n", pid(6));
    kernel::printf("StereoMode: %d\n", bits(8, 5, 2));
    kernel::printf("AudioPid: 0x%x\n", pid(8));
    kernel::printf("PcrPid 0x%x\n", pid(10));
    kernel::printf("ProgramNumber 0x%0x\n", b[12] << 8 | b[13]);
    kernel::printf("CAS_ID %d\n", b[14] << 8 | b[15]);
    kernel::printf("NetworkIndex %d\n", b[16]);
    kernel::printf("SubtitleMode %d\n", bits(17, 7, 1));
    kernel::printf("SubtitleLang %d\n", bits(17, 0, 7));
    kernel::printf("DVB SubtitleLang %d\n", bits(10, 5, 3));
    char name[sizeof(db_channel_rec::bytes) - 18 + 1] = "";
    std::memcpy(name, b + 18, sizeof name - 1);
    kernel::printf("Name: %s\n", name);
}

void dbg_ch_store(long n)
{
    char network_name[NAME_BUFFER] = "";
    si_get_network_name(network_name);
    const auto tp = static_cast<uint16_t>(n);
    uint32_t frequency = 0;
    uint16_t symbol_rate = 0, ts_id = 0, onid = 0, network_id = 0, bouquet_id = 0;
    uint8_t polarisation = 0;
    db_get_tp_info(tp, &frequency, &symbol_rate, &polarisation, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &ts_id, &onid, &network_id, &bouquet_id);
    uint16_t cur_network = 0, cur_ts = 0, cur_onid = 0, cur_bouquet = 0;
    si_get_ts_ids(&cur_network, &cur_ts, &cur_onid, &cur_bouquet);
    if (cur_network)
        network_id = cur_network;
    if (cur_ts)
        ts_id = cur_ts;
    if (cur_onid)
        onid = cur_onid;
    if (cur_bouquet)
        bouquet_id = cur_bouquet;
    db_store_search_tp(db_get_tp_sat_index(tp), frequency, polarisation, symbol_rate, 0, ts_id,
                       onid, network_id, 0);
    uint16_t lookup = tp;
    for (uint16_t i = 0; i < si_get_program_count(); ++i) {
        const uint16_t program = si_get_program_number(i);
        if (program == NO_NUMBER)
            continue;
        lookup = db_add_tp_from_search(lookup);
        char name[NAME_BUFFER];
        service_name(i, name);
        const uint8_t type = si_get_service_type(i);
        if (type > MAX_SERVICE_TYPE)
            continue;
        const uint8_t free_ca = si_get_free_ca_mode(i);
        const uint16_t ca_mask = si_get_ca_system_mask(i);
        if (search_filter_service_kind(free_ca, ca_mask) == 0)
            continue;
        db_add_channel(db_get_cable_sat_index(), lookup, name, si_get_video_pid(i, 0),
                       si_get_audio_pid(i, 0), si_get_pcr_pid(i), type, program, free_ca, ca_mask,
                       network_name, TUNER_MASK);
    }
}

namespace
{

void store(const char *rest)
{
    long number = 0;
    if (!number_at(rest, 1, &number)) {
        kernel::printf("ch store [num]\n");
        return;
    }
    dbg_ch_store(number);
    db_save_to_flash();
    kernel::printf("store_channel\n");
}

void change(const char *rest)
{
    long number = 0;
    if (!number_at(rest, 1, &number))
        kernel::printf("ch change [num]\n");
    else
        change_channel(static_cast<uint16_t>(number));
}

void info(const char *rest)
{
    long number = 0;
    if (!number_at(rest, 1, &number))
        kernel::printf("ch info [num]\n");
    else
        dbg_ch_info(number);
}

/// Each word's number stands one character after it.
constexpr shell_word WORDS[] = {
    {"store", 5, store},
    {"change", 6, change},
    {"info", 4, info},
};

} // namespace

int dbg_ch_menu(const char *text)
{
    if (asks_for_help(text))
        dbg_ch_help();
    else if (!shell_run_word(WORDS, text))
        kernel::printf("ch command error: %s\n", text);
    return 0;
}
