// The live page: a small HTTP/1.1 server on poll(), one request per connection.
#include "sim/live_page.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "sim/host.h"
#include "sim/keyboard.h"
#include "sim/screen.h"

namespace sim
{

namespace
{

/// After its answer, a connection is read and dropped for a while, so that a client that is still
/// sending gets the answer instead of a reset.
constexpr Time CLOSING_TIME = SECOND;
// Limits the dropped input by amount as CLOSING_TIME does by time; whichever is reached first ends
// the connection.
constexpr size_t CLOSING_BYTES = 1 << 20;

constexpr const char *TOKEN_HEADER = "x-token";

// The string_views point into the connection's input, so a Request is good only while that string
// is unchanged. Header names are copies because they are converted to lower case.
struct Request {
    std::string_view method;
    std::string_view path;
    std::string_view query;
    std::vector<std::pair<std::string, std::string_view>> headers; ///< names in lower case
    size_t body_bytes = 0;
    size_t size = 0; ///< of the head and the body

    // Expects `name` in lower case. Of a header that comes twice, the first counts.
    std::optional<std::string_view> header(std::string_view name) const
    {
        for (const auto &[key, value] : headers) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    }
};

/// What the start of a connection's input is; `status` is the answer to one that is refused.
struct Parse {
    enum Result { Incomplete, Complete, Refused } result;
    int status = 0;
};

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == text.npos)
        return {};
    // '\r' is dropped at the end alone: lines are cut at '\n', so one that ended in CRLF still has
    // it there.
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// Converts ASCII letters only, whatever the locale, so that header names compare without regard to
// case.
std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return result;
}

// Parses from the start of the input on each call, so it can be repeated as more bytes arrive.
// `request` is filled in along the way and is meaningful as a whole only when the result is
// Complete.
Parse parse_request(std::string_view input, Request &request)
{
    // The head ends at the first blank line, with CRLF or bare LF. For "GET / HTTP/1.1\r\n\r\n"
    // the match is at 15, and 15 + 3 gives all 18 bytes.
    size_t head_end = input.find("\n\r\n");
    size_t blank = 3;
    // npos is the largest size_t, so this comparison also holds when only the bare form was found,
    // and fails when neither was.
    if (const size_t bare = input.find("\n\n"); bare < head_end)
        head_end = bare, blank = 2;
    if (head_end == input.npos || head_end + blank > LivePage::REQUEST_HEAD_BYTES) {
        // A blank line beyond the limit means that the input is beyond it too, so what waits for
        // more here is a head that has not ended yet.
        if (input.size() < LivePage::REQUEST_HEAD_BYTES)
            return {Parse::Incomplete};
        return {Parse::Refused, 431};
    }
    // The head keeps its last '\n', so each search for a line's end below finds one. Without it
    // line_end would become npos, and line_end + 1 would wrap to 0 and start the loop over.
    const std::string_view head = input.substr(0, head_end + 1);
    size_t line_end = head.find('\n');
    const std::string_view line = trimmed(head.substr(0, line_end));
    const size_t space = line.find(' '), last_space = line.rfind(' ');
    // At least two spaces are needed, to set off method, target and version. The target is all
    // that lies between the first and the last, further spaces included.
    if (space == line.npos || space == last_space ||
        !line.substr(last_space + 1).starts_with("HTTP/1."))
        return {Parse::Refused, 400};
    request.method = line.substr(0, space);
    const std::string_view target = line.substr(space + 1, last_space - space - 1);
    const size_t question = target.find('?');
    // "/screen.png?n=3" gives the path "/screen.png" and the query "n=3"; without a '?' the count
    // is npos, and the path is the whole target.
    request.path = target.substr(0, question);
    request.query = question == target.npos ? std::string_view() : target.substr(question + 1);

    request.headers.clear();
    for (size_t start = line_end + 1; start < head.size(); start = line_end + 1) {
        line_end = head.find('\n', start);
        const std::string_view field = head.substr(start, line_end - start);
        const size_t colon = field.find(':');
        if (colon == field.npos)
            return {Parse::Refused, 400};
        request.headers.emplace_back(lower(trimmed(field.substr(0, colon))),
                                     trimmed(field.substr(colon + 1)));
    }
    // A body of unknown length could be of any length.
    if (request.header("transfer-encoding"))
        return {Parse::Refused, 411};
    request.body_bytes = 0;
    if (const auto length = request.header("content-length")) {
        // Digits alone are let through, since std::stoul would also take a sign or leading blanks,
        // and would throw on text without a number.
        if (length->empty() || length->find_first_not_of("0123456789") != length->npos)
            return {Parse::Refused, 400};
        // The number of digits is tested first, so std::stoul cannot overflow and throw. A length
        // of 64 passes and 65 gets 413; a padded "0000064" is refused as well, for its seven
        // digits.
        if (length->size() > 6 || std::stoul(std::string(*length)) > LivePage::REQUEST_BODY_BYTES)
            return {Parse::Refused, 413};
        request.body_bytes = std::stoul(std::string(*length));
    }
    // The body is counted so that the answer waits for it, though its content is not looked at.
    request.size = head_end + blank + request.body_bytes;
    return {input.size() < request.size ? Parse::Incomplete : Parse::Complete};
}

