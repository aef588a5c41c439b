// A zap in the whole-firmware tests: to a stored service by its name, with the digits of its
// number on the remote control.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "mw/db/fields.h"
#include "mw/db/list_view.h"
#include "mw/db/tables.h"
#include "mw/db/zapping.h"
#include "tests/system/testing/screen_testing.h"

namespace system_testing
{

/// Zaps to the stored service of that name by its number, each digit followed by `pause`, and
/// waits until it is the current channel.
inline void zap_to(test::Machine &machine, const std::string &name, sim::Time pause)
{
    for (uint16_t ch = 0; ch < db_count_channels(); ++ch) {
        if (db_get_channel_name(ch) != name)
            continue;
        for (char digit : std::to_string(db_get_channel_number(ch)))
            press(machine, std::string(1, digit).c_str(), pause);
        ASSERT_TRUE(wait_for(machine, [&] { return get_cur_ch_index() == ch; }));
        return;
    }
    FAIL() << "no service " << name;
}

} // namespace system_testing
