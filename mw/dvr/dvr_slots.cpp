// The four record slots, their lookups and the DVR manager's flags.
#include <cstring>

#include "mw/dvr/dvr.h"
#include "mw/dvr/dvr_state.h"
#include "mw/dvr/play/play.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr record_file_info FREE_SLOT{0,  REC_KIND_NONE, DVR_NO_CHANNEL, 0, DVR_NO_START,
                                     {}, DVR_NO_FILE};

} // namespace

// Free from the start, so that the views read free slots before the DVR manager runs.
record_file_info record_file[DVR_RECORD_SLOTS] = {FREE_SLOT, FREE_SLOT, FREE_SLOT, FREE_SLOT};
dvr_tables dvr;
uint8_t dvrmgr_debug;

namespace
{

record_file_info *valid(uint8_t slot)
{
    return slot < DVR_RECORD_SLOTS ? &record_file[slot] : nullptr;
}

/// The slot when it is in use (state not 0).
const record_file_info *in_use(uint8_t slot)
{
    const record_file_info *info = valid(slot);
    return info && info->state != 0 ? info : nullptr;
}

void copy_name(char *to, const char *name)
{
    std::memset(to, 0, DVR_NAME_SIZE);
    if (name)
        std::strncpy(to, name, DVR_NAME_CHARS);
}

} // namespace

void record_file_info_init(uint8_t slot)
{
    record_file_info *info = valid(slot);
    if (!info)
        return;
    if (dvrmgr_debug)
        kernel::printf("record_file_info_init(%d)\n", slot);
    info->state = 0;
    info->kind = REC_KIND_NONE;
    info->channel_index = DVR_NO_CHANNEL;
    info->duration = 0;
    info->start = DVR_NO_START;
    std::memset(info->name, 0, sizeof info->name);
    info->table_index = DVR_NO_FILE;
}

void dvr_slots_init()
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot) {
        const uint8_t debug = dvrmgr_debug;
        dvrmgr_debug = 0;
        record_file_info_init(slot);
        dvrmgr_debug = debug;
    }
    dvr.busy = 0;
    dvr.reserved_prompt = 0;
}

record_file_info *dvr_record_slot(uint8_t slot)
{
    return valid(slot);
}

uint8_t dvr_is_slot_taken(uint8_t slot)
{
    const record_file_info *info = valid(slot);
    return info && info->channel_index != DVR_NO_CHANNEL;
}

uint8_t dvr_get_record_count()
{
    uint8_t count = 0;
    for (const record_file_info &info : record_file)
        count += info.state != 0;
    return count;
}

int zel_dvr_is_recording()
{
    return dvr_get_record_count() != 0;
}

const char *dvr_get_record_info(uint8_t slot, uint8_t *state, uint8_t *kind, uint16_t *table_index,
                                uint16_t *channel, uint16_t *duration)
{
    *state = dvr_get_record_state(slot);
    *kind = dvr_get_record_kind(slot);
    *table_index = dvr_get_record_file_index(slot);
    *channel = dvr_get_record_channel(slot);
    *duration = dvr_get_record_duration(slot);
    return dvr_get_record_name(slot);
}

uint8_t dvr_get_record_state(uint8_t slot)
{
    const record_file_info *info = valid(slot);
    return info ? info->state : 0;
}

uint8_t dvr_get_record_kind(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->kind : uint8_t{REC_KIND_NONE};
}

uint16_t dvr_get_record_channel(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->channel_index : DVR_NO_CHANNEL;
}

uint32_t dvr_get_record_start_time(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->start : 0;
}

uint16_t dvr_get_record_duration(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->duration : 0;
}

uint16_t dvr_get_record_file_index(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->table_index : DVR_NO_FILE;
}

const char *dvr_get_record_name(uint8_t slot)
{
    const record_file_info *info = in_use(slot);
    return info ? info->name : nullptr;
}

void dvr_set_record_state(uint8_t slot, uint8_t v)
{
    if (record_file_info *info = valid(slot))
        info->state = v;
}

void dvr_set_record_kind(uint8_t slot, uint8_t v)
{
    if (record_file_info *info = valid(slot))
        info->kind = v;
}

