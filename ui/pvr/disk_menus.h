// The disk menus of "DVR Setup": HDD Format, HDD Information and DVR Profile, lists of the menu
// list framework. Their initialisers and handlers are declared in ui/pvr/pvr.h. UI task only.
#pragma once

#include <cstdint>

struct ui_init_list;

/// Fills HDD Format's row 0-3; event 132 first sets the row's selection Off, any other keeps it.
void set_HDD_Format_item_and_value(ui_init_list *list, int row, uint8_t event);
/// Row 0-2: `value` (0 Off, 1 On) becomes its selection, all four rows are filled again and
/// copied into the list; 128. Row 3: 255.
int ui_act_Format_LR_key(int row, uint32_t value);
/// Formats the selected areas after the checks (no disk, a recording, a playback or a USB transfer
/// refuse with a pop-up); the result comes as 0x50a05 or 0x50a06. 1 when a format ran, else 0.
int hdd_format_start();

/// Fills HDD Information's row 0-5 from the disk and both file systems.
void set_HDD_Information_item_and_value(ui_init_list *list, int row, uint8_t event);

/// Fills DVR Profile's row 0 (record duration) or 1 (HDD sleep time) from the settings.
void set_PVR_profile_item_and_value(ui_init_list *list, int row);
/// Stores the focused value of row 0 or 1 and, for the sleep time, sets the disk's standby timer
/// at once. Always 255.
int ui_act_PVR_profile_LR_key(int row);
