// The state of the software download.
#include "mw/db/ota_block.h"

#include "mw/db/eeprom_blocks.h"
#include "mw/db/lookup.h"
#include "mw/db/tables.h"

namespace
{

// Keeps the state of the software download in `db_eeprom.ota`, the mirror of an EEPROM block.
// Getters read the mirror alone. A setter of one field goes through `store`, which changes the
// mirror and then writes that field's bytes, while `ota_set_tp_info` changes a whole slot and
// saves the block once. `ota_set_tp_from_si` fills slots from the transponder table, and
// `ota_is_third_tp` compares a table record with a slot. The receiver's own version is a plain
// variable in RAM, apart from the version words in the block.
constexpr uint8_t FIRST_SLOT = 0;
constexpr uint8_t THIRD_SLOT = 2;

// A reference, not a copy, so a change to the mirror made elsewhere is seen here at once.
ota_info_block &block = db_eeprom.ota;
uint16_t own_sw_version = OTA_SW_VERSION;

// The mirror has to be set first, because the write call is given only an offset and a length, not
// the value. The length is that of the whole word, even for a field of fewer bits. `Word` is
// deduced from both arguments, so a value of another width than the field does not compile.
template <typename Word>
void store(db_field<ota_info_block, Word> field, Word value)
{
    block.set(field, value);
    ota_block_write_field(field.offset, sizeof(Word));
}

} // namespace

void ota_get_info(uint16_t *boot_version, uint16_t *ota_version, uint16_t *sw_version,
                  uint16_t *data_version, uint32_t *transaction_id, uint8_t *write_flag,
                  uint8_t *command_flag, uint8_t *jump_flag, uint8_t *return_value, uint16_t *pid)
{
    db_output(boot_version, block.get(ota_field::BOOT_VERSION));
    db_output(ota_version, block.get(ota_field::OTA_VERSION));
    db_output(sw_version, block.get(ota_field::SW_VERSION));
    db_output(data_version, block.get(ota_field::DATA_VERSION));
    db_output(transaction_id, block.get(ota_field::TRANSACTION_ID));
    db_output(write_flag, block.get(ota_field::WRITE_FLAG));
    db_output(command_flag, block.get(ota_field::COMMAND_FLAG));
    db_output(jump_flag, block.get(ota_field::JUMP_FLAG));
    db_output(return_value, block.get(ota_field::RETURN_VALUE));
    db_output(pid, block.get(ota_field::PID));
}

uint16_t ota_own_sw_version()
{
    return own_sw_version;
}

// Changes the RAM value only; the version words in the EEPROM need their own setters.
void ota_set_own_sw_version(uint16_t version)
{
    own_sw_version = version;
}

uint16_t ota_get_sw_version()
{
    return block.get(ota_field::SW_VERSION);
}

void ota_set_sw_version(uint16_t version)
{
    store(ota_field::SW_VERSION, version);
}

uint16_t ota_get_sw_version2()
{
    return block.get(ota_field::SW_VERSION_2);
}

// Independent of `ota_set_sw_version`: a caller that wants both words to agree has to set both.
void ota_set_sw_version2(uint16_t version)
{
    store(ota_field::SW_VERSION_2, version);
}

uint8_t ota_get_return_value()
{
    return block.get(ota_field::RETURN_VALUE);
}

void ota_set_return_value(uint8_t value)
{
    store(ota_field::RETURN_VALUE, value);
}

uint8_t ota_get_flag21()
{
    return block.get(ota_field::FLAG_21);
}

void ota_set_flag21(uint8_t value)
{
    store(ota_field::FLAG_21, value);
}

void ota_set_write_flag(uint8_t value)
{
    store(ota_field::WRITE_FLAG, value);
}

void ota_set_command_flag(uint8_t value)
{
    store(ota_field::COMMAND_FLAG, value);
}

void ota_set_jump_flag(uint8_t value)
{
    store(ota_field::JUMP_FLAG, value);
}

void ota_set_pid(uint16_t pid)
{
    store(ota_field::PID, pid);
}

