// stbsim: boots the receiver on the simulated board, again after each reset and power cycle.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "console/login.h"
#include "sim/boot.h"
#include "sim/host.h"
#include "sim/keyboard.h"
#include "sim/temp_dir.h"

using namespace sim;

namespace
{

// Prepares everything that outlives a boot, then forks one child process per boot until one ends
// with something other than BootAgain. The parent holds the state folder's lock, the console
// server and the terminal mode, and waits; the child runs the receiver. What a boot leaves to the
// next goes through a RunState in shared memory, mapped before the first fork. Exceptions end in
// reporting_errors, in parent and child alike, and the BootEnd it returns becomes the exit status.
constexpr const char *DEFAULT_STATE_DIR = "stb-state";

volatile sig_atomic_t interrupted;
volatile sig_atomic_t boot_process;

// Sets the flag before killing, so that boot_in_child can tell this kill from a crash. The test
// for > 0 matters: kill() with 0 signals the whole process group.
void on_interrupt(int)
{
    interrupted = 1;
    if (boot_process > 0)
        kill(boot_process, SIGKILL);
}

void print_help()
{
    std::string text = std::string(USAGE) + "\nThe keyboard as remote control:\n" +
                       keyboard_legend() + "\n\nKey names for --keys and --script:\n";
    size_t line_start = text.size();
    for (const NamedKey &key : all_keys()) {
        // Counts without the leading space, so a line holds at most 80 characters with it.
        if (text.size() - line_start + key.name.size() >= 80)
            line_start = (text += "\n").size();
        text += " " + std::string(key.name);
    }
    write_all(STDOUT_FILENO, text + "\n");
}

/// Two receivers writing to the same images would damage them. The lock lasts as long as the run.
void claim_state_dir(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    // Never closed here, because the open descriptor is what holds the lock.
    const int descriptor = open(folder.c_str(), O_RDONLY);
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw std::runtime_error("another stbsim is using " + folder.string());
}

/// A receiver set up once (settings and services) starts again from its images, copied into the
/// state folder over the images there.
void copy_state_images(const std::filesystem::path &from, const std::filesystem::path &folder)
{
    static const char *const IMAGES[] = {"eeprom.bin", "flash.bin"};
    for (const char *name : IMAGES) {
        // Both images are checked before either is copied, so a missing flash.bin cannot leave a
        // new EEPROM beside an old flash.
        if (!std::filesystem::is_regular_file(from / name))
            throw std::runtime_error((from / name).string() + " is not there");
    }
    for (const char *name : IMAGES)
        std::filesystem::copy_file(from / name, folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

FrontPanel::State initial_front_panel(const Options &options)
{
    if (options.date || options.virtual_time)
        return FrontPanel::cold_start(options.date.value_or(FrontPanel::DEFAULT_DATE));
    const time_t seconds = time(nullptr);
    const tm *now = localtime(&seconds);
    // tm_year counts from 1900 and tm_mon from 0: 131 and 0 become year 31, month 1.
    return FrontPanel::cold_start({uint8_t(now->tm_year % 100), uint8_t(now->tm_mon + 1),
                                   uint8_t(now->tm_mday), uint8_t(now->tm_hour),
                                   uint8_t(now->tm_min)},
                                  now->tm_sec);
}

RunState &shared_run_state()
{
    void *memory =
        mmap(nullptr, sizeof(RunState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), "cannot map the run's state");
    // Constructed in place because the fresh pages are all zero, while some members start
    // otherwise, such as ready_ms at 50.
    return *new (memory) RunState;
}

template <typename Action>
BootEnd reporting_errors(Action action)
{
    try {
        return action();
    } catch (const std::exception &error) {
        tell(error.what());
        return BootEnd::Error;
    }
}

BootEnd boot_in_child(const RunSetup &setup, RunState &run)
{
    const pid_t child = fork_child();
    // The child must not return into run(), where it would go on with the parent's loop and
    // destroy the parent's objects. Its BootEnd crosses as the exit status, so the values have to
    // fit in 8 bits.
    if (child == 0)
        _exit(static_cast<int>(reporting_errors([&] { return run_boot(setup, run); })));

    boot_process = child;
    // A signal that came after the fork but before boot_process was set found nothing to kill;
    // this catches it.
    if (interrupted)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    boot_process = 0;

    // Comes before the crash test, since an interrupted child normally died of the SIGKILL sent
    // here.
    if (interrupted)
        return setup.scenario ? BootEnd::ScenarioFailed : BootEnd::Finished;
    if (WIFSIGNALED(status))
        throw std::runtime_error(std::string("the machine crashed: ") +
                                 strsignal(WTERMSIG(status)));
    return static_cast<BootEnd>(WEXITSTATUS(status));
}

BootEnd run(std::span<const char *const> arguments)
{
    RunSetup setup;
    Options &options = setup.options = parse_options(arguments);
    if (options.help) {
        print_help();
        return BootEnd::Finished;
    }
    setup.network = load_network(options.network.empty() ? STB_DEMO_NETWORK : options.network);
    if (!options.script.empty())
        setup.scenario = load_scenario(options.script);
    if (!options.keys.empty())
        setup.keys = load_key_file(options.keys);

    // Made once in the parent, so the token stays the same over all boots of the run.
    if (options.live_port && options.live_token.empty())
        options.live_token = random_token();

    std::optional<TempDir> fresh_state;
    if (options.state_dir.empty())
        options.state_dir = setup.scenario ? fresh_state.emplace().path() : DEFAULT_STATE_DIR;
    claim_state_dir(options.state_dir);
    if (!options.state_from.empty())
        copy_state_images(options.state_from, options.state_dir);

    std::signal(SIGPIPE, SIG_IGN);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, on_interrupt);

    RunState &state = shared_run_state();
    std::optional<ConsoleServer> server;
    // Asks whether the option was given: port 0 is a valid value, and the port told below is then
    // the one in use.
    if (options.console_port) {
        setup.console_socket =
            server
                .emplace(*options.console_port, ConsoleLogin{dbg_console_id, dbg_console_password,
                                                             options.login_delay_cap})
                .descriptor();
        state.keyboard_is_remote = true;
        tell("the console is on 127.0.0.1:" + std::to_string(server->port()));
    }
    std::optional<RawTerminal> terminal;
    if (!setup.scenario && isatty(STDIN_FILENO)) {
        terminal.emplace();
        tell("Ctrl-R switches between the console and the remote control; Ctrl-C quits");
    }

    // Set once, outside the loop: later boots find the front panel as the previous one left it.
    state.front = initial_front_panel(options);
    state.host_start = host_now();
    BootEnd end;
    do {
        end = boot_in_child(setup, state);
    } while (end == BootEnd::BootAgain);
    return end;
}

} // namespace

int main(int argc, char **argv)
{
    return static_cast<int>(reporting_errors([&] { return run({argv + 1, argv + argc}); }));
}
