// Not built yet: each call reports failure or does nothing.
#include "ui/pvr/pvr.h"

void pvr_popup_message(int, int) {}

void pvr_list_handler() {}

void rec_timer_list_handler() {}

void rec_overlap_handler() {}
