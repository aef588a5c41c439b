// The simulated receiver: every model of the chip and the board, wired together.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/board/avsw/av_switch.h"
#include "platform/board/cable_tuner/cable_tuner.h"
#include "platform/board/cam/ci_slots.h"
#include "platform/board/disk/ata_disk.h"
#include "platform/board/eeprom/eeprom.h"
#include "platform/board/fifo/playback_fifo.h"
#include "platform/board/flash/nor_flash.h"
#include "platform/board/front/front_panel.h"
#include "platform/board/ts_router/ts_router.h"
#include "platform/board/usb/usb_device.h"
#include "platform/chip/audio/audio_decoder.h"
#include "platform/chip/control/chip_control.h"
#include "platform/chip/denc/video_encoders.h"
#include "platform/chip/display/display.h"
#include "platform/chip/dma/dma.h"
#include "platform/chip/ebiu/external_bus.h"
#include "platform/chip/gpio/gpio.h"
#include "platform/chip/gpt/gpt.h"
#include "platform/chip/i2c/i2c_master.h"
#include "platform/chip/ide/ide.h"
#include "platform/chip/pvr/pvr_dma.h"
#include "platform/chip/uart/uart.h"
#include "platform/chip/uic/uic.h"
#include "platform/chip/video/video_decoder.h"
#include "platform/chip/xp/xp.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/disk_image.h"
#include "platform/core/fixed_memory.h"
#include "platform/cpu/processor.h"
#include "platform/kernel/system.h"

namespace sim
{

/// The devices on the IDE cable.
struct DiskConfig {
    enum class Device { None, Ata, Atapi };
    /// 80 GB.
    static constexpr uint64_t DEFAULT_SECTORS = 156'301'488;

    Device master = Device::None;
    Device slave = Device::None;
    /// The size of an image that is created: "disk.img" (master) or "disk1.img" (slave) in the
    /// state folder, in memory without one. An existing image keeps its size.
    uint64_t new_sectors = DEFAULT_SECTORS;
    Time spin_up = AtaDisk::DEFAULT_SPIN_UP;
    /// Faults of the ATA disks.
    bool stuck_after_reset = false;
    bool huge_identify = false;
    std::vector<std::pair<uint64_t, uint64_t>> bad_sectors{}; ///< first, count
};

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
    DiskConfig disk{};
    /// The way to the Common Interface modules: the direct slot or the CI controller.
    enum class CiInterface { DirectSlot, Controller };
    CiInterface ci = CiInterface::DirectSlot;
    /// Whether the USB device controller is fitted.
    bool usb = true;
    /// The processor version register, which tells the chip's revision.
    uint32_t processor_version = 0x41810952;
    /// The video decoder decodes every picture as it comes, not only those someone looks at.
    bool decode_all = false;
};

/// One board lives for one boot, and a process has one board at a time.
/// The constructor throws when an image is damaged or memory cannot be mapped.
struct Board {
    explicit Board(const BoardConfig &config = {});

    /// The bytes that a device reaches at a range of addresses: in the chip's memory or in one
    /// block of the kernel heap. Null anywhere else.
    uint8_t *device_memory(uint32_t address, uint32_t size);
    /// The first ATA disk on the cable, or null.
    AtaDisk *disk();
    /// Puts what the disk images gather into their files, so that a reader of a file sees every
    /// write: when the processor has stopped.
    void flush_disks();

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
    AudioDecoder audio;
    PvrDma pvr; ///< into the demultiplexers' input 3
    VideoEncoders encoders;
    Display display; ///< what the TV shows
    Ide ide;

    // The board's devices.
    const CableNetwork network;
    Eeprom eeprom;
    NorFlash flash;
    AvSwitch av_switch;
    FrontPanel front;
    TsRouter ts_router;
    std::unique_ptr<CiSlots> ci; ///< the direct slot, or the CI controller on I2C master 0
    CableTuner tuner_a;          ///< on I2C master 1
    CableTuner tuner_b;          ///< on I2C master 0
    PlaybackFifo fifo;
    std::unique_ptr<UsbDeviceController> usb;              ///< null when not fitted
    std::array<std::unique_ptr<DiskImage>, 2> disk_images; ///< of ATA disks, by position
    std::array<std::unique_ptr<AtaDevice>, 2> ide_devices;

    // Last, so that its tasks are gone before any model is.
    Kernel kernel;
};

} // namespace sim
