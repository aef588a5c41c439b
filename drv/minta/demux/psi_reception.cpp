// The reception of the PAT and of the PMTs, live and on the recording demultiplexers.
//
// A channel is recorded as soon as it is allocated, and a start completes what a failed one left
// undone, so that failures lose no channel.
#include "drv/minta/demux/table_reception.h"

#include <algorithm>
#include <iterator>

#include "drv/common/util/endian.h"
#include "drv/minta/demux/table_channel.h"
#include "drv/minta/demux/table_request.h"
#include "drv/minta/xp/xp_channel.h"
#include "platform/kernel/kernel.h"

namespace
{

constexpr uint16_t PID_PAT = 0x0000;
constexpr uint8_t TABLE_ID_PAT = 0x00;
constexpr uint8_t TABLE_ID_PMT = 0x02;

constexpr uint32_t PMT_QUEUE_BYTES = 12288;
constexpr uint8_t LIVE_PMT_COUNT = 16;
constexpr uint8_t RECORDING_PMT_COUNT = 4;
constexpr uint16_t LIVE_PROGRAM_GROWTH = 10;

/// Why a step failed; a failed live PMT start prints the number.
enum setup_result {
    SETUP_DONE = 0,
    SETUP_NO_ENTRY = -1,
    SETUP_NONE_AVAILABLE = -2,
    SETUP_NO_CHANNEL = -3,
    SETUP_NO_QUEUE = -4,
    SETUP_NOT_REGISTERED = -5,
    SETUP_DUPLICATE_PROGRAM = -6,
    SETUP_NO_MEMORY = -7,
    SETUP_NO_FILTER = -8,
    SETUP_FILTER_NOT_SET = -9,
    SETUP_FILTER_NOT_ENABLED = -10,
};

struct psi_channel {
    demux_handle handle = DEMUX_NO_HANDLE;
    bool has_queue = false;

