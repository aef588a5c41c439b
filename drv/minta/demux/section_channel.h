// Section channels: a demultiplexer channel, its queue and its filters as a receiver of sections.
//
// The order of use: allocate the channel and its buffer, register the callbacks, set the PID,
// allocate a filter, set it, enable it, enable the channel. PID and callbacks can be set again at
// any time, and a filter can be freed, allocated and set again while the channel runs. A channel is
// never freed.
//
// `demux` is 0-2. Task level only; this layer takes no lock of its own. A result below 0 is -1 or a
// code of the demultiplexer driver.
#pragma once

#include <cstdint>

/// A channel (0-31) or a hardware filter (0-63) of one demultiplexer.
using demux_handle = int;
constexpr demux_handle DEMUX_NO_HANDLE = -1;

/// How many leading bytes of a section each filter of a channel covers; 16 for any other value.
enum demux_filter_length : uint32_t {
    DEMUX_FILTER_1_BYTE = 0,
    DEMUX_FILTER_5_BYTES = 1,
    DEMUX_FILTER_6_BYTES = 2,
    DEMUX_FILTER_10_BYTES = 3,
    DEMUX_FILTER_14_BYTES = 4,
    DEMUX_FILTER_16_BYTES = 5,
};

/// Commands for channels and, except the reset, filters.
constexpr uint32_t DEMUX_DISABLE = 0;
constexpr uint32_t DEMUX_ENABLE = 1;
constexpr uint32_t DEMUX_RESET = 2;

/// Which part of a section its channel's user wants. All 0 but the channel before the callback.
struct demux_section_header {
    uint32_t channel;
    uint32_t flag_word; ///< not 0: the section callback gets DEMUX_SECTION_FLAGGED
    /// Where to copy the part; null delivers it in place. The buffer stays the user's, and is not
    /// handed to demux_free_section_data().
    uint8_t *destination;
    uint32_t offset;
    uint32_t length; ///< 0 drops the section
    uint32_t user_word;
};

/// The section callback's flags.
constexpr uint32_t DEMUX_SECTION_CUT = 1; ///< the wanted part was cut at the section's end
constexpr uint32_t DEMUX_SECTION_FLAGGED = 2;

// Both callbacks run in the demultiplexer's task, one section at a time, and may call the driver.

/// Sees the section's first bytes: the registered minimum length, and those of the first four that
/// it has. Returning 0 disables the channel; the header is followed all the same.
using demux_header_callback = int (*)(uint16_t demux, uint32_t tag, const uint8_t *section,
                                      demux_section_header *header);
/// Gets the wanted part in one piece, and must hand it to demux_free_section_data(), now or later.
using demux_section_callback = void (*)(uint16_t demux, uint32_t tag, uint32_t flags,
                                        const uint8_t *data, uint32_t length, uint32_t user_word);

// ---- Channels

/// Takes a free channel of a type in `type_mask` with `filter_count` hardware filters. Returns the
/// channel, or -1 with nothing taken.
demux_handle demux_allocate_section_channel(uint16_t demux, uint32_t type_mask,
                                            demux_filter_length kind, int filter_count);
/// Gives the channel its queue, rounded up to 4096 bytes.
int demux_allocate_section_channel_buffer(uint16_t demux, demux_handle channel, uint32_t bytes);
/// Replaces the tag, the minimum length and the callbacks. Shorter sections are dropped. 0 or -1.
int demux_register_section_channel_notifications(uint16_t demux, demux_handle channel, uint8_t tag,
                                                 uint32_t minimum_length,
                                                 demux_header_callback on_header,
                                                 demux_section_callback on_section);
/// 0x1FFF is none. A running channel changes over at once.
void demux_set_channel_pid(uint16_t demux, demux_handle channel, uint16_t pid);
int demux_control_channel(uint16_t demux, demux_handle channel,
                          uint32_t command); /// Where demux_free_section_data() gives queue data
                                             /// back: xp_queue_free_data(), unless a test
/// points it elsewhere.
extern int (*demux_queue_release)(uint16_t xp, uint16_t channel, uint32_t address, uint32_t length);

/// Hands back what a section callback got, be it in the queue or a copy on the heap.
void demux_free_section_data(uint16_t demux, demux_handle channel, const uint8_t *data,
                             uint32_t length);

// ---- Filters

/// Takes one of the channel's filters for patterns of `size` bytes. Returns the filter, or -1 when
/// all are taken or (with a console line) `size` is above the channel's filter length.
demux_handle demux_allocate_section_filter(uint16_t demux, demux_handle channel, uint32_t size);
/// A section passes when it equals `match` in the bits of `mask`; its bytes 1 and 2 are never
/// compared. A filter that was just allocated is left disabled.
int demux_set_section_filter(uint16_t demux, demux_handle channel, demux_handle filter,
                             const uint8_t *match, const uint8_t *mask);
int demux_control_section_filter(uint16_t demux, demux_handle channel, demux_handle filter,
                                 uint32_t command);
/// The hardware filter stays with the channel. One that the channel does not own is ignored.
void demux_free_section_filter(uint16_t demux, demux_handle channel, demux_handle filter);

// ---- Inquiries, about demultiplexer 0 only

struct demux_channel_buffer {
    uint32_t type; ///< always 0
    uint32_t size; ///< of the queue, in bytes
};

/// How many more general channels with such filters can be allocated.
int demux_section_channels_available(demux_filter_length kind, uint32_t filters_per_channel);
int demux_inquire_channel_buffer(demux_handle channel, demux_channel_buffer *buffer);
/// Sections have no buffer of their own: both outputs and the result are 0.
int demux_inquire_section_buffer(demux_handle channel, uint32_t *begin, uint32_t *end);
