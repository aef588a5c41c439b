// The Common Interface driver API: the CA PMT requests of the channel manager and the recording
// engine, module menus and their answers, and the menu store for the screens. Runs in the callers'
// tasks; requests go to ci_appl's queue.
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "mw/ci/ci.h"
#include "mw/ci/ci_appl.h"
#include "mw/ci/ci_ca.h"
#include "mw/ci/ci_mmi.h"
#include "mw/ci/ci_msg.h"
#include "mw/pxf/pxf.h"

namespace
{

// The arguments of a live CA PMT request; index 0xFFFF means that no service has been requested
// yet.
struct live_request {
    uint16_t index = 0xFFFF;
    uint8_t video_index = 0;
    uint8_t audio_index = 0;
    uint8_t further = 0;
    uint8_t recording = 0;
};
// Kept so that drv_ci_processing_restart() can repeat the live request after a module starts or a
// recording ends.
live_request last_live;
// A count of streams, not a flag: while it is above zero, live requests are refused.
uint8_t dvr_mode = 0;
uint8_t menu_requested = 0;

/// A request to ci_appl, waiting at most CI_SEND_WAIT_MS; 0 posted, -1 not.
int post(uint8_t b0, uint8_t b1, uint8_t code, uint8_t b3, uint8_t b4 = 0, uint8_t b5 = 0)
{
    const os_queue_id queue = ci_task_queue(CI_LAYER_APPL);
    if (queue == 0)
        return -1;
    // The bytes not named here are zero, so the receiver gets a full 16-byte request each time.
    const uint8_t request[16] = {b0, b1, code, b3, b4, b5};
    if (os_send_msg(queue, request, sizeof request, CI_SEND_WAIT_MS / OS_TICK_MS, 0) != 0) {
        kernel::printf("ci: request %u to ci_appl not posted\n", unsigned(code));
        return -1;
    }
    return 0;
}

int post_ca_pmt()
{
    return post(1, 0, CI_REQUEST_CA_PMT, 0);
}

// Slots count from 1 but the book's array from 0; the range test must come first to keep the index
// valid.
bool module_ready(uint32_t slot)
{
    return (slot == 1 || slot == 2) && ci_get_book().module[slot - 1].state == 2;
}

} // namespace

// ---- CA PMT

int drv_ci_processing_start(uint16_t index, uint8_t video_index, uint8_t audio_index,
                            uint8_t further, uint8_t recording)
{
    if (dvr_mode != 0) {
        kernel::printf("Warning: drv_ci_processing_start : ci_dvr_mode = %d\n", dvr_mode);
        return -1;
    }
    // Stored before the session test, so a service chosen while no CA session is open can still be
    // sent by a later restart.
    last_live = {index, video_index, audio_index, further, recording};
    if (index == 0xFFFF || ci_ca_session_count() == 0)
        return 0;
    // The posted request carries only a code, so the CA PMT has to be filled in beforehand.
    ca_pmt_fill_live(index, video_index, audio_index, further, recording);
    return post_ca_pmt();
}

void drv_ci_processing_restart()
{
    if (dvr_mode != 0) {
        // A module initialised again under a recording or playback gets that stream's CA PMT
        // again; the live service's waits until the stream is given back.
        if (ci_ca_session_count() != 0)
            post_ca_pmt();
        return;
    }
    if (!av_is_stream_running())
        drv_ci_processing_start(last_live.index, last_live.video_index, last_live.audio_index,
                                last_live.further, last_live.recording);
}

uint8_t drv_ci_processing_dvr(const uint8_t *record, const uint8_t *base, uint8_t flag)
{
    // Stored even when the call then returns 255, so the next repeated live request carries this
    // flag.
    last_live.recording = flag;
    if (!record || ci_ca_session_count() == 0)
        return 255;
    ++dvr_mode;
    ci_ca_set_dvr_mode(dvr_mode);
    ca_pmt_fill_recording(record, base, PXF_TAIL_BYTES, flag);
    post_ca_pmt();
    return 0;
}

// Ends one recording or playback. With two running, the first call lowers the count to 1 and live
// stays blocked; the second reaches 0 and requests the live service again. A call at zero does
// nothing, which keeps the count from wrapping to 255.
void drv_ci_dvr_stopped()
{
    if (dvr_mode == 0)
        return;
    --dvr_mode;
    ci_ca_set_dvr_mode(dvr_mode);
    // The count must already be 0 here, or the restart would repeat the recording's CA PMT instead
    // of the live one.
    if (dvr_mode == 0)
        drv_ci_processing_restart();
}

