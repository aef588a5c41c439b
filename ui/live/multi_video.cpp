// The multi-video selector: one row per video PID of the current service.
#include <cstdio>

#include "drv/common/os/os.h"
#include "drv/minta/front/front_key.h"
#include "mw/channel/channel.h"
#include "mw/db/fields.h"
#include "mw/db/lookup.h"
#include "mw/db/zapping.h"
#include "mw/si/si.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/live_draw.h"
#include "ui/live/live_text.h"
#include "ui/live/option_popup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

// Lets the viewer pick one of several video streams of the current service, in pages of five rows.
// multi_video_prepare() records the channel and its program and says whether there is a choice;
// multi_video_open() relies on that record to build the regions, and multi_video_handler() then
// moves the focus or applies it. These steps share the one state object and must run in that
// order. OK and EXIT both end in live TV, and OK restarts the channel only for a different video.
constexpr int PAGE_ROWS = 5;

// The focus is an index into the whole list, from 0 to count - 1. page_start is the multiple of
// PAGE_ROWS at or below it, and row is the difference. rows_allocated stays fixed while the
// selector is open, whereas rows_on_page shrinks on a short last page.
struct multi_video_state {
    uint16_t channel = 0xFFFF;
    uint16_t program_index = 0xFFFF;
    uint8_t video_index = 0;
    uint8_t kind = 1;
    uint8_t count = 0;
    uint8_t rows_on_page = 0;
    uint8_t rows_allocated = 0;
    uint32_t focus = 0;
    uint32_t page_start = 0;
    uint32_t row = 0;
    Vela_Region *frame = nullptr;
    Vela_Region **rows = nullptr;
    bool scroll = false;
};
multi_video_state mv;

// Repaints the page from the state without composing the screen, which is left to the caller. Each
// region is first made transparent, so rows beyond a short page disappear: with seven videos the
// second page fills regions 0 and 1 and leaves 2 to 4 empty.
void draw_rows()
{
    for (int i = 0; i < mv.rows_allocated; ++i) {
        Vela_Region *r = mv.rows[i];
        if (!r)
            continue;
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, VELA_TRANSPARENT);
        if (i >= mv.rows_on_page)
            continue;
        const uint32_t video = mv.page_start + i;
        Vela_GR_Draw_Rectangle(r, 0, 0, r->w, r->h, video == mv.focus ? 248 : 17);
        char text[24];
        // Indexes start at 0 but the labels start at 1, so index 5 is shown as video 6.
        std::snprintf(text, sizeof text, ui_text_table(LTEXT_VIDEO_N), static_cast<int>(video + 1));
        Vela_GR_Put_Str_Width(0, 4, text, 70, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, r->w);
    }
    if (mv.scroll)
        update_osd_scroll(static_cast<uint8_t>(mv.page_start));
}

// Derives the page from the focus. With focus 6 of 8 videos, page_start is 5, row is 1 and three
// videos are left, so rows_on_page is 3. The focus must be below count, because the subtraction is
// unsigned.
void set_page()
{
    mv.page_start = mv.focus / PAGE_ROWS * PAGE_ROWS;
    mv.row = mv.focus - mv.page_start;
    const uint32_t left = mv.count - mv.page_start;
    mv.rows_on_page = static_cast<uint8_t>(left < PAGE_ROWS ? left : PAGE_ROWS);
}

void close_and_return()
{
    multi_video_close();
    option_popup_close(0);
    osd_set_tv_refresh(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    // A shown option pop-up closes with the selector, so live TV is always the screen after it.
    set_option_menu_origin(0);
    ui_switch_screen(livetv_handler, 0);
}

} // namespace