    bool exists() const { return handle != DEMUX_NO_HANDLE; }
};

struct pat_record {
    psi_channel channel;
    demux_handle filter = DEMUX_NO_HANDLE;
    section_pattern pattern;
};

/// One program of a PMT channel.
struct drv_demux_pmt_slot {
    demux_handle channel = DEMUX_NO_HANDLE;
    demux_handle filter = DEMUX_NO_HANDLE;
    section_pattern pattern;
    uint16_t program_number = 0;
};

struct pmt_channel_entry {
    bool active = false;
    psi_channel channel;
    uint16_t pid = 0;
    uint16_t capacity = 0;
    uint16_t count = 0;
    drv_demux_pmt_slot *programs = nullptr; ///< on the heap
};

pat_record pats[XP_CORE_COUNT];
pmt_channel_entry live_pmts[LIVE_PMT_COUNT];
pmt_channel_entry recording_pmts[RECORDING_PMT_COUNT];

// ---- Delivery

int pat_header_notify(uint16_t, uint32_t, const uint8_t *section, demux_section_header *header)
{
    return accept_whole_section(section, header);
}

void pat_section_notify(uint16_t demux, uint32_t tag, uint32_t, const uint8_t *data,
                        uint32_t length, uint32_t)
{
    forward_section(REQUEST_PAT + demux, demux, tag, data, length);
    demux_free_section_data(demux, pats[demux].channel.handle, data, length);
}

template <typename Predicate>
pmt_channel_entry *find_live_pmt(Predicate wanted)
{
    pmt_channel_entry *entry = std::ranges::find_if(live_pmts, wanted);
    return entry == std::end(live_pmts) ? nullptr : entry;
}

int pmt_header_notify(uint16_t demux, uint32_t tag, const uint8_t *section,
                      demux_section_header *header)
{
    const pmt_channel_entry *entry;
    if (demux == XP_LIVE_CORE) {
        const auto channel = static_cast<demux_handle>(header->channel);
        entry = find_live_pmt([&](const auto &live) { return live.channel.handle == channel; });
        if (!entry) {
            kernel::printf("pmt_header_notify:  can't find channel, chid=%d\r\n", channel);
            return 1;
        }
    } else if (demux < XP_CORE_COUNT && tag < RECORDING_PMT_COUNT) {
        entry = &recording_pmts[tag];
    } else {
        return 0;
    }
    header->user_word = reinterpret_cast<uintptr_t>(entry->programs);
    return accept_whole_section(section, header);
}

void pmt_section_notify(uint16_t demux, uint32_t tag, uint32_t, const uint8_t *data,
                        uint32_t length, uint32_t user_word)
{
    const demux_handle channel = reinterpret_cast<const drv_demux_pmt_slot *>(user_word)->channel;
    if (const int request = pmt_request_slot(demux, tag); request != NO_REQUEST)
        forward_section(request, demux, tag, data, length);
    else
        kernel::printf("pmt index error \n");
    demux_free_section_data(demux, channel, data, length);
}

// ---- The steps of a start. Each prints why it failed.

setup_result failed(setup_result result, const char *what)
{
    kernel::printf("Error, %s\r\n", what);
    return result;
}

/// Allocates the channel and its queue, as far as it lacks them.
setup_result provide_channel(uint16_t demux, psi_channel &channel, uint32_t type,
                             uint32_t queue_bytes, const char *allocation_failure)
{
    if (!channel.exists()) {
        if (demux == XP_LIVE_CORE && demux_section_channels_available(DEMUX_FILTER_6_BYTES, 1) < 1)
            return failed(SETUP_NONE_AVAILABLE, "no channels available");
        channel.handle = demux_allocate_section_channel(demux, type, DEMUX_FILTER_6_BYTES, 1);
        if (!channel.exists())
            return failed(SETUP_NO_CHANNEL, allocation_failure);
    }
    if (!channel.has_queue &&
        demux_allocate_section_channel_buffer(demux, channel.handle, queue_bytes) != 0)
        return failed(SETUP_NO_QUEUE, "demux_allocate_section_channel_buffer()");
    channel.has_queue = true;
    return SETUP_DONE;
}

setup_result provide_pmt_channel(uint16_t demux, pmt_channel_entry &entry, uint32_t type)
{
    return provide_channel(demux, entry.channel, type, PMT_QUEUE_BYTES,
                           "IBM_demux_allocate_section_channel() failed");
}

/// Disables the channel for a new start, if there is one.
bool pause_channel(uint16_t demux, const psi_channel &channel)
{
    if (!channel.exists() || demux_control_channel(demux, channel.handle, DEMUX_DISABLE) == 0)
        return true;
    kernel::printf("Error, demux_control_channel 1(%x, DEMUX_DISABLE)\r\n, chid", channel.handle);
    return false;
}

setup_result register_callbacks(uint16_t demux, const psi_channel &channel, uint8_t tag,
                                demux_header_callback on_header, demux_section_callback on_section)
{
    if (demux_register_section_channel_notifications(
            demux, channel.handle, tag, TABLE_MINIMUM_LENGTH, on_header, on_section) != 0)
        return failed(SETUP_NOT_REGISTERED, "demux_register_section_channel_notifications()");
    return SETUP_DONE;
}

/// Allocates the filter unless there is one, sets it and enables it.
setup_result load_filter(uint16_t demux, demux_handle channel, demux_handle &filter,
                         const section_pattern &pattern,
                         const char *allocation_failure = "demux_allocate_section_filter1()")
{
    if (filter == DEMUX_NO_HANDLE)
        filter = demux_allocate_section_filter(demux, channel, TABLE_FILTER_SIZE);
    if (filter == DEMUX_NO_HANDLE)
        return failed(SETUP_NO_FILTER, allocation_failure);
    if (demux_set_section_filter(demux, channel, filter, pattern.match, pattern.mask) != 0)
        return failed(SETUP_FILTER_NOT_SET, "demux_set_section_filter()");
    if (demux_control_section_filter(demux, channel, filter, DEMUX_ENABLE) != 0)
        return failed(SETUP_FILTER_NOT_ENABLED, "demux_control_section_filter()");
    return SETUP_DONE;
}

void release_filter(uint16_t demux, demux_handle channel, demux_handle &filter)
{
    if (filter != DEMUX_NO_HANDLE)
        demux_free_section_filter(demux, channel, filter);
    filter = DEMUX_NO_HANDLE;
}

// ---- The programs of a PMT channel

/// Fills in the record after the entry's counted programs, first adding `growth` if there is none.
/// Null when the heap is exhausted.
drv_demux_pmt_slot *next_program(pmt_channel_entry &entry, uint16_t growth, uint16_t program_number,
                                 uint16_t match_program)
{
    if (entry.count == entry.capacity) {
        auto *grown = static_cast<drv_demux_pmt_slot *>(
            kernel::calloc(entry.capacity + growth, sizeof(drv_demux_pmt_slot)));
        if (!grown) {
            failed(SETUP_NO_MEMORY, "realloc() failed");
            return nullptr;
        }
        std::fill_n(std::copy_n(entry.programs, entry.capacity, grown), growth,
                    drv_demux_pmt_slot());
        kernel::free(entry.programs);
        entry.programs = grown;
        entry.capacity += growth;
    }

    uint8_t number[sizeof program_number];
    put_be16(number, program_number);
    drv_demux_pmt_slot &program = entry.programs[entry.count];
    program.channel = entry.channel.handle;
    program.pattern = extension_pattern(TABLE_ID_PMT, number, match_program ? sizeof number : 0);
    program.program_number = program_number;
    return &program;
}

void release_programs(uint16_t demux, pmt_channel_entry &entry)
{
    for (uint16_t i = 0; i < entry.capacity; ++i)
        release_filter(demux, entry.channel.handle, entry.programs[i].filter);
    entry.count = 0;
}

void activate(uint16_t demux, pmt_channel_entry &entry, uint16_t pid)
{
    if (entry.active)
        return;
    demux_set_channel_pid(demux, entry.channel.handle, pid);
    entry.pid = pid;
    entry.active = true;
}

setup_result add_pmt_program_filter(uint16_t pid, uint16_t program_number, uint16_t match_program)
{
    pmt_channel_entry *entry = find_live_pmt([&](const auto &live) {
        return live.channel.exists() && (!live.active || live.pid == pid);
    });
    if (entry && entry->active && !match_program)
        return SETUP_DONE; // its filter passes every PMT on the PID
    if (!entry)
        entry = find_live_pmt([](const auto &live) { return !live.channel.exists(); });
    if (!entry)
        return failed(SETUP_NO_ENTRY, "no more channels available for PMT channel acquisition");

    if (!entry->active) {
        setup_result result = provide_pmt_channel(XP_LIVE_CORE, *entry, XP_TYPE_GENERAL);
        if (result == SETUP_DONE) {
            result = register_callbacks(XP_LIVE_CORE, entry->channel, TABLE_TAG, pmt_header_notify,
                                        pmt_section_notify);
        }
        if (result != SETUP_DONE)
            return result;
    }
    if (std::any_of(entry->programs, entry->programs + entry->count, [&](const auto &program) {
            return program.program_number == program_number;
        })) {
        kernel::printf("Error, programNumber already exists, programNumber=%02x\r\n",
                       program_number);
        return SETUP_DUPLICATE_PROGRAM;
    }

    drv_demux_pmt_slot *program =
        next_program(*entry, LIVE_PROGRAM_GROWTH, program_number, match_program);
    if (!program)
        return SETUP_NO_MEMORY;
    const setup_result result = load_filter(XP_LIVE_CORE, program->channel, program->filter,
                                            program->pattern, "demux_allocate_section_filter2()");
    if (result != SETUP_DONE)
        return result;
    ++entry->count;
    activate(XP_LIVE_CORE, *entry, pid);
    return SETUP_DONE;
}

bool is_recording_slot(uint16_t demux, uint8_t slot)
{
    return demux != XP_LIVE_CORE && pmt_request_slot(demux, slot) != NO_REQUEST;
}

} // namespace

