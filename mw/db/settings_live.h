// The live values of the settings, for the modules of mw/db that own some of them.
#pragma once

#include "mw/db/eeprom_blocks.h"

/// What the getters return. It is laid out like the block, but may differ from the block's mirror.
/// The tables' counts are not kept here: see db_counts.
extern settings_block settings_live;

/// Writes a range of the block's mirror to the EEPROM. 0 or -1.
int settings_write_field(uint16_t offset, uint16_t length);
/// Sets the live values from the mirror.
void settings_unpack();
/// Gives the few reserved fields that restart at every load their live values.
void settings_reset_volatile_fields();

/// Sets the live value and the mirror, and writes the field to the EEPROM.
template <typename Word>
void settings_store(db_field<settings_block, Word> field, uint32_t value)
{
    settings_live.set(field, value);
    db_eeprom.settings.set(field, value);
    settings_write_field(field.offset, sizeof(Word));
}
