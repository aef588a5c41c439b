// What the receptions of all tables share; private to them.
#pragma once

#include <cstdint>

#include "drv/minta/demux/section_channel.h"
#include "drv/minta/xp/xp_defs.h"

/// Of every table that does not say otherwise.
constexpr uint8_t TABLE_TAG = 8;
constexpr uint32_t TABLE_FILTER_SIZE = 6;
constexpr uint32_t TABLE_QUEUE_BYTES = 4096;
/// The header callbacks read three bytes, but no section starts within four of its queue's end.
constexpr uint32_t TABLE_MINIMUM_LENGTH = 1;

/// The match and mask bytes of a filter; as it is made, it passes everything.
struct section_pattern {
    static constexpr uint32_t MAX_SIZE = 10;

    uint8_t match[MAX_SIZE] = {};
    uint8_t mask[MAX_SIZE] = {};
};

section_pattern table_id_pattern(uint8_t table_id, uint8_t mask = 0xFF);
/// The table id, and `count` section bytes from byte 3 on.
section_pattern extension_pattern(uint8_t table_id, const uint8_t *bytes, uint32_t count);

/// Prints the line and returns -1.
[[gnu::format(printf, 1, 2)]] int reception_error(const char *format, ...);

/// Asks for the whole section; returns a header callback's "accepted".
int accept_whole_section(const uint8_t *section, demux_section_header *header);
/// Calls the callback of the table API's request, if it has one.
void forward_section(int request_slot, uint16_t demux, uint32_t tag, const uint8_t *data,
                     uint32_t length);

// ---- The tables with one channel each: all but PAT and PMT

/// How a table's channel is made, and what its messages call the table.
struct table_description {
    const char *function; ///< start_<function>_reception()
    const char *channel_word;
    const char *queue_word;
    const char *word; ///< in all other messages
    /// Null for none; a %d in it is the channel.
    const char *stop_message;
    uint32_t queue_bytes;
    demux_header_callback on_header;
    demux_section_callback on_section;
    demux_filter_length filter_kind = DEMUX_FILTER_6_BYTES;
    int filter_count = 1;
};

struct table_reception_record {
    uint16_t pid = XP_PID_NONE;
    uint16_t demux = 0; ///< of the channel
    demux_handle channel = DEMUX_NO_HANDLE;
    demux_handle filter = DEMUX_NO_HANDLE;
    bool has_queue = false;
};

// Each of these returns 0, or -1 after the table's message.

/// Gives the table a channel unless it has one, which must then be on `demux`.
int table_allocate_channel(const table_description &table, table_reception_record &record,
                           uint16_t demux);
/// Registers the callbacks with the tag, and gives the channel a queue unless it has one.
int table_connect_channel(const table_description &table, table_reception_record &record,
                          uint8_t tag);
/// Both, with TABLE_TAG, as far as earlier starts have not got.
int table_open_channel(const table_description &table, table_reception_record &record,
                       uint16_t demux);
/// Takes a filter of the channel into `*filter`; `suffix` follows "filter" in the message.
int table_allocate_filter(const table_description &table, const table_reception_record &record,
                          uint32_t size, demux_handle *filter, const char *suffix = "");
/// `word` names the filter in the messages.
int table_load_filter(const char *word, const table_reception_record &record, demux_handle filter,
                      const uint8_t *match, const uint8_t *mask);
int table_enable_filter(const char *word, const table_reception_record &record,
                        demux_handle filter);
int table_enable_channel(const table_description &table, const table_reception_record &record);
/// Does nothing when the table has no channel yet.
int table_disable_channel(const table_description &table, const table_reception_record &record,
                          uint16_t demux);

/// A header callback's work: the whole section if it is of the table's channel, else a rejection.
int table_accept_section(const table_reception_record &record, const uint8_t *section,
                         demux_section_header *header);
