// The managers' queues and their senders.
#include "drv/common/msg/msg.h"

os_queue_id qid_tuner_manager;
os_queue_id qid_si_manager;
os_queue_id qid_si_parser;
os_queue_id qid_ch_manager;
os_queue_id OsdRequestQueue;
os_queue_id qid_tm_manager;
os_queue_id qid_rec_tmr_manager;
os_queue_id qid_pwr_manager;
os_queue_id qid_pwr_tmr_manager;
os_queue_id qid_dvr_manager;
os_queue_id qid_dvr_rec_manager;
os_queue_id qid_dvr_play_manager;
os_queue_id qid_dvr_ch_manager;
os_queue_id qid_dvr_si_manager;
os_queue_id qid_dvr_si_parser;

namespace
{

struct destination {
    uint32_t first_code;
    uint32_t last_code;
    os_queue_id queue;
    const char *queue_name;
};

int send(const char *sender, const destination &to, const manager_msg &message, int ticks)
{
    if (message.code < to.first_code || message.code > to.last_code) {
        os_report("%s ERR: Unknown Message : msg = 0x%08x", sender, message.code);
        return -1;
    }
    const int result = os_send_msg(to.queue, &message, sizeof message, ticks, 0);
    if (result != 0) {
        os_report("os_send_msg ERR : %s, result = %d\n", to.queue_name, result);
        return -1;
    }
    return 0;
}

} // namespace

int zel_send_msg_to_tuner_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x10001, 0x1FFFE, qid_tuner_manager, "qid_tuner_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_si_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x20001, 0x2FFFE, qid_si_manager, "qid_si_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_parser_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4)
{
    return send(__func__, {0x30001, 0x3FFFE, qid_si_parser, "qid_si_parser"},
                {code, p1, p2, p3, p4, 0}, OS_NO_WAIT);
}

int zel_send_msg_to_channel_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                    uint32_t p4)
{
    return send(__func__, {0x40001, 0x4FFFE, qid_ch_manager, "qid_ch_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_ui_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                               int ticks)
{
    return send(__func__, {0x50001, 0x6FFFE, OsdRequestQueue, "OsdRequestQueue"},
                {code, p1, p2, p3, p4, 0}, ticks);
}

int zel_send_msg_to_time_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                 int ticks)
{
    return send(__func__, {0x70001, 0x7FFFE, qid_tm_manager, "qid_tm_manager"},
                {code, p1, p2, p3, p4, 0}, ticks);
}

int zel_send_msg_to_rec_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                      uint32_t p4)
{
    return send(__func__, {0x80001, 0x8FFFE, qid_rec_tmr_manager, "qid_rec_tmr_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_power_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x90001, 0x9FFFE, qid_pwr_manager, "qid_pwr_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_power_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4)
{
    return send(__func__, {0xA0001, 0xAFFFE, qid_pwr_tmr_manager, "qid_pwr_tmr_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_dvr_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x1010001, 0x101FFFE, qid_dvr_manager, "qid_dvr_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_rec_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x1020001, 0x102FFFE, qid_dvr_rec_manager, "qid_dvr_rec_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_play_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x1030001, 0x103FFFE, qid_dvr_play_manager, "qid_dvr_play_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_channel_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4)
{
    return send(__func__, {0x1040001, 0x104FFFE, qid_dvr_ch_manager, "qid_dvr_ch_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_si_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4)
{
    return send(__func__, {0x1050001, 0x105FFFE, qid_dvr_si_manager, "qid_dvr_si_manager"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}

int zel_send_msg_to_si_hdd_parser(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(__func__, {0x1060001, 0x106FFFE, qid_dvr_si_parser, "qid_dvr_si_parser"},
                {code, p1, p2, p3, p4, 0}, OS_WAIT_FOREVER);
}