void ota_get_tp_info(uint8_t slot, uint8_t *sat, uint32_t *frequency, uint32_t *if_frequency,
                     uint16_t *symbol_rate, uint8_t *polarisation, uint8_t *modulation)
{
    // An invalid slot leaves the outputs untouched, so the caller must not read them unless it set
    // them before.
    if (slot >= OTA_SLOTS)
        return;
    const ota_field::slot_fields &fields = ota_field::SLOT[slot];
    db_output(sat, block.get(fields.sat));
    db_output(frequency, block.get(fields.frequency));
    db_output(if_frequency, block.get(fields.if_frequency));
    db_output(symbol_rate, block.get(fields.symbol_rate));
    db_output(polarisation, block.get(fields.polarisation));
    db_output(modulation, block.get(fields.modulation));
}

void ota_set_tp_info(uint8_t slot, uint8_t sat, uint32_t frequency, uint16_t symbol_rate,
                     uint8_t polarisation, uint8_t modulation, uint32_t if_frequency, uint8_t tuner,
                     uint8_t lnb_skew, uint8_t lnb_power, uint8_t lnb_13_18v, uint8_t lnb_22k,
                     uint8_t, uint8_t diseqc_index, uint8_t band)
{
    if (slot >= OTA_SLOTS)
        return;
    const ota_field::slot_fields &fields = ota_field::SLOT[slot];
    block.set(fields.sat, sat);
    block.set(fields.frequency, frequency);
    block.set(fields.symbol_rate, symbol_rate);
    block.set(fields.polarisation, polarisation);
    block.set(fields.modulation, modulation);
    block.set(fields.if_frequency, if_frequency);
    block.set(fields.tuner, tuner);
    block.set(fields.lnb_skew, lnb_skew);
    block.set(fields.lnb_power, lnb_power);
    block.set(fields.lnb_13_18v, lnb_13_18v);
    block.set(fields.lnb_22k, lnb_22k);
    block.set(fields.diseqc_index, diseqc_index);
    // The band has a field table of its own, indexed by the same slot, and is not part of
    // `slot_fields`.
    block.set(ota_field::BAND[slot], band);
    // The setters above touch only the mirror; this one save stores them all, instead of one write
    // for each field.
    ota_block_save();
}

uint16_t ota_set_tp_from_si(uint16_t ts_id, uint16_t original_network_id)
{
    const uint16_t tp = db_find_tp_by_ts_id(ts_id, original_network_id);
    if (tp == DB_NONE)
        return DB_NONE;
    const db_tp_rec rec = db_tables.tps[tp];
    // Slot 1 keeps what it had. Each pass saves the block, so one call makes two saves.
    for (const uint8_t slot : {FIRST_SLOT, THIRD_SLOT}) {
        // The nine zeros are the IF frequency, the tuner, the LNB and DiSEqC values and the band,
        // so none of those that are stored survives from an earlier use of the slot.
        ota_set_tp_info(slot, rec.get(db_tp::SAT), rec.get(db_tp::FREQUENCY),
                        rec.get(db_tp::SYMBOL_RATE), rec.get(db_tp::POLARISATION),
                        rec.get(db_tp::MODULATION), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    return tp;
}

bool ota_is_third_tp(uint16_t tp)
{
    // Guards the table access below, and so turns away a DB_NONE from a failed search. It does not
    // ask whether the record is valid.
    if (tp >= DB_TP_CAPACITY)
        return false;
    const db_tp_rec &rec = db_tables.tps[tp];
    const ota_field::slot_fields &fields = ota_field::SLOT[THIRD_SLOT];
    // Only the five values that `ota_set_tp_from_si` takes from the table are compared; tuner, LNB
    // and band settings make no difference.
    return rec.get(db_tp::SAT) == block.get(fields.sat) &&
           rec.get(db_tp::FREQUENCY) == block.get(fields.frequency) &&
           rec.get(db_tp::SYMBOL_RATE) == block.get(fields.symbol_rate) &&
           rec.get(db_tp::POLARISATION) == block.get(fields.polarisation) &&
           rec.get(db_tp::MODULATION) == block.get(fields.modulation);
}
