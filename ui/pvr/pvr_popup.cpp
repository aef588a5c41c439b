// The DVR message pop-ups: fixed messages and questions about playback and time shift.
#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "ui/framework/popup.h"
#include "ui/framework/ui.h"
#include "ui/live/live.h"
#include "ui/pvr/pvr.h"
#include "ui/pvr/pvr_play.h"
#include "ui/vela/vela.h"

namespace
{

constexpr int32_t POPUP_DEPTH = 200;

struct popup_row {
    uint8_t kind;
    uint32_t popup_kind;
    ui_screen_handler handler;
    int32_t timeout_ms;
    uint32_t lines;
    uint16_t text1, text2;
    uint8_t question;
};

const popup_row POPUPS[] = {
    {PVR_POPUP_PLAYBACK_STOPPED, OSD_POPUP_MESSAGE, pvr_list_handler, 1500, 1, 609, 0, 0},
    {PVR_POPUP_STOP_TIME_SHIFT, OSD_POPUP_SAVE_DISCARD, pvr_play_handler, 0, 1, 225, 0, 0},
    {PVR_POPUP_CUT_AB, OSD_POPUP_SAVE_CUT, pvr_play_handler, 0, 1, 220, 0, 0},
    {PVR_POPUP_DVR_BUSY, OSD_POPUP_ICON_MESSAGE, livetv_handler, 3000, 2, 239, 568, 0},
    {PVR_POPUP_SLEEP_TIME_SHIFT, OSD_POPUP_YES_NO_YES, pvr_play_handler, 60000, 1, 791, 0,
     PVR_POPUP_SLEEP_TIME_SHIFT},
    {PVR_POPUP_STANDBY_TIME_SHIFT, OSD_POPUP_SAVE_DISCARD, pvr_play_handler, 0, 1, 225, 0,
     PVR_POPUP_STANDBY_TIME_SHIFT},
};

} // namespace

void pvr_popup_message(int kind, int argument)
{
    // The power manager and the power timer ask from their own tasks: the pop-up opens in UI_mgr.
    if (!ui_is_ui_task()) {
        zel_send_msg_to_ui_manager(MSG_UI_PVR_POPUP, static_cast<uint32_t>(kind),
                                   static_cast<uint32_t>(argument), 0, 0, OS_WAIT_FOREVER);
        return;
    }
    for (const popup_row &row : POPUPS) {
        if (row.kind != kind)
            continue;
        if (row.question)
            ui_popup_question = row.question;
        osd_popup_open(row.popup_kind, reinterpret_cast<uint32_t>(row.handler), row.timeout_ms,
                       br_region_chain_ptr, POPUP_DEPTH, row.lines, ui_text_table(row.text1),
                       row.lines > 1 ? ui_text_table(row.text2) : nullptr, 0, VELA_POPUP_CENTRED);
        if (row.handler == pvr_play_handler)
            pvr_play_question_opened(osd_popup_opening());
        return;
    }
}
