// The play manager `play_mgr`: opens the played recording, starts and stops playback, dispatches
// trick requests, keeps the A-B points and the repeat flag, cuts and copies the A-B section, and
// reports every stop to the DVR manager. Also the views of the play-control block.
#include <cstring>

#include "drv/common/msg/msg.h"
#include "drv/common/os/os.h"
#include "drv/common/util/endian.h"
#include "mw/channel/channel.h"
#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_dispatch.h"
#include "mw/dvr/dvr_msg.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/play/play_bucket.h"
#include "mw/dvr/rec/rec_block.h"
#include "mw/dvr/rec/rec_header.h"
#include "mw/pxf/pxf.h"
#include "platform/cpu/cpu.h"

namespace
{

constexpr uint32_t STREAM_BUFFER_ALLOCATION = 33311;
constexpr int RECEIVE_MS = 20;
constexpr int CLOSE_RETRIES = 3;
constexpr int CLOSE_RETRY_MS = 500;
constexpr size_t PASTE_NAME_BYTES = 38;
constexpr size_t PASTE_NAME_KEPT = 25;

struct play_manager_state {
    dvr_stream_buffer buffers[PLAY_STREAM_BUFFERS];
    uint8_t descramble_on_play;
};

play_manager_state pm;

void trace(const char *format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0,
           uint32_t e = 0)
{
    if (play_mgr_debug)
        kernel::printf(format, a, b, c, d, e);
}

uint8_t scrambled(const dvr_play_ctrl &control)
{
    return control.file ? control.file->header[FH_SCRAMBLE] : 0;
}

uint32_t block_floor(uint32_t sector)
{
    return sector - sector % REC_BLOCK_SECTORS;
}

void start_play(dvr_play_ctrl &control, const manager_msg &msg)
{
    if (!zel_dvr_is_ready())
        return;
    const auto table_index = static_cast<uint16_t>(msg.p1);
    const auto start_mode = static_cast<uint8_t>(msg.p2);
    trace("start play: table_index = %d, mode = %d\n", table_index, start_mode);
    pxf_file_handle *file = nullptr;
    const int opened =
        drv_fs_fopen(&file, table_index, pointer_to<const char>(msg.p3), PXF_MODE_PLAY);
    if (opened < 0) {
        kernel::printf("play manager fopen fail = %d\n", opened);
        zel_send_msg_to_dvr_manager(MSG_DVR_PLAY_START_FAIL, 1, static_cast<uint32_t>(opened),
                                    table_index, 0);
        return;
    }
    control.file = file;
    control.table_index = table_index;
    dvr_play_seconds = 0;
    rec_header_to_play_info(file->header, &control.av);
    if (start_mode == 2) {
        control.mode = DVR_PLAY_TIME_SHIFT;
        hdd_pause_step(&control, 1);
        os_delay(10);
    } else {
        control.mode = DVR_PLAY_FILE;
        if (start_mode == 1)
            drv_fs_change_read_position(file, be32(file->header + FH_RESUME_SECTOR));
    }
    zel_channel_stop_service(0, 0, 0);
    os_delay(1);
    dvr_play_start(&control);
    if (scrambled(control)) {
        trace("start play descramble\n");
        const int result = dvr_put_ca_info(1, 0, 0, file);
        if (result == 0)
            pm.descramble_on_play = 1;
        else
            kernel::printf("play manager: dvr_put_ca_info error: %d\n", result);
    }
    play_just_started = 1;
}

void stop_play(dvr_play_ctrl &control)
{
    trace("stop play\n");
    if (control.mode == DVR_PLAY_NONE) {
        kernel::printf("Warning : MSG_PMGR_STOP_PLAY : already stopped\n");
        return;
    }
    pm.descramble_on_play = 0;
    dvr_play_stop(&control);
    control.mode = DVR_PLAY_NONE;
    int closed = drv_fs_fclose(control.file);
    for (int attempt = 1; closed < 0 && attempt <= CLOSE_RETRIES; ++attempt) {
        kernel::printf("play manager fclose fail = %d, retry = %d\n", closed, attempt);
        os_delay(CLOSE_RETRY_MS);
        closed = drv_fs_fclose(control.file);
    }
    control.file = nullptr;
    zel_send_msg_to_dvr_manager(MSG_DVR_TSHIFT_DISCARD, control.table_index, 0, 0, 0);
}

void set_action(dvr_play_ctrl &control, const manager_msg &msg)
{
    if (control.mode != DVR_PLAY_FILE && control.mode != DVR_PLAY_TIME_SHIFT) {
        kernel::printf("Error: MSG_PMGR_SET_ACTION: Invalid play mode: mode = %d\n", control.mode);
        return;
    }
    trace("play set action: %x\n", msg.p1);
    if (control.status == static_cast<uint8_t>(msg.p1)) {
        kernel::printf("set action break!!!(status:0x%x)\n", control.status);
        return;
    }
    dvr_play_set_action(msg.p1, &control, msg.p2, msg.p3);
    play_just_started = 0;
}

void repeat_ab(dvr_play_ctrl &control, uint32_t how)
{
    const uint32_t position = control.file ? block_floor(control.file->cur_sector) : 0;
    if (how == PLAY_AB_A) {
        repeat_a_position = position;
    } else if (how == PLAY_AB_AB) {
        if (position < repeat_a_position) {
            repeat_b_position = repeat_a_position;
            repeat_a_position = position;
        } else {
            repeat_b_position = position;
        }
        if (control.file)
            drv_fs_change_read_position(control.file, repeat_a_position);
    } else if (how != PLAY_AB_NONE) {
        kernel::printf("Error repeat ab mode command\n");
    }
    control.ab_state = static_cast<uint8_t>(how);
}

void cut_ab(dvr_play_ctrl &control, uint32_t how)
{
    if (how > 1 || !control.file)
        return;
    // The time-shift file is still being written: its blocks may not move under the writer.
    if (control.mode == DVR_PLAY_TIME_SHIFT) {
        kernel::printf("play manager: A-B %s refused in time-shift play\n",
                       how == 0 ? "cut" : "copy");
        return;
    }
    control.ab_state = PLAY_AB_NONE;
    if (how == 0) {
        drv_fs_fcut(control.file, repeat_a_position, repeat_b_position);
        control.file->cur_sector = repeat_a_position;
        return;
    }
    char name[PASTE_NAME_BYTES] = {};
    const char *recorded = reinterpret_cast<const char *>(control.file->header + FH_FILE_NAME);
    std::memcpy(name, recorded, strnlen(recorded, PASTE_NAME_KEPT));
    dvr_ui_compose_name_with_suffix(name, "_PASTE", 1);
    drv_fs_fpaste(control.file, name, repeat_a_position, repeat_b_position);
}

void time_out_step(dvr_play_ctrl &control)
{
    if ((control.mode != DVR_PLAY_FILE && control.mode != DVR_PLAY_TIME_SHIFT) ||
        !scrambled(control) || pm.descramble_on_play)
        return;
    trace("start play descramble: in the middle of play\n");
    if (dvr_put_ca_info(1, 0, 0, control.file) == 0)
        pm.descramble_on_play = 1;
}

} // namespace

