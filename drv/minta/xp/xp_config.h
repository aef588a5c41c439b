// The transport configuration of each demultiplexer core. Calls for a core outside 0-2 do nothing.
#pragma once

#include <cstdint>

#include "drv/minta/xp/xp_defs.h"

constexpr int XP_CONFIG_WORDS = 2;

// The fields of word 0.
constexpr uint32_t XP_CONFIG_DE = 1u << 31;    ///< descrambling enabled
constexpr uint32_t XP_CONFIG_VPU = 1u << 30;   ///< video unloader enabled
constexpr uint32_t XP_CONFIG_APU = 1u << 29;   ///< audio unloader enabled
constexpr uint32_t XP_CONFIG_TSTOE = 1u << 28; ///< stream time-out enable
constexpr uint32_t XP_CONFIG_TSCP = 1u << 27;  ///< clock polarity
constexpr uint32_t XP_CONFIG_TSDP = 1u << 26;  ///< data polarity
constexpr uint32_t XP_CONFIG_TSSP = 1u << 25;  ///< packet start polarity
constexpr uint32_t XP_CONFIG_TSEP = 1u << 24;  ///< data error polarity
constexpr uint32_t XP_CONFIG_TSVP = 1u << 23;  ///< data enable polarity
constexpr uint32_t XP_CONFIG_TSSM = 1u << 22;  ///< packet start mode
constexpr uint32_t XP_CONFIG_SYNCD = 3u << 20; ///< sync lost bytes
constexpr uint32_t XP_CONFIG_BB = 1u << 19;    ///< byte/bit data mode
constexpr uint32_t XP_CONFIG_SYNCL = 7u << 16; ///< sync lock bytes
constexpr uint32_t XP_CONFIG_VED = 1u << 15;   ///< video error disable
constexpr uint32_t XP_CONFIG_MWE = 1u << 14;   ///< match word enable
constexpr uint32_t XP_CONFIG_SA = 1u << 13;    ///< section alignment
constexpr uint32_t XP_CONFIG_ATSED = 1u << 12; ///< audio stream error disable
constexpr uint32_t XP_CONFIG_ATBD = 1u << 11;  ///< audio time base disable
constexpr uint32_t XP_CONFIG_ACCD = 1u << 10;  ///< audio continuity check disable
constexpr uint32_t XP_CONFIG_VTSED = 1u << 9;  ///< video stream error disable
constexpr uint32_t XP_CONFIG_VTBD = 1u << 8;   ///< video time base disable
constexpr uint32_t XP_CONFIG_VCCD = 1u << 7;   ///< video continuity check disable
constexpr uint32_t XP_CONFIG_INSEL = 3u << 5;  ///< transport input select; kept, never applied
constexpr uint32_t XP_CONFIG_SBE = 1u << 4;    ///< sync bypass enable
constexpr uint32_t XP_CONFIG_PBE = 1u << 3;    ///< parser bypass enable
constexpr uint32_t XP_CONFIG_SE = 1u << 2;     ///< transport sync enable
constexpr uint32_t XP_CONFIG_SDOP = 1u << 1;   ///< sync disable on bounds

// The fields of word 1: the packet thresholds of the queues, audio and video.
constexpr uint32_t XP_CONFIG_QPT = 15u << 28;
constexpr uint32_t XP_CONFIG_APT = 15u << 24;
constexpr uint32_t XP_CONFIG_VPT = 15u << 20;

/// Whoever changes a word here calls xp_dcr_set_config() afterwards.
extern uint32_t xp_config[XP_CORE_COUNT][XP_CONFIG_WORDS];

/// Writes the configuration into the core's registers; PCR capture stays as it is.
void xp_dcr_set_config(uint16_t xp);

void xp_get_config(uint16_t xp, uint32_t words[XP_CONFIG_WORDS]);
/// Replaces the configuration and applies it.
void xp_set_config(uint16_t xp, const uint32_t words[XP_CONFIG_WORDS]);

/// Stop and resume the core's input, leaving the stored configuration as it is.
void xp_sync_disable(uint16_t xp);
void xp_sync_enable(uint16_t xp);
