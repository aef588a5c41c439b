// The terminal's keyboard as a remote control.
#include "sim/keyboard.h"

#include <algorithm>

#include "platform/core/format.h"
#include "sim/script.h"

namespace sim
{

namespace
{

// Turns raw terminal input into remote-control keys and plays them on the front panel as timed
// presses. keys_of_keystrokes() cuts the input into keystrokes and looks them up in the table that
// the legend also reads. KeyPresser queues keys and runs two clock events in turn: release_ ends a
// press, and next_ starts the following one after a pause.
constexpr std::string_view ESCAPE_SEQUENCE = "\033[";

constexpr KeyBinding BINDINGS[] = {
    {"p", "power"},
    {"\033[A", "up", "Up", "ArrowUp"},
    {"\033[B", "down", "Down", "ArrowDown"},
    {"\033[D", "left", "Left", "ArrowLeft"},
    {"\033[C", "right", "Right", "ArrowRight"},
    {"\033[5~", "pageup", "PgUp", "PageUp"},
    {"\033[6~", "pagedown", "PgDn", "PageDown"},
    {"\n", "ok", "Enter", "Enter"},
    {"x", "exit"},
    {"m", "menu"},
    {"i", "info"},
    {"e", "guide"},
    {"o", "option"},
    {"l", "recall"},
    {"u", "mute"},
    {"a", "audio"},
    {"s", "subtitle"},
    {"t", "teletext"},
    {"v", "aspect"},
    {"z", "sleep"},
    {"r", "red"},
    {"g", "green"},
    {"y", "yellow"},
    {"b", "blue"},
    {"w", "white"},
    {"d", "dvr"},
    {"R", "record"},
    {"P", "play"},
    {" ", "pause", "Space"},
    {"S", "stop"},
    {"<", "jump-back"},
    {">", "jump-forward"},
    {"h", "timeshift"},
    {"L", "repeat"},
    {"T", "timer"},
};

/// The length of the first keystroke: one byte, or an escape sequence up to its final letter.
size_t keystroke_length(std::string_view input)
{
    if (!input.starts_with(ESCAPE_SEQUENCE))
        return 1;
    const size_t last = input.find_first_not_of("0123456789;", ESCAPE_SEQUENCE.size());
    // "\033[5~" has its final byte at index 3 and so takes 4 bytes; "\033[A" takes 3. A sequence
    // cut off before its final byte takes the rest of the input, so its digits are not pressed as
    // keys.
    return last == input.npos ? input.size() : last + 1;
}

} // namespace

std::span<const KeyBinding> keyboard_bindings()
{
    return BINDINGS;
}

std::vector<Key> keys_of_keystrokes(std::string_view input)
{
    std::vector<Key> keys;
    while (!input.empty()) {
        const std::string_view keystroke = input.substr(0, keystroke_length(input));
        input.remove_prefix(keystroke.size());
        const KeyBinding *binding = std::ranges::find(BINDINGS, keystroke, &KeyBinding::keystroke);
        // The digits are keys by their own name.
        if (const auto key = find_key(binding != std::end(BINDINGS) ? binding->key : keystroke))
            keys.push_back(*key);
    }
    return keys;
}

std::string keyboard_legend()
{
    constexpr int COLUMNS = 4;
    std::string legend = format("%6s %-13s", "0-9", "digits");
    int count = 1;
    for (const KeyBinding &binding : BINDINGS) {
        // The digits' cell is counted as the first, so the first line holds it and three bindings.
        legend += count++ % COLUMNS == 0 ? "\n" : "";
        // data() works as a C string here because the views in the table cover whole literals,
        // with the terminator right behind them.
        legend += format("%6s %-13s", binding.label.data(), binding.key.data());
    }
    return legend;
}

KeyPresser::KeyPresser(Clock &clock, FrontPanel &front)
    : front_(front), release_(clock,
                              [this] {
                                  front_.key_up();
                                  next_.schedule_in(KEY_PAUSE_TIME);
                              }),
      next_(clock, [this] { press_next(); })
{
}

void KeyPresser::press(Key key)
{
    const bool repeats = key.source == down_.source && key.code == down_.code;
    // A repeat of the held key puts off its release. With other keys waiting it is queued instead,
    // which keeps the order of the keystrokes.
    if (release_.scheduled() && waiting_.empty() && repeats)
        return release_.schedule_in(KEY_PRESS_TIME);
    waiting_.push_back(key);
    if (idle())
        press_next();
}

void KeyPresser::release()
{
    if (release_.scheduled())
        front_.key_up();
}

void KeyPresser::press_next()
{
    if (waiting_.empty())
        return;
    down_ = waiting_.front();
    waiting_.pop_front();
    front_.key_down(down_);
    release_.schedule_in(KEY_PRESS_TIME);
}

} // namespace sim
