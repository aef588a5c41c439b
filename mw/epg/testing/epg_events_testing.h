// Events for the EPG tests, built as the EIT parser hands them over, and the store's checks.
#pragma once

#include <cstdint>
#include <string>

#include "mw/epg/epg.h"

namespace test
{

constexpr uint16_t TODAY = 60000;

struct Event {
    uint16_t tp = 1;
    uint16_t service_id = 1;
    uint16_t event_id = 1;
    uint16_t mjd = TODAY;
    uint8_t hour = 12;
    uint8_t minute = 0;
    uint16_t duration = 30;
    std::string title = "Title";
    std::string short_text;
    std::string extended;
    std::string language = "ENG";
    uint8_t version = 0;
    uint8_t running = 4;
    uint8_t rating = 0;
    uint8_t content = 0;
};

/// The event in one static record.
const eit_event_info &info(const Event &event);
/// EPG_event_save of the event.
int save(uint8_t mode, const Event &event);

/// The store's own bookkeeping checked: counts, chain order and back links, the free stack,
/// the text measure and the pre-header count. Empty when sound, else what is wrong.
std::string check_store();

} // namespace test
