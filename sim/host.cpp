// The runner's contact with the host.
#include "sim/host.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/core/format.h"

namespace sim
{

namespace
{

// Gives the runner its console port, raw terminal, child processes and host clock. The console
// port is served by a forked process: the ConsoleServer constructor opens the listener and a
// socket pair, and the child runs a Relay between them until the runner's end is shut down. Relay
// is a single poll loop whose state is the connected client, one held client, the console's login
// state and the time before which no login is read. The console's escape pairs change that state,
// and the client's coming and going is told back in the same form. System calls that must succeed
// go through checked(), which turns a negative result into std::system_error with errno.
int checked(int result, const char *what)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), what);
    return result;
}

// Also true when the other end has closed or failed, so that the read that follows finds the end.
// A signal that interrupts the wait gives false.
bool is_readable(int descriptor, int timeout_ms)
{
    pollfd ready{descriptor, POLLIN, 0};
    return poll(&ready, 1, timeout_ms) > 0;
}

/// Bytes for the console that it has not taken yet, beyond which the client is not read.
constexpr size_t CONSOLE_ROOM = 4096;
/// What a held client may send before its login is complete.
constexpr size_t HELD_INPUT_BYTES = 1024;

// Doubles each ESCAPE byte, so that a client cannot send a pair that reads as an event: FF 43
// becomes FF FF 43, not CONNECTED.
std::string escaped(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == console_stream::ESCAPE)
            text += c;
        text += c;
    }
    return text;
}

/// Copies between the console and its client, and tells the console where a client came and went
/// (see console_stream and ConsoleServer).
class Relay
{
public:
    Relay(int listener, int console, ConsoleLogin login)
        : listener_(listener), console_(console), login_(std::move(login))
    {
    }

    /// Until the console closes.
    void run();

private:
    // Unguarded is left when the console reports a login or a logout; a client that hangs up does
    // not change it.
    enum class Login { Out, In, Unguarded };

    /// A client that is logged in and still sends keeps its place.
    bool guarded_client() const { return client_ >= 0 && client_sends_ && state_ == Login::In; }
    // Events wait in the same buffer as the client's bytes, so the console sees them at the right
    // place among the input.
    void tell(char event) { to_console_ += {console_stream::ESCAPE, event}; }
    void connect(int client);
    void hang_up();
    void refuse(Time now);
    void send_to_client(std::string &bytes);
    /// False once the console has closed.
    bool take_console_output(Time now);
    void take_held_input(Time now);

    const int listener_;
    const int console_;
    const ConsoleLogin login_;
    int client_ = -1;
    bool client_sends_ = false; ///< one that has closed its sending side still gets the output
    Login state_ = Login::Out;
    // Kept between reads, because a pair may be split over two of them.
    bool escaped_ = false; ///< the console's last byte began a pair
    std::string to_console_;
    int held_ = -1; ///< a client that waits while another is logged in
    std::string held_input_;
    // Counted over all clients, so connecting again does not shorten the wait.
    unsigned failures_ = 0;
    Time next_login_ = 0; ///< host time
};

