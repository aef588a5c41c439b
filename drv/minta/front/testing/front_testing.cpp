// For tests of the front-panel driver and of the managers that rest on it.
#include "drv/minta/front/testing/front_testing.h"

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/front/front.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/uart/uart.h"
#include "mw/db/testing/db_testing.h"
#include "platform/core/format.h"
#include "ui/framework/ui.h"

namespace test
{

FrontMachine::FrontMachine(const sim::BoardConfig &config) : Machine(config)
{
    // The packet is copied because a span does not own its bytes.
    board.front.on_command = [this](std::span<const uint8_t> packet) {
        commands.emplace_back(packet.begin(), packet.end());
    };
}

void FrontMachine::start_link()
{
    // The queues have to exist before the link starts, because arriving packets are turned into
    // messages for them.
    for (os_queue_id *queue : {&OsdRequestQueue, &qid_tm_manager, &qid_rec_tmr_manager,
                               &qid_pwr_manager, &qid_pwr_tmr_manager})
        *queue = msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Priority);
    // front_init() creates a timer, so the timers have to be started before the link.
    os_timer_init();
    gpt_init();
    uart1_init(9600);
    EXPECT_EQ(drv_front_init(1), 0);
}

void FrontMachine::run_linked(const std::function<void()> &body)
{
    run([&] {
        start_link();
        start_empty_database();
        // Start-up output is thrown away here, so a body can compare the console exactly.
        take_console();
        body();
    });
}

void FrontMachine::mute_front_panel()
{
    board.uart1.on_transmit = nullptr;
}

void FrontMachine::receive(const Packet &bytes)
{
    board.uart1.send_to_uart(bytes);
    // The 20 ms give the handling time and also exceed the 10 ms gap that ends a frame, so an
    // unfinished one cannot join the next call's bytes.
    sleep(bytes.size() * board.uart1.byte_time() + 20 * sim::MILLISECOND);
}

void FrontMachine::press(const char *key, sim::Time duration)
{
    board.front.key_down(sim::find_key(key).value());
    sleep(duration);
    board.front.key_up();
}

std::vector<Packet> FrontMachine::take_commands()
{
    // Commands still on the line or in the queue get time to arrive; the exchange then leaves the
    // record empty for the next call.
    sleep(100 * sim::MILLISECOND);
    return std::exchange(commands, {});
}

void FrontMachine::expect_dialogue(
    void (*shell)(), const std::string &prompt,
    std::span<const std::pair<std::string, std::string>> lines_and_answers)
{
    std::string expected;
    for (const auto &[line, answer] : lines_and_answers) {
        // Everything is typed before the shell starts, since nothing here could type while it
        // runs, and the final "exit" lets shell() return.
        type(line + "\r");
        expected += prompt + line + "\n\r\n" + answer;
    }
    type("exit\r");
    take_console();
    shell();
    EXPECT_EQ(take_console(), expected + prompt + "exit\n\r\n");
}

std::vector<manager_msg> take_messages(os_queue_id queue)
{
    std::vector<manager_msg> messages;
    for (manager_msg message; os_receive_msg(queue, &message, sizeof message, OS_NO_WAIT) > 0;)
        messages.push_back(message);
    return messages;
}

std::vector<uint32_t> take_codes(os_queue_id queue)
{
    std::vector<uint32_t> codes;
    for (const manager_msg &message : take_messages(queue))
        codes.push_back(message.code);
    return codes;
}

std::vector<uint32_t> take_keys()
{
    std::vector<uint32_t> keys;
    // The whole queue is emptied, so messages other than keys are lost.
    for (const manager_msg &message : take_messages(OsdRequestQueue)) {
        if (message.code == MSG_UI_KEY)
            keys.push_back(message.p1);
    }
    return keys;
}

std::string time_text(int year, int month, int day, int hour, int minute, int weekday)
{
    return sim::format("%02d-%02d-%02d %02d:%02d w%d", year, month, day, hour, minute, weekday);
}

} // namespace test
