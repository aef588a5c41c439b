// The default satellite table.
#include "mw/db/defaults.h"
#include "mw/db/fields.h"
#include "mw/db/tables.h"

namespace
{

// Builds the default satellite table in the mirror from a constant list, without saving it. An
// entry's place in the list becomes its record number, and the cable record is built from an entry
// of its own. The table is erased first, then each listed satellite gets the same base values with
// a universal LNB. Last come the corrections for a few satellites, which would be lost if they ran
// before the base values.
struct default_sat {
    const char *name;
    uint16_t position; ///< 0.1 degree east
    uint8_t default_value = 0;
};

/// Satellites 0-78.
constexpr default_sat SATS[] = {
    {"A.Bird1", 3475, 2}, {"A.Bird2", 3520},   {"A.Bird3", 3550},    {"Agila2", 1460},
    {"Amos1", 3560},      {"APStar1", 1380},   {"APStar1A", 1340},   {"APStar2R", 765},
    {"Arab2/3A", 260},    {"Arab2B", 305},     {"Asiasat2", 1005},   {"Asiasat3S", 1055},
    {"Astra1", 192, 46},  {"Astra2", 282},     {"Astra3A", 235},     {"Europe1", 450},
    {"Eutel2F2", 480},    {"Eutel2F3", 215},   {"EutelW1", 100},     {"EutelW2", 160},
    {"EutelW3", 70},      {"EutelW4", 360},    {"Expr1R", 400},      {"Expr3", 3490},
    {"Expr6", 800},       {"Hispasat", 3300},  {"Hotbird", 130, 1},  {"Insat2E", 830},
    {"Insat3A", 935},     {"Intel907", 3325},  {"Intel701", 1800},   {"Intel804", 640},
    {"Intel704", 660},    {"Intel705", 3420},  {"Intel706", 502},    {"Intel801", 3285},
    {"Intel805", 3045},   {"Intel901", 3420},  {"Intel902", 620},    {"Intel903", 3255},
    {"Intel904", 600},    {"Intel906", 640},   {"Jcsat2A", 1540},    {"Jcsat3", 1280},
    {"Jcsat4A", 1240},    {"Koreasat3", 1160}, {"Lmi1", 750},        {"Measat1", 915},
    {"Measat2", 1480},    {"Bonum1", 560},     {"Nahuel1", 2882},    {"Nilesat", 3530},
    {"Nss6", 950},        {"Nss703", 570},     {"Nss7", 3380},       {"Nss806", 3195},
    {"OptusB1", 1600},    {"OptusB3C1", 1560}, {"PalapaC2", 1130},   {"Pas1R", 3150},
    {"Pas2", 1690},       {"Pas6/3R", 3170},   {"Pas7/10", 685, 39}, {"Pas9", 3020},
    {"Pas8", 1660},       {"Sinosat1", 1105},  {"Sirius2/3", 50},    {"St1", 880},
    {"Telcom1", 1080},    {"T.Star11", 3225},  {"T.Star12", 3450},   {"Thaicom", 785},
    {"Thaicom1A", 1200},  {"Thor", 3592},      {"Turk1C", 420},      {"Hellas2", 390},
    {"Intel905", 3355},   {"Yamal202", 490},   {"Yamal102", 900},
};
constexpr default_sat CABLE = {" SMATV", 0};

// These five are places in SATS counted from 0: "APStar2R" is the eighth entry, hence 7. An entry
// inserted ahead of them shifts them all.
constexpr uint8_t APSTAR_2R = 7;
constexpr uint8_t ASIASAT_2 = 10;
constexpr uint8_t ASIASAT_3S = 11;
constexpr uint8_t HISPASAT = 25;
constexpr uint8_t HOTBIRD = 26;

constexpr uint16_t RESERVED_WORD = 0x2D87;
constexpr db_lnb_set UNIVERSAL_LNB = {9750, 10600, 0, 0, 0, 1, 1, 0, 1, 5, 0};

// A single-band LNB has one oscillator, so its frequency goes into both places where the universal
// LNB has 9750 and 10600.
constexpr db_lnb_set single_band_lnb(uint16_t mhz, uint8_t high_flag, uint8_t param8)
{
    return {mhz, mhz, 0, high_flag, 3, 1, 0, 0, 1, param8, 0};
}

void build_sat(uint8_t index, const default_sat &source)
{
    db_sat_rec &sat = db_tables.sats[index];
    // Takes the record out of its erased state, so a field not set below reads 0.
    sat.fill(0);
    // Western positions count on past 180 degrees: 3592 is 359.2 east, which is 0.8 west.
    sat.set(db_sat::POSITION, source.position);
    for (const auto field : db_sat::RESERVED_WORDS)
        sat.set(field, RESERVED_WORD);
    db_set_sat_lnb(index, DB_LNB_BOTH_SETS, UNIVERSAL_LNB);
    // Zero would mean channel 0, so "no channel yet" has to be written explicitly.
    sat.set(db_sat::LAST_RADIO_CH, DB_NONE);
    sat.set(db_sat::LAST_TV_CH, DB_NONE);
    sat.set(db_sat::VALID, 1);
    sat.set(db_sat::CABLE_FLAG, index == DB_CABLE_SAT);
    sat.set(db_sat::DEFAULT_VALUE, source.default_value);
    sat.set(db_sat::NAME, source.name);
}

} // namespace

void db_default_sats()
{
    std::memset(db_tables.sats, DB_ERASED, sizeof db_tables.sats);
    std::ranges::fill(db_tables.unused_after_sats, DB_ERASED);
    for (uint8_t index = 0; index < std::size(SATS); ++index)
        build_sat(index, SATS[index]);
    build_sat(DB_CABLE_SAT, CABLE);

    // These replace the universal LNB that build_sat gave the three satellites.
    db_set_sat_lnb(ASIASAT_2, DB_LNB_BOTH_SETS, single_band_lnb(5150, 1, 12));
    db_set_sat_lnb(ASIASAT_3S, DB_LNB_BOTH_SETS, single_band_lnb(5150, 0, 12));
    db_set_sat_lnb(APSTAR_2R, DB_LNB_BOTH_SETS, single_band_lnb(11300, 1, 0));
    for (const uint8_t index : {APSTAR_2R, HISPASAT, HOTBIRD})
        db_tables.sats[index].set(db_sat::LNB_1_SPARE, 1);
}
