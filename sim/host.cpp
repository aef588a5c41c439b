// The runner's contact with the host.
#include "sim/host.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sim
{

namespace
{

int checked(int result, const char *what)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), what);
    return result;
}

bool is_readable(int descriptor, int timeout_ms)
{
    pollfd ready{descriptor, POLLIN, 0};
    return poll(&ready, 1, timeout_ms) > 0;
}

void tell_console(int console, char event)
{
    const char pair[] = {console_stream::ESCAPE, event};
    send(console, pair, sizeof pair, MSG_DONTWAIT | MSG_NOSIGNAL);
}

/// Copies between the console and the latest client until the console closes, and tells the
/// console where a client came and went (see console_stream). It never waits for a receiver, since
/// that would stall the machine: what one has no room for is lost.
void relay(int listener, int console)
{
    int client = -1;
    bool client_sends = false; // one that has closed its sending side still gets the output
    for (char buffer[4096], escaped[2 * sizeof buffer];;) {
        pollfd ready[] = {
            {client_sends ? client : -1, POLLIN, 0}, {console, POLLIN, 0}, {listener, POLLIN, 0}};
        if (poll(ready, std::size(ready), -1) < 0)
            continue;
        if (ready[0].revents) {
            const ssize_t length = ::read(client, buffer, sizeof buffer);
            client_sends = length > 0;
            size_t size = 0;
            for (ssize_t i = 0; i < length; ++i) {
                if (buffer[i] == console_stream::ESCAPE)
                    escaped[size++] = console_stream::ESCAPE;
                escaped[size++] = buffer[i];
            }
            if (client_sends)
                send(console, escaped, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        if (ready[1].revents) {
            const ssize_t length = ::read(console, buffer, sizeof buffer);
            if (length <= 0)
                return;
            // A client that has only closed its sending side still reads; one that is gone is
            // told apart by the failure.
            if (send(client, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && client >= 0 &&
                (errno == EPIPE || errno == ECONNRESET)) {
                tell_console(console, console_stream::HUNG_UP);
                close(std::exchange(client, -1));
                client_sends = false;
            }
        }
        if (ready[2].revents) {
            if (client >= 0)
                tell_console(console, console_stream::HUNG_UP);
            close(client);
            client = accept(listener, nullptr, nullptr);
            client_sends = true;
            tell_console(console, console_stream::CONNECTED);
        }
    }
}

} // namespace

Time host_now()
{
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void host_sleep_until(Time time)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(time - host_now()));
}

void write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno != EINTR)
            return;
        text.remove_prefix(std::max<ssize_t>(written, 0));
    }
}

void tell(std::string_view message)
{
    write_all(STDERR_FILENO, "stbsim: " + std::string(message) + "\n");
}

pid_t fork_child()
{
    const pid_t child = checked(fork(), "cannot start a process");
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_IGN); // the parent ends the run
    }
    return child;
}

std::string HostInput::read()
{
    if (ended() || !is_readable(descriptor_, 0))
        return {};
    char buffer[256];
    const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
    if (length > 0)
        return {buffer, static_cast<size_t>(length)};
    if (length == 0 || (errno != EINTR && errno != EAGAIN))
        descriptor_ = -1;
    return {};
}

void HostInput::wait() const
{
    is_readable(descriptor_, -1);
}

RawTerminal::RawTerminal()
{
    termios mode;
    if (tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    saved_ = mode;
    mode.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VSUSP] = mode.c_cc[VQUIT] = _POSIX_VDISABLE; // both would leave the terminal raw
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

RawTerminal::~RawTerminal()
{
    if (saved_)
        tcsetattr(STDIN_FILENO, TCSANOW, &*saved_);
}

ConsoleServer::ConsoleServer(uint16_t port)
{
    constexpr const char *FAILURE = "cannot open the console port";
    const int listener = checked(socket(AF_INET, SOCK_STREAM, 0), FAILURE);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof address;
    checked(bind(listener, reinterpret_cast<sockaddr *>(&address), size), FAILURE);
    checked(listen(listener, 1), FAILURE);
    checked(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), FAILURE);
    port_ = ntohs(address.sin_port);

    int ends[2];
    checked(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), FAILURE);
    console_ = ends[0];
    process_ = fork_child();
    if (process_ == 0) {
        close(console_);
        relay(listener, ends[1]);
        _exit(0);
    }
    close(ends[1]);
    close(listener);
}

ConsoleServer::~ConsoleServer()
{
    shutdown(console_, SHUT_WR);
    waitpid(process_, nullptr, 0);
    close(console_);
}

} // namespace sim
