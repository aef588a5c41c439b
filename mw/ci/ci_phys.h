// The Common Interface physical layer: the task ci_physic and the driver below it, which finds
// modules in both slots, resets them, has the CIS checked, negotiates the buffer size and moves
// data through the command interface (EN 50221, PC Card implementation). It polls; there is no
// interrupt path. Everything here runs in ci_physic, except ci_phys_request_reinit().
//
// Primitives (ci_layer_msg):
//   0x12 (to link)   0x11 module ready    slot (4-5), status 1 (6), buffer size (8-9)
//   0x12             0x12 module removed  slot
//   0x12             0x13 data received   slot, length (6-7), heap pointer (8-11)
//   0x12             0x15 send done       slot
//   0x21 (from link) 0x13 data to send    slot, length (6-7), heap pointer (8-11)
//   0x21             0x14 re-initialise   slot: the module stopped answering
#pragma once

#include <cstdint>

constexpr uint8_t CI_PH_MODULE_READY = 0x11;
constexpr uint8_t CI_PH_MODULE_REMOVED = 0x12;
constexpr uint8_t CI_PH_DATA = 0x13;
constexpr uint8_t CI_PH_REINIT = 0x14;
constexpr uint8_t CI_PH_SEND_DONE = 0x15;

/// The host's largest buffer, and what is offered back to a module that offers more.
constexpr uint16_t CI_HOST_BUFFER_SIZE = 256;
constexpr int CI_PHYS_EVENT_BYTES = 267;

// Results of the driver's module operations.
constexpr int CI_PHYS_OK = 0;
constexpr int CI_PHYS_FAILED = 1;
constexpr int CI_PHYS_BUSY = 2;
constexpr int CI_PHYS_NO_DATA = 3;
constexpr int CI_PHYS_WRITE_ERROR = 4;

// Events of a poll pass.
constexpr int CI_PHYS_EVENT_READY = 1;
constexpr int CI_PHYS_EVENT_DATA = 2;
constexpr int CI_PHYS_EVENT_REMOVED = 4;

/// 2, or -1 without scratch buffer or slot ids: both modules absent, slot ids 1 and 2 taken.
int ci_phys_drv_init();
/// Frees the scratch buffer and every pending read, and releases both slot ids.
void ci_phys_drv_shutdown();
/// One pass over the modules, at most one event (1 ready, 2 data, 4 removed; 0 nothing), written
/// into `event` (CI_PHYS_EVENT_BYTES) with its length.
int ci_phys_drv_poll(uint8_t *event, uint16_t *length);
/// Writes one LPDU, retrying a busy module 200 times 10 ms apart. 0, or -1.
int ci_phys_drv_send(uint16_t slot, const uint8_t *data, uint16_t length);
/// Has the module treated as removed at its next read and then initialised again, without a new
/// insertion notice (as a forced re-initialisation). Any task.
void ci_phys_request_reinit(uint16_t slot);
