// The set-up and installation screens.
#pragma once

/// The menu language's three-letter code ("ENG", "GER", "CZE", "SLK"); empty when there is none.
const char *get_menu_language_code();
/// The channel search progress screen.
void search_progress_handler();
