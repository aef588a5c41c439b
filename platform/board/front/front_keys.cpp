// The keys of the remote control and of the front panel.
#include "platform/board/front/front_keys.h"

namespace sim
{

namespace
{

using enum Key::Source;

// Ties each key's name to the source it comes from and its code there, in one constant table that
// all_keys() lists and find_key() searches. In the panel's combined entries the cleared bits of
// the single keys add up: left 0xFB, right 0xF7 and up 0xDF give 0xFB & 0xF7 & 0xDF = 0xD3. Two
// names, "power" and "front-power", stand for the same key, so a key does not lead back to a
// single name.
constexpr NamedKey KEYS[] = {
    {"power", {Power, 0}},
    {"up", {Remote, 0x00}},
    {"down", {Remote, 0x01}},
    {"right", {Remote, 0x02}},
    {"left", {Remote, 0x03}},
    {"sleep", {Remote, 0x04}},
    {"red", {Remote, 0x05}},
    {"teletext", {Remote, 0x06}},
    {"audio", {Remote, 0x07}},
    {"8", {Remote, 0x08}},
    {"9", {Remote, 0x09}},
    {"menu", {Remote, 0x0A}},
    {"exit", {Remote, 0x0B}},
    {"pagedown", {Remote, 0x0C}},
    {"pageup", {Remote, 0x0D}},
    {"info", {Remote, 0x0E}},
    {"ok", {Remote, 0x0F}},
    {"0", {Remote, 0x10}},
    {"1", {Remote, 0x11}},
    {"2", {Remote, 0x12}},
    {"3", {Remote, 0x13}},
    {"4", {Remote, 0x14}},
    {"5", {Remote, 0x15}},
    {"6", {Remote, 0x16}},
    {"7", {Remote, 0x17}},
    {"green", {Remote, 0x19}},
    {"spare", {Remote, 0x1A}},
    {"timeshift", {Remote, 0x1B}},
    {"mute", {Remote, 0x1C}},
    {"recall", {Remote, 0x1D}},
    {"aspect", {Remote, 0x1E}},
    {"option", {Remote, 0x1F}},
    {"subtitle", {Remote, 0x20}},
    {"guide", {Remote, 0x21}},
    {"yellow", {Remote, 0x22}},
    {"blue", {Remote, 0x23}},
    {"dvr", {Remote, 0x26}},
    {"record", {Remote, 0x27}},
    {"stop", {Remote, 0x28}},
    {"play", {Remote, 0x29}},
    {"pause", {Remote, 0x2A}},
    {"jump-back", {Remote, 0x2B}},
    {"jump-forward", {Remote, 0x2C}},
    {"repeat", {Remote, 0x2D}},
    {"timer", {Remote, 0x2E}},
    {"white", {Remote, 0x2F}},
    // A scan code has a cleared bit for each key that is down, so three keys make one code.
    {"front-power", {Power, 0}},
    {"front-guide", {Panel, 0xFE}},
    {"front-menu", {Panel, 0xFD}},
    {"front-left", {Panel, 0xFB}},
    {"front-right", {Panel, 0xF7}},
    {"front-down", {Panel, 0xEF}},
    {"front-up", {Panel, 0xDF}},
    {"front-ok", {Panel, 0xBF}},
    {"front-exit", {Panel, 0xFF}},
    {"front-left-right-up", {Panel, 0xD3}},
    {"front-left-right-down", {Panel, 0xE3}},
    {"front-left-right-menu", {Panel, 0xF1}},
};

} // namespace

// The span points at the constant table itself and stays valid for as long as the program runs.
std::span<const NamedKey> all_keys()
{
    return KEYS;
}

std::optional<Key> find_key(std::string_view name)
{
    // Compares whole names, case included, so "OK" or an empty name finds nothing. The first match
    // wins: a second entry with the same name would never be reached.
    for (const NamedKey &entry : KEYS) {
        if (entry.name == name)
            return entry.key;
    }
    return std::nullopt;
}

} // namespace sim
