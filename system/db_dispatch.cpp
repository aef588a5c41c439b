// The database's calls into the user interface: the texts of the list view's rows.
#include "mw/db/db_dispatch.h"

#include "ui/framework/ui.h"

const char *db_ui_text(uint16_t id)
{
    return ui_text_table(id);
}