// Returns the value as it was sent, without percent-decoding, and an empty view when the name is
// absent. For "t" in "n=3&t=ab", the first round drops "n=3&" and the second returns "ab".
std::string_view query_value(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        // The '=' must follow the name directly, so looking for "t" passes over "token=x".
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        // The last pair has no '&' behind it, so pair.size() + 1 would be one more than is left.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return {};
}

/// Takes as long whatever the first difference.
bool same_secret(std::string_view given, std::string_view secret)
{
    // A difference in length is noted at the start, and the loop then runs over the whole secret,
    // with a missing character counted as a difference. The number of rounds depends on the
    // secret's length alone.
    unsigned char difference = given.size() != secret.size();
    for (size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(i < given.size() ? given[i] ^ secret[i] : 1);
    return difference == 0;
}

// A status that is newly sent needs a case here, or its line says "Error".
const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// `extra` holds whole header lines, each with its own "\r\n", because the blank line that ends the
// head follows it directly.
std::string response(int status, std::string_view type = {}, std::string_view body = {},
                     std::string_view extra = {})
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!type.empty())
        text += "Content-Type: " + std::string(type) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) +
            "\r\nCache-Control: no-store\r\nConnection: close\r\n" + std::string(extra) + "\r\n";
    return text += body;
}

/// A key of the page: its name, and the text on it.
struct PageKey {
    std::string_view name;
    std::string_view label;
};

/// A row of keys side by side; a key without a name leaves its place empty.
using PageRow = std::vector<PageKey>;

struct PageGroup {
    std::string_view title;
    std::vector<PageRow> rows;
};

