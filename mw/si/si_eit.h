// EIT parsing: the transponder of a section, the event descriptors, the capture switches.
#pragma once

#include <cstdint>

#include "mw/epg/epg.h"

/// 1: EIT sections are skipped unparsed.
extern uint32_t eit_parse_off;
/// The descriptor and language traces.
extern uint32_t eit_descriptor_print;

/// The transponder index of a section's events, 0xFFFF to drop it. Remembers its last answers
/// per table kind while the capture mode is 1.
uint16_t si_eit_resolve_tp(uint8_t table_id, uint16_t original_network_id,
                           uint16_t transport_stream_id, uint16_t tp);
/// `matched` and `first_language` (4 bytes) are the event's language state, shared by its short
/// and extended event descriptors.
void parse_short_event_descriptor(const uint8_t *descriptor, eit_event_info *event, bool *matched,
                                  uint8_t *first_language);
void parse_extended_event_descriptor(const uint8_t *descriptor, eit_event_info *event,
                                     bool *matched, uint8_t *first_language);
void parse_parental_rating_descriptor(const uint8_t *descriptor, eit_event_info *event);
void parse_content_descriptor(const uint8_t *descriptor, eit_event_info *event);
