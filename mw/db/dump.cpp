// The console's dumps of the service database and the settings.
#include "mw/db/dump.h"

#include "drv/minta/sys/dbg.h"
#include "drv/minta/sys/model.h"
#include "mw/db/eeprom_blocks.h"
#include "mw/db/list_view.h"
#include "mw/db/lookup.h"
#include "mw/db/settings.h"
#include "mw/db/si_calls.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"

namespace
{

// Prints the service database, the settings and the boot block's texts to the console. The public
// dumps are put together from small printers that read the mirrors directly; the current channel's
// dump also asks the service information for its live streams. Stored records may be erased or
// damaged, so names are copied into terminated buffers and some indexes are checked before use.
// The dumps change no stored data; the one thing kept between calls is the boot version, once it
// has been found.
constexpr uint8_t SHOWN_DISPLAY_MODES = 4;

constexpr const char *MODEL = STB_MODEL_NAME;

// The texts in the boot block begin anywhere from their first address to the last one.
constexpr uint32_t BOOT_STRING_FIRST = 0x7FFF0000;
// The version search begins 32 KB above the start of the other one.
constexpr uint32_t BOOT_VERSION_FIRST = 0x7FFF8000;
// The longest text, 31 bytes, ends at 0x7FFFFFFD when it begins here, so no read reaches
// 0x80000000.
constexpr uint32_t BOOT_TEXT_LAST = 0x7FFFFFDF;
constexpr std::string_view BOOT_STRING_START = "KORVEL";
constexpr std::string_view BOOT_VERSION_START = "Boot Version";
// An int, because the `*` precision in the printf format takes one; the version's length is a
// size_t for memcpy.
constexpr int BOOT_STRING_LENGTH = 30;
constexpr size_t BOOT_VERSION_LENGTH = 31;

/// A terminated copy of a stored text, which in a damaged record has no end of its own.
class printable
{
public:
    // Copies at most the buffer less one byte. The buffer starts zeroed, so the last byte stays 0
    // and a longer text is cut.
    explicit printable(std::string_view text) { text.copy(text_, sizeof text_ - 1); }
    // The pointer is good only while the object lives. A temporary in a printf argument lasts
    // until that call is over, but a pointer kept from one would dangle.
    const char *c_str() const { return text_; }

private:
    // Sized by the channel name, though satellite and network names pass through here too.
    char text_[db_ch::NAME.size + 1] = {};
};

printable channel_name(uint16_t ch)
{
    return printable(db_channel(ch).get(db_ch::NAME));
}

printable sat_name(uint8_t sat)
{
    // The number may come from a damaged transponder record, so one outside the table gives an
    // empty name instead of a read past its end.
    return printable(sat < DB_SAT_CAPACITY ? db_tables.sats[sat].get(db_sat::NAME) : "");
}

void print_cable_sat()
{
    const db_sat_rec &sat = db_tables.sats[DB_CABLE_SAT];
    kernel::printf("Sat %d : %s %d %d\n", DB_CABLE_SAT, sat_name(DB_CABLE_SAT).c_str(),
                   sat.get(db_sat::DEFAULT_VALUE), sat.get(db_sat::SEARCHED));
}

void print_tp_summaries()
{
    kernel::printf("MaxTp = %d\n", db_counts.tps);
    for (uint16_t index = 0; index < db_counts.tps; ++index) {
        const db_tp_rec &tp = db_tables.tps[index];
        // The frequency is shown divided by 1000: 370000 appears as 370.
        kernel::printf("Tp %d : %3d/%d/%d %x, %x, %x\n", index, tp.get(db_tp::FREQUENCY) / 1000,
                       tp.get(db_tp::MODULATION), tp.get(db_tp::SYMBOL_RATE), tp.get(db_tp::TS_ID),
                       tp.get(db_tp::ORIGINAL_NETWORK_ID), tp.get(db_tp::NETWORK_ID));
    }
}

// The index isn't checked here; db_dump_tp keeps it between 0 and DB_TP_CAPACITY - 1.
void print_tp_in_full(int index)
{
    const db_tp_rec &tp = db_tables.tps[index];
    kernel::printf("< %d >\n", index);
    kernel::printf("Freq: %d\n", tp.get(db_tp::FREQUENCY));
    kernel::printf("SymbolRate: %d\n", tp.get(db_tp::SYMBOL_RATE));
    kernel::printf("Modulation: %d\n", tp.get(db_tp::MODULATION));
    kernel::printf("Valid: %d\n", tp.get(db_tp::VALID));
    kernel::printf("LockStatus: %d\n", tp.get(db_tp::LOCK_STATUS));
    dbg_hex_dump("TP_INFO", tp.bytes, sizeof tp.bytes);
}

const char *tuner_name(uint8_t mask)
{
    // Only the exact single-tuner masks get their own text. Any other value, 0 included, prints as
    // "TUNER AB".
    return mask == DB_TUNER_A ? "TUNER A" : mask == DB_TUNER_B ? "TUNER B" : "TUNER AB";
}

void print_channel_with_tp(uint16_t ch)
{
    const db_channel_rec &rec = db_channel(ch);
    const uint16_t index = rec.get(db_ch::TP);
    // An erased or damaged channel can hold an index beyond the table. It then gets a
    // value-initialised record for the figures, and an empty satellite name, as that record's
    // satellite number means nothing.
    const bool has_tp = index < DB_TP_CAPACITY;
    const db_tp_rec tp = has_tp ? db_tables.tps[index] : db_tp_rec{};
    kernel::printf("%d CH(val %d) [%s(%s)-%s] : [%d/%s/%d], pid[%04x,%04x,%04x] - %s\n", ch,
                   rec.get(db_ch::IN_USE), has_tp ? sat_name(tp.get(db_tp::SAT)).c_str() : "",
                   rec.get(db_ch::KIND) == DB_KIND_TV ? "T" : "R",
                   tuner_name(rec.get(db_ch::TUNER_MASK)), tp.get(db_tp::FREQUENCY),
                   tp.get(db_tp::POLARISATION) ? "H" : "V", tp.get(db_tp::SYMBOL_RATE),
                   rec.get(db_ch::VIDEO_PID), rec.get(db_ch::AUDIO_PID), rec.get(db_ch::PCR_PID),
                   channel_name(ch).c_str());
}

constexpr char MODE_LINE[] =
    "dispaly mode:%d, fav:%d cas:%d tp:%d sat:%d sort:%d tuner:%d digital:%d lock:%d name:%s\n";
// `Hide` has to stay the last conversion here and the last argument in print_display_modes. The
// other two lines end with the name and simply leave that argument unread.
constexpr char MODE_LINE_WITH_HIDE[] =
    "dispaly mode:%d, fav:%d cas:%d tp:%d sat:%d sort:%d tuner:%d digital:%d lock:%d name:%s Hide:%d\n";
constexpr char MODE_LINE_IN_CAPITALS[] =
    "DISPLAY MODE : T/R:%d, FAV:%d CAS:%d TP:%d SAT:%d SORT:%d TUNER:%d D/A:%d LOCK:%d NAME:%s\n";

// One argument list serves all three lines, so a line passed in must take the values in this order
// and with these types. A field added in the middle has to go into all three.
void print_display_modes(const char *line)
{
    for (uint8_t n = 0; n < SHOWN_DISPLAY_MODES; ++n) {
        display_mode_rec rec;
        db_get_display_mode(n, &rec);
        kernel::printf(line, rec.mode, rec.fav, rec.cas, rec.tp, rec.sat, rec.sort, rec.tuner,
                       rec.digital, rec.lock, rec.name, rec.Hide);
    }
}

// Prints the PID stored in the channel, then the PIDs found in the stream if there are several.
// With 201 stored and two streams 201 and 202, the video line reads "video PID = 201, <201, 202,
// >". The function pointer lets video and audio share this code.
void print_streams(const char *kind, uint16_t stored_pid, uint16_t program, int count,
                   uint16_t (*get_pid)(uint16_t program, int i))
{
    kernel::printf(" %s PID = %x, ", kind, stored_pid);
    // A single stream adds no list, and neither does a count of 0.
    if (count > 1) {
        kernel::printf("<");
        for (int i = 0; i < count; ++i)
            kernel::printf("%x, ", get_pid(program, i));
        kernel::printf(">");
    }
    kernel::printf("\n");
}

// The three slots hold the same fields at different places in one block; `slot` says where they
// are. The values are all widened to 32 bits so that one loop can print them.
void print_ota_slot(const char *title, const ota_field::slot_fields &slot)
{
    const ota_info_block &block = db_eeprom.ota;
    const struct {
        const char *name;
        uint32_t value;
    } lines[] = {
        {"Frequency", block.get(slot.frequency)},
        {"IFFrequency", block.get(slot.if_frequency)},
        {"Symbolrate", block.get(slot.symbol_rate)},
        {"Satellite", block.get(slot.sat)},
        {"Polarization", block.get(slot.polarisation)},
        {"Modulation", block.get(slot.modulation)},
        {"FECtype", block.get(slot.fec_type)},
        {"Tuner", block.get(slot.tuner)},
        {"LNBSkew", block.get(slot.lnb_skew)},
        {"LNBPower", block.get(slot.lnb_power)},
        {"LNB13_18V", block.get(slot.lnb_13_18v)},
        {"LNB0_22K", block.get(slot.lnb_22k)},
        {"LNB0_12V", block.get(slot.lnb_12v)},
        {"DiSEqC_Index", block.get(slot.diseqc_index)},
    };
    kernel::printf("\n -- %s TP --\n", title);
    for (const auto &line : lines)
        kernel::printf("  %s = %d\n", line.name, line.value);
}

/// The address of the first match, or the one behind BOOT_TEXT_LAST.
uint32_t find_boot_text(uint32_t first, std::string_view start)
{
    uint32_t address = first;
    // The address is tested before memory is read, which keeps the comparison inside the boot
    // block. It moves on by one byte, since the texts needn't be aligned.
    while (address <= BOOT_TEXT_LAST &&
           std::string_view(pointer_to<const char>(address), start.size()) != start)
        ++address;
    return address;
}

} // namespace