/// The keys as the remote control has them, and the front panel's apart. Every key of all_keys()
/// is on it once.
const std::vector<PageGroup> &page_keys()
{
    // The names are what a button posts to /key/NAME, so they must be names that find_key() knows.
    // The table is built on the first call and then kept.
    static const std::vector<PageGroup> groups = {
        {"Remote control",
         {
             {{"power", "Power"}, {"mute", "Mute"}, {"sleep", "Sleep"}, {"aspect", "Aspect"}},
             {{"1", "1"}, {"2", "2"}, {"3", "3"}},
             {{"4", "4"}, {"5", "5"}, {"6", "6"}},
             {{"7", "7"}, {"8", "8"}, {"9", "9"}},
             {{"recall", "Recall"}, {"0", "0"}, {"info", "Info"}},
             {{"menu", "Menu"}, {"up", "\u25B2"}, {"exit", "Exit"}},
             {{"left", "\u25C0"}, {"ok", "OK"}, {"right", "\u25B6"}},
             {{"guide", "Guide"}, {"down", "\u25BC"}, {"option", "Option"}},
             {{"red", "Red"},
              {"green", "Green"},
              {"yellow", "Yellow"},
              {"blue", "Blue"},
              {"white", "White"}},
             {{"pageup", "Page +"},
              {"pagedown", "Page \u2212"},
              {"audio", "Audio"},
              {"subtitle", "Subtitle"}},
             {{"teletext", "Teletext"},
              {"dvr", "DVR"},
              {"timeshift", "Time shift"},
              {"timer", "Timer"}},
             {{"jump-back", "\u25C0\u25C0"},
              {"play", "Play"},
              {"pause", "Pause"},
              {"stop", "Stop"},
              {"jump-forward", "\u25B6\u25B6"}},
             {{"record", "Record"}, {"repeat", "Repeat"}, {"spare", "Spare"}},
         }},
        {"Front panel",
         {
             {{"front-power", "Power"},
              {"front-menu", "Menu"},
              {"front-guide", "Guide"},
              {"front-exit", "Exit"}},
             {{}, {"front-up", "\u25B2"}, {}},
             {{"front-left", "\u25C0"}, {"front-ok", "OK"}, {"front-right", "\u25B6"}},
             {{}, {"front-down", "\u25BC"}, {}},
             {{"front-left-right-up", "\u25C0 \u25B6 \u25B2"},
              {"front-left-right-down", "\u25C0 \u25B6 \u25BC"},
              {"front-left-right-menu", "\u25C0 \u25B6 Menu"}},
         }},
    };
    return groups;
}

/// The page's keys of the keyboard: KeyboardEvent.key to key name, as a script's object.
std::string keyboard_table()
{
    // The result reads {"p": "power", "ArrowUp": "up", }: JavaScript allows the comma before the
    // closing brace, so the last entry needs no special case.
    std::string table = "{";
    for (const KeyBinding &binding : keyboard_bindings()) {
        table += '"';
        for (const char c : binding.browser_key) {
            // A quote or backslash as a key would otherwise end or change the script's string
            // literal.
            if (c == '"' || c == '\\')
                table += '\\';
            table += c;
        }
        table += "\": \"" + std::string(binding.key) + "\", ";
    }
    return table + "}";
}

