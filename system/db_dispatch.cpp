// The database's calls into the layers above it: the texts of the list view's rows, and the power
// timer's slots, which loading the system data clears.
#include "mw/db/db_dispatch.h"

#include "mw/power/power_timer.h"
#include "ui/framework/ui.h"

const char *db_ui_text(uint16_t id)
{
    return ui_text_table(id);
}

void db_clear_power_timers()
{
    pwrtmr_clear_all();
}