void Relay::run()
{
    for (char buffer[4096];;) {
        Time now = host_now();
        const bool may_log_in = now >= next_login_;
        // While the console is behind, or a login has to wait, the client's bytes stay in its
        // socket and TCP slows the sender down.
        const bool client_reads = client_ >= 0 && client_sends_ &&
                                  to_console_.size() < CONSOLE_ROOM &&
                                  (state_ != Login::Out || may_log_in);
        // poll() passes over negative descriptors, which is how an entry is switched off here.
        // POLLOUT is asked for only with something to send; the loop would otherwise spin.
        pollfd ready[] = {{client_reads ? client_ : -1, POLLIN, 0},
                          {console_, short(POLLIN | (to_console_.empty() ? 0 : POLLOUT)), 0},
                          {listener_, POLLIN, 0},
                          {may_log_in ? held_ : -1, POLLIN, 0}};
        const bool delayed = !may_log_in && (held_ >= 0 || (client_sends_ && state_ == Login::Out));
        // The division rounds down, so 1 ms is added to avoid waking too early: 2.5 ms left gives
        // a wait of 3 ms. With nobody held back by the delay, the wait has no limit.
        const int timeout_ms = delayed ? int((next_login_ - now) / MILLISECOND + 1) : -1;
        if (poll(ready, std::size(ready), timeout_ms) < 0)
            continue;
        // The wait may have been long, and a delay reckoned from the old time would be too short.
        now = host_now();
        if (ready[1].revents & POLLOUT) {
            const ssize_t sent =
                send(console_, to_console_.data(), to_console_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            // The console may take just a part. A failed send gives -1, which removes nothing and
            // is tried again.
            to_console_.erase(0, size_t(std::max<ssize_t>(sent, 0)));
        }
        // Comes before the client's input, so that a refusal in this output takes effect before
        // more is read.
        if ((ready[1].revents & (POLLIN | POLLHUP)) && !take_console_output(now))
            return;
        // Tests client_ again because the console's output may just have hung it up, which leaves
        // the poll result out of date.
        if (ready[0].revents && client_ >= 0) {
            const ssize_t length = ::read(client_, buffer, sizeof buffer);
            // At its end or on an error the client is no longer read but stays connected for the
            // output. It also loses its claim to the place.
            client_sends_ = length > 0;
            if (client_sends_)
                to_console_ += escaped({buffer, size_t(length)});
        }
        if (ready[3].revents && held_ >= 0) {
            const ssize_t length = ::read(held_, buffer, sizeof buffer);
            if (length <= 0) {
                close(std::exchange(held_, -1));
            } else {
                held_input_.append(buffer, size_t(length));
                take_held_input(now);
            }
        }
        if (ready[2].revents) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            // Just one client is held; a newer one pushes out the one that waited.
            if (held_ >= 0)
                close(held_);
            held_ = client;
            held_input_.clear();
        }
        if (held_ >= 0 && !guarded_client()) {
            // Hangs up first, so that the console is told HUNG_UP before CONNECTED and ends the
            // old session before the new input arrives.
            hang_up();
            connect(std::exchange(held_, -1));
            to_console_ += escaped(held_input_);
        }
    }
}

void Relay::connect(int client)
{
    client_ = client;
    client_sends_ = true;
    tell(console_stream::CONNECTED);
}

// Without a client nothing is told to the console, so calling this twice does no harm.
void Relay::hang_up()
{
    client_sends_ = false;
    if (client_ < 0)
        return;
    close(std::exchange(client_, -1));
    tell(console_stream::HUNG_UP);
    // The console ends the session of a terminal that hung up.
    if (state_ == Login::In)
        state_ = Login::Out;
}

void Relay::refuse(Time now)
{
    ++failures_;
    next_login_ = now + login_delay(failures_, login_.delay_cap);
}

// Never waits: what the client has no room for is dropped, so a slow client cannot hold up the
// console. MSG_NOSIGNAL turns a broken connection into an error instead of a signal that would end
// this process.
void Relay::send_to_client(std::string &bytes)
{
    // A client that has only closed its sending side still reads; one that is gone is told apart
    // by the failure.
    if (client_ >= 0 && !bytes.empty() &&
        send(client_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
        (errno == EPIPE || errno == ECONNRESET))
        hang_up();
    bytes.clear();
}

bool Relay::take_console_output(Time now)
{
    char buffer[4096];
    const ssize_t length = ::read(console_, buffer, sizeof buffer);
    if (length <= 0)
        return false;
    std::string output;
    for (const char c : std::string_view(buffer, size_t(length))) {
        // The exchange clears the mark at once, so a pair is exactly two bytes long.
        if (!std::exchange(escaped_, false)) {
            escaped_ = c == console_stream::ESCAPE;
            if (!escaped_)
                output += c;
            continue;
        }
        // A doubled ESCAPE is one plain byte of output.
        if (c == console_stream::ESCAPE) {
            output += c;
            continue;
        }
        // Sends what came before the event first, so that a client still reads the console's last
        // words before a refusal hangs it up.
        send_to_client(output);
        switch (c) {
        case console_stream::REFUSED:
            if (state_ == Login::Out) {
                // What the client sent after its failed login would be more tries.
                to_console_.clear();
                // Has to follow the clearing, which would otherwise take the HUNG_UP pair with it.
                hang_up();
                refuse(now);
            }
            break;
        case console_stream::LOGGED_IN:
            state_ = Login::In;
            failures_ = 0;
            next_login_ = 0;
            break;
        case console_stream::LOGGED_OUT:
            // The client stays connected but can now be replaced, so a held one moves in at the
            // end of this round.
            state_ = Login::Out;
            break;
        case console_stream::UNGUARDED:
            state_ = Login::Unguarded;
            break;
        default:
            break;
        }
    }
    send_to_client(output);
    return true;
}

// Reads the collected input from the start each time, as a line may arrive in several pieces. Only
// lines that have ended are judged.
void Relay::take_held_input(Time now)
{
    const std::string_view expected[] = {"login", login_.id, login_.password};
    size_t lines = 0;
    std::string_view rest = held_input_;
    for (size_t end; lines < std::size(expected) && (end = rest.find_first_of("\r\n")) != rest.npos;
         rest.remove_prefix(end + 1)) {
        const std::string_view line = rest.substr(0, end);
        // Passing over empty lines makes a carriage return and line feed count as one line end.
        if (line.empty())
            continue;
        // The first line need only begin with "login"; the id and the password must match exactly.
        const bool right = lines == 0 ? line.starts_with(expected[0]) : line == expected[lines];
        if (!right) {
            close(std::exchange(held_, -1));
            refuse(now);
            return;
        }
        ++lines;
    }
    if (lines == std::size(expected)) {
        hang_up(); // the loop then connects the held client
        failures_ = 0;
        next_login_ = 0;
    } else if (held_ >= 0 && held_input_.size() > HELD_INPUT_BYTES) {
        // Bounds what a client can pile up without finishing its login; it counts as a failed one.
        close(std::exchange(held_, -1));
        refuse(now);
    }
}

} // namespace