/// The token consists of letters, digits, '-' and '_' only (see parse_options), so it goes into
/// the page as it is.
std::string page(const std::string &token)
{
    std::string keys;
    for (const PageGroup &group : page_keys()) {
        keys += "<section><h2>" + std::string(group.title) + "</h2>\n";
        for (const PageRow &row : group.rows) {
            // --n is the number of columns in the stylesheet's grid, so a row of three keys and
            // one of five both fill the width.
            keys += "<div class=\"row\" style=\"--n:" + std::to_string(row.size()) + "\">";
            for (const PageKey &key : row) {
                const std::string name(key.name);
                // The empty span takes up a grid cell, which keeps the front panel's up and down
                // keys in the middle column.
                keys += name.empty() ? "<span></span>"
                                     : "<button id=\"key-" + name + "\" class=\"key-" + name +
                                           "\" data-key=\"" + name + "\" title=\"" + name + "\">" +
                                           std::string(key.label) + "</button>";
            }
            keys += "</div>\n";
        }
        keys += "</section>\n";
    }
    // The page asks for /screen.png in a loop: again 200 ms after a picture was shown, 1 s after a
    // failure, and it gives up on a request after 5 s, well above the server's PICTURE_WAIT. A
    // closing parenthesis followed by a double quote ends the raw literal, so the page's text must
    // not contain that pair.
    return R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>stbsim</title>
<style>
*{box-sizing:border-box}
body{margin:0;padding:8px;font:16px/1.3 sans-serif;background:#1e1e1e;color:#f0f0f0}
main{max-width:740px;margin:0 auto}
#screen{display:block;width:100%;max-width:720px;height:auto;background:#000}
body.stopped #screen{opacity:.35}
#notice{min-height:1.3em;margin:6px 0;color:#ffd54f;font-weight:bold}
#keys{display:flex;flex-wrap:wrap;gap:8px 16px;align-items:flex-start}
section{flex:1 1 300px;max-width:360px}
h2{margin:8px 0 6px;font-size:16px;color:#e0e0e0}
.row{display:grid;grid-template-columns:repeat(var(--n),1fr);gap:6px;margin-bottom:6px}
button{min-height:44px;padding:4px 2px;font:inherit;font-size:15px;color:#fff;background:#424242;
border:1px solid #8a8a8a;border-radius:8px;cursor:pointer;touch-action:manipulation}
button:active{filter:brightness(1.3)}
.key-red{background:#c62828}.key-green{background:#2e7d32}.key-blue{background:#1565c0}
.key-yellow{background:#f9a825;color:#000}.key-white{background:#eee;color:#000}
.key-power,.key-front-power{background:#b71c1c}
</style></head>
<body><main>
<img id="screen" width="720" height="576" alt="the TV picture">
<p id="notice" role="status"></p>
<div id="keys">
)" + keys + R"(</div>
</main>
<script>
'use strict';
const token = ')" +
           token + R"(';
// The keys of the terminal's remote-control mode (Ctrl-R), by KeyboardEvent.key; digits are keys.
const KEYBOARD = )" +
           keyboard_table() + R"(;
const screen = document.getElementById('screen');
const notice = document.getElementById('notice');
const STOPPED = 'The receiver is stopped: this page goes on by itself when it is back.';
const FOREIGN = 'The receiver here does not take this page\'s token: this page goes on when its own is back.';
let frame = 0;
function say(text) {
  notice.textContent = text;
  document.body.classList.toggle('stopped', text !== '');
}
// The picture of the moment, again and again; a receiver that is gone or does not answer is
// said so until it is back.
async function refresh() {
  const controller = new AbortController();
  const late = setTimeout(() => controller.abort(), 5000);
  let wait = 1000;
  try {
    const response = await fetch('/screen.png?n=' + (frame++),
                                 {headers: {'X-Token': token}, cache: 'no-store', signal: controller.signal});
    if (response.status === 403) {
      say(FOREIGN);
    } else if (!response.ok) {
      say('The receiver has no picture yet.');
    } else {
      const url = URL.createObjectURL(await response.blob());
      await new Promise((resolve, reject) => {
        const next = new Image();
        next.onload = resolve;
        next.onerror = reject;
        next.src = url;
      });
      const old = screen.src;
      screen.src = url;
      if (old.startsWith('blob:')) URL.revokeObjectURL(old);
      say('');
      wait = 200;
    }
  } catch (error) {
    say(STOPPED);
  } finally {
    clearTimeout(late);
    setTimeout(refresh, wait);
  }
}
function press(name) {
  fetch('/key/' + name, {method: 'POST', headers: {'X-Token': token}}).catch(() => {});
}
for (const button of document.querySelectorAll('button[data-key]')) {
  button.addEventListener('click', () => {
    press(button.dataset.key);
    // The keyboard's Enter is OK, not another press of this button.
    button.blur();
  });
}
document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const name = /^[0-9]$/.test(event.key) ? event.key
             : Object.hasOwn(KEYBOARD, event.key) ? KEYBOARD[event.key] : undefined;
  if (!name) return;
  event.preventDefault();
  press(name);
});
refresh();
</script></body></html>
)";
}

// Passes on the result of a system call that succeeded and throws for a negative one, so a call
// can be wrapped where its value is used.
int checked(int result, uint16_t port)
{
    if (result < 0)
        throw std::runtime_error("the live page cannot have 127.0.0.1:" + std::to_string(port));
    return result;
}

} // namespace

// A connection goes from Reading to Writing and then Closing, with Waiting in between for a
// picture request. It has no destructor that closes the socket, so code that removes one from the
// list must close the socket itself.
struct LivePage::Connection {
    enum class State { Reading, Waiting, Writing, Closing };

    int socket = -1;
    State state = State::Reading;
    // In host time, set anew with each change of state. For Waiting it is when the last picture
    // will do; in the other states it is when the connection is dropped.
    Time deadline = 0;
    std::string input;
    std::string output;
    // Counts the bytes of the answer that are sent while Writing, and the bytes read and dropped
    // while Closing.
    size_t sent = 0;
    uint64_t pictures_seen = 0; ///< while Waiting: how many pictures there were at the request
    /// After the answer: read for a while (a client still sending gets the answer, not a reset),
    /// or closed at once (a request refused for its token or origin holds no place).
    bool lingers = true;
    // Only a mark: serve() closes and erases after its pass over the list, so the list keeps
    // matching the poll results during that pass.
    bool closed = false;

    // Prepares the answer without sending any of it. The deadline covers the whole answer and is
    // not extended as parts of it go out.
    void write(std::string text, Time now)
    {
        output = std::move(text);
        state = State::Writing;
        deadline = now + ANSWER_TIME;
    }

    /// Sends what it can of the answer; once it is all sent, closes or lingers.
    void send_answer(Time now)
    {
        // MSG_NOSIGNAL makes a client that has gone show up as an error here; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t length =
            send(socket, output.data() + sent, output.size() - sent, MSG_NOSIGNAL);
        if (length < 0 && errno != EAGAIN && errno != EINTR)
            closed = true;
        // A full socket buffer gives -1, which counts as nothing sent; the state stays Writing,
        // and poll() reports when there is room again.
        sent += size_t(std::max<ssize_t>(length, 0));
        if (sent < output.size() || closed)
            return;
        // Ends the sending side alone: the client sees that the answer is over, while its
        // remaining input can still be read.
        shutdown(socket, SHUT_WR);
        closed = !lingers;
        state = State::Closing;
        deadline = now + CLOSING_TIME;
        sent = 0;
    }
};

// With port 0 the system picks a free port, and getsockname() reads back which one it is for
// port().
LivePage::LivePage(uint16_t port, std::string token) : token_(std::move(token))
{
    listener_ = checked(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), port);
    const int on = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT, as when the
    // next process takes the same port.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) < 0 ||
        listen(listener_, SOMAXCONN) < 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) < 0) {
        // A constructor that throws gets no destructor call, so the listener is closed here,
        // before checked(-1, port) throws.
        close(listener_);
        checked(-1, port);
    }
    port_ = ntohs(address.sin_port);
    checked(pipe2(wake_, O_NONBLOCK | O_CLOEXEC), port);
    // Started last, in the body: serve() uses the listener, the pipe and members that are declared
    // after thread_.
    thread_ = std::thread([this] { serve(); });
}

