// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

void network_search_list_init(ui_init_list *, uint8_t) {}
