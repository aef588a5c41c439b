// The live page, with cpp-httplib.
#include "sim/live_page.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <utility>

#include "sim/screen.h"

namespace sim
{

namespace
{

constexpr int64_t WATCHED_NS = 2'000'000'000;

int64_t host_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string page()
{
    std::string buttons;
    for (const NamedKey &key : all_keys()) {
        const std::string name(key.name);
        buttons += "<button id=\"key-" + name + "\" onclick=\"press('" + name + "')\">" + name +
                   "</button>\n";
    }
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>stbsim</title>
<style>body{font-family:sans-serif;background:#222;color:#ddd}
#remote{max-width:360px}button{margin:2px;min-width:4em}</style></head>
<body><img id="screen" width="720" alt="the TV picture">
<div id="remote">
)" + buttons +
           R"(</div>
<script>
const screen = document.getElementById('screen');
let frame = 0;
function refresh() {
  const next = new Image();
  next.onload = () => { screen.src = next.src; setTimeout(refresh, 200); };
  next.onerror = () => setTimeout(refresh, 1000);
  next.src = '/screen.png?' + (frame++);
}
function press(name) { fetch('/key/' + name, {method: 'POST'}); }
refresh();
</script></body></html>
)";
}

} // namespace

LivePage::LivePage(uint16_t port) : server_(std::make_unique<httplib::Server>())
{
    server_->Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(page(), "text/html");
    });
    server_->Get("/screen.png", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard lock(mutex_);
        last_request_ = host_now();
        response.set_header("Cache-Control", "no-store");
        if (png_.empty())
            response.status = 503;
        else
            response.set_content(png_, "image/png");
    });
    server_->Post(R"(/key/([a-z0-9_+-]+))",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      const std::optional<Key> key = find_key(request.matches[1].str());
                      if (!key) {
                          response.status = 404;
                          return;
                      }
                      std::lock_guard lock(mutex_);
                      keys_.push_back(*key);
                      response.status = 204;
                  });
    const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0)
        throw std::runtime_error("the live page cannot have 127.0.0.1:" + std::to_string(port));
    port_ = uint16_t(bound);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LivePage::~LivePage()
{
    server_->stop();
    thread_.join();
}

bool LivePage::watched()
{
    std::lock_guard lock(mutex_);
    return png_.empty() || host_now() - last_request_ < WATCHED_NS;
}

void LivePage::show(const Image &picture)
{
    std::string png = encode_png(picture);
    std::lock_guard lock(mutex_);
    png_ = std::move(png);
}

std::deque<Key> LivePage::take_keys()
{
    std::lock_guard lock(mutex_);
    return std::exchange(keys_, {});
}

} // namespace sim