// The order matters: the flag is set before the wake-up that makes serve() look at it, and the
// descriptors are closed after the join, since the thread polls them until then. serve() closes
// the clients' sockets itself.
LivePage::~LivePage()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake();
    thread_.join();
    for (int descriptor : {listener_, wake_[0], wake_[1]})
        close(descriptor);
}

bool LivePage::wanted()
{
    std::lock_guard lock(mutex_);
    return wanted_;
}

void LivePage::show(const Image &picture)
{
    // Encoded before the lock is taken, so the server's thread is not held up meanwhile.
    std::string png = encode_png(picture);
    {
        std::lock_guard lock(mutex_);
        // Replaces the pointer, not the string, so serve() can go on using a picture that it took
        // under the lock earlier.
        png_ = std::make_shared<const std::string>(std::move(png));
        ++pictures_;
        wanted_ = false;
    }
    wake();
}

// Takes the whole queue and leaves an empty one, so a key is handed out once, in the order of the
// requests.
std::deque<Key> LivePage::take_keys()
{
    std::lock_guard lock(mutex_);
    return std::exchange(keys_, {});
}

void LivePage::wake()
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1); // a full pipe wakes too
}

void LivePage::serve()
{
    std::list<Connection> connections;
    std::vector<pollfd> ready;
    for (;;) {
        Time now = host_now(), next = NEVER;
        // The pipe is at 0, the listener at 1 and the connections from 2 on, in list order. The
        // list must not change until the results have been read.
        ready = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Connection &connection : connections) {
            const bool reads = connection.state == Connection::State::Reading ||
                               connection.state == Connection::State::Closing;
            // A Waiting connection asks for no events, but poll() reports POLLHUP and POLLERR even
            // so, which shows that the client has gone.
            const bool writes = connection.state == Connection::State::Writing;
            ready.push_back(
                {connection.socket, short((reads ? POLLIN : 0) | (writes ? POLLOUT : 0)), 0});
            next = std::min(next, connection.deadline);
        }
        // The added millisecond rounds up: with 1.5 ms left it waits 2, rather than waking just
        // before the deadline and going round again. Without connections there is no deadline, and
        // the wait has no limit.
        const int timeout_ms =
            next == NEVER ? -1 : int(std::max<Time>(0, next - now) / MILLISECOND + 1);
        // After an interrupted poll() the results are still the zeros set above, so the pass
        // handles deadlines and new clients as usual.
        if (poll(ready.data(), ready.size(), timeout_ms) < 0 && errno != EINTR)
            break;
        now = host_now();

        std::shared_ptr<const std::string> png;
        uint64_t pictures;
        {
            char bytes[64];
            // The pipe is emptied before the shared state is read. A show() that comes later
            // leaves a byte for the next poll(); in the other order its wake-up could be lost.
            while (read(wake_[0], bytes, sizeof bytes) > 0) {
            }
            std::lock_guard lock(mutex_);
            if (ending_)
                break;
            png = png_;
            pictures = pictures_;
        }

        size_t index = 2;
        for (Connection &connection : connections) {
            const short events = ready[index++].revents;
            // A request made at picture count 7 is answered once the count is 8, or at the
            // deadline with the last picture, or with 503 when there has been none.
            if (connection.state == Connection::State::Waiting) {
                if (events & (POLLHUP | POLLERR))
                    connection.closed = true;
                else if (pictures > connection.pictures_seen || now >= connection.deadline)
                    connection.write(png ? response(200, "image/png", *png) : response(503), now);
                continue;
            }
            // A request that comes a byte at a time must still be complete in time.
            if (now >= connection.deadline)
                connection.closed = true;
            if (!events || connection.closed)
                continue;
            if (connection.state == Connection::State::Reading) {
                char buffer[REQUEST_HEAD_BYTES + REQUEST_BODY_BYTES];
                // At most 4096 + 64 = 4160 bytes. There is room left whenever this is reached,
                // because an input of 4160 bytes is either complete or refused. With no room
                // recv() would return 0, which reads as the client having closed.
                const size_t room = sizeof buffer - connection.input.size();
                const ssize_t length = recv(connection.socket, buffer, room, 0);
                if (length <= 0) {
                    connection.closed = length == 0 || (errno != EAGAIN && errno != EINTR);
                    continue;
                }
                connection.input.append(buffer, size_t(length));
                // May leave the state at Reading, when the request is not whole yet; the next
                // bytes are appended and it is called again.
                answer(connection);
                // A short answer goes at once, and a refused request's place with it.
                if (connection.state == Connection::State::Writing)
                    connection.send_answer(now);
            } else if (connection.state == Connection::State::Writing) {
                connection.send_answer(now);
            } else {
                char buffer[16384];
                const ssize_t length = recv(connection.socket, buffer, sizeof buffer, 0);
                connection.sent += size_t(std::max<ssize_t>(length, 0));
                connection.closed = length == 0 || connection.sent > CLOSING_BYTES ||
                                    (length < 0 && errno != EAGAIN && errno != EINTR);
            }
        }
        for (auto connection = connections.begin(); connection != connections.end();) {
            if (connection->closed)
                close(connection->socket);
            connection = connection->closed ? connections.erase(connection) : std::next(connection);
        }

        // The listener does not block, so this takes the clients that have queued up and stops
        // when accept4() fails, which it also does when none is left.
        for (int client;
             (client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            if (connections.size() >= CONNECTIONS) {
                // The oldest that has its answer makes room, else the oldest that has not finished
                // its request; with neither, the new one goes.
                auto oldest =
                    std::find_if(connections.begin(), connections.end(), [](const Connection &c) {
                        // New connections are appended, so the first match in the list is the
                        // oldest.
                        return c.state == Connection::State::Closing;
                    });
                if (oldest == connections.end())
                    oldest = std::find_if(
                        connections.begin(), connections.end(),
                        [](const Connection &c) { return c.state == Connection::State::Reading; });
                if (oldest == connections.end()) {
                    close(client);
                    continue;
                }
                close(oldest->socket);
                connections.erase(oldest);
            }
            // Its socket was not in this pass's poll(), so its input is first read in the next
            // one.
            connections.emplace_back().socket = client;
            connections.back().deadline = now + REQUEST_TIME;
        }

        // Worked out anew from the list, so a client that was answered or has gone no longer asks
        // for a picture, while one that still waits does so even after show() has cleared the
        // flag.
        const bool waiting =
            std::any_of(connections.begin(), connections.end(),
                        [](const Connection &c) { return c.state == Connection::State::Waiting; });
        std::lock_guard lock(mutex_);
        wanted_ = waiting;
    }
    for (const Connection &connection : connections)
        close(connection.socket);
}