void db_dump_summary()
{
    print_cable_sat();
    kernel::printf("\n");
    print_tp_summaries();
    kernel::printf("\ncur_ch_index = %d, MaxCh = %d\n", get_cur_ch_index(), db_counts.channels);
    print_display_modes(MODE_LINE);
    // Any non-zero configuration counts as the loop.
    kernel::printf("Tuner configuration : %s\n", get_tuner_config() ? "LOOP" : "SEPRATE");
}

void db_dump_all()
{
    kernel::printf("*** SAT INFOMATION ***\n");
    print_cable_sat();
    kernel::printf("\n*** TP INFOMATION ***\n");
    print_tp_summaries();
    kernel::printf("\n*** CHANNEL INFOMATION ***\n");
    // Runs to the stored count, not the table's capacity, so after a change to the records it is
    // only as right as that count.
    for (uint16_t ch = 0; ch < db_counts.channels; ++ch)
        print_channel_with_tp(ch);
    kernel::printf("CUR CHANNEL INDEX = %d\n", get_cur_ch_index());
    print_display_modes(MODE_LINE_IN_CAPITALS);
    kernel::printf("live_tuner_id = %d, prev_live_tuner_id = %d, DB_GET_LIVE_TUNER_ID = %d\n",
                   DB_GET_LIVE_TUNER_ID(), db_get_prev_live_tuner_id(), DB_GET_LIVE_TUNER_ID());
}

