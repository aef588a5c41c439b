// Demultiplexer 0's playback side: the PVR DMA that feeds its input 3 (the PVR buffer) from the
// play buffers, and the playback FIFO's transfers into TSS0. One PVR transfer at a time, its end
// signalled by the DMA interrupt.
#pragma once

#include <cstdint>

/// Once: connects and enables the PVR DMA's end interrupt and creates the PVR semaphore; 0, or -1.
int pvr_dma_int_install();
/// The end interrupt: frees the running transfer's semaphore.
void pvr_dma_int_handler(uint32_t parameter);

/// Feeds demultiplexer 0 from the PVR buffer (its input saved), turns the DMA on and stops PCR
/// recovery: played streams have no clock of their own.
void pvr_input_select();
/// Back to the saved input: DMA off (a running transfer abandoned and its semaphore freed), PCR
/// recovery with the live STC offset, and the playback FIFO restarted.
void pvr_input_restore();

/// 1 while demultiplexer 0 is fed from the PVR buffer (a playback of the disk owns it and the
/// decoders), else 0: the live path then leaves them alone.
int pvr_input_selected();

/// Starts a transfer of `length` bytes at `data` into demultiplexer 0, once the one before has
/// ended. 0; -1 when demultiplexer 0 is not fed from the PVR buffer or address or length is not a
/// multiple of 4; -2 when the semaphore cannot be taken. A length of 0 starts nothing.
int pvr_transfer(const uint8_t *data, uint32_t length);
/// Waits for the running transfer's end; 0, or -1 with a console line.
int pvr_transfer_wait();

/// Takes the playback FIFO's semaphore and with a length starts the transfer the caller set up in
/// drv_fifo_buffer / drv_fifo_length (drv/minta/fifo/fifo.h), else gives it back; 0, or -1.
int fifo_transfer(uint32_t length);
/// Waits for the running FIFO transfer's end; 0, or -1.
int fifo_transfer_wait();

/// Plays the audio of demultiplexer 0 from another PID.
void bucket_change_audio_pid(uint16_t pid);

/// The FIFO test's record queue of `bucket` on its demultiplexer (`demux` must be that one): as a
/// recording's, but its data go on to the playback FIFO (demultiplexer 2) or the PVR DMA
/// (demultiplexer 1). 0 or 255.
uint8_t demux_rec_test_bucket_init(uint8_t demux, uint8_t bucket);
void bucket_test_rpi_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t status);
void bucket_test_int_notify(uint16_t demux, uint16_t channel, uint32_t bucket, uint32_t status);
