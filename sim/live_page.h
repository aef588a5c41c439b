// The live page: the TV picture as it changes and an on-screen remote, served on 127.0.0.1.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/board/front/front_keys.h"
#include "platform/core/clock.h"

namespace httplib
{
class Server;
}

namespace sim
{

struct Image;

/// Serves from a thread of its own; the boot hands it pictures and takes its keys, from the
/// simulation's thread. One per boot process, on the same port each time.
class LivePage
{
public:
    /// Throws std::runtime_error when the port cannot be had.
    explicit LivePage(uint16_t port);
    ~LivePage();
    LivePage(const LivePage &) = delete;
    LivePage &operator=(const LivePage &) = delete;

    uint16_t port() const { return port_; }
    /// Whether a client has asked for a picture lately, so that a new one is worth making.
    bool watched();
    void show(const Image &picture);
    /// The keys pressed on the page since the last call.
    std::deque<Key> take_keys();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    uint16_t port_;
    std::mutex mutex_;
    std::string png_;
    std::deque<Key> keys_;
    int64_t last_request_ = 0; ///< host monotonic ns
};

} // namespace sim
