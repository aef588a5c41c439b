// What the audio driver's files share, and its calls into the layers above it.
#pragma once

#include <cstdint>

/// One microcode set: an instruction and a data image, lengths in 16-bit units (1: absent).
struct mpeg_a_microcode_set {
    const uint16_t *instructions;
    uint32_t instruction_length;
    const uint16_t *data;
    uint32_t data_length;
};
/// Sets 1 ("DVD"), 2 ("Standard") and 3 ("MP3").
const mpeg_a_microcode_set *mpeg_a_microcode(unsigned set);

/// The three clip buffers, aligned by mpeg_a_init.
struct mpeg_a_clip_buffer {
    uint32_t address;
    uint32_t size;
};
extern mpeg_a_clip_buffer mpeg_a_clip_buffers[3];

uint32_t mpeg_a_reg(uint32_t number);
void mpeg_a_set_reg(uint32_t number, uint32_t value);
/// Read-modify-write with external interrupts masked.
void mpeg_a_change_reg(uint32_t number, uint32_t clear, uint32_t set);

// Upward calls (system/mpeg_a_dispatch.cpp).
int mpeg_a_user_mute_on();
void mpeg_a_reload_stc();
void mpeg_a_pcr_notify_on();
