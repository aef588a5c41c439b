// The Common Interface stack's calls into the screens.
#include "mw/ci/ci_dispatch.h"

#include "ui/framework/ui.h"

int ci_ui_is_live_screen()
{
    return ui_is_live_screen();
}
