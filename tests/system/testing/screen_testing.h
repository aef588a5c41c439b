// The keys and regions of the whole firmware as the system tests use them: a key pressed on the
// front panel's remote, a wait for a condition on simulated time, and a region of the main chain
// found by its place.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/board/front/front_keys.h"
#include "tests/support/machine.h"
#include "ui/vela/vela.h"

namespace system_testing
{

/// Presses and lets go of the key `name` (80 ms), then lets `pause` pass.
inline void press(test::Machine &machine, const char *name,
                  sim::Time pause = 420 * sim::MILLISECOND)
{
    const std::optional<sim::Key> key = sim::find_key(name);
    ASSERT_TRUE(key) << name;
    machine.board.front.key_down(*key);
    machine.sleep(80 * sim::MILLISECOND);
    machine.board.front.key_up();
    machine.sleep(pause);
}

/// Waits up to `limit` for `condition`, looking every 100 ms; the condition at the end.
template <typename F>
bool wait_for(test::Machine &machine, F condition, sim::Time limit = 20 * sim::SECOND)
{
    for (sim::Time waited = 0; waited < limit; waited += 100 * sim::MILLISECOND) {
        if (condition())
            return true;
        machine.sleep(100 * sim::MILLISECOND);
    }
    return condition();
}

/// The region of the main chain at the place and of the size, or null.
inline const Vela_Region *region_at(int32_t x, int32_t y, int32_t w, int32_t h)
{
    for (const Vela_Region *r = br_region_chain_ptr ? br_region_chain_ptr->first : nullptr; r;
         r = r->next)
        if (r->x == x && r->y == y && r->w == w && r->h == h)
            return r;
    return nullptr;
}

/// A region's pixels; none for null.
inline std::vector<uint8_t> pixels_of(const Vela_Region *r)
{
    return r ? std::vector<uint8_t>(r->pixels, r->pixels + r->w * r->h) : std::vector<uint8_t>{};
}

} // namespace system_testing