Time login_delay(unsigned failures, Time cap)
{
    // With 0 failures the subtraction below would wrap to a huge number.
    if (failures == 0)
        return 0;
    // Three failures give 1 s << 2 = 4 s; seven would give 64 s, which a cap of 32 s cuts down.
    // The shift stops at 32, so a long row of failures cannot overflow the time.
    return std::min(SECOND << std::min(failures - 1, 32u), cap);
}

std::string random_token()
{
    std::random_device source;
    std::string token;
    for (int i = 0; i < 4; ++i)
        token += format("%08x", static_cast<unsigned>(source()));
    return token;
}

Time host_now()
{
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void host_sleep_until(Time time)
{
    // For a time already past the duration is negative, and the call returns at once.
    std::this_thread::sleep_for(std::chrono::nanoseconds(time - host_now()));
}

void write_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        // A write may take part of the text or be interrupted by a signal; the loop goes on with
        // the rest. Another error drops it without notice to the caller.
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
        // Linux sends this signal when the thread that forked ends, so the caller should be a
        // thread that lasts as long as the process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_IGN); // the parent ends the run
    }
    return child;
}

std::string HostInput::read()
{
    // An empty result means either that nothing has arrived or that the input is over; ended()
    // tells which.
    if (ended() || !is_readable(descriptor_, 0))
        return {};
    char buffer[256];
    const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
    if (length > 0)
        return {buffer, static_cast<size_t>(length)};
    // Marks the input as ended but leaves the descriptor open, as this class does not own it.
    if (length == 0 || (errno != EINTR && errno != EAGAIN))
        descriptor_ = -1;
    return {};
}

void HostInput::wait() const
{
    // The input must not have ended: poll() ignores a negative descriptor and would sleep until a
    // signal.
    is_readable(descriptor_, -1);
}

RawTerminal::RawTerminal()
{
    termios mode;
    // In the background, changing the terminal's mode would stop the process. That case, and input
    // that is no terminal, leaves saved_ empty and the mode untouched.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    saved_ = mode;
    // ISIG stays set, so Ctrl-C still raises its signal.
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

ConsoleServer::ConsoleServer(uint16_t port, ConsoleLogin login)
{
    constexpr const char *FAILURE = "cannot open the console port";
    const int listener = checked(socket(AF_INET, SOCK_STREAM, 0), FAILURE);
    const int on = 1;
    // Lets a new run take the port while old connections on it are still timing out.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof address;
    checked(bind(listener, reinterpret_cast<sockaddr *>(&address), size), FAILURE);
    checked(listen(listener, 1), FAILURE);
    // Asks for the port actually bound, which the system chose if 0 was given.
    checked(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), FAILURE);
    port_ = ntohs(address.sin_port);

    int ends[2];
    checked(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), FAILURE);
    console_ = ends[0];
    process_ = fork_child();
    if (process_ == 0) {
        // If the child kept this end open, its own copy would keep the relay from ever seeing the
        // console close.
        close(console_);
        Relay(listener, ends[1], std::move(login)).run();
        // Ends without the parent's exit handlers and without writing out stdio buffers copied by
        // the fork.
        _exit(0);
    }
    close(ends[1]);
    // The child has the listener now; with the parent's copy closed, the port closes when the
    // child ends.
    close(listener);
}

ConsoleServer::~ConsoleServer()
{
    // The relay reads the end of the stream and returns, which lets the wait below finish.
    // Shutting down works even if another process holds a copy of this descriptor, where closing
    // alone would not.
    shutdown(console_, SHUT_WR);
    waitpid(process_, nullptr, 0);
    close(console_);
}

} // namespace sim
