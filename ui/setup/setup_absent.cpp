// Not built yet: each call reports failure or does nothing.
#include "ui/setup/setup.h"

void search_progress_handler() {}

void about_list_init(ui_init_list *, uint8_t) {}

void factory_reset_list_init(ui_init_list *, uint8_t) {}

void language_setup_list_init(ui_init_list *, uint8_t) {}

void time_setup_list_init(ui_init_list *, uint8_t) {}

void parental_lock_list_init(ui_init_list *, uint8_t) {}

void timer_setup_list_init(ui_init_list *, uint8_t) {}

void auto_search_list_init(ui_init_list *, uint8_t) {}

void network_search_list_init(ui_init_list *, uint8_t) {}

void manual_search_list_init(ui_init_list *, uint8_t) {}

void tv_output_list_init(ui_init_list *, uint8_t) {}

void user_profile_list_init(ui_init_list *, uint8_t) {}

void language_setup_handler() {}

void parental_lock_handler() {}

void user_profile_handler() {}

void tv_output_handler() {}

void time_setup_handler() {}

void timer_setup_handler() {}

void auto_search_handler() {}

void manual_search_handler() {}

void factory_reset_handler() {}

void stb_version_handler() {}
