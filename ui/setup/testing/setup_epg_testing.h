// The programme guide's store for the set-up screens' tests. Its header and the UI framework's
// both name the SI event notice, so the store is reached through this file's own functions.
#pragma once

namespace setup_testing
{

/// Starts the store and saves one schedule event; 0, or the save's failure.
int store_guide_event();
/// The schedule events in the store.
int guide_events();

} // namespace setup_testing
