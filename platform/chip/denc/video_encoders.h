// Model of the chip's two video encoders, DENC0 and DENC1.
//
// Modelled: their registers, and what DENC0 sends to the TV: the standard (480 lines when "Control
// 1" bits 24-27 are 0, else 576), colour bars while bits 4-7 select them, and no signal while all
// of its output bits 8-13 are set. DENC1 feeds the VCR socket, which no model watches. "TTX
// request" (0x13A) reads the field being sent (fields.h) in bit 28 over what was written to its
// other bits. Not modelled: the analogue signal itself, levels, closed captions and SECAM; the
// teletext lines themselves come from the video decoder's VBI buffers (video_decoder.h).
//
// Open points: at power-on "Control 1" has the output bits 8-13 set, so the TV shows black until
// the driver sets the encoder up; every other register is 0. Every register reads back what was
// written; bits 4-7 values other than the colour bars send the composed picture.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/bus.h"
#include "platform/core/clock.h"

namespace sim
{

class VideoEncoders : DcrDevice
{
public:
    enum class Signal { None, ColourBars, Picture };

    VideoEncoders(Bus &bus, const Clock &clock);

    /// What the TV socket carries now.
    Signal signal() const;
    /// Lines of the TV standard: 480 or 576.
    unsigned lines() const;

private:
    uint32_t dcr_read(uint32_t number) override;
    void dcr_write(uint32_t number, uint32_t value) override;
    uint32_t *reg(uint32_t number);

    Bus &bus_;
    const Clock &clock_;
    std::array<uint32_t, 15> denc0_{0x3F00};
    std::array<uint32_t, 19> denc1_{};
};

} // namespace sim