void db_dump_sats()
{
    kernel::printf("\n MaxSat = %d", db_counts.sats);
    // Goes through the whole table and picks records by their valid mark, so it doesn't depend on
    // the count printed above or on the records lying together.
    for (uint8_t index = 0; index < DB_SAT_CAPACITY; ++index) {
        const db_sat_rec &sat = db_tables.sats[index];
        if (!sat.get(db_sat::VALID))
            continue;
        kernel::printf("\n %d : Searched:%d, Default:%d, TV/Radio[%04d,%04d], %s, %d", index,
                       sat.get(db_sat::SEARCHED), sat.get(db_sat::DEFAULT_VALUE),
                       sat.get(db_sat::LAST_TV_CH), sat.get(db_sat::LAST_RADIO_CH),
                       sat_name(index).c_str(), sat.get(db_sat::POSITION));
    }
}

void db_dump_tps()
{
    using namespace db_tp;
    kernel::printf("\n MaxTp = %d", db_counts.tps);
    for (uint16_t index = 0; index < db_counts.tps; ++index) {
        const db_tp_rec &tp = db_tables.tps[index];
        // The columns have no titles. After the index come the valid mark and the satellite in
        // three digits, then the tuning values, and at the end the four identifiers.
        kernel::printf("\n %d : %d %03d %d, %d, %d, %d, %d, %d, %d, %d, %d, %d", index,
                       tp.get(VALID), tp.get(SAT), tp.get(FREQUENCY), tp.get(SYMBOL_RATE),
                       tp.get(POLARISATION), tp.get(MODULATION), tp.get(RESERVED),
                       tp.get(VERSION_WORD), tp.get(TS_ID), tp.get(ORIGINAL_NETWORK_ID),
                       tp.get(NETWORK_ID), tp.get(BOUQUET_ID));
    }
}

