// Starting the manager tasks.
#include "system/managers.h"

#include "mw/channel/channel.h"
#include "mw/dvr/dvr.h"
#include "mw/power/power_manager.h"
#include "mw/power/power_timer.h"
#include "mw/rec_timer/rec_timer.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"

// stbmain calls this before its EEPROM, database, tuner and UI steps, so these initialisers cannot
// count on loaded settings or a started screen.
void zel_start_managers()
{
    zel_channel_init();
    channel_hdd_manager_init();
    si_manager_init();
    si_hdd_manager_init();
    pwrtmr_manager_init();
    rec_timer_manager_init();
    time_manager_init();
    pwr_manager_init();
}
