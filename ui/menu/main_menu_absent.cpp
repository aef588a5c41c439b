// Not built yet: each call reports failure or does nothing.
#include "ui/menu/main_menu.h"

void main_menu_handler() {}

void main_menu_create() {}

void main_menu_set_ci_label() {}

void main_menu_ci_status(uint32_t, uint32_t, uint32_t) {}

void main_menu_show() {}

void main_menu_hide() {}
