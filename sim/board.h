// The simulated receiver: every model of the chip and the board, wired together.
#pragma once

#include <filesystem>

#include "platform/board/avsw/av_switch.h"
#include "platform/board/cable_tuner/cable_tuner.h"
#include "platform/board/eeprom/eeprom.h"
#include "platform/board/fifo/playback_fifo.h"
#include "platform/board/flash/nor_flash.h"
#include "platform/board/front/front_panel.h"
#include "platform/board/ts_router/ts_router.h"
#include "platform/chip/control/chip_control.h"
#include "platform/chip/denc/video_encoders.h"
#include "platform/chip/display/display.h"
#include "platform/chip/dma/dma.h"
#include "platform/chip/ebiu/external_bus.h"
#include "platform/chip/gpio/gpio.h"
#include "platform/chip/gpt/gpt.h"
#include "platform/chip/i2c/i2c_master.h"
#include "platform/chip/uart/uart.h"
#include "platform/chip/uic/uic.h"
#include "platform/chip/video/video_decoder.h"
#include "platform/chip/xp/xp.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/fixed_memory.h"
#include "platform/cpu/processor.h"
#include "platform/kernel/system.h"

namespace sim
{

struct BoardConfig {
    /// The folder of the persistent images. Empty: blank images that live in memory only.
    std::filesystem::path state_dir;
    /// The simulated time at which main power comes on.
    Time start_time = 0;
    /// The front panel as the last boot left it, or as at a cold start.
    FrontPanel::State front{};
    /// What the cable carries; none: no carrier at all.
    CableNetwork network = {};
    CableTuner::Variant tuner_variant = CableTuner::Variant::V1;
};

/// One board lives for one boot, and a process has one board at a time.
/// The constructor throws when an image is damaged or memory cannot be mapped.
struct Board {
    explicit Board(const BoardConfig &config = {});

    /// The bytes that a device reaches at a range of addresses: in the chip's memory or in one
    /// block of the kernel heap. Null anywhere else.
    uint8_t *device_memory(uint32_t address, uint32_t size);

    // The chip.
    FixedMemory sdram; ///< 16 MB at 0x80000000 (cached) and 0xA0000000 (uncached)
    Clock clock;
    Bus bus;
    Processor cpu;
    Uic uic;
    ChipControl control;
    ExternalBus external_bus;
    Dma dma;
    Gpio gpio;
    Gpt gpt;
    I2cMaster i2c0;
    I2cMaster i2c1; ///< with the EEPROM and the A/V switch on its bus
    Uart uart0;     ///< the console
    Uart uart1;     ///< the link to the front panel
    Xp xp;
    VideoDecoder video;
    VideoEncoders encoders;
    Display display; ///< what the TV shows

    // The board's devices.
    const CableNetwork network;
    Eeprom eeprom;
    NorFlash flash;
    AvSwitch av_switch;
    FrontPanel front;
    TsRouter ts_router;
    CableTuner tuner_a; ///< on I2C master 1
    CableTuner tuner_b; ///< on I2C master 0
    PlaybackFifo fifo;

    // Last, so that its tasks are gone before any model is.
    Kernel kernel;
};

} // namespace sim
