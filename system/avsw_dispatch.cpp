// The A/V switch driver's calls into the settings.
#include "drv/minta/avsw/avsw_dispatch.h"

#include "mw/db/fields.h"
#include "mw/db/settings.h"

int avsw_volume_setting()
{
    return get_volume() + get_cur_vol_offset();
}

void avsw_reapply_aspect_ratio()
{
    set_aspect_ratio(get_aspect_ratio());
}
