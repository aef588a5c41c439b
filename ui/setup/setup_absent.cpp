// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

void search_progress_handler() {}