dvr_play_ctrl dvr_play_ctrl_block;
stbq_control_block *stream_buff_que;
stbq_control_block *pvr_trans_q;
os_queue_id qid_dvr_play_control;
uint32_t repeat_a_position;
uint32_t repeat_b_position;
uint32_t dvr_play_seconds;
uint8_t play_just_started;
uint8_t play_mgr_debug;

uint8_t dvr_play_manager_init()
{
    pvr_dma_int_install();
    dvr_play_ctrl_block = {};
    for (uint32_t i = 0; i < PLAY_STREAM_BUFFERS; ++i) {
        dvr_stream_buffer &buffer = pm.buffers[i];
        buffer.raw = static_cast<uint8_t *>(kernel::malloc(STREAM_BUFFER_ALLOCATION));
        if (!buffer.raw) {
            kernel::printf("ERROR :: dvr_play_manager_init: 1\n");
            return 255;
        }
        buffer.data = pointer_to<uint8_t>((address_of(buffer.raw) + 31) & ~31u);
        buffer.size = REC_BLOCK_BYTES;
        buffer.count = 0;
        buffer.owner = i;
        os_cache_flush(buffer.data, buffer.size);
    }
    stream_buff_que = stbq_create(sizeof(dvr_stream_buffer), PLAY_STREAM_BUFFERS);
    if (stream_buff_que == STBQ_INVALID || !stream_buff_que) {
        kernel::printf("createqueue for stream_buff_que failed\n");
        return 255;
    }
    for (const dvr_stream_buffer &buffer : pm.buffers)
        stbq_put(stream_buff_que, &buffer, sizeof buffer);
    pvr_trans_q = stbq_create(sizeof(dvr_stream_buffer), PLAY_STREAM_BUFFERS);
    if (pvr_trans_q == STBQ_INVALID || !pvr_trans_q) {
        kernel::printf("createqueue for pvr_trans_q failed\n");
        return 255;
    }
    const uint32_t block = address_of(&dvr_play_ctrl_block);
    if (!os_create_task("play_ctrl", dvr_play_control_task, block, 17, 8096, MANAGER_QUEUE_DEPTH,
                        sizeof(play_ctrl_msg), &qid_dvr_play_control)) {
        kernel::printf("os_create_process dvr_play_control_task failed\n");
        return 255;
    }
    if (!os_create_process("pvr_trans", pvr_trans_task, block, 0, 8096, 17)) {
        kernel::printf("os_create_process pvr_trans_task failed\n");
        return 255;
    }
    if (!os_create_task("play_mgr", hdd_play_manager_task, block, 18, 10240, MANAGER_QUEUE_DEPTH,
                        sizeof(manager_msg), &qid_dvr_play_manager)) {
        kernel::printf("hdd_play_manager_task Create Fail\n");
        return 255;
    }
    return 0;
}

