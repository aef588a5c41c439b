// The descriptors of ISO/IEC 13818-1 and EN 300 468 that the lines of a description stand for.
// Each call that takes a line reads its keys, and throws Error when they are wrong or too long.
#pragma once

#include "tools/tsbuild/network.h"

namespace tsbuild
{

/// A PID that the standards leave free, other than the null PID.
uint16_t read_pid(Statement &line, std::string_view key, std::optional<uint16_t> fallback = {});

/// Appends those of the `descriptor` and `ca` lines below `parent`.
void add_raw_descriptors(Statement &parent, Descriptors &descriptors);
void add_ca_descriptors(Statement &parent, Descriptors &descriptors);

Descriptor raw_descriptor(Statement &line);
Descriptor network_name_descriptor(Statement &line);
Descriptor bouquet_name_descriptor(Statement &line);
Descriptor service_descriptor(Statement &line, uint8_t service_type);
Descriptor language_descriptor(Statement &line);
/// The subtitling descriptor of the `entry` lines below a `subtitle` line.
Descriptor subtitling_descriptor(Statement &line);
/// The teletext descriptor of the `entry` lines below a `teletext` line.
Descriptor teletext_descriptor(Statement &line);
Descriptor local_time_offset_descriptor(Statement &line, Instant now);
/// The short event descriptor, and extended ones when the event has details.
Descriptors event_descriptors(Statement &line);

Descriptor cable_delivery_descriptor(const Transponder &transponder);
/// As many as the services need.
Descriptors service_list_descriptors(const std::vector<const Service *> &services);

} // namespace tsbuild