// Runs on the server's thread and must be called without mutex_ held, since it locks that itself.
// Unless the request is incomplete, it leaves the connection Writing, or Waiting for a picture.
void LivePage::answer(Connection &connection)
{
    const Time now = host_now();
    Request request;
    const Parse parse = parse_request(connection.input, request);
    if (parse.result == Parse::Incomplete)
        return;
    if (parse.result == Parse::Refused)
        return connection.write(response(parse.status), now);

    // Only the page's own address: another name that leads here is a rebinding of that name.
    const std::string port = ":" + std::to_string(port_);
    const std::string_view host = request.header("host").value_or("");
    const bool own_host = host == "127.0.0.1" + port || host == "localhost" + port;
    // The header goes before the query. Opening the page in a browser can give just the query's
    // `t`; the page's script then sends the header.
    const std::string_view token =
        request.header(TOKEN_HEADER).value_or(query_value(request.query, "t"));
    const std::optional<std::string_view> origin = request.header("origin");
    const bool foreign_origin = origin && *origin != "http://" + std::string(host);
    // Tested before the path, so a request without the token gets 403 whether the path exists or
    // not.
    if (!own_host || !same_secret(token, token_) || (request.method == "POST" && foreign_origin)) {
        connection.lingers = false;
        return connection.write(response(403), now);
    }

    const bool get = request.method == "GET";
    if (request.path == "/" && get)
        return connection.write(response(200, "text/html; charset=utf-8", page(token_)), now);
    if (request.path == "/screen.png" && get) {
        // The count and the wish are set under one lock, so a show() falls either before both or
        // after both. One that comes after raises the count above pictures_seen and so answers
        // this request.
        std::lock_guard lock(mutex_);
        connection.state = Connection::State::Waiting;
        connection.deadline = now + PICTURE_WAIT;
        connection.pictures_seen = pictures_;
        wanted_ = true;
        return;
    }
    if (request.path.starts_with("/key/")) {
        if (request.method != "POST")
            return connection.write(response(405, {}, {}, "Allow: POST\r\n"), now);
        const std::optional<Key> key = find_key(request.path.substr(5));
        if (!key)
            return connection.write(response(404), now);
        {
            std::lock_guard lock(mutex_);
            keys_.push_back(*key);
        }
        // Says that the key is queued, not that it has been pressed: that waits for the
        // simulation's thread to call take_keys().
        return connection.write(response(204), now);
    }
    if (request.path == "/" || request.path == "/screen.png")
        return connection.write(response(405, {}, {}, "Allow: GET\r\n"), now);
    connection.write(response(404), now);
}

} // namespace sim
