// The reserved-recording list "Record Timer Setting" and its editor, the form in which a timer
// recording is added or changed. The list shows the screen's own copy of the record-timer
// manager's list, ten to a page; every change is a request to the manager, whose answer refreshes
// the copy. UI task only; nothing is locked.
#pragma once

#include <cstdint>

#include "mw/rec_timer/rec_timer.h"
#include "ui/vela/vela.h"

struct ui_init_list;
struct Vela_List;

constexpr int REC_TIMER_ROWS = 10;

/// Values of rec_timer_list_mode.
enum : uint8_t {
    REC_TIMER_BROWSE = 0,
    REC_TIMER_EDITING = 1,
    REC_TIMER_ADDING = 2,
    REC_TIMER_MARKING = 3,
};

/// The screen's copy of the reserved list, taken whenever the list is filled for opening; every
/// row, colour and action refers to it.
extern uint8_t rec_timer_list_copy[RR_LIST_BYTES];
/// The entry in row 0: a multiple of 10, or 121 after an addition to a list of 128.
extern int32_t rec_timer_page_start;
extern uint8_t rec_timer_list_mode;
/// One mark per entry: 1 keep, 0 delete.
extern uint8_t rec_timer_delete_marks[RR_MAX_ITEMS];

// ---- The list

/// Event 132 fills a page from a fresh copy of the manager's list; 128 refills it from the copy
/// and copies the rows into the list's row objects.
void rec_timer_list_fill(ui_init_list *list, uint8_t event);
/// 0 the focus moved on the page, 1 the page changed (the caller refills it), 255 no focus.
int rec_timer_list_focus_up(Vela_List *list);
int rec_timer_list_focus_down(Vela_List *list);
void rec_timer_legend_create();
void rec_timer_legend_delete(Vela_Region_Chain *chain);
void rec_timer_legend_draw();
void rec_timer_toggle_mark(int entry);
/// 0 confirms the deletion of the marked entries; 1 cancels it, every mark back to 1.
void rec_timer_delete_marked(int cancel);
void rec_timer_list_exit_hook(Vela_Region_Chain *chain);
void rec_timer_list_draw_hook();
/// Refills the page at rec_timer_page_start from a fresh copy, focuses `focus` (255 keeps the
/// fill's focus), redraws the legend and the ten rows and updates the screen.
void rec_timer_list_refresh(int focus);
/// The local date and minute as MJD << 16 | minute, or 0xFFFF when the local time is not known
/// (no entry then counts as running).
uint32_t rec_timer_now();

// ---- The editor

/// Kinds of the editor's rows.
enum rec_timer_field_kind : uint8_t {
    RT_FIELD_CHANNEL = 0,
    RT_FIELD_START_DATE = 1,
    RT_FIELD_START_TIME = 2,
    RT_FIELD_DURATION = 3,
    RT_FIELD_STOP_TIME = 4,
    RT_FIELD_TYPE = 5,
    RT_FIELD_LOCK = 6,
    RT_FIELD_FILE_NAME = 7,
    RT_FIELD_STORE = 8,
};

/// The editor's form.
struct rec_timer_edit_record {
    uint8_t digits_active;
    uint8_t digit_count; ///< digits typed after the first
    uint16_t channel_number;
    uint16_t typed_time; ///< hhmm
    uint16_t typed_duration;
    int32_t focus;
    uint8_t kinds[9];
    uint8_t row_count;
    uint16_t current_channel;
    uint16_t channel;
    uint8_t start_year, start_month, start_day, start_hour, start_minute; ///< year since 2000
    uint8_t stop_year, stop_month, stop_day, stop_hour, stop_minute;
    uint8_t repeat; ///< RR_ONCE ... RR_WEEKENDS
    uint8_t lock;
    uint16_t duration;
    char name[RR_NAME_BYTES];
    uint8_t last_key;
};
extern rec_timer_edit_record rec_timer_edit_form;

/// Key 46 opens the editor for the focused entry, 47 for a new one.
void rec_timer_edit_open(uint8_t key);
/// Mode 1 edit, 2 add: loads the form and fills every row.
void rec_timer_edit_fill(uint8_t mode);
void rec_timer_edit_set_row(uint8_t kind, int row, uint8_t event);
void rec_timer_edit_handler();
/// 128 redraw every row, 129 the focused row.
int rec_timer_edit_digit(int row, uint8_t digit);
void rec_timer_edit_apply_time_digits();
/// 128, 129 or 255 (nothing to redraw).
int rec_timer_edit_key_left(uint8_t kind, int row);
int rec_timer_edit_key_right(uint8_t kind, int row);
void rec_timer_edit_store();
/// Back flag cleared, mini menu closed, the list handler current again.
void rec_timer_edit_close();
/// Carries minute, hour, day and month on, one step each, one after another. The year counts
/// from 2000.
void rec_timer_normalize_datetime(uint8_t *year, uint8_t *month, uint8_t *day, uint8_t *hour,
                                  uint8_t *minute);
/// The weekday of a date, 0 Sunday ... 6 Saturday (year since 2000).
int rec_timer_weekday(int year, int month, int day);
