// The state of the software download, which the loader reads from the EEPROM after a restart.
//
// Getters read the mirror and skip a null output. Setters write through: task level, no result.
#pragma once

#include <cstdint>

/// The version of this build's software: high byte major, low byte minor.
constexpr uint16_t OTA_SW_VERSION = 0x0100;

/// The version of the software the receiver runs: OTA_SW_VERSION until start-up finds an image
/// that an update wrote (ota_image_note_own_version), then the version stored with that image.
/// The list view's start forces the stored version words to it.
uint16_t ota_own_sw_version();
void ota_set_own_sw_version(uint16_t version);

void ota_get_info(uint16_t *boot_version, uint16_t *ota_version, uint16_t *sw_version,
                  uint16_t *data_version, uint32_t *transaction_id, uint8_t *write_flag,
                  uint8_t *command_flag, uint8_t *jump_flag, uint8_t *return_value, uint16_t *pid);

uint16_t ota_get_sw_version();
void ota_set_sw_version(uint16_t version);
uint16_t ota_get_sw_version2();
void ota_set_sw_version2(uint16_t version);
uint8_t ota_get_return_value();
void ota_set_return_value(uint8_t value);
uint8_t ota_get_flag21();
void ota_set_flag21(uint8_t value);
void ota_set_write_flag(uint8_t value);
void ota_set_command_flag(uint8_t value);
void ota_set_jump_flag(uint8_t value);
void ota_set_pid(uint16_t pid);

/// The transponders that may carry the download: slots 0-2; another slot does nothing.
/// Frequencies are in kHz, the symbol rate in kS/s.
void ota_get_tp_info(uint8_t slot, uint8_t *sat, uint32_t *frequency, uint32_t *if_frequency,
                     uint16_t *symbol_rate, uint8_t *polarisation, uint8_t *modulation);
/// The slot keeps its FEC type and its 12 V flag: `lnb_12v` is not used.
void ota_set_tp_info(uint8_t slot, uint8_t sat, uint32_t frequency, uint16_t symbol_rate,
                     uint8_t polarisation, uint8_t modulation, uint32_t if_frequency, uint8_t tuner,
                     uint8_t lnb_skew, uint8_t lnb_power, uint8_t lnb_13_18v, uint8_t lnb_22k,
                     uint8_t lnb_12v, uint8_t diseqc_index, uint8_t band);
/// Stores the database's transponder with these identifiers in slots 0 and 2 and returns its
/// index; 0xFFFF, and no change, when there is none.
uint16_t ota_set_tp_from_si(uint16_t ts_id, uint16_t original_network_id);
/// Whether the database's transponder is the one in slot 2.
bool ota_is_third_tp(uint16_t tp);
