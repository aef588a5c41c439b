// The sleep-timer pop-up: 15-minute steps up to 180 minutes, sent to the power timer.
#include <cstdio>

#include "drv/common/msg/msg.h"
#include "drv/minta/front/front_key.h"
#include "mw/power/power_timer.h"
#include "platform/kernel/kernel.h"
#include "ui/framework/ui.h"
#include "ui/framework/ui_pictures.h"
#include "ui/live/live.h"
#include "ui/live/live_text.h"
#include "ui/live/option_popup.h"
#include "ui/vela/vela_screen.h"
#include "ui/vela/vela_text.h"

namespace
{

constexpr uint32_t STEP = 15;
constexpr uint32_t MAXIMUM = 180;
// Counted in calls of the handler that find the message ring empty, not in a unit of time.
constexpr uint32_t IDLE_CALLS = 200;
constexpr uint32_t MSG_POWER_TIMER_SET = 0xA0001;
constexpr uint32_t SLEEP_SLOT = 2;

struct sleep_state {
    uint32_t minutes = 0;
    uint32_t idle = 0;
    Vela_Region_Chain *chain = nullptr;
    Vela_Region *region = nullptr;
    uint8_t from_option = 0;
};
sleep_state sleep_popup;

// The minutes are sent as they stand, including 0, which the pop-up shows as off. A pop-up opened
// from the option menu asks for no TV refresh.
void close_and_send()
{
    zel_send_msg_to_power_timer_manager(MSG_POWER_TIMER_SET, SLEEP_SLOT, 0, sleep_popup.minutes, 0);
    sleep_timer_popup_close();
    ui_back_screen();
    if (!sleep_popup.from_option)
        osd_set_tv_refresh(1);
}

} // namespace

uint32_t sleep_timer_popup_minutes()
{
    return sleep_popup.minutes;
}

void sleep_timer_popup_open(Vela_Region_Chain *chain, int32_t depth)
{
    sleep_popup.idle = 0;
    // Cleared before the power timer is asked, so a failed query leaves the pop-up at off.
    sleep_popup.minutes = 0;
    sleep_popup.chain = chain;
    sleep_popup.from_option = get_option_menu_origin();
    sleep_popup.region = Vela_GR_Create_Region(171, 275, 382, 65, depth + 1, 0, chain);
    if (sleep_popup.region) {
        Vela_Region *r = sleep_popup.region;
        r->visible = 1;
        r->colour_key = VELA_TRANSPARENT;
        Vela_GR_Draw_Bitmap_Rectangle(0, 0, r->w, r->h, r, &popup_corner_top_left,
                                      &popup_corner_top_right, &popup_corner_bottom_left,
                                      &popup_corner_bottom_right);
    }
    uint8_t hour = 0, minute = 0;
    if (pwrtmr_get_sleep_time(&hour, &minute) == 0)
        sleep_popup.minutes = minute;
    sleep_timer_popup_draw();
    Vela_OSD_Update_Screen(chain);
    ui_switch_screen(sleep_timer_popup_handler, 1);
}

// Repaints the text field from the minutes, blanking it first. The caller must update the screen
// afterwards.
void sleep_timer_popup_draw()
{
    Vela_Region *r = sleep_popup.region;
    if (!r)
        return;
    Vela_GR_Draw_Rectangle(r, 14, 14, 354, 45, 17);
    char text[64];
    if (sleep_popup.minutes == 0)
        std::snprintf(text, sizeof text, "%s : %s", ui_text_table(LTEXT_SLEEP_TIMER_MINUTE),
                      ui_text_table(LTEXT_OFF));
    else
        std::snprintf(text, sizeof text, "%s : %02u", ui_text_table(LTEXT_SLEEP_TIMER_MINUTE),
                      sleep_popup.minutes);
    Vela_GR_Put_Str_Width(0, 20, text, 70, r, VELA_DEFAULT_FONT, VELA_ALIGN_CENTRE, r->w);
}

// Keeps the minutes and the origin, which close_and_send() still needs after this call.
void sleep_timer_popup_close()
{
    if (sleep_popup.region)
        Vela_GR_Delete_Region(sleep_popup.region, sleep_popup.chain);
    sleep_popup.region = nullptr;
    Vela_OSD_Update_Screen(sleep_popup.chain);
}

void sleep_timer_popup_handler()
{
    uint8_t key;
    if (ui_ring_count() > 0) {
        ui_msg message;
        ui_ring_get(&message);
        // A message that is not a key is taken from the ring and dropped, and the idle count stays
        // as it was.
        if (message.code != MSG_UI_KEY)
            return;
        // Keys that the switch below ignores restart the idle count too.
        sleep_popup.idle = 0;
        key = message.p1 & 0xFF;
    } else {
        // The 201st empty call in a row acts as the OK key, so a pop-up left alone sends its
        // minutes and closes.
        if (++sleep_popup.idle <= IDLE_CALLS)
            return;
        key = RC_OK;
    }
    if (!sleep_popup.region) {
        kernel::printf("\r\n dialog region don't exist");
        return;
    }
    uint32_t &m = sleep_popup.minutes;
    switch (key) {
    case RC_LEFT:
        // Steps down to a multiple of 15 and wraps at the bottom: 45 gives 30, 50 gives 50 / 15 *
        // 15 = 45, and 0 gives 180.
        if (m % STEP == 0)
            m = m == 0 ? MAXIMUM : m - STEP;
        else
            m = m / STEP * STEP;
        break;
    case RC_RIGHT:
    case RC_SLEEP:
        // Steps up to a multiple of 15 and wraps at the top: 165 gives 180, 50 gives (3 + 1) * 15
        // = 60, and 180 gives 0.
        if (m % STEP == 0)
            m = m + STEP > MAXIMUM ? 0 : m + STEP;
        else
            m = (m / STEP + 1) * STEP;
        break;
    // Exit does the same as OK: the minutes on show are sent, not discarded.
    case RC_OK:
    case RC_EXIT:
        close_and_send();
        return;
    default:
        return;
    }
    sleep_timer_popup_draw();
    Vela_OSD_Update_Screen(sleep_popup.chain);
}
