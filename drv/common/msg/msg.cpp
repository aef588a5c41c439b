// The managers' queues and their senders.
#include "drv/common/msg/msg.h"

#include <iterator>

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

/// The senders, in the order of their table.
enum class manager : uint8_t {
    tuner_manager,
    si_manager,
    parser_manager,
    channel_manager,
    ui_manager,
    time_manager,
    rec_timer_manager,
    power_manager,
    power_timer_manager,
    dvr_manager,
    rec_manager,
    play_manager,
    channel_hdd_manager,
    si_hdd_manager,
    si_hdd_parser,
};

/// How long a sender waits for room in the queue.
enum class wait : uint8_t { forever, none, callers };

struct destination {
    const char *sender;
    uint32_t first_code;
    uint32_t last_code;
    const os_queue_id *queue;
    const char *queue_name;
    wait waits;
};

/// By manager.
constexpr destination DESTINATIONS[] = {
    {"zel_send_msg_to_tuner_manager", 0x10001, 0x1FFFE, &qid_tuner_manager, "qid_tuner_manager",
     wait::forever},
    {"zel_send_msg_to_si_manager", 0x20001, 0x2FFFE, &qid_si_manager, "qid_si_manager",
     wait::forever},
    {"zel_send_msg_to_parser_manager", 0x30001, 0x3FFFE, &qid_si_parser, "qid_si_parser",
     wait::none},
    {"zel_send_msg_to_channel_manager", 0x40001, 0x4FFFE, &qid_ch_manager, "qid_ch_manager",
     wait::forever},
    {"zel_send_msg_to_ui_manager", 0x50001, 0x6FFFE, &OsdRequestQueue, "OsdRequestQueue",
     wait::callers},
    {"zel_send_msg_to_time_manager", 0x70001, 0x7FFFE, &qid_tm_manager, "qid_tm_manager",
     wait::callers},
    {"zel_send_msg_to_rec_timer_manager", 0x80001, 0x8FFFE, &qid_rec_tmr_manager,
     "qid_rec_tmr_manager", wait::forever},
    {"zel_send_msg_to_power_manager", 0x90001, 0x9FFFE, &qid_pwr_manager, "qid_pwr_manager",
     wait::forever},
    {"zel_send_msg_to_power_timer_manager", 0xA0001, 0xAFFFE, &qid_pwr_tmr_manager,
     "qid_pwr_tmr_manager", wait::forever},
    {"zel_send_msg_to_dvr_manager", 0x1010001, 0x101FFFE, &qid_dvr_manager, "qid_dvr_manager",
     wait::forever},
    {"zel_send_msg_to_rec_manager", 0x1020001, 0x102FFFE, &qid_dvr_rec_manager,
     "qid_dvr_rec_manager", wait::forever},
    {"zel_send_msg_to_play_manager", 0x1030001, 0x103FFFE, &qid_dvr_play_manager,
     "qid_dvr_play_manager", wait::forever},
    {"zel_send_msg_to_channel_hdd_manager", 0x1040001, 0x104FFFE, &qid_dvr_ch_manager,
     "qid_dvr_ch_manager", wait::forever},
    {"zel_send_msg_to_si_hdd_manager", 0x1050001, 0x105FFFE, &qid_dvr_si_manager,
     "qid_dvr_si_manager", wait::forever},
    {"zel_send_msg_to_si_hdd_parser", 0x1060001, 0x106FFFE, &qid_dvr_si_parser, "qid_dvr_si_parser",
     wait::forever},
};
static_assert(std::size(DESTINATIONS) == static_cast<size_t>(manager::si_hdd_parser) + 1);

/// `ticks` counts only for a sender that takes the caller's wait.
int send(manager to_whom, const manager_msg &message, int ticks = OS_WAIT_FOREVER)
{
    const destination &to = DESTINATIONS[static_cast<int>(to_whom)];
    if (message.code < to.first_code || message.code > to.last_code) {
        os_report("%s ERR: Unknown Message : msg = 0x%08x", to.sender, message.code);
        return -1;
    }
    const int waited = to.waits == wait::forever ? OS_WAIT_FOREVER
                       : to.waits == wait::none  ? OS_NO_WAIT
                                                 : ticks;
    const int result = os_send_msg(*to.queue, &message, sizeof message, waited, 0);
    if (result != 0) {
        os_report("os_send_msg ERR : %s, result = %d\n", to.queue_name, result);
        return -1;
    }
    return 0;
}

} // namespace

int zel_send_msg_to_tuner_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::tuner_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_si_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::si_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_parser_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4)
{
    return send(manager::parser_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_channel_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                    uint32_t p4)
{
    return send(manager::channel_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_ui_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                               int ticks)
{
    return send(manager::ui_manager, {code, p1, p2, p3, p4, 0}, ticks);
}

int zel_send_msg_to_time_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                 int ticks)
{
    return send(manager::time_manager, {code, p1, p2, p3, p4, 0}, ticks);
}

int zel_send_msg_to_rec_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                      uint32_t p4)
{
    return send(manager::rec_timer_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_power_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::power_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_power_timer_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4)
{
    return send(manager::power_timer_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_dvr_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::dvr_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_rec_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::rec_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_play_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::play_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_channel_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                        uint32_t p4)
{
    return send(manager::channel_hdd_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_si_hdd_manager(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3,
                                   uint32_t p4)
{
    return send(manager::si_hdd_manager, {code, p1, p2, p3, p4, 0});
}

int zel_send_msg_to_si_hdd_parser(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    return send(manager::si_hdd_parser, {code, p1, p2, p3, p4, 0});
}