void table_reception_init()
{
    std::ranges::fill(pats, pat_record());
    std::ranges::fill(live_pmts, pmt_channel_entry());
    std::ranges::fill(recording_pmts, pmt_channel_entry());
}

int start_pat_reception(uint16_t demux, uint8_t tag)
{
    if (demux >= XP_CORE_COUNT)
        return reception_error("invalid demux num\n");
    pat_record &pat = pats[demux];
    pat.pattern = table_id_pattern(TABLE_ID_PAT);
    const uint32_t type = demux == XP_LIVE_CORE ? XP_TYPE_GENERAL : XP_TYPE_RECORD_PAT;
    if (!pause_channel(demux, pat.channel) ||
        provide_channel(demux, pat.channel, type, TABLE_QUEUE_BYTES,
                        "demux_allocate_section_channel() failed") != SETUP_DONE ||
        load_filter(demux, pat.channel.handle, pat.filter, pat.pattern) != SETUP_DONE)
        return -1;
    demux_set_channel_pid(demux, pat.channel.handle, PID_PAT);
    if (register_callbacks(demux, pat.channel, tag, pat_header_notify, pat_section_notify) !=
        SETUP_DONE)
        return -1;

    if (const int result = demux_control_channel(demux, pat.channel.handle, DEMUX_ENABLE);
        result != 0) {
        return reception_error(
            "Error #%d, demux_control_channel() : start_pat_reception(): demux=%d, chid=%d\r\n",
            result, demux, pat.channel.handle);
    }
    return 0;
}

