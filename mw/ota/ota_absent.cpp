// Not built yet: each call reports failure or does nothing.
#include "mw/ota/ota.h"

void ota_check_resume() {}
