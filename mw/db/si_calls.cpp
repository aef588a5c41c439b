// The database's calls into the SI manager.
#include "mw/db/si_calls.h"

#include "mw/si/si.h"

db_si_ops db_si = {si_get_video_count, si_get_video_pid, si_get_audio_count, si_get_audio_pid,
                   si_get_nit_tp_info};
