// The Vela toolkit on the OSD: the main region chain, its composition and page flip, drawing
// straight into the front buffer, the two palettes and the palette test pattern.
//
// All of it runs in the UI task, except Vela_OSD_Update_Main_Screen(), which any task may call.
#pragma once

#include <cstdint>

#include "ui/vela/vela.h"

/// Palette indexes every screen relies on.
constexpr uint8_t VELA_TRANSPARENT = 255;
constexpr uint8_t VELA_VIDEO_BACKGROUND = 174; ///< of the live-TV palette

/// 1 when the palettes' table gives the index a colour of its own (the sixteen key and teletext
/// colours included), 0 for an index no screen is meant to draw with.
int vela_palette_chosen(uint8_t index);

/// Creates the two 720 x 576 graphics regions, loads the menu palette and makes the main chain
/// (br_region_chain_ptr). Prints "error 0\n", "error2\n" or the chain's line on failure. Part of
/// ui_init().
void vela_create_main_chain();
/// A chain over two hardware regions, both filled with the background; null when memory is short.
Vela_Region_Chain *Vela_GR_Create_Region_Chain(int32_t x, int32_t y, int32_t w, int32_t h,
                                               hal_osd_region *front, hal_osd_region *back,
                                               int32_t mode, uint32_t background);
/// Shows the chain's front region. 1, or 0 for a null chain.
int Vela_GR_Enable_Region_Chain(Vela_Region_Chain *chain);
/// Composes the visible regions, lowest depth first, into the back buffer and shows it: a page
/// flip, or a copy to the front in the main menu, during teletext or in copy mode. 0, or -1 for a
/// chain without hardware regions.
int Vela_OSD_Update_Screen(Vela_Region_Chain *chain);
/// Called after each composition of Vela_OSD_Update_Screen(), when set, with the chain just shown:
/// for tests that look at the steps of an animation shown within one screen call.
extern void (*vela_screen_shown_notify)(const Vela_Region_Chain *chain);
/// The same for the main chain. From another task than UI_mgr the update is handed to UI_mgr, so
/// that two compositions never overlap.
int Vela_OSD_Update_Main_Screen();
/// One update, then marks every region and the chain as already in the back buffer.
int Vela_GR_Set_Back_Flag(Vela_Region_Chain *chain);

// ---- Drawing straight into the chain's front buffer (the next composition overwrites it)

void Vela_GR_Clear_Chain(Vela_Region_Chain *chain, int keep);
/// Rows y0..y1-1, columns x0..x1-1; the background colour when `use_colour` is 0.
void Vela_GR_Fill_Chain_Rect(Vela_Region_Chain *chain, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, int use_colour, uint8_t colour);
/// 1, or 0 for a null chain or a bad bitmap type.
int Vela_GR_Put_Bitmap_Chain(int32_t x, int32_t y, Vela_Region_Chain *chain,
                             const Vela_Bitmap *bitmap);

// ---- Palettes

/// The menu palette, with its blend classes set, into both regions of the main chain.
void set_menu_palette();
/// The live-TV palette (fully opaque when the key-legend-off setting is 1) into both regions.
void set_tv_palette();
/// Entries 0-15 of the live-TV palette from the caller (teletext colours), loaded.
void set_palette16(const Vela_Palette_Entry *entries);
/// Entries 0-15 of the live-TV palette from the menu palette, loaded.
void restore_palette16();
int Vela_setcp_region(hal_osd_region *region, const Vela_Palette_Entry *palette,
                      uint8_t transparent);
int Vela_setcp_region_entry(hal_osd_region *region, int index, int transparent, uint8_t blend,
                            uint8_t r, uint8_t g, uint8_t b);
/// 1: the display background takes live-TV entry 174; 0: black. Repeated calls do nothing.
void set_video_background_color(int on);
/// The two palettes, 256 entries each.
extern Vela_Palette_Entry vela_menu_palette[256];
extern Vela_Palette_Entry vela_tv_palette[256];

// ---- The colour test region of the diagnostic console

/// Boxes of ten colours a row from `first` on, each with its number, in the test region.
void Vela_GR_Test_Palette(int first);
void Vela_GR_Test_Fill(uint8_t colour);
void Vela_GR_Test_Delete();