void db_dump_tp(int tp)
{
    // The upper bound is tested first. What remains is either a usable index or a negative number,
    // which asks for all records.
    if (tp >= DB_TP_CAPACITY) {
        kernel::printf("Error: there is no transponder %d\n", tp);
    } else if (tp >= 0) {
        print_tp_in_full(tp);
    } else {
        // Runs to the capacity, so unused records are printed too.
        for (int index = 0; index < DB_TP_CAPACITY; ++index)
            print_tp_in_full(index);
    }
}

void db_dump_channels()
{
    using namespace db_ch;
    for (uint16_t ch = 0; ch < db_counts.channels; ++ch) {
        const db_channel_rec &rec = db_channel(ch);
        // The first five values after the index are the program number, the three PIDs and the
        // transponder; the PIDs are in hexadecimal, the transponder in decimal.
        kernel::printf("\n%04d:%04x,%04x,%04x,%04x,%04d,%03d,%x,%d,%d, %d,%04x,%d %s", ch,
                       rec.get(PROGRAM), rec.get(VIDEO_PID), rec.get(AUDIO_PID), rec.get(PCR_PID),
                       rec.get(TP), rec.get(NETWORK), rec.get(SERVICE_TYPE), rec.get(SKIPPED),
                       rec.get(IN_USE), rec.get(SCRAMBLED), rec.get(CA_MASK), rec.get(TUNER_MASK),
                       channel_name(ch).c_str());
    }
    kernel::printf("\n ******* Networt Name *******");
    for (uint16_t index = 0; index < db_counts.network_names; ++index) {
        kernel::printf("\n %d. %s", index,
                       printable(db_tables.network_names[index].get(db_net::NAME)).c_str());
    }
}

void db_dump_display_modes()
{
    print_display_modes(MODE_LINE_WITH_HIDE);
}

void db_dump_current_channel()
{
    using namespace db_ch;
    const uint16_t ch = get_cur_ch_index();
    const db_channel_rec &rec = db_channel(ch);
    // Turns the stored program number into the index by which the service information is asked for
    // its streams below. It is also what the first line prints as pid_index.
    const uint16_t program = si_get_program_index(rec.get(PROGRAM));

    kernel::printf(
        " current channel index = %d, TP_index = %x, program number = %x, pid_index = %d\n", ch,
        rec.get(TP), rec.get(PROGRAM), program);
    kernel::printf(" db_get_last_tv_ch = %d, db_get_last_radio_ch = %d\n", db_get_last_tv_ch(),
                   db_get_last_radio_ch());
    // The stored PID comes from the channel record and the list from the current service
    // information, so the line shows whether the two agree.
    print_streams("video", rec.get(VIDEO_PID), program, db_si.video_count(program),
                  db_si.video_pid);
    print_streams("audio", rec.get(AUDIO_PID), program, db_si.audio_count(program),
                  db_si.audio_pid);
    kernel::printf(" pcr PID = %x, Digital = %d\n", rec.get(PCR_PID), rec.get(DIGITAL));
    kernel::printf(" Tv = %d, Audio user select = %d, Audio PID index = %d, Video PID index = %d\n",
                   rec.get(KIND), rec.get(AUDIO_BY_USER), rec.get(AUDIO_INDEX),
                   rec.get(VIDEO_INDEX));
    kernel::printf(" Subtitle user select = %d, Subtitle PID index = %d,"
                   " DVB Subtitle PID index = %d, StereoMode = %d\n",
                   rec.get(SUB_BY_USER), rec.get(SUB_INDEX), rec.get(DVBSUB_INDEX),
                   rec.get(STEREO_MODE));
    kernel::printf(" ServiceType = %d, VolOffset = %d\n", rec.get(SERVICE_TYPE),
                   rec.get(VOL_OFFSET));
}

