// The programme guide's state and the operations its files share: window and focus arithmetic,
// drawing, reservations and the extended view. UI task only.
#pragma once

#include <cstdint>

#include "ui/guide/guide.h"
#include "ui/vela/vela.h"

/// The events of one line: the indexes and local times of the events of one service that overlap
/// the window.
struct epg_line_rec {
    uint16_t count;   ///< 0..EPG_LINE_EVENTS
    int16_t focus;    ///< position of the focused event, -1 none
    uint8_t store;    ///< 0 now/next, 1 schedule
    uint8_t *marks;   ///< 1: a reserved recording exists for exactly this channel, start and end
    uint16_t *events; ///< index of each event in its store
    uint32_t *starts; ///< MJD << 16 | minute of the day, local time
    uint32_t *ends;
};

/// The guide while it is open.
struct epg_screen_ctx {
    uint32_t x, y;          ///< grid origin: 260, 90
    uint32_t height, width; ///< 320, 380
    uint32_t line_count;    ///< 8
    uint32_t line_x;        ///< 10
    uint32_t line_width;    ///< 360: the time axis
    uint32_t line_height;   ///< 28
    uint32_t current_line;  ///< line of the focused channel, 255 on an empty page
    epg_line_rec lines[EPG_LINES];
    uint32_t window_start; ///< packed time; 0 not set
    uint32_t window_end;   ///< window_start + 3 steps, normalised
    Vela_Region *grid;
    Vela_Region *text;
    Vela_Region *time_bar; ///< null while not shown
    Vela_Region **line_regions;
};

constexpr uint32_t EPG_NO_LINE = 255;
constexpr uint16_t EPG_NO_EVENT = 0xFFFF;
constexpr uint16_t EPG_NO_CHANNEL = 0xFFFF;

/// Redraw codes of the key actions.
enum : uint8_t {
    EPG_REDRAW_ALL = 0x80,
    EPG_REDRAW_LINE = 0x81,
    EPG_REDRAW_LINE_CHANGE = 0x82,
    EPG_REDRAW_NONE = 0xFF,
};

/// Values of the PIN state.
enum : uint8_t { EPG_PIN_NONE = 0, EPG_PIN_CHANNEL = 1, EPG_PIN_INSTALL = 2 };

/// The guide's static variables.
struct epg_guide_state {
    uint8_t mode;                 ///< 1 opened from the main menu
    uint32_t step = 30;           ///< minutes per column: 30, 60, 120
    uint8_t follow_now;           ///< 1: the next fetch centres the window on the current time
    uint16_t remembered = 0xFFFF; ///< store index of the event kept focused across a window change
    uint8_t preview_idle = 1;     ///< 0 while a follow-up preview is pending
    uint16_t preview_counter;
    uint16_t last_previewed = 0xFFFF;
    uint8_t pin_state;
    uint16_t pending_channel;
    uint8_t last_key;
    uint16_t digit_number;
    uint16_t digit_channel = 0xFFFF;
    uint16_t digit_counter;
    uint8_t digit_active; ///< 1 while a channel number is being typed
    char language[4];     ///< of the event whose texts are being drawn
    uint32_t now;         ///< local time, packed; 0 unknown
    uint8_t network_time; ///< 1: the clock had the network's time when the window was placed
};
extern epg_guide_state epg_state;
/// Null while the guide is closed.
extern epg_screen_ctx *epg_ctx;

// ---- Window and focus arithmetic (guide_window.cpp)

/// Window modes of determine_window_time().
enum : uint8_t {
    EPG_WINDOW_FORWARD = 0,
    EPG_WINDOW_BACK = 1,
    EPG_WINDOW_DAY_FORWARD = 4,
    EPG_WINDOW_DAY_BACK = 5,
    EPG_WINDOW_STEP_CHANGE = 6,
};
/// Moves the window by the mode with `step` minutes a column; the results are normalised.
void determine_window_time(epg_screen_ctx *ctx, uint8_t mode, uint32_t step);
/// Packed time plus (or minus) minutes, the day carried.
uint32_t epg_time_add(uint32_t time, int32_t minutes);
/// The time rounded down to a multiple of the step within its day.
uint32_t epg_time_round_down(uint32_t time, uint32_t step);
/// Pixels of an event on the 360-pixel axis of the window; x and w are 16-bit results.
void epg_time_to_pixels(uint32_t window_start, uint32_t window_end, uint32_t start, uint32_t end,
                        int16_t *x, int16_t *w);
/// The event focused on `line` after a line change from one whose focused event ran from
/// `previous_start` to `previous_end` (0, 0 when it had none); -1 for an empty line.
int16_t selection_UpDown_key(const epg_line_rec &line, uint32_t previous_start,
                             uint32_t previous_end, uint32_t window_start, uint32_t window_end);
/// The local offset in minutes; 0 when it is not known.
int16_t epg_local_offset();

// ---- The screen (guide_screen.cpp)

