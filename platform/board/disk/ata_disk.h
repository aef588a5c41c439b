// Model of the board's ATA hard disk over a DiskImage, and of an ATAPI drive for the second
// position.
//
// Modelled (disk): IDENTIFY DEVICE built from the image's size (28-bit and 48-bit capacity,
// multiword DMA 0-2 with mode 2 selected, PIO 3-4, 48-bit feature set); READ/WRITE DMA and their
// EXT forms; READ/WRITE SECTORS (PIO) and their EXT forms; CHECK POWER MODE (0x98 and 0xE5), IDLE,
// IDLE IMMEDIATE, STANDBY, STANDBY IMMEDIATE, SLEEP; the standby timer of IDLE and STANDBY (codes
// 1-240 x 5 s, 241-251 x 30 min, 252 21 min, 253 8 h, 255 21 min 15 s, 0 and 254 off), restarted
// by every command; the spin-up from standby or sleep before a media access or an IDLE. A command
// past the end fails with IDNF; a failed sector (fault) ends a read with UNC and a write with
// ABRT, the failed sector's address in the task file, the sectors before it moved.
//
// Addressing: by block (the LBA bit of the device/head register set), and by cylinder, head and
// sector for the 28-bit commands when it is clear: the sector number register holds the sector
// (1-based), cylinder low and high the cylinder, the device/head register's bits 0-3 the head,
// translated to a block as ATA does, (cylinder x heads + head) x sectors per track + sector - 1,
// under the current geometry. The default geometry (IDENTIFY words 1, 3, 6) is 16 heads of 63
// sectors and as many cylinders as the capacity fills, at most 16383; INITIALIZE DEVICE PARAMETERS
// sets the current one (words 54-58: heads from the device/head register, sectors per track from
// the sector count, cylinders from the capacity), which holds until power is removed. A sector 0,
// a sector, head or cylinder beyond the current geometry fails with IDNF, the task file left as it
// was; a failed sector is reported in the command's own form. The 48-bit commands always take a
// block address.
//
// Times: busy 2 ms after a reset; a power-on spin-up (the settable spin-up, 1.5 s unless told)
// before the first answer; 100 us a command before its data phase, then the controller's 16 MB/s.
//
// Not modelled: seeks, rotation, caches (a write is in the image when its command ends; the image
// is synced to the host's storage at STANDBY, STANDBY IMMEDIATE, SLEEP and when the model goes
// away), SET FEATURES, SMART, security, multiple mode; a geometry that INITIALIZE DEVICE
// PARAMETERS cannot set (a sector count of 0) is refused with ABRT and leaves the one before, where
// the standard lets media commands fail until a valid one is set; a hardware reset keeps the
// current geometry. Sleep is left by any command, like standby, not only by a reset.
//
// ATAPI drive: the packet signature, DEVICE RESET, IDENTIFY PACKET DEVICE; IDENTIFY DEVICE and any
// other command are aborted. No media and no packet commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/board/disk/ata_device.h"
#include "platform/core/disk_image.h"

namespace sim
{

class AtaDisk : public AtaDevice
{
public:
    static constexpr Time COMMAND_TIME = 100 * MICROSECOND;
    static constexpr Time DEFAULT_SPIN_UP = 1500 * MILLISECOND;
    static constexpr const char *DEFAULT_MODEL = "SIMDISK-80 VIRTUAL ATA";

    enum class Power { Active, Idle, Standby, Sleep };

    /// Powered on at the clock's present time; it answers after `spin_up`.
    AtaDisk(Clock &clock, unsigned position, DiskImage &image, Time spin_up = DEFAULT_SPIN_UP);
    ~AtaDisk() override;

    std::optional<IdeDmaRequest> dma_request() const override;
    bool dma_transfer(std::span<uint8_t> data) override;
    void dma_abort() override;

    Power power() const { return power_; }
    DiskImage &image() { return image_; }
    void set_spin_up(Time spin_up) { spin_up_ = spin_up; }
    /// Words 27-46 of IDENTIFY, up to 40 characters.
    void set_model(std::string model) { model_ = std::move(model); }

    /// Commands that asked for sectors past the end, since power-on.
    unsigned out_of_range_commands() const { return out_of_range_; }
    /// Called with each range that a command writes, for tests that watch where writes land.
    std::function<void(uint64_t lba, uint32_t count)> on_write;

    // Fault injection.
    /// The data phase of the next DMA command never comes.
    void stall_next_dma() { stall_next_ = true; }
    /// Sectors that fail every read and write.
    void add_bad_sectors(uint64_t first, uint64_t count) { bad_.emplace_back(first, count); }
    void clear_bad_sectors() { bad_.clear(); }
    /// IDENTIFY word 102 (capacity bits 32-47) reads 1.
    void set_huge_identify(bool huge) { huge_identify_ = huge; }

private:
    /// Cylinders, heads and sectors per track.
    struct Geometry {
        uint16_t cylinders;
        uint8_t heads;
        uint8_t sectors;
    };
    /// What a cylinder, head and sector address that names no sector translates to.
    static constexpr uint64_t NO_SECTOR = ~uint64_t{0};

    struct Pending {
        bool to_memory;
        bool extended;
        uint64_t lba;
        uint32_t count;
        Time ready;
        bool out_of_range;
    };

    void execute(uint8_t command) override;
    void load_signature() override;
    void received(const std::vector<uint16_t> &words) override;

    std::vector<uint16_t> identify() const;
    Geometry default_geometry() const;
    /// The block that the task file names, by LBA or by cylinder, head and sector; NO_SECTOR.
    uint64_t address(bool extended) const;
    /// Puts a failed block into the task file in the form of the command's address.
    void report(uint64_t block, bool extended);
    void initialize_device_parameters();
    /// The first failing sector of a range, if any.
    std::optional<uint64_t> first_bad(uint64_t lba, uint32_t count) const;
    /// When a media access may start: now, or after a spin-up.
    Time spin_up_if_needed();
    void finish(uint8_t error = 0);
    /// Restarts the standby timer, or stops it where no period is set or the disk is spun down.
    void arm_standby_timer();
    void standby_timer_due();
    void enter_standby(Power power);
    void start_pio_read(uint64_t lba, uint32_t count, bool extended);

    DiskImage &image_;
    Time spin_up_;
    std::string model_ = DEFAULT_MODEL;
    Power power_ = Power::Active;
    Geometry current_{};
    uint8_t standby_code_ = 0;
    Event standby_timer_;     ///< due at standby_at_ or before it
    Time standby_at_ = NEVER; ///< when the standby timer runs out; NEVER while it is stopped
    Event deferred_;
    std::function<void()> deferred_action_;
    Time spun_up_at_ = 0; ///< a spin-up in progress ends then
    std::optional<Pending> pending_;
    std::optional<Pending> pio_write_;
    bool stall_next_ = false;
    std::vector<std::pair<uint64_t, uint64_t>> bad_;
    bool huge_identify_ = false;
    unsigned out_of_range_ = 0;
};

class AtapiDrive : public AtaDevice
{
public:
    AtapiDrive(Clock &clock, unsigned position);

    std::optional<IdeDmaRequest> dma_request() const override { return std::nullopt; }
    bool dma_transfer(std::span<uint8_t>) override { return false; }
    void dma_abort() override {}

private:
    void execute(uint8_t command) override;
    void load_signature() override;

    Event reset_end_;
};

} // namespace sim
