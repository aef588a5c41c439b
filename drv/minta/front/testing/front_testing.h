// For tests of the front-panel driver and of the managers that rest on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drv/common/msg/msg.h"
#include "tests/support/machine.h"

namespace test
{

using Packet = std::vector<uint8_t>;

/// A machine whose front-panel commands are recorded.
class FrontMachine : public Machine
{
public:
    explicit FrontMachine(const sim::BoardConfig &config = {});

    /// Starts the timers, UART1 and the link, as start-up does. The queues of the user interface
    /// and of the managers exist from then on, with nobody reading them until a manager starts.
    void start_link();
    /// Runs `body` with the link started on an empty database, the console taken.
    void run_linked(const std::function<void()> &body);

    /// The front panel no longer hears commands; they are not recorded either.
    void mute_front_panel();
    /// Puts bytes on the line from the front panel, and waits until they have been handled.
    void receive(const Packet &bytes);
    /// Holds a key of the front-panel model down for that long.
    void press(const char *key, sim::Time duration = 50 * sim::MILLISECOND);

    /// The commands that have reached the front panel since the last call, a moment from now.
    std::vector<Packet> take_commands();

    /// Types each line and then "exit" into the shell, and checks what it prints after each line.
    void expect_dialogue(void (*shell)(), const std::string &prompt,
                         std::span<const std::pair<std::string, std::string>> lines_and_answers);

    /// The commands that have not been taken.
    std::vector<Packet> commands;
};

class FrontTest : public testing::Test, public FrontMachine
{
};

/// Each empties a manager's queue.
std::vector<manager_msg> take_messages(os_queue_id queue);
std::vector<uint32_t> take_codes(os_queue_id queue);
/// The keys among the user interface's messages.
std::vector<uint32_t> take_keys();

/// As in "07-11-26 12:00 w2", with the weekday last.
std::string time_text(int year, int month, int day, int hour, int minute, int weekday);

} // namespace test
