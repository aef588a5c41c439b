// What the lower Common Interface stack calls in the layers above it: the CA PMT supervision, the
// MMI store and the CA system list.
#pragma once

#include <cstdint>

/// One tick of the CA PMT supervision; ci_timer, each pass.
void ci_ca_pmt_supervise();
/// Forgets the stored module menu or list.
void ci_mmi_store_clear();
/// Called when both slots' modules have given their application information.
void ci_dual_module_hook();
