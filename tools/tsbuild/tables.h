// The sections of each table, encoded by libdvbpsi and corrected where it departs from EN 300 468.
#pragma once

#include "tools/tsbuild/network.h"

namespace tsbuild
{

using Sections = std::vector<Bytes>;

Sections pat_sections(const Network &network, const Transponder &transponder);
/// None when the transponder has no CA system.
Sections cat_sections(const Transponder &transponder);
Sections pmt_sections(const Service &service);
Sections nit_sections(const Network &network);
Sections sdt_sections(const Network &network, const Transponder &transponder, bool actual);
Sections bat_sections(const Network &network, const Bouquet &bouquet);

/// Sections 0 and 1, each with its event or empty, as at the network's clock. None when the service
/// has no events.
Sections eit_present_following_sections(const Network &network, const Transponder &transponder,
                                        const Service &service, bool actual);
/// The same as at `now`.
Sections eit_present_following_sections(const Network &network, const Transponder &transponder,
                                        const Service &service, bool actual, Instant now);
/// The events from the last midnight on, in segments of three hours. Throws Error when those of a
/// segment need more than its eight sections.
Sections eit_schedule_sections(const Network &network, const Transponder &transponder,
                               const Service &service, bool actual);
/// The same from the midnight before `now`.
Sections eit_schedule_sections(const Network &network, const Transponder &transponder,
                               const Service &service, bool actual, Instant now);

Bytes tdt_section(Instant now);
Bytes tot_section(const Network &network, Instant now);

} // namespace tsbuild