void db_dump_list_view()
{
    kernel::printf("\n view : %d", db_view.count);
    for (uint16_t position = 0; position < db_view.count; ++position) {
        const uint16_t ch = db_view.entries[position];
        // Position in the view first, then the channel's index in the table: if the first entry is
        // channel 12, the line begins "0. 12.".
        kernel::printf("\n %d. %d. %s", position, ch, channel_name(ch).c_str());
    }
}

void ota_dump_info()
{
    using namespace ota_field;
    const ota_info_block &block = db_eeprom.ota;

    // The date and the check flag come through their own accessors; the values under the heading
    // are read from the OTA block in the EEPROM mirror.
    kernel::printf("\nLast Check Date = %04x\n", get_last_ota_check_date());
    kernel::printf("OTA Check flag = %d\n", get_ota_check_flag());
    kernel::printf("\n== OTA Information ==\n");
    kernel::printf(" MyBootVersion = 0x%04x\n", block.get(BOOT_VERSION));
    kernel::printf(" MyOTAVersion = 0x%04x\n", block.get(OTA_VERSION));
    kernel::printf(" MySWversion = 0x%04x\n", block.get(SW_VERSION));
    kernel::printf(" MyDataVersion = 0x%08x\n", block.get(DATA_VERSION));
    kernel::printf(" MyTransactionID = 0x%04x\n", block.get(TRANSACTION_ID));
    kernel::printf(" OTAWriteFlag = %d\n", block.get(WRITE_FLAG));
    kernel::printf(" OTACommandFlag = %d\n", block.get(COMMAND_FLAG));
    kernel::printf(" OTAJumpFlag = %d\n", block.get(JUMP_FLAG));
    kernel::printf(" OTAReturnValue = %d\n", block.get(RETURN_VALUE));
    kernel::printf(" OTAPid = 0x%04x\n", block.get(PID));
    kernel::printf(" Which_Band = %d, %d, %d\n", block.get(BAND[0]), block.get(BAND[1]),
                   block.get(BAND[2]));
    print_ota_slot("First", SLOT[0]);
    print_ota_slot("Second", SLOT[1]);
    print_ota_slot("Third", SLOT[2]);
}

void db_print_boot_string()
{
    kernel::printf("Option : %s\n", MODEL);
    // The precision limits the output to 30 characters, as the text in the boot block may have no
    // terminator there. When nothing matches, the address is 0x7FFFFFE0, and 30 bytes from it
    // still end below 0x80000000.
    kernel::printf("BootStr : %.*s\n", BOOT_STRING_LENGTH,
                   pointer_to<const char>(find_boot_text(BOOT_STRING_FIRST, BOOT_STRING_START)));
    kernel::printf("%s\n", db_find_boot_version());
}

const char *db_find_boot_version()
{
    // Static, so the returned pointer stays good after the call. The extra byte is never written
    // and terminates the text.
    static char version[BOOT_VERSION_LENGTH + 1];
    // A found text begins with "B", so a first byte of 0 means not found yet. Later calls skip the
    // search after a success and repeat it after a failure.
    if (version[0] == '\0') {
        const uint32_t address = find_boot_text(BOOT_VERSION_FIRST, BOOT_VERSION_START);
        // An address behind the last one means no match; the buffer then stays empty, and callers
        // get an empty text, not null.
        if (address <= BOOT_TEXT_LAST)
            std::memcpy(version, pointer_to(address), BOOT_VERSION_LENGTH);
    }
    return version;
}
