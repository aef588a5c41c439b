// The channel manager's request operations, its SI request wrappers and its seam to the
// neighbours.
#include "drv/common/msg/msg.h"
#include "drv/minta/av/av.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "mw/channel/channel.h"
#include "mw/channel/channel_state.h"
#include "mw/db/fields.h"
#include "mw/db/zapping.h"
#include "mw/epg/epg.h"
#include "mw/si/si.h"
#include "mw/si/si_manager.h"
#include "mw/tuner/tuner.h"

namespace
{

int send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0)
{
    return zel_send_msg_to_channel_manager(code, p1, p2, p3, p4);
}

// Goes through the operations table, so a replaced post_si sees every SI request of this file. The
// wait is bounded by CHM_SEND_WAIT_TICKS.
int post_si(uint32_t code, int demux, uint16_t tp, uint32_t p2 = 0, uint32_t p3 = 0)
{
    return chm_ops.post_si(code, demux, tp, p2, p3, CHM_SEND_WAIT_TICKS);
}

int notify_ui(uint32_t code, uint32_t p1, int ticks)
{
    return zel_send_msg_to_ui_manager(code, p1, 0, 0, 0, ticks);
}

} // namespace

// The real drivers behind the table. The decoder entries bind demux 0, so the callers pass nothing
// but a PID.
const chm_ops_table chm_default_ops = {
    .post_tune = drv_tmgr_post_request,
    .post_si = si_request_post,
    .notify_ui = notify_ui,
    .start_video = [](uint16_t pid) { drv_demux_start_video(0, pid); },
    .start_audio = [](uint16_t pid) { drv_demux_start_audio(0, pid); },
    .start_pcr = [](uint16_t pid) { drv_demux_start_pcr(0, pid); },
    .stop_video = [] { drv_demux_stop_video(0); },
    .stop_audio = [] { drv_demux_stop_audio(0); },
    .stop_pcr = [] { drv_demux_stop_pcr(0); },
    .set_volume = mpeg_a_set_volume,
    .audio_mode = []() -> uint32_t { return cchan_get_audio_mode(); },
};

// The copy that the code calls. It can be changed entry by entry, while the constant table keeps
// the defaults to go back to.
chm_ops_table chm_ops = chm_default_ops;

// ---- Requests

int zel_channel_start_live(uint16_t channel, uint8_t flag)
{
    return send(MSG_CHM_START_CHANNEL, channel, flag);
}

// The third parameter word stays 0 and `argument` travels in the fourth; the receiver must read
// them in these places.
int zel_channel_stop_service(uint16_t channel, uint8_t blank, uint8_t argument)
{
    return send(MSG_CHM_STOP_CHANNEL, channel, blank, 0, argument);
}

int zel_channel_search_tp(uint16_t tp, uint16_t search_flag)
{
    return send(MSG_CHM_SEARCH_TP, tp, search_flag);
}

// The second argument is not sent; `flag` takes the place that the search flag has in
// zel_channel_search_tp().
int zel_channel_search_nit_tp(uint16_t tp, uint16_t, uint8_t flag)
{
    return send(MSG_CHM_SEARCH_NIT_TP, tp, flag);
}

int zel_channel_ota_check(uint16_t tp)
{
    return send(MSG_CHM_OTA_CHECK, tp);
}

int zel_channel_ota_check_manual(uint16_t tp)
{
    return send(MSG_CHM_OTA_CHECK_MANUAL, tp);
}

int zel_channel_ota_resume()
{
    return send(MSG_CHM_OTA_RESUME);
}

// Here the start code of the job is itself a parameter, and the transponder moves to the second
// word.
int zel_channel_request_tune(uint32_t start_code, uint16_t tp, uint8_t search, uint8_t manual)
{
    return send(MSG_CHM_REQUEST_TUNE, start_code, tp, search, manual);
}

// ---- SI requests

int zel_channel_si_all_init(int demux)
{
    return post_si(MSG_SIM_ALL_INIT, demux, 0);
}

int zel_channel_start_pat(int demux, uint16_t tp, uint32_t mode)
{
    return post_si(MSG_SIM_START_PAT, demux, tp, mode);
}

int zel_channel_start_pmt(int demux, uint16_t tp, uint32_t mode, uint16_t program_number)
{
    return post_si(MSG_SIM_START_PMT, demux, tp, mode, program_number);
}

int zel_channel_start_nit(int demux, uint16_t tp, uint32_t mode)
{
    return post_si(MSG_SIM_START_NIT, demux, tp, mode);
}

int zel_channel_start_sdt(int demux, uint16_t tp, uint8_t table_id, uint32_t p3)
{
    // Noted before the request is posted, so that the state already names the table when its
    // result comes in. It stays changed even if the post fails.
    chm.sdt_table_id = table_id;
    return post_si(MSG_SIM_START_SDT, demux, tp, table_id, p3);
}

// The transponder is not passed on; the request carries 0 in its place.
int zel_channel_start_tdt(int demux, uint16_t)
{
    return post_si(MSG_SIM_START_TDT, demux, 0);
}

int zel_channel_start_eit(int demux, uint16_t tp, uint8_t mode, uint16_t service_id)
{
    return post_si(MSG_SIM_START_EIT, demux, tp, mode, service_id);
}

int zel_channel_start_bat(int demux, uint16_t tp)
{
    return post_si(MSG_SIM_START_BAT, demux, tp);
}

int zel_channel_start_ota(int demux, uint16_t tp, uint16_t pid)
{
    return post_si(MSG_SIM_START_OTA, demux, tp, pid);
}

int zel_channel_start_eit_live(uint16_t tp, uint8_t mode, uint16_t service_id)
{
    return zel_channel_start_eit(0, tp, mode, service_id);
}

int zel_channel_stop_eit()
{
    drv_demux_stop_eit(0);
    return 0;
}

uint16_t zel_channel_find_program(uint16_t program_number)
{
    // The index is asked for only once the program is parsed. Until then callers get SI_NO_NUMBER
    // and must test for it before they use the index with the SI store.
    if (!si_is_program_parsed(program_number))
        return SI_NO_NUMBER;
    return si_get_program_index(program_number);
}

void zel_channel_clear_epg_and_si()
{
    // The EIT filter stops before the database is emptied, so that sections still coming in do not
    // fill it again. The SI reset is only posted, so the store may still hold its old records when
    // this returns.
    zel_channel_stop_eit();
    epg_db_clear();
    zel_channel_si_all_init(0);
}

int zel_channel_start_sdt_live(uint16_t tp, uint8_t other)
{
    // Table 0x42 describes the transponder that is tuned, 0x46 the others.
    return zel_channel_start_sdt(0, tp, other ? 0x46 : 0x42, 0);
}

int zel_channel_start_tdt_live()
{
    return zel_channel_start_tdt(0, db_get_channel_tp_index(get_cur_ch_index()));
}
