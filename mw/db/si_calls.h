// What the database asks of the SI manager: the streams of a programme and the NIT's transponders.
// It calls the SI manager through this table, which a test may point elsewhere.
#pragma once

#include <cstdint>

struct db_si_ops {
    int (*video_count)(uint16_t index);
    uint16_t (*video_pid)(uint16_t index, int i);
    int (*audio_count)(uint16_t index);
    uint16_t (*audio_pid)(uint16_t index, int i);
    int (*nit_tp_info)(int index, uint32_t *frequency_khz, uint8_t *polarisation,
                       uint16_t *symbol_rate, uint8_t *fec_inner, uint8_t *modulation);
};
extern db_si_ops db_si;
