// Not built yet: each call reports failure or does nothing.
#include "ui/framework/ui.h"

int ui_init()
{
    return -1;
}

int ui_is_live_state()
{
    return 0;
}
