// The programme guide's store for the set-up screens' tests.
#include "ui/setup/testing/setup_epg_testing.h"

#include "mw/epg/testing/epg_events_testing.h"

namespace setup_testing
{

int store_guide_event()
{
    epg_init();
    return test::save(1, test::Event{});
}

int guide_events()
{
    return epg_get_saved_schedule_count();
}

} // namespace setup_testing