int multi_video_prepare(int mode)
{
    // Kept for the later steps: multi_video_open() reads the program index, and the OK key writes
    // the choice to this channel.
    mv.channel = get_cur_ch_index();
    if (mv.channel == 0xFFFF)
        return 0;
    uint8_t video_index = 0;
    uint16_t program = 0;
    db_get_channel_info(mv.channel, nullptr, &program, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &video_index, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    mv.video_index = video_index;
    mv.program_index = si_get_program_index(program);
    if (mode != 0 && mode != 3)
        return 0; // NVOD and Multifeed are never offered
    return si_get_video_count(mv.program_index) > 1 ? 1 : 0;
}

int multi_video_open()
{
    const int count = si_get_video_count(mv.program_index);
    if (count <= 1)
        return 0;
    mv.kind = 1;
    mv.count = static_cast<uint8_t>(count);
    mv.rows_allocated = static_cast<uint8_t>(count < PAGE_ROWS ? count : PAGE_ROWS);
    // The stored index can lie beyond the videos the service has now; the focus then starts on the
    // first.
    mv.focus = mv.video_index < mv.count ? mv.video_index : 0;
    set_page();
    os_debug_print(" _UI_MV_> video_pid_num=%d, MultiFeed=%d, NVOD=%d\n", count, 0, 0);
    const int32_t rows = mv.rows_allocated;
    mv.frame = live_framed_region(60, 60, 200, rows * 30 + 40, 5, LTEXT_MULTI_VIDEO, 252);
    if (!mv.frame)
        return 0;
    mv.rows = static_cast<Vela_Region **>(kernel::calloc(mv.rows_allocated, sizeof(Vela_Region *)));
    if (!mv.rows) {
        kernel::printf("malloc error in Multi_Video_Item_Region_ptr\n");
        // The caller does not switch to the handler after a 0, so nothing would close the frame
        // later; it has to go here.
        Vela_GR_Delete_Region(mv.frame, br_region_chain_ptr);
        mv.frame = nullptr;
        return 0;
    }
    mv.scroll = mv.count > PAGE_ROWS;
    // The scroll bar takes x 66 to 78, so the rows move right and get narrower. Both layouts end
    // at the same edge: 84 + 164 = 70 + 178 = 248.
    const int32_t x = mv.scroll ? 84 : 70, w = mv.scroll ? 164 : 178;
    for (int i = 0; i < mv.rows_allocated; ++i) {
        // A region that could not be created leaves a null entry, which draw_rows() and
        // multi_video_close() skip.
        mv.rows[i] = Vela_GR_Create_Region(x, 92 + 30 * i, w, 26, 6, 0, br_region_chain_ptr);
        if (mv.rows[i])
            mv.rows[i]->visible = 1;
    }
    if (mv.scroll)
        init_osd_scroll(66, 92, 12, rows * 30 - 4, 6, mv.count, PAGE_ROWS);
    draw_rows();
    osd_set_multi_video_shown(1);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
    return 1;
}

// Can be called again after closing, since pointers and the scroll flag are reset as their objects
// go. The row regions must be deleted before the array that holds them is freed.
void multi_video_close()
{
    if (mv.rows) {
        for (int i = 0; i < mv.rows_allocated; ++i)
            if (mv.rows[i])
                Vela_GR_Delete_Region(mv.rows[i], br_region_chain_ptr);
        kernel::free(mv.rows);
        mv.rows = nullptr;
    }
    if (mv.scroll)
        delete_osd_scroll();
    mv.scroll = false;
    if (mv.frame)
        Vela_GR_Delete_Region(mv.frame, br_region_chain_ptr);
    mv.frame = nullptr;
    osd_set_multi_video_shown(0);
    Vela_OSD_Update_Screen(br_region_chain_ptr);
}

void multi_video_handler()
{
    uint8_t key;
    if (!live_take_key(&key))
        return;
    switch (key) {
    case RC_UP:
        mv.focus = mv.focus == 0 ? mv.count - 1u : mv.focus - 1;
        set_page();
        draw_rows();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        break;
    case RC_DOWN:
        mv.focus = mv.focus + 1 >= mv.count ? 0 : mv.focus + 1;
        set_page();
        draw_rows();
        Vela_OSD_Update_Screen(br_region_chain_ptr);
        break;
    case RC_OK:
        // Choosing the video already in use just closes the list, without restarting the channel.
        // Otherwise the PID and index are stored first, and the same channel is started after
        // that.
        if (mv.focus != zel_channel_get_video_index()) {
            db_set_channel_video(mv.channel, si_get_video_pid(mv.program_index, mv.focus),
                                 static_cast<uint8_t>(mv.focus));
            zel_channel_start_live(mv.channel, 0);
        }
        close_and_return();
        break;
    case RC_EXIT:
        close_and_return();
        break;
    default:
        break;
    }
}
