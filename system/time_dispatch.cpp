// The time manager's calls into the SI manager, the user interface and the language table.
#include "mw/lang/iso639.h"
#include "mw/si/si.h"
#include "mw/time/time_manager.h"
#include "ui/framework/ui.h"

time_manager_ops tm_ops = {si_get_tdt_time, si_request_start_tdt, ui_is_live_state,
                           get_menu_language_code};
