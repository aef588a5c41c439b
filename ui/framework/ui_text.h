// The texts of the user interface in the four menu languages.
//
// Every text is a DVB string (ui/fonts/dvb_text.h): English plain, German in table 6 without a
// selector, Czech and Slovak with the selector 0x06 when they need Latin-2 letters.
#pragma once

#include <cstdint>

/// Ids run 0..UI_TEXT_COUNT - 1; an id that no screen uses is an empty text.
constexpr int UI_TEXT_COUNT = 1146;
/// Columns: 0 English, 1 German, 2 Czech, 3 Slovak (the order of the menu-language setting).
constexpr int UI_TEXT_LANGUAGES = 4;

/// The columns, made at build time from ui_texts.txt by tools/uitext.
extern const char *const *const ui_text_columns[UI_TEXT_LANGUAGES];

/// Makes column `language` current (English for a value above 3). Task level, UI task.
void ui_text_select_column(uint8_t language);
/// The text of an id in a given column; null for an id or column out of range.
const char *ui_text_in_column(uint8_t language, uint16_t id);

// Ids that the framework itself uses.
constexpr uint16_t TEXT_CONDITIONAL_ACCESS = 154;
constexpr uint16_t TEXT_START_RESERVED_RECORD = 223;
constexpr uint16_t TEXT_END_OF_TEXT = 259;
constexpr uint16_t TEXT_HDD_FULL = 361;
constexpr uint16_t TEXT_INITIALIZING = 387;
constexpr uint16_t TEXT_MOVING = 515;
constexpr uint16_t TEXT_NO_CI_MODULE = 551;
constexpr uint16_t TEXT_PRESS_OK = 630;
constexpr uint16_t TEXT_RESERVED_LIST_FULL = 692;
constexpr uint16_t TEXT_TUNING_FAILED_RECORDING_STOPPED = 894;
constexpr uint16_t TEXT_YES = 961;
constexpr uint16_t TEXT_NO = 547;
constexpr uint16_t TEXT_SAVE = 718;
constexpr uint16_t TEXT_DISCARD = 210;
constexpr uint16_t TEXT_RESTART = 696;
constexpr uint16_t TEXT_CUT = 175;
constexpr uint16_t TEXT_CANCEL = 95;
constexpr uint16_t TEXT_NOW = 572;
constexpr uint16_t TEXT_LATER = 423;
constexpr uint16_t TEXT_REFUSE = 675;
