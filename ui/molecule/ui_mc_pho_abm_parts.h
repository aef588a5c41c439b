// What the photo album's three sources share inside: the failure report, the chain update, the
// menu-language texts without their selector and the drawing of the rows' molecules. UI task.
#pragma once

#include <cstdint>

struct pho_abm_object;

/// Prints the album's EXCEPTION line (silent from code 500 up); 0 for a fault, 1 for a silent code.
int pho_abm_fail(int code, int line);
/// Composes the album's chain.
void pho_abm_update(const pho_abm_object *album);
/// The menu-language text of `id` without its character-table selector, into `out`.
void pho_abm_text(uint16_t id, char *out, int size);
/// The number list, the name list, the page bar, the info area and (state 8) the Move FAV dialog.
int pho_abm_draw_lists(pho_abm_object *album);
/// Whether the focused page row is a folder row.
bool pho_abm_folder_focused(const pho_abm_object *album);
/// Leaves without an object: what the album's exit does for the screens around it.
void pho_abm_back_to_live_tv(int restart);
/// The two mute-key steps of the volume overlay that put the user's mute state back.
void pho_abm_restore_mute();
/// In the All view: the first folder with pictures opened, its rows filled and its first picture
/// focused.
int pho_abm_expand_folder_and_focus(pho_abm_object *album);
/// The focus on page row `r` of the number and name lists and the dialog, the folder icons
/// following it.
void pho_abm_focus_page_row(pho_abm_object *album, int r);
