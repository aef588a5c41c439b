// The recorded share of a recording's planned duration.
#include "ui/pvr/rec_percent.h"

int rec_percent(uint32_t seconds, uint16_t minutes)
{
    if (minutes == 0)
        return 0;
    const uint32_t percent = seconds * 100u / (60u * minutes);
    return percent > 100 ? 100 : static_cast<int>(percent);
}
