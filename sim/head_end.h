// The head-end of a cable network described in the stream builder's format (tools/tsbuild): it
// makes each transponder's stream as it plays, from the description and the simulated time.
//
// Each transponder's contents (PAT, CAT, PMTs, NIT, SDTs, BATs, private sections, the elementary
// streams and their PCRs) are built once as a loop of the transponder's `duration`, which runs on
// with its time stamps and counters moved on at each pass (LoopedStream) from the network's start,
// simulated time 0. The TDT and TOT carry the network's clock: the description's `clock utc=` at
// the start, then running with simulated time, with each local time offset's change on its date.
// The EITs are made for the time at which they are sent and put into the loop's null packets:
// present/following of this transponder's services (`eit`) and of the others (`eit_other`), and
// the schedule (`schedule`, `schedule_other`) from the last midnight for SCHEDULE_DAYS. A
// service's events, `repeat_events` included, are a schedule that starts again after the whole
// number of days that holds it (a list of 4-hour events that runs 48 hours starts again on the
// third day), so that the guide always has a now and a next. An event's id counts on through the
// repeats (modulo 65535, from 1). A present/following table's version moves on with each new
// present event, a schedule's with each day.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/board/cable_tuner/cable_tuner.h"
#include "tools/tsbuild/network.h"

namespace sim
{

/// Days of the schedule that the EIT carries.
constexpr int SCHEDULE_DAYS = 2;

/// The network of the description, its streams made live. Files that it names are looked for in
/// `media_dir`. Throws std::runtime_error (the file and line, when one is at fault) for a
/// description that the stream builder refuses.
CableNetwork load_head_end(const std::filesystem::path &description,
                           const std::filesystem::path &media_dir);

/// The same from a description already read, for tests.
CableNetwork head_end_network(const tsbuild::Network &network,
                              const std::filesystem::path &media_dir);

/// The loop of a transponder that the head-end plays, unscrambled: without the EITs, which it
/// makes as it sends them. For tests that compare what it sends with it.
std::vector<uint8_t> head_end_clear_loop(const tsbuild::Network &network, size_t transponder,
                                         const std::filesystem::path &media_dir);

/// A service's events that run at some time in [from, to), with the schedule's repeats, in order.
std::vector<tsbuild::Event> events_between(const tsbuild::Service &service, tsbuild::Instant from,
                                           tsbuild::Instant to);

} // namespace sim
