// The set-up screens' way to the programme guide's store. Its header and the UI manager's both
// name the SI event notice, so this file includes the guide's header alone.
#include "mw/epg/epg.h"

namespace setup_list
{

void clear_epg()
{
    epg_clear_database();
}

} // namespace setup_list