void dvr_set_record_channel(uint8_t slot, uint16_t v)
{
    if (record_file_info *info = valid(slot))
        info->channel_index = v;
}

void dvr_set_record_start_time(uint8_t slot, uint32_t v)
{
    if (record_file_info *info = valid(slot))
        info->start = v;
}

void dvr_set_record_duration(uint8_t slot, uint16_t v)
{
    if (record_file_info *info = valid(slot))
        info->duration = v;
}

void dvr_set_record_file_index(uint8_t slot, uint16_t v)
{
    if (record_file_info *info = valid(slot))
        info->table_index = v;
}

void dvr_set_record_name(uint8_t slot, const char *name)
{
    if (record_file_info *info = valid(slot))
        copy_name(info->name, name);
}

uint8_t dvr_slot_of_file(uint16_t table_index)
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (record_file[slot].table_index == table_index)
            return slot;
    return DVR_NO_SLOT;
}

uint8_t dvr_slot_of_file_in_use(uint16_t table_index)
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (record_file[slot].state != 0 && record_file[slot].table_index == table_index)
            return slot;
    return DVR_NO_SLOT;
}

uint8_t dvr_slot_of_channel(uint16_t channel)
{
    for (uint8_t slot = 0; slot < DVR_RECORD_SLOTS; ++slot)
        if (record_file[slot].state != 0 && record_file[slot].channel_index == channel)
            return slot;
    return DVR_NO_SLOT;
}

uint8_t dvr_is_file_recording(uint16_t table_index)
{
    return dvr_slot_of_file_in_use(table_index) != DVR_NO_SLOT;
}

uint8_t dvr_is_channel_recording(uint16_t channel)
{
    return dvr_slot_of_channel(channel) != DVR_NO_SLOT;
}

uint16_t dvr_channel_of_file(uint16_t table_index)
{
    const uint8_t slot = dvr_slot_of_file(table_index);
    return slot == DVR_NO_SLOT ? DVR_NO_CHANNEL : record_file[slot].channel_index;
}

uint16_t dvr_file_of_channel(uint16_t channel)
{
    for (const record_file_info &info : record_file)
        if (info.channel_index == channel)
            return info.table_index;
    return DVR_NO_FILE;
}

const char *dvr_name_of_file(uint16_t table_index)
{
    const uint8_t slot = dvr_slot_of_file(table_index);
    return slot == DVR_NO_SLOT ? nullptr : record_file[slot].name;
}

uint16_t dvr_duration_of_file(uint16_t table_index)
{
    const uint8_t slot = dvr_slot_of_file(table_index);
    return slot == DVR_NO_SLOT ? 0 : record_file[slot].duration;
}

void dvr_set_channel_of_file(uint16_t table_index, uint16_t channel)
{
    for (record_file_info &info : record_file)
        if (info.table_index == table_index)
            info.channel_index = channel;
}

void dvr_set_name_of_file(uint16_t table_index, const char *name)
{
    for (record_file_info &info : record_file)
        if (info.table_index == table_index)
            copy_name(info.name, name);
}

void dvr_set_duration_of_file(uint16_t table_index, uint16_t minutes)
{
    for (record_file_info &info : record_file)
        if (info.table_index == table_index)
            info.duration = minutes;
}

void record_file_shift_index(uint16_t deleted)
{
    for (record_file_info &info : record_file)
        if (info.table_index > deleted && info.table_index < DVR_NO_FILE)
            --info.table_index;
    // The played recording moves down the list as well: its stop then names the right file.
    dvr_play_ctrl *play = zel_dvr_get_play_control();
    if (play->mode != DVR_PLAY_NONE && play->table_index > deleted &&
        play->table_index < DVR_NO_FILE)
        --play->table_index;
}

void dvr_set_busy(uint8_t v)
{
    dvr.busy = v;
}

uint8_t dvr_is_busy()
{
    return dvr.busy;
}

void dvr_set_reserved_rec_prompt(uint8_t v)
{
    dvr.reserved_prompt = v;
}

int dvr_is_reserved_rec_prompt()
{
    return dvr.reserved_prompt;
}