void hdd_play_manager_task(uint32_t argument)
{
    dvr_play_ctrl &control = *pointer_to<dvr_play_ctrl>(argument);
    for (;;) {
        manager_msg msg{};
        const int got = os_receive_msg(qid_dvr_play_manager, &msg, sizeof msg, RECEIVE_MS);
        if (got == -1) {
            kernel::printf("ERROR: os_receive_msg(hdd_play_manager_task) : [%d]", -1);
            continue;
        }
        if (got == OS_RECEIVE_TIMEOUT) {
            time_out_step(control);
            continue;
        }
        // A burst of set actions collapses into the newest; a set action followed by another
        // request gives way to it.
        while (msg.code == MSG_PMGR_SET_ACTION && os_get_msg_count(qid_dvr_play_manager) > 0) {
            manager_msg next{};
            if (os_receive_msg(qid_dvr_play_manager, &next, sizeof next, OS_NO_WAIT) !=
                static_cast<int>(sizeof next))
                break;
            trace("play mgr: test: throwing away accumulated msg: %x, left msg = %d\n",
                  MSG_PMGR_SET_ACTION,
                  static_cast<uint32_t>(os_get_msg_count(qid_dvr_play_manager)));
            msg = next;
        }
        trace("PLAY MGR:: receive msg: code = %x, p1=%d, p2=%d, p3=%d, p4=%d\n", msg.code, msg.p1,
              msg.p2, msg.p3, msg.p4);
        switch (msg.code) {
        case MSG_PMGR_START_PLAY:
            start_play(control, msg);
            break;
        case MSG_PMGR_STOP_PLAY:
            stop_play(control);
            break;
        case MSG_PMGR_SET_ACTION:
            set_action(control, msg);
            break;
        case MSG_PMGR_SET_REPEAT_AB:
            repeat_ab(control, msg.p1);
            break;
        case MSG_PMGR_TOGGLE_REPEAT:
            control.repeat = control.repeat ? 0 : 1;
            break;
        case MSG_PMGR_CUT_AB:
            cut_ab(control, msg.p1);
            break;
        default:
            kernel::printf("ERROR: Invalid Command(hdd_play_manager_task) : [0x%x]", msg.code);
            break;
        }
    }
}

// ---- Views

dvr_play_ctrl *zel_dvr_get_play_control()
{
    return &dvr_play_ctrl_block;
}

uint8_t zel_dvr_get_play_mode()
{
    return dvr_play_ctrl_block.mode;
}

uint8_t zel_dvr_get_play_status()
{
    return dvr_play_ctrl_block.status;
}

uint8_t zel_dvr_get_repeat_state()
{
    return dvr_play_ctrl_block.repeat;
}

uint8_t zel_dvr_get_repeat_ab_state()
{
    return dvr_play_ctrl_block.ab_state;
}
