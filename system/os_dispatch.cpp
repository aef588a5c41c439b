// The OS layer's calls into the board: the interrupt controller and the processor's time base.
#include "drv/common/os/os.h"
#include "drv/minta/sys/sys.h"
#include "drv/minta/sys/timebase.h"

os_board_ops os_board = {sys_uic_set_level, sys_uic_mask_level, sys_read_timebase, sys_elapsed_ms};
