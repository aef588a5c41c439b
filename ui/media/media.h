// The media player's screens.
#pragma once

#include <cstdint>

struct ui_init_list;
struct Vela_List;
struct Vela_List_Object;
void mp3_list_init(ui_init_list *list, uint8_t event);
void mp3_list_draw_item_title(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **);
void mp3_list_draw_item_value(Vela_List *, int32_t, int32_t, const char *, uint32_t, uint32_t,
                              Vela_List_Object *, Vela_List_Object **);
void mp3_list_draw_frame(Vela_List *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// ---- What live TV's DVR key opens

/// The MP3 browser's screen.
void mp3_list_handler();
/// The overlay the browser gives the screen to while a file plays.
void mp3_play_handler();
/// Opens the photo album: wait pop-up, disk wake-up, the file list; its screen.
void pho_abm_open();
void pho_abm_handler();
