// Not built yet: the time tables, events and downloads are freed unparsed.
#include "mw/si/si_store.h"

void parse_tdt_section(si_section) {}

void parse_eit_section(uint16_t, si_section) {}

void parse_ota_section(si_section) {}

void si_toggle_eit_capture() {}
