// The teletext decoder's calls into the renderer of the user interface.
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/teletext/ttxt_state.h"
#include "ui/teletext/ttxt_render.h"

ttxt_render_ops ttxt_render = {
    osd_ttxt_draw_row,    osd_ttxt_draw_subtitle_row, osd_ttxt_draw_nav_row,
    osd_ttxt_page_erased, osd_ttxt_subtitles_began,   drv_video_plane_on,
};
