// Not built yet: each call reports failure or does nothing.
#include "ui/media/media.h"

void pho_abm_open() {}

void pho_abm_handler() {}
