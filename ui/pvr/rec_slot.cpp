// What the recording screens read of a record slot.
#include "ui/pvr/rec_slot.h"

#include "mw/dvr/dvr_mgr.h"

int rec_slot_bucket(uint8_t slot)
{
    const uint16_t mask = dvr_get_rec_resource_status(slot);
    for (int bit = 2; bit <= 5; ++bit)
        if (mask & (1u << bit))
            return bit - 2;
    return -1;
}
