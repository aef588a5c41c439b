// The whole firmware in a test: its start-up, keys pressed on the remote control through the
// front-panel model.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/board/front/front_keys.h"
#include "system/stbmain.h"
#include "tests/support/machine.h"

namespace full_image
{

inline constexpr sim::Time KEY_DOWN = 80 * sim::MILLISECOND;
inline constexpr sim::Time KEY_PAUSE = 420 * sim::MILLISECOND;

/// Starts the image and waits until start-up is over, then `settle` more.
inline void boot(test::Machine &machine, sim::Time settle = sim::SECOND)
{
    usrAppInit();
    while (!stbmain_init_done())
        machine.sleep(100 * sim::MILLISECOND);
    machine.sleep(settle);
}

/// A press of the named key (see sim::find_key), then a pause as a user's.
inline void press(test::Machine &machine, const char *name)
{
    const std::optional<sim::Key> key = sim::find_key(name);
    ASSERT_TRUE(key) << name;
    machine.board.front.key_down(*key);
    machine.sleep(KEY_DOWN);
    machine.board.front.key_up();
    machine.sleep(KEY_PAUSE);
}

inline void press(test::Machine &machine, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        press(machine, name);
}

} // namespace full_image
