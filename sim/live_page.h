// The live page: the TV picture as it is and an on-screen remote, served on 127.0.0.1 to whoever
// holds the run's token.
//
// Only the page's own requests are answered: `Host` must be 127.0.0.1:PORT or localhost:PORT (no
// other name can lead a browser here), the token must come with each request (as `t` in the
// query, or as the X-Token header, which the page's key presses carry), and a POST with an
// `Origin` other than the page's own is refused. Everything else gets 403, and its connection is
// closed as soon as that is sent, so that a flood of such requests holds no place. The server is
// small and bounded: a request's line and headers (REQUEST_HEAD_BYTES) and body
// (REQUEST_BODY_BYTES) have limits (431 and 413, and the connection is closed), a request must be
// complete within REQUEST_TIME and its answer taken within ANSWER_TIME, and of more than
// CONNECTIONS at once the oldest that has its answer, else the oldest still sending its request,
// is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/board/front/front_keys.h"
#include "platform/core/clock.h"

namespace sim
{

struct Image;

/// Serves from a thread of its own; the boot hands it pictures and takes its keys, from the
/// simulation's thread. One per boot process, on the same port each time.
class LivePage
{
public:
    static constexpr size_t REQUEST_HEAD_BYTES = 4096;
    static constexpr size_t REQUEST_BODY_BYTES = 64;
    /// Host time for a request to arrive whole, and for its answer to be taken.
    static constexpr Time REQUEST_TIME = 3 * SECOND;
    static constexpr Time ANSWER_TIME = 5 * SECOND;
    static constexpr size_t CONNECTIONS = 64;
    /// How long a request for the picture waits for a new one before it gets the last (host time).
    static constexpr Time PICTURE_WAIT = SECOND;

    /// `token`: what each request must carry, not empty. Throws std::runtime_error when the port
    /// cannot be had.
    LivePage(uint16_t port, std::string token);
    ~LivePage();
    LivePage(const LivePage &) = delete;
    LivePage &operator=(const LivePage &) = delete;

    uint16_t port() const { return port_; }
    /// Whether a client waits for the picture, which the next show() then answers.
    bool wanted();
    void show(const Image &picture);
    /// The keys pressed on the page since the last call.
    std::deque<Key> take_keys();

private:
    struct Connection;

    void serve();
    void answer(Connection &connection);
    void wake();

    const std::string token_;
    int listener_ = -1;
    int wake_[2] = {-1, -1}; ///< a pipe: show() and the end wake the server's poll
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    bool ending_ = false;
    bool wanted_ = false;
    uint64_t pictures_ = 0;                  ///< pictures shown so far
    std::shared_ptr<const std::string> png_; ///< the last picture shown
    std::deque<Key> keys_;
};

} // namespace sim
