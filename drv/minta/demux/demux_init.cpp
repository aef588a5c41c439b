// Start-up of the demultiplexer driver.
#include "drv/minta/demux/demux_init.h"

#include "drv/minta/demux/table_reception.h"
#include "drv/minta/xp/xp_init.h"

int drv_demux_init()
{
    table_reception_init();
    return xp_transport_init();
}
