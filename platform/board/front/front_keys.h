// The keys of the remote control and of the front panel, by name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim
{

/// A key as the front-panel microcontroller sees it.
struct Key {
    enum class Source : uint8_t { Remote, Panel, Power };

    Source source;
    uint8_t code; ///< the remote code or the scan code
};

struct NamedKey {
    std::string_view name;
    Key key;
};

/// Every key. Names are in lower case; those of the panel's keys begin with "front-".
std::span<const NamedKey> all_keys();
std::optional<Key> find_key(std::string_view name);

} // namespace sim
