// The demultiplexer driver's calls into the SI manager.
#include "drv/minta/demux/demux_dispatch.h"

#include "mw/si/si.h"

demux_si_ops demux_si = {si_get_eit_capture_mode};

uint8_t demux_eit_capture_mode()
{
    return demux_si.eit_capture_mode();
}
