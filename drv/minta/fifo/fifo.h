// Driver of the playback FIFO, which feeds a transport stream from memory into the input TSS0.
//
// The FIFO-empty interrupt copies the caller's buffer, one chunk each time. The caller routes TSS0
// to the FIFO and releases its reset (gpio.h) once, and then for each buffer:
//  1. calls drv_fifo_reset_counters() and sets drv_fifo_buffer and drv_fifo_length;
//  2. takes the transfer semaphore;
//  3. sets the busy flag and calls drv_fifo_int_disable(), or with nothing to send gives the
//     semaphore back;
//  4. to wait for the end: if the busy flag is set, takes the semaphore and gives it back.
// Step 1 must not be taken while a transfer runs. Task level, unless a call says otherwise.
#pragma once

#include <cstdint>

/// The FIFO's data port: one byte, on bank 3 of the external bus.
constexpr uint32_t FIFO_DATA_PORT = 0xF4000000;
/// The most that one interrupt sends: 21 transport packets.
constexpr uint32_t FIFO_CHUNK_BYTES = 21 * 188;

/// The data of the next transfer and its length in bytes. The driver does not look into them.
extern const uint8_t *drv_fifo_buffer;
extern uint32_t drv_fifo_length;

/// Creates the transfer semaphore and connects the interrupt; 0, or -1 and a console line. Run
/// again, it keeps the semaphore, frees it and aborts a running transfer.
int drv_fifo_init();

/// Clears the interrupt count and goes back to the start of the buffer.
void drv_fifo_reset_counters();
/// Interrupts served since then. Any level.
uint32_t drv_fifo_get_int_count();

/// The busy flag: the caller sets it to 1, the end of the transfer clears it. Any level.
void drv_fifo_set_busy(uint8_t busy);
uint8_t drv_fifo_get_busy();

/// Takes the transfer semaphore within `ms` (-1 for ever); 0, or -1 and a console line.
int drv_fifo_wait_semaphore(int ms);
/// Frees the transfer semaphore. Any level.
void drv_fifo_signal_semaphore();

/// Starts or resumes the flow, in spite of its name: the interrupt becomes level-triggered and
/// fires whenever the FIFO is empty.
void drv_fifo_int_disable(int ignored = 0);
/// Stops the flow after the chunk that is in the FIFO. Any level.
void drv_fifo_int_set_edge();

/// Ends the transfer, in spite of its name: empties the FIFO, stops the flow, frees the semaphore
/// and clears the busy flag. Harmless when no transfer runs.
void drv_fifo_start();

/// Writes the buffer's next chunk into the FIFO; false when all of it has been sent. Any level.
bool drv_fifo_send_chunk();

/// The console's "fifo" command; `arguments` is the text after that word and its blanks.
void fifo_test_cmd(const char *arguments);
