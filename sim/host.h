// The runner's contact with the host: the terminal, the console's TCP port and the wall clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

#include "platform/core/clock.h"

namespace sim
{

/// The host's monotonic clock.
Time host_now();
/// Sleeps until that clock has reached `time`.
void host_sleep_until(Time time);

/// Writes all of `text`; what a closed descriptor does not take is dropped.
void write_all(int descriptor, std::string_view text);

/// Prints a line of stbsim's own on standard error.
void tell(std::string_view message);

/// Forks a process that is killed when this one ends; 0 in the child. Throws std::system_error.
pid_t fork_child();

/// A descriptor to read from until it ends.
class HostInput
{
public:
    /// -1 is an input that has ended.
    explicit HostInput(int descriptor) : descriptor_(descriptor) {}

    bool ended() const { return descriptor_ < 0; }
    /// What has arrived; never waits.
    std::string read();

    /// Waits until something has arrived or the input ends.
    void wait() const;

private:
    int descriptor_;
};

/// While it lives, a terminal on standard input hands over each keystroke at once and does not
/// echo.
class RawTerminal
{
public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;

private:
    std::optional<termios> saved_;
};

/// What ConsoleServer delivers is the clients' bytes, in which ESCAPE begins a pair: ESCAPE twice
/// for a byte of that value, or ESCAPE and CONNECTED or HUNG_UP where a client came or went. What
/// it is given is the console's output in the same form, with pairs that tell how the console's
/// login stands.
namespace console_stream
{
constexpr char ESCAPE = '\xFF';
constexpr char CONNECTED = 'C';
constexpr char HUNG_UP = 'H';
/// A login has failed: three wrong ids or passwords, by a client that was not logged in.
constexpr char REFUSED = 'R';
constexpr char LOGGED_IN = 'I';
constexpr char LOGGED_OUT = 'O';
/// The console's words are over: the serial dump has the port, and bytes only pass.
constexpr char UNGUARDED = 'U';
} // namespace console_stream

/// How ConsoleServer guards the console's login.
struct ConsoleLogin {
    std::string id;
    std::string password;
    /// The longest wait before a login after failed ones (host time).
    Time delay_cap = 32 * SECOND;
};

/// The wait before the next login after `failures` failed ones in a row: none, then 1 s, 2 s,
/// 4 s ... up to `cap`.
Time login_delay(unsigned failures, Time cap);

/// Serves the console to one TCP client at a time on 127.0.0.1. It is a process of its own, so a
/// connection lasts across boots. As on a serial line, output is dropped while nobody is connected
/// or the client does not read; input is never dropped: while the console has not taken what came
/// before, the client is not read.
///
/// The login is guarded on the host's clock, as the console's own three tries are too cheap to
/// repeat against a local program: a client whose login fails is hung up, and after failed
/// logins any client's input waits login_delay() until it is read, unless that client is logged
/// in. A new client takes the place of one that is not logged in; while one is, the new client is
/// held and takes its place only when its own first three lines are "login", the id and the
/// password (these then go to the console, which logs it in), or once that one logs out or hangs
/// up. Other lines are a failed login. None of this applies while the port is UNGUARDED.
class ConsoleServer
{
public:
    /// Port 0 takes any free port. Throws std::system_error.
    ConsoleServer(uint16_t port, ConsoleLogin login);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer &) = delete;
    ConsoleServer &operator=(const ConsoleServer &) = delete;

    uint16_t port() const { return port_; }
    /// The console's end, for reading and writing.
    int descriptor() const { return console_; }

private:
    uint16_t port_;
    int console_;
    pid_t process_;
};

/// A token of 32 hexadecimal digits from the host's random source.
std::string random_token();

} // namespace sim
