// The current language column of the UI texts.
#include "ui/framework/ui_text.h"

#include "ui/framework/ui.h"

namespace
{

const char *const *current_column = ui_text_columns[0];

} // namespace

void ui_text_select_column(uint8_t language)
{
    current_column = ui_text_columns[language < UI_TEXT_LANGUAGES ? language : 0];
}

const char *ui_text_in_column(uint8_t language, uint16_t id)
{
    if (language >= UI_TEXT_LANGUAGES || id >= UI_TEXT_COUNT)
        return nullptr;
    return ui_text_columns[language][id];
}

const char *ui_text_table(uint16_t id)
{
    return id < UI_TEXT_COUNT ? current_column[id] : nullptr;
}
