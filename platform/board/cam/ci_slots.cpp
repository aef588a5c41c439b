// Models of the direct Common Interface slot and of the CI controller.
#include "platform/board/cam/ci_slots.h"

#include "platform/board/pins.h"
#include "platform/chip_regs/ci.h"

namespace sim
{

namespace
{

uint8_t control_register(unsigned slot)
{
    return slot == 1 ? CIMAX_CONTROL_SLOT1 : CIMAX_CONTROL_SLOT2;
}

} // namespace

CiWindow::CiWindow(Bus &bus, uint32_t base, Read read, Write write)
    : bus_(bus), base_(base), read_(std::move(read)), write_(std::move(write))
{
    bus.map_mmio(base, CI_WINDOW_SIZE, *this);
}

uint32_t CiWindow::mmio_read(uint32_t offset, unsigned size)
{
    if (size != 1) {
        bus_.guest_error("CI window 0x%08x: %u-byte read", unsigned(base_), size);
        return 0;
    }
    return read_(offset);
}

void CiWindow::mmio_write(uint32_t offset, unsigned size, uint32_t value)
{
    if (size != 1) {
        bus_.guest_error("CI window 0x%08x: %u-byte write", unsigned(base_), size);
        return;
    }
    write_(offset, uint8_t(value));
}

// ---- The direct slot

CiDirectSlot::CiDirectSlot(Bus &bus, Gpio &gpio)
    : gpio_(gpio),
      attribute_(
          bus, CI_ATTR_BASE,
          [this](uint32_t offset) { return module_ ? module_->attribute_read(offset) : 0xFF; },
          [this](uint32_t offset, uint8_t value) {
              if (module_)
                  module_->attribute_write(offset, value);
          }),
      io_(
          bus, CI_IO_BASE,
          [this](uint32_t offset) { return module_ ? module_->io_read(offset) : 0xFF; },
          [this](uint32_t offset, uint8_t value) {
              if (module_)
                  module_->io_write(offset, value);
          })
{
    gpio.watch(pin::CI_RESET, [this](bool high) {
        if (module_)
            module_->set_reset(high);
    });
    update_pins();
}

void CiDirectSlot::insert(unsigned slot, std::unique_ptr<CamModule> module)
{
    if (slot != 1 || !module)
        return;
    remove(slot);
    module_ = std::move(module);
    module_->on_ready_change = [this] { update_pins(); };
    module_->insert();
    if (gpio_.level(pin::CI_RESET))
        module_->set_reset(true);
    update_pins();
    if (on_change)
        on_change(1, true);
}

void CiDirectSlot::remove(unsigned slot)
{
    if (slot != 1 || !module_)
        return;
    module_.reset();
    update_pins();
    if (on_change)
        on_change(1, false);
}

bool CiDirectSlot::passes_stream() const
{
    const bool through = gpio_.level(pin::CI_TS_THROUGH) && !gpio_.level(pin::CI_TS_AROUND);
    return !through || module_;
}

const PacketBurst *CiDirectSlot::pass(const PacketBurst &burst)
{
    if (passes_unchanged())
        return &burst;
    return module_ ? &module_->pass_stream(burst) : nullptr;
}

bool CiDirectSlot::passes_unchanged() const
{
    return !(gpio_.level(pin::CI_TS_THROUGH) && !gpio_.level(pin::CI_TS_AROUND));
}

void CiDirectSlot::update_pins()
{
    gpio_.set_external(pin::CI_DETECT, !module_);
    gpio_.set_external(pin::CI_READY, module_ && module_->ready());
}

// ---- The CI controller

CiController::CiController(Bus &bus)
    : bus_(bus), windows_{
                     {{bus, CIMAX_WINDOW_SLOT1,
                       [this](uint32_t offset) { return window_read(1, offset); },
                       [this](uint32_t offset, uint8_t value) { window_write(1, offset, value); }},
                      {bus, CIMAX_WINDOW_SLOT2,
                       [this](uint32_t offset) { return window_read(2, offset); },
                       [this](uint32_t offset, uint8_t value) { window_write(2, offset, value); }}}}
{
    registers_[CIMAX_STATUS] = CIMAX_STATUS_BUSY_SLOT1 | CIMAX_STATUS_BUSY_SLOT2;
}

void CiController::insert(unsigned slot, std::unique_ptr<CamModule> module)
{
    if (slot < 1 || slot > 2 || !module)
        return;
    remove(slot);
    auto &place = modules_[slot - 1];
    place = std::move(module);
    place->insert();
    if (registers_[control_register(slot)] & CIMAX_CONTROL_RESET)
        place->set_reset(true);
    if (on_change)
        on_change(slot, true);
}

void CiController::remove(unsigned slot)
{
    if (slot < 1 || slot > 2 || !modules_[slot - 1])
        return;
    modules_[slot - 1].reset();
    if (on_change)
        on_change(slot, false);
}

CamModule *CiController::module(unsigned slot) const
{
    return slot >= 1 && slot <= 2 ? modules_[slot - 1].get() : nullptr;
}

bool CiController::passes_stream() const
{
    for (unsigned slot = 0; slot < 2; ++slot) {
        const uint8_t control = registers_[control_register(slot + 1)];
        const uint8_t through = CIMAX_CONTROL_TS_ENABLE | CIMAX_CONTROL_TS_THROUGH;
        if ((control & through) == through && !modules_[slot])
            return false;
    }
    return true;
}

const PacketBurst *CiController::pass(const PacketBurst &burst)
{
    const PacketBurst *out = &burst;
    for (unsigned slot = 0; slot < 2; ++slot) {
        const uint8_t control = registers_[control_register(slot + 1)];
        const uint8_t through = CIMAX_CONTROL_TS_ENABLE | CIMAX_CONTROL_TS_THROUGH;
        if ((control & through) != through)
            continue;
        if (!modules_[slot])
            return nullptr;
        out = &modules_[slot]->pass_stream(*out);
    }
    return out;
}

uint8_t CiController::reg(unsigned number) const
{
    if (number >= registers_.size())
        return 0xFF;
    uint8_t value = registers_[number];
    for (unsigned slot = 0; slot < 2; ++slot) {
        const CamModule *module = modules_[slot].get();
        if (number == control_register(slot + 1))
            value = uint8_t((value & ~CIMAX_CONTROL_DETECT) | (module ? CIMAX_CONTROL_DETECT : 0));
        if (number == CIMAX_STATUS) {
            const uint8_t busy = slot == 0 ? CIMAX_STATUS_BUSY_SLOT1 : CIMAX_STATUS_BUSY_SLOT2;
            value = uint8_t(module && module->ready() ? value & ~busy : value | busy);
        }
    }
    return value;
}

void CiController::write_reg(unsigned number, uint8_t value)
{
    if (number >= registers_.size()) {
        bus_.guest_error("CI controller: write to register %u", number);
        return;
    }
    if (number == CIMAX_STATUS) {
        bus_.guest_error("CI controller: write to the status register");
        return;
    }
    const uint8_t old = registers_[number];
    registers_[number] = value;
    for (unsigned slot = 0; slot < 2; ++slot) {
        if (number != control_register(slot + 1))
            continue;
        registers_[number] &= uint8_t(~CIMAX_CONTROL_DETECT);
        if ((old ^ value) & CIMAX_CONTROL_RESET && modules_[slot])
            modules_[slot]->set_reset(value & CIMAX_CONTROL_RESET);
    }
}

bool CiController::i2c_start(uint8_t address, bool read)
{
    if (address != CIMAX_I2C_DEVICE || !present_)
        return false;
    expect_sub_address_ = !read;
    return true;
}

bool CiController::i2c_write(uint8_t byte)
{
    if (expect_sub_address_) {
        pointer_ = byte;
        expect_sub_address_ = false;
        return true;
    }
    write_reg(pointer_, byte);
    pointer_ = uint8_t(pointer_ + 1);
    return true;
}

uint8_t CiController::i2c_read()
{
    const uint8_t value = reg(pointer_);
    pointer_ = uint8_t(pointer_ + 1);
    return value;
}

uint8_t CiController::window_read(unsigned slot, uint32_t offset)
{
    CamModule *module = modules_[slot - 1].get();
    if (!module)
        return 0xFF;
    if (offset % 2 == 0) {
        bus_.guest_error("CI controller: read at the even window offset 0x%x", unsigned(offset));
        return 0xFF;
    }
    const uint32_t address = offset / 2;
    switch (registers_[control_register(slot)] & CIMAX_CONTROL_SPACE) {
    case 0:
        return module->attribute_read(address);
    case CIMAX_CONTROL_IO:
        return module->io_read(address);
    default:
        bus_.guest_error("CI controller: window of slot %u shows no space", slot);
        return 0xFF;
    }
}

void CiController::window_write(unsigned slot, uint32_t offset, uint8_t value)
{
    CamModule *module = modules_[slot - 1].get();
    if (!module)
        return;
    if (offset % 2 == 0) {
        bus_.guest_error("CI controller: write at the even window offset 0x%x", unsigned(offset));
        return;
    }
    const uint32_t address = offset / 2;
    switch (registers_[control_register(slot)] & CIMAX_CONTROL_SPACE) {
    case 0:
        module->attribute_write(address, value);
        return;
    case CIMAX_CONTROL_IO:
        module->io_write(address, value);
        return;
    default:
        bus_.guest_error("CI controller: window of slot %u shows no space", slot);
        return;
    }
}

} // namespace sim
