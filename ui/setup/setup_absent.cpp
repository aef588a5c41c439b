// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

const char *get_menu_language_code()
{
    return "";
}
