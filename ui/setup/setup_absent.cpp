// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"
