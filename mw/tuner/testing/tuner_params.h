// For tests of the tuner manager and the front-end driver: the parameters of a tuning.
#pragma once

#include "mw/tuner/tuner.h"

namespace test
{

/// Set parameters: kHz, ksymbol/s, modulation code 0-4.
inline tuner_tp_params tuning(uint32_t frequency_khz, uint16_t symbol_rate, uint8_t modulation)
{
    tuner_tp_params p{};
    p.frequency = frequency_khz;
    p.symbolate = symbol_rate;
    p.modulation = modulation;
    p.status = TUNER_PARAMS_SET;
    return p;
}

} // namespace test