/// Left (10) or right (11) on the current line; a redraw code.
uint8_t act_epg_LR_key(epg_screen_ctx *ctx, uint8_t key);
/// Reloads the page around the current channel; 128.
uint8_t epg_refresh_page();
void epg_preview_channel(uint16_t channel);
void epg_tune_channel(uint16_t channel);
/// 1 when switched.
int epg_toggle_tv_radio();
/// 0 when the entry was confirmed, else 255.
uint8_t epg_digit_key(uint8_t key);
/// Closes the grid and the screen (regions, list, arrays).
void epg_close_all();
/// The row table entry of the current line, or null.
const chlist_row *epg_current_row();
/// The channel of a line's row, EPG_NO_CHANNEL for a group or an empty row.
uint16_t epg_line_channel(uint32_t line);
/// Rewrites and draws the list rows, then every line with the time axis and the clock.
void epg_redraw_all();

// ---- Drawing (guide_draw.cpp)

/// Creates the context, the regions and the line arrays; false with nothing left when one fails.
bool epg_screen_create();
/// Deletes the context's line regions, its grid and text regions and its arrays, and frees it.
void epg_grid_free(epg_screen_ctx *ctx, Vela_Region_Chain *chain);
/// epg_grid_free() of the screen's context.
void epg_grid_destroy();
void epg_box_draw(epg_screen_ctx *ctx, uint32_t line);
void osd_epg_draw_one_event(Vela_Region *region, int32_t x, int32_t y, int32_t w, const char *title,
                            bool line_focused, bool event_focused, uint8_t state);
void epg_clear_event_lines(epg_screen_ctx *ctx);
void epg_line_clear(epg_screen_ctx *ctx, uint32_t line);
void epg_draw_time_axis(epg_screen_ctx *ctx);
void epg_draw_clock(Vela_Region *region);
void osd_epg_draw_current_time_bar(uint32_t now);
void epg_time_bar_delete(Vela_Region_Chain *chain);
/// The title line: `text` with number 0xFFFF, else the name of the channel of that number (after
/// the number while digits are typed), or the number and text 550 when no channel has it.
void epg_draw_title(const char *text, uint16_t number);
void epg_draw_event_details(epg_screen_ctx *ctx, uint32_t start, uint32_t end, const char *title);
void epg_draw_no_event_details(epg_screen_ctx *ctx);
void epg_details_clear(epg_screen_ctx *ctx);
/// Deletes the frame bars, the dividers and the scroll track.
void epg_frame_delete(Vela_Region_Chain *chain);
/// Normalises the character table of an event text in place (`size` bytes).
void epg_text_normalize_charset(char *text, const char *language, int size);
/// Puts the language's table selector in front of a text without one.
void epg_text_insert_charset(char *text, const char *language, int size);

// ---- Reservations and pop-ups (guide_reserve.cpp)

/// Pop-up codes of epg_popup().
enum : uint8_t {
    EPG_POPUP_CLOSE = 0,
    EPG_POPUP_CHANNEL_PIN = 1,
    EPG_POPUP_INSTALL_PIN = 2,
    EPG_POPUP_WRONG_PIN = 3,
    EPG_POPUP_NO_MENU_WHILE_RECORDING = 4,
    EPG_POPUP_RECORDING_FAIL = 5,
    EPG_POPUP_NO_HDD = 6,
    EPG_POPUP_FORMAT_HDD = 7,
    EPG_POPUP_NO_CHANNEL_CHANGE = 8,
    EPG_POPUP_SET_TIMER = 9,
    EPG_POPUP_CLEAR_TIMER = 10,
    EPG_POPUP_TIMER_OVERLAPS = 11,
    EPG_POPUP_PAST_EVENT = 13,
    EPG_POPUP_CURRENT_EVENT = 14,
};
void epg_popup(uint8_t code);
/// Codes 4-14; 1 when one opened.
int epg_popup_message(uint8_t code);
/// The record-key step; 1 when the key was handled completely. May set `redraw` to 0x81.
uint8_t epg_record_key(uint8_t key, uint8_t *redraw);
/// Fills the 64-byte item of an event of the current line: lock, once, channel, start, end and
/// the name from the title (bytes 12-31 zero).
void epg_make_reserved_item(uint8_t *item, uint16_t channel, uint8_t lock, uint32_t start,
                            uint32_t end, const char *title);
/// The answers of the record-timer manager; `code` 0x51401-0x51406.
void epg_reserve_answer(uint32_t code, uint8_t *redraw);
/// Waits before acting on an answer, so that pop-up 9 or 10 stays readable; ms.
extern int epg_answer_delay_ms;

// ---- The extended view (guide_ext.cpp)

/// 1 when opened, 0 when a region could not be created.
int epg_ext_open(uint16_t event, uint8_t store, uint32_t line);
void epg_ext_handler();
/// 1 while the view is open.
int epg_ext_is_open();
/// The page shown and the page count; for tests.
int epg_ext_page();
int epg_ext_page_count();
/// The store index of the event shown, and the view's frame region (null while closed).
uint16_t epg_ext_shown();
Vela_Region *epg_ext_frame();
void epg_ext_draw_page(const char *title, const char *description, uint32_t start, uint32_t end,
                       uint8_t arrows, int page);
void epg_ext_draw_footer(Vela_Region *region, uint32_t start, uint32_t end, const char *title);
void epg_ext_footer_clear(Vela_Region *region);
/// The thumb's top and height in the frame region for `pages` and `page`.
void epg_ext_thumb(int pages, int page, int32_t *top, int32_t *height);
