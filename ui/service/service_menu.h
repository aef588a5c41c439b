// The hidden service menu of the main menu: the program and data dumps over the serial line, the
// factory test channels and the clearing of the stored over-the-air version.
//
// service_screen.cpp has the bodies; this header includes nothing, so that the menu list table
// and the main menu, which the screen itself uses, can name the screen.
#pragma once

#include <cstdint>

struct ui_init_list;

/// The menu list's initialiser: on the creation event, four rows of fixed English texts.
void service_download_list_init(ui_init_list *list, uint8_t event);
/// The screen handler: one UI message per call. OK on a download row does not return.
void service_download_handler();
