// The wiring of the simulated receiver.
#include "sim/board.h"

#include "drv/minta/uart/uart.h"
#include "platform/board/pins.h"
#include "platform/chip_regs/i2c.h"
#include "platform/chip_regs/ide.h"
#include "platform/chip_regs/uart.h"
#include "platform/chip_regs/usb.h"

namespace sim
{

namespace
{

// Builds the simulated machine and wires its models together. The initializer list makes the
// models in member order, handing each the clock, bus, interrupt line or stream input it needs;
// the constructor's body then makes the links that need finished objects, and fits the optional
// devices that the configuration asks for. Devices that move data by themselves call back into
// device_memory(), which turns a guest address range into host bytes. The kernel is made last and
// sends its console text to the first UART.
constexpr uint32_t SDRAM_SIZE = 16 << 20;
constexpr uint32_t SDRAM_CACHED = 0x80000000;
constexpr uint32_t SDRAM_UNCACHED = 0xA0000000;
constexpr uint32_t SDRAM_WINDOW_BIT = 0x20000000;

} // namespace

// One member to a line, in the order of the header.
// clang-format off
Board::Board(const BoardConfig &config)
    : sdram(SDRAM_SIZE, {SDRAM_CACHED, SDRAM_UNCACHED}, FixedMemory::Access::ReadWrite),
      clock(config.start_time),
      cpu(clock, bus),
      uic(bus, cpu),
      control(bus),
      external_bus(bus),
      dma(bus),
      gpio(bus),
      gpt(clock, bus, uic.line(Gpt::INT_LEVEL)),
      i2c0(clock, bus, I2C0_BASE),
      i2c1(clock, bus, I2C1_BASE),
      uart0(clock, bus, UART0_BASE, uic.line(UART0_INT_LEVEL),
            [this] { return control.serial_clock_hz(); }, Uart::FlowControl::On),
      uart1(clock, bus, UART1_BASE, uic.line(UART1_INT_LEVEL),
            [this] { return control.serial_clock_hz(); }, Uart::FlowControl::Off),
      xp(clock, bus, uic.line(Xp::INT_LEVEL),
         [this](uint32_t address, uint32_t size) { return device_memory(address, size); }),
      video(clock, bus, uic.line(VideoDecoder::INT_LEVEL),
            [this](uint32_t address, uint32_t size) { return device_memory(address, size); },
            [this](Time when) {
                // Joins the two parts of the reading into one count: the high part moves up one
                // bit and bit 9 of the low part becomes the lowest bit. A high part of 5 with a
                // low part of 0x200 gives 11. The audio decoder's clock below is formed the same
                // way, so both decoders work on one time scale.
                const XpSystemClock::Reading stc = xp.system_clock(when);
                return uint64_t(stc.high) << 1 | (stc.low >> 9 & 1);
            },
            config.decode_all),
      audio(clock, bus, uic.line(AudioDecoder::INT_LEVEL),
            [this](uint32_t address, uint32_t size) { return device_memory(address, size); },
            [this](Time when) {
                const XpSystemClock::Reading stc = xp.system_clock(when);
                return uint64_t(stc.high) << 1 | (stc.low >> 9 & 1);
            }),
      pvr(clock, bus, uic.line(PvrDma::INT_LEVEL),
          [this](uint32_t address, uint32_t size) { return device_memory(address, size); },
          xp.input(Xp::Input::Playback)),
      encoders(bus, clock),
      display(video, encoders),
      ide(clock, bus, uic.line(IDE_INT_LEVEL),
          [this](uint32_t address, uint32_t size) { return device_memory(address, size); }),
      network(config.network),
      eeprom(cpu, config.state_dir),
      flash(cpu, config.state_dir),
      av_switch(bus),
      front(clock, bus, cpu, uart1, config.front),
      ts_router(gpio),
      tuner_a(clock, bus, gpio, pin::TUNER_A_RESET, ts_router.input(TsRouter::Input::TunerA),
              network, config.tuner_variant),
      tuner_b(clock, bus, gpio, pin::TUNER_B_RESET, ts_router.input(TsRouter::Input::TunerB),
              network, config.tuner_variant),
      fifo(clock, bus, gpio, uic.line(PlaybackFifo::INT_LEVEL),
           ts_router.input(TsRouter::Input::Fifo)),
      // Once the serial dump has UART0, the console device's text would break into its frames:
      // the device holds it back then, as it does no longer own the line.
      kernel(cpu, [this](std::string_view text) {
          if (uart0_owner != UART0_OWNER_DOWNLOAD)
              uart0.queue_output(text);
      })
// clang-format on
{
    // Both windows are mapped with the same kind and size, as they show the same memory.
    for (const uint32_t window : {SDRAM_CACHED, SDRAM_UNCACHED})
        bus.map_memory(window, SDRAM_SIZE, Bus::Memory::Chip);
    for (const unsigned pulled_up : pin::PULLED_UP)
        gpio.set_external(pulled_up, true);
    i2c1.attach(eeprom);
    i2c1.attach(av_switch);
    i2c1.attach(tuner_a);
    i2c0.attach(tuner_b);
    if (config.ci == BoardConfig::CiInterface::Controller) {
        // The controller is attached while its concrete type is still known, because ci holds it
        // only as a CiSlots. Moving the pointer does not move the object, so the reference given
        // to the bus stays good.
        auto controller = std::make_unique<CiController>(bus);
        i2c0.attach(*controller);
        ci = std::move(controller);
    } else {
        ci = std::make_unique<CiDirectSlot>(bus, gpio);
    }
    if (config.usb)
        usb = std::make_unique<UsbDeviceController>(bus, gpio, uic.line(USB_INT_LEVEL));
    // Both callbacks look ci up when they are called, so it has to be set before the first burst
    // passes; the branch above sets it in either case.
    ts_router.set_tss0_path([this](const PacketBurst &burst) { return ci->pass(burst); },
                            [this] { return ci->passes_unchanged(); });
    ts_router.connect(TsRouter::Output::Tss0, xp.input(Xp::Input::Tss0));
    ts_router.connect(TsRouter::Output::Tss1, xp.input(Xp::Input::Tss1));
    xp.connect(Xp::Decoder::Video, video);
    cpu.set_spr(SPR_PVR, config.processor_version);
    const DiskConfig &disk = config.disk;
    for (unsigned position = 0; position < 2; ++position) {
        switch (position == 0 ? disk.master : disk.slave) {
        case DiskConfig::Device::None:
            break;
        case DiskConfig::Device::Ata: {
            // The drive works on this image by reference. The images are declared before the
            // drives in Board, so they are destroyed after them.
            disk_images[position] = std::make_unique<DiskImage>(
                config.state_dir, position == 0 ? "disk.img" : "disk1.img", disk.new_sectors);
            auto ata =
                std::make_unique<AtaDisk>(clock, position, *disk_images[position], disk.spin_up);
            // The faults are set through the AtaDisk pointer, before the drive is stored as a
            // plain AtaDevice. They apply to both positions when both hold ATA disks.
            ata->set_stuck_after_reset(disk.stuck_after_reset);
            ata->set_huge_identify(disk.huge_identify);
            for (const auto &[first, count] : disk.bad_sectors)
                ata->add_bad_sectors(first, count);
            ide_devices[position] = std::move(ata);
            break;
        }
        case DiskConfig::Device::Atapi:
            ide_devices[position] = std::make_unique<AtapiDrive>(clock, position);
            break;
        }
        // An empty position is attached as well, as a null pointer.
        ide.attach(position, ide_devices[position].get());
    }
    // The master learns of its slave only after the loop, when both positions are filled; the
    // slave may be null. A slave without a master is not linked to anything here.
    if (ide_devices[0])
        ide_devices[0]->set_slave(ide_devices[1].get());
    xp.connect(Xp::Decoder::Audio, audio);
    bus.on_guest_error = [this](const std::string &text) {
        uart0.queue_output("[hardware] " + text + "\n");
    };
}

uint8_t *Board::device_memory(uint32_t address, uint32_t size)
{
    // The two windows differ in one address bit only: one test covers both.
    static_assert((SDRAM_CACHED ^ SDRAM_UNCACHED) == SDRAM_WINDOW_BIT &&
                  (SDRAM_CACHED & SDRAM_WINDOW_BIT) == 0 && SDRAM_SIZE <= SDRAM_WINDOW_BIT);
    // Clearing the window bit folds the uncached window onto the cached one: 0xA0001000 becomes
    // 0x80001000, which is offset 0x1000. An address below the window wraps in 32 bits, so 0x1000
    // gives 0x80001000 and fails the size test that follows.
    const uint32_t offset = (address & ~SDRAM_WINDOW_BIT) - SDRAM_CACHED;
    // The size is compared with what is left after the offset, as offset + size could wrap past
    // zero. At offset 0xFFFFF0, 16 bytes fit and 17 do not.
    if (offset < SDRAM_SIZE && size <= SDRAM_SIZE - offset) [[likely]]
        return &sdram.bytes()[offset];
    // Outside the chip's memory the whole range must lie in a single heap block; a range that runs
    // from one block into the next gives null.
    return kernel.heap_contains(address, size) ? pointer_to(address) : nullptr;
}

void Board::flush_disks()
{
    for (const auto &image : disk_images) {
        // Positions without a disk, and those with an ATAPI drive, have no image.
        if (image)
            image->flush();
    }
}

AtaDisk *Board::disk()
{
    for (const auto &device : ide_devices) {
        // The cast gives null for an empty position and for an ATAPI drive, so both are passed
        // over. The master is tried before the slave.
        if (auto *ata = dynamic_cast<AtaDisk *>(device.get()))
            return ata;
    }
    return nullptr;
}

} // namespace sim
