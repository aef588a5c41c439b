// Model of the two video encoders.
#include "platform/chip/denc/video_encoders.h"

#include "platform/chip/video/fields.h"
#include "platform/chip_regs/denc.h"

namespace sim
{

VideoEncoders::VideoEncoders(Bus &bus, const Clock &clock) : bus_(bus), clock_(clock)
{
    bus.map_dcr(DENC0_DCR_FIRST, DENC0_DCR_COUNT, *this);
    bus.map_dcr(DENC1_DCR_FIRST, DENC1_DCR_COUNT, *this);
}

VideoEncoders::Signal VideoEncoders::signal() const
{
    const uint32_t control = denc0_[DENC_CONTROL1];
    // One clear output bit is enough for a signal, hence the comparison with the whole mask.
    // Tested first, so power-down wins over colour bars.
    if ((control & DENC_CONTROL1_POWER_DOWN) == DENC_CONTROL1_POWER_DOWN)
        return Signal::None;
    if ((control >> DENC_CONTROL1_SOURCE_SHIFT & DENC_CONTROL1_SOURCE) == DENC_SOURCE_COLOUR_BARS)
        return Signal::ColourBars;
    return Signal::Picture;
}

unsigned VideoEncoders::lines() const
{
    // The initial 0x3F00 has a standard field of 0 and so gives 480.
    return (denc0_[DENC_CONTROL1] >> DENC_CONTROL1_STANDARD_SHIFT & DENC_CONTROL1_STANDARD) == 0
               ? 480
               : 576;
}

// Finds the storage behind a DCR number for both reads and writes; null means that neither encoder
// has it, and the callers must check.
uint32_t *VideoEncoders::reg(uint32_t number)
{
    if (number >= DENC0_DCR_FIRST && number < DENC0_DCR_FIRST + DENC0_DCR_COUNT)
        return &denc0_[number - DENC0_DCR_FIRST];
    if (number >= DENC1_DCR_FIRST && number < DENC1_DCR_FIRST + DENC1_DCR_COUNT)
        return &denc1_[number - DENC1_DCR_FIRST];
    return nullptr;
}

uint32_t VideoEncoders::dcr_read(uint32_t number)
{
    uint32_t *value = reg(number);
    if (!value) {
        bus_.guest_error("video encoder: read of DCR 0x%03x", number);
        return 0;
    }
    // Replaces the three-bit field in the returned value only: the register keeps what was written
    // there, but a reader sees the current field instead.
    if (number == DENC0_DCR_FIRST + DENC_TTX_REQUEST)
        return (*value & ~(7u << DENC_TTX_FIELD_SHIFT)) | field_at(clock_.now())
                                                              << DENC_TTX_FIELD_SHIFT;
    return *value;
}

void VideoEncoders::dcr_write(uint32_t number, uint32_t value)
{
    // A write to a number without a register is reported and dropped.
    if (uint32_t *target = reg(number))
        *target = value;
    else
        bus_.guest_error("video encoder: write of DCR 0x%03x", number);
}

} // namespace sim
