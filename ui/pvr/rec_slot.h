// What the recording screens read of a record slot.
#pragma once

#include <cstdint>

/// The record bucket of a slot: the lowest of the bits 2 to 5 of its resource mask, less 2; -1
/// when none is set.
int rec_slot_bucket(uint8_t slot);
