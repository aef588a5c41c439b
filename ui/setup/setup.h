// The set-up and installation screens.
#pragma once

#include <cstdint>

/// The menu language's three-letter code ("ENG", "GER", "CZE", "SLK"); empty when there is none.
const char *get_menu_language_code();
/// The channel search progress screen.
void search_progress_handler();

// ---- The set-up screens in the menu list framework and the main menu

struct ui_init_list;
void about_list_init(ui_init_list *list, uint8_t event);
void factory_reset_list_init(ui_init_list *list, uint8_t event);
void language_setup_list_init(ui_init_list *list, uint8_t event);
void time_setup_list_init(ui_init_list *list, uint8_t event);
void parental_lock_list_init(ui_init_list *list, uint8_t event);
void timer_setup_list_init(ui_init_list *list, uint8_t event);
void auto_search_list_init(ui_init_list *list, uint8_t event);
void network_search_list_init(ui_init_list *list, uint8_t event);
void manual_search_list_init(ui_init_list *list, uint8_t event);
void tv_output_list_init(ui_init_list *list, uint8_t event);
void user_profile_list_init(ui_init_list *list, uint8_t event);
void language_setup_handler();
void parental_lock_handler();
void user_profile_handler();
void tv_output_handler();
void time_setup_handler();
void timer_setup_handler();
void auto_search_handler();
void manual_search_handler();
void factory_reset_handler();
void stb_version_handler();
