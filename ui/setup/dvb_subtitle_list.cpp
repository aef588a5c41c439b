// DVB subtitles over live TV and playback: whether they decode, and showing them.
#include "mw/subtitle/subtitle.h"
#include "ui/setup/setup.h"

int osd_dvb_subtitle_is_running()
{
    return drv_subt_is_running();
}

void osd_dvb_subtitle_show()
{
    if (!drv_subt_is_shown())
        drv_subt_show();
}