void drv_ci_dvr_play_stopped()
{
    drv_ci_dvr_stopped();
    const uint8_t ai = ci_get_book().module[0].ai_session;
    // Only the module in slot 1 is considered, and only when its manufacturer code reads as 0.
    if (module_ready(1) && ci_ai_manufacturer_code(ai) == 0) {
        drv_ci_request_restart();
        drv_ci_invalidate_ca_pmt(1);
    }
}

void drv_ci_invalidate_ca_pmt(uint32_t slot)
{
    if (!module_ready(slot))
        return;
    ci_ca_set_reset_request(uint16_t(slot));
    ci_ca_set_period(uint16_t(slot), CA_PERIOD_OFF);
}

// Sets a flag in the shared book and posts nothing.
void drv_ci_request_restart()
{
    ci_get_book().restart = 1;
}

uint8_t drv_ci_dvr_mode()
{
    return dvr_mode;
}

// ---- Module menus

int drv_ci_enter_menu(uint32_t slot)
{
    if (!module_ready(slot))
        return 0;
    ci_module_book &module = ci_get_book().module[slot - 1];
    if (post(6, 6, CI_REQUEST_ENTER_MENU, module.ai_session) != 0)
        return 0;
    // Both flags are set only once the request is posted, so a failed one leaves no menu marked as
    // requested.
    menu_requested = 1;
    module.menu_requested = 1;
    return 1;
}

// Turns the 1 or 0 of drv_ci_enter_menu() into 0 or -1.
int ci_menu_enter_slot1()
{
    return drv_ci_enter_menu(1) == 1 ? 0 : -1;
}

int drv_ci_get_menu_requested()
{
    return menu_requested;
}

void drv_ci_clear_menu_requested()
{
    menu_requested = 0;
}

// Reads the book's pending mark, which is separate from the menu_requested flag above.
int drv_ci_get_menu_state()
{
    return ci_get_book().menu_enter_pending;
}

int drv_ci_any_module_starting()
{
    const ci_book &book = ci_get_book();
    for (const ci_module_book &module : book.module) {
        if (module.state != 0 && module.initialising)
            return 1;
    }
    return 0;
}

// ---- Answers

int drv_ci_menu_answer(uint32_t slot, uint8_t key)
{
    return post(6, 6, CI_REQUEST_MENU_ANSWER, uint8_t(slot), 0, key);
}

int drv_ci_menu_select(uint32_t slot, uint8_t item)
{
    // Items count from 0 on the screen and from 1 in the answer: item 2 goes out as 3. Choice 0 is
    // what drv_ci_menu_answer() sends with a bare key.
    return post(6, 6, CI_REQUEST_MENU_ANSWER, uint8_t(slot), uint8_t(item + 1), 15);
}

int drv_ci_enq_answer(uint32_t slot, uint8_t key)
{
    return post(6, 6, CI_REQUEST_ENQ_ANSWER, uint8_t(slot), 0, key);
}

int drv_ci_enq_answer_text(uint8_t length, const uint8_t *text, uint32_t slot)
{
    // The text doesn't fit in the request, so it is kept first and the request only says, with a 1
    // in byte 4, that there is one. If it can't be kept, nothing is posted.
    if (ci_mmi_keep_answer(length, text) != 0)
        return -1;
    return post(6, 6, CI_REQUEST_ENQ_ANSWER, uint8_t(slot), 1, 15);
}

// ---- The menu store

int drv_ci_mmi_item_count(int enquiry)
{
    return enquiry ? 1 : ci_mmi_get_store().item_count;
}

const uint8_t *drv_ci_mmi_title(int enquiry)
{
    return enquiry ? nullptr : ci_mmi_get_store().title;
}

const uint8_t *drv_ci_mmi_subtitle(int enquiry)
{
    // An enquiry has no title and counts as one item; its text comes from the book, not from the
    // menu store.
    if (enquiry)
        return reinterpret_cast<const uint8_t *>(ci_get_book().text);
    return ci_mmi_get_store().subtitle;
}

const uint8_t *drv_ci_mmi_items()
{
    // Items lie one after another, each a two-byte length, high byte first, and then its text. The
    // pointer leads into the store itself, so it holds only until the next menu or a close
    // replaces the block.
    return ci_mmi_get_store().items;
}

uint16_t drv_ci_mmi_items_bytes()
{
    return ci_mmi_get_store().items_bytes;
}

const uint8_t *drv_ci_mmi_bottom()
{
    return ci_mmi_get_store().bottom;
}
