// What the Common Interface stack asks of the screens; the calls upward, in one place.
#pragma once

/// Non-zero while live TV is the current screen.
int ci_ui_is_live_screen();