int stop_pat_reception(uint16_t demux)
{
    if (demux >= XP_CORE_COUNT)
        return -1;
    pat_record &pat = pats[demux];
    if (!pat.channel.exists())
        return 0;
    if (demux_control_channel(demux, pat.channel.handle, DEMUX_DISABLE) != 0)
        return reception_error("Error disabling PAT channel\r\n");
    release_filter(demux, pat.channel.handle, pat.filter);
    return 0;
}

int start_pmt_reception(const uint16_t *pids, const uint16_t *program_numbers, uint8_t count,
                        uint16_t match_program)
{
    count = std::min(count, LIVE_PMT_COUNT);
    stop_pmt_reception(XP_LIVE_CORE);

    for (int i = 0; i < count; ++i) {
        if (program_numbers[i] == 0)
            continue;
        const setup_result result =
            add_pmt_program_filter(pids[i], program_numbers[i], match_program);
        if (result != SETUP_DONE) {
            return reception_error("error start_pmt_reception, %d %d, 0x%04x, 0x%04x\n", result, i,
                                   pids[i], program_numbers[i]);
        }
    }

    // Only the active ones: a spare channel still has its last PID, which it would block, and no
    // stop would disable it again.
    for (const pmt_channel_entry &entry : live_pmts) {
        if (!entry.active)
            continue;
        const int result = demux_control_channel(XP_LIVE_CORE, entry.channel.handle, DEMUX_ENABLE);
        if (result == XP_ERR_PID_IN_USE)
            return -1;
        if (result != 0) {
            return reception_error(
                "Error, demux_control_channel : start_pmt_reception()(0x%x / 0x%x, DEMUX_ENABLE) %d \r\n",
                entry.channel.handle, count, result);
        }
    }
    return 0;
}

int stop_pmt_reception(uint16_t)
{
    for (int i = 0; i < LIVE_PMT_COUNT; ++i) {
        pmt_channel_entry &entry = live_pmts[i];
        if (!entry.active)
            continue;
        entry.active = false;
        if (demux_control_channel(XP_LIVE_CORE, entry.channel.handle, DEMUX_DISABLE) == 0) {
            release_programs(XP_LIVE_CORE, entry);
        } else {
            kernel::printf("Error, demux_control_channel() : stop_pmt_reception() %d %d\r\n", i,
                           entry.channel.handle);
        }
    }
    return 0;
}

int hdd_start_pmt_reception(uint16_t demux, uint8_t slot, uint16_t pid, uint16_t program_number,
                            uint8_t, uint16_t match_program)
{
    if (!is_recording_slot(demux, slot))
        return -1;
    hdd_stop_pmt_reception(demux, slot);

    pmt_channel_entry &entry = recording_pmts[slot];
    const uint32_t type = slot % 2 == 0 ? XP_TYPE_RECORD_PMT_EVEN : XP_TYPE_RECORD_PMT_ODD;
    if (!pause_channel(demux, entry.channel) ||
        provide_pmt_channel(demux, entry, type) != SETUP_DONE)
        return -1;
    // The one program is never counted, so each start gets the same record.
    drv_demux_pmt_slot *program = next_program(entry, 1, program_number, match_program);
    if (!program ||
        load_filter(demux, program->channel, program->filter, program->pattern) != SETUP_DONE ||
        register_callbacks(demux, entry.channel, slot, pmt_header_notify, pmt_section_notify) !=
            SETUP_DONE)
        return -1;
    activate(demux, entry, pid);

    if (demux_control_channel(demux, entry.channel.handle, DEMUX_ENABLE) != 0) {
        return reception_error(
            "Error, demux_control_channel() : hdd_start_pmt_reception() (%d)\r\n",
            entry.channel.handle);
    }
    return 0;
}

int hdd_stop_pmt_reception(uint16_t demux, uint8_t slot)
{
    if (!is_recording_slot(demux, slot))
        return -1;
    pmt_channel_entry &entry = recording_pmts[slot];
    if (!entry.channel.exists())
        return 0;
    entry.active = false;
    if (demux_control_channel(demux, entry.channel.handle, DEMUX_DISABLE) != 0)
        return -1;
    release_programs(demux, entry);
    return 0;
}
