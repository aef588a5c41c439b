// The terminal's keyboard as a remote control.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board/front/front_panel.h"

namespace sim
{

/// A keystroke of the terminal as the remote control (the digits are keys by their own name), the
/// key it stands for, its name in the legend, and its name on a browser's keyboard
/// (KeyboardEvent.key), where the live page takes the same keys.
struct KeyBinding {
    std::string_view keystroke;
    std::string_view key;
    std::string_view label = keystroke;
    std::string_view browser_key = keystroke;
};

/// Every keystroke that is a key, but the digits.
std::span<const KeyBinding> keyboard_bindings();

/// The keys that a run of terminal input stands for; anything else in it is skipped.
std::vector<Key> keys_of_keystrokes(std::string_view input);

/// Which keystroke is which key, as lines of text.
std::string keyboard_legend();

/// Presses keys one after the other. A terminal does not tell when a key is let go, so a press is
/// short, and the stream of keystrokes that a held key makes keeps it down.
class KeyPresser
{
public:
    KeyPresser(Clock &clock, FrontPanel &front);

    void press(Key key);
    /// Lets go of a key that is still down.
    void release();
    bool idle() const { return !release_.scheduled() && !next_.scheduled(); }

private:
    void press_next();

    FrontPanel &front_;
    std::deque<Key> waiting_;
    Key down_{};
    Event release_;
    Event next_;
};

} // namespace sim
