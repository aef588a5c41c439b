// The demultiplexer driver's calls into the SI manager.
#include "drv/minta/demux/demux_dispatch.h"

#include "mw/si/si.h"

uint8_t demux_eit_capture_mode()
{
    return si_get_eit_capture_mode();
}
