// Model of the board's ATA hard disk and of an ATAPI drive.
#include "platform/board/disk/ata_disk.h"

#include <algorithm>

#include "platform/chip_regs/ide.h"

namespace sim
{

namespace
{

// Commands arriving through execute() are run against a disk image, with the disk's power modes
// and spin-up delay kept in simulated time. DMA commands are parked in pending_, which
// dma_request() describes to the caller and dma_transfer() or dma_abort() ends; PIO reads wait in
// deferred_, and PIO writes wait in pio_write_ until received() has their data. Paths that end a
// command go through finish(), or arm the standby timer themselves after opening a data-in block,
// because execute() stops that timer. The packet drive at the end only identifies itself, resets
// and refuses other commands.
constexpr unsigned IDENTIFY_WORDS = 256;
// Caps the sector count in IDENTIFY words 60-61; a larger disk shows its full count in words
// 100-103.
constexpr uint64_t LBA28_LIMIT = 0x0FFFFFFF;
/// The most sectors that cylinder, head and sector numbers reach: 16383 x 16 x 63.
constexpr uint64_t CHS_LIMIT = 16514064;
constexpr uint8_t ATA_INITIALIZE_DEVICE_PARAMETERS = 0x91;

/// Puts text into IDENTIFY words, two characters a word, the first in the high byte, blank-padded.
void put_text(std::vector<uint16_t> &words, unsigned first, unsigned count, const std::string &text)
{
    for (unsigned i = 0; i < count; ++i) {
        const auto high = 2 * i < text.size() ? static_cast<uint8_t>(text[2 * i]) : uint8_t{' '};
        const auto low =
            2 * i + 1 < text.size() ? static_cast<uint8_t>(text[2 * i + 1]) : uint8_t{' '};
        // "1.0" in four words becomes 0x312E, 0x3020, 0x2020, 0x2020. Text beyond 2 * count
        // characters is cut off.
        words[first + i] = static_cast<uint16_t>(high << 8 | low);
    }
}

// Turns the count register of IDLE or STANDBY into a time: 1 is 5 s, 240 is 20 minutes, 241 is 30
// minutes and 251 is 5.5 hours. Codes 0 and 254 give 0, which arm_standby_timer() takes as no
// timer.
Time standby_period(uint8_t code)
{
    if (code >= 1 && code <= 240)
        return code * 5 * SECOND;
    if (code >= 241 && code <= 251)
        return (code - 240) * 30 * MINUTE;
    switch (code) {
    case 252:
        return 21 * MINUTE;
    case 253:
        return 8 * HOUR;
    case 255:
        return 21 * MINUTE + 15 * SECOND;
    default:
        return 0;
    }
}

// The first byte on the disk goes into the low half of a word: bytes 55 AA become 0xAA55. `bytes`
// must hold 512 bytes for each sector; received() does the reverse.
std::vector<uint16_t> sector_words(const uint8_t *bytes, uint32_t sectors)
{
    std::vector<uint16_t> words(size_t{sectors} * 256);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

} // namespace

AtaDisk::AtaDisk(Clock &clock, unsigned position, DiskImage &image, Time spin_up)
    : AtaDevice(clock, position, clock.now() + spin_up), image_(image), spin_up_(spin_up),
      standby_timer_(clock, [this] { standby_timer_due(); }), deferred_(clock, [this] {
          // The action is moved out and the member cleared before it runs, so an action that leads
          // to another deferred command does not wipe out the new one.
          auto action = std::move(deferred_action_);
          deferred_action_ = nullptr;
          if (action)
              action();
      })
{
    current_ = default_geometry();
}

AtaDisk::Geometry AtaDisk::default_geometry() const
{
    // Division drops a partial last cylinder: 1008000 sectors give 1000 cylinders, and the cap
    // gives 16383. Sectors beyond the last full cylinder are reached by LBA only.
    const uint64_t cylinders = std::min(image_.sectors(), CHS_LIMIT) / (16 * 63);
    return {static_cast<uint16_t>(cylinders), 16, 63};
}

uint64_t AtaDisk::address(bool extended) const
{
    // Extended commands have no cylinder/head/sector form, so the LBA flag matters to the 28-bit
    // ones only.
    if (extended || (device_ & ATA_DEVICE_LBA))
        return lba(extended);
    const uint32_t cylinder = uint32_t{lba_high_.current} << 8 | lba_mid_.current;
    const uint32_t head = device_ & 0x0Fu;
    const uint32_t sector = lba_low_.current;
    // Sector numbers start at 1, cylinders and heads at 0. An address outside the current geometry
    // has no block number, even if the image is larger.
    if (sector == 0 || sector > current_.sectors || head >= current_.heads ||
        cylinder >= current_.cylinders)
        return NO_SECTOR;
    // With 16 heads and 63 sectors, cylinder 1, head 2, sector 3 is (1 * 16 + 2) * 63 + 3 - 1 =
    // 1136.
    return (uint64_t{cylinder} * current_.heads + head) * current_.sectors + sector - 1;
}

void AtaDisk::report(uint64_t block, bool extended)
{
    if (extended || (device_ & ATA_DEVICE_LBA))
        return set_lba(block, extended);
    if (block == NO_SECTOR)
        return; // the task file still names the sector that does not exist
    // The reverse of address(): block 1136 is on track 18, so cylinder 1, head 2, and 1136 % 63 +
    // 1 = sector 3.
    const uint64_t track = block / current_.sectors;
    const auto cylinder = static_cast<uint32_t>(track / current_.heads);
    lba_low_.current = static_cast<uint8_t>(block % current_.sectors + 1);
    lba_mid_.current = static_cast<uint8_t>(cylinder);
    lba_high_.current = static_cast<uint8_t>(cylinder >> 8);
    device_ = static_cast<uint8_t>((device_ & 0xF0) | (track % current_.heads));
}

void AtaDisk::initialize_device_parameters()
{
    // The device register holds the highest head number, so 7 means 8 heads. With 63 sectors a
    // track, a large disk then gets 16514064 / 504 = 32766 cylinders.
    const uint32_t heads = (device_ & 0x0Fu) + 1;
    const uint32_t sectors = count_.current;
    // Checked before the division below, which a zero would break.
    if (sectors == 0)
        return finish(ATA_ERROR_ABRT);
    const uint64_t cylinders = std::min(image_.sectors(), CHS_LIMIT) / (heads * sectors);
    if (cylinders == 0)
        return finish(ATA_ERROR_ABRT);
    // Few heads and sectors could give more cylinders than 16 bits hold, hence the clamp. From now
    // on address() and report() count in this geometry, and IDENTIFY shows it in words 54-58.
    current_ = {static_cast<uint16_t>(std::min<uint64_t>(cylinders, 65535)),
                static_cast<uint8_t>(heads), static_cast<uint8_t>(sectors)};
    finish();
}

AtaDisk::~AtaDisk()
{
    image_.sync();
}

void AtaDisk::load_signature()
{
    count_.current = 1;
    lba_low_.current = 1;
    lba_mid_.current = 0;
    lba_high_.current = 0;
    status_ = ATA_STATUS_DRDY;
    // A command cut short by the reset must leave nothing behind, or its transfer or deferred
    // action would complete after the signature.
    pending_.reset();
    pio_write_.reset();
    deferred_.cancel();
    deferred_action_ = nullptr;
}

std::vector<uint16_t> AtaDisk::identify() const
{
    std::vector<uint16_t> words(IDENTIFY_WORDS);
    const uint64_t sectors = image_.sectors();
    const uint64_t lba28 = std::min(sectors, LBA28_LIMIT);
    const Geometry standard = default_geometry();
    words[0] = 0x0040; // fixed device
    words[1] = standard.cylinders;
    words[3] = standard.heads;
    words[6] = standard.sectors;
    put_text(words, 10, 10, "SIM0000001");
    put_text(words, 23, 4, "1.0");
    put_text(words, 27, 20, model_);
    words[47] = 0x8010;
    words[49] = 0x0300; // DMA and LBA
    words[53] = 0x0007; // words 54-58, 64-70 and 88 are valid
    // Up to 65535 * 16 * 255 sectors, which fits 32 bits. The low word goes first: 16514064 is
    // 0xFBFC10, so word 57 is 0xFC10 and word 58 is 0x00FB.
    const uint32_t current = uint32_t{current_.cylinders} * current_.heads * current_.sectors;
    words[54] = current_.cylinders;
    words[55] = current_.heads;
    words[56] = current_.sectors;
    words[57] = static_cast<uint16_t>(current);
    words[58] = static_cast<uint16_t>(current >> 16);
    words[60] = static_cast<uint16_t>(lba28);
    words[61] = static_cast<uint16_t>(lba28 >> 16);
    words[63] = 0x0407; // multiword DMA 0-2 supported, mode 2 selected
    words[64] = 0x0003; // PIO 3 and 4
    words[65] = words[66] = words[67] = words[68] = 120;
    words[80] = 0x007E; // ATA-1 to ATA-6
    words[82] = 0x7468;
    words[83] = 0x4400; // 48-bit address feature set
    words[84] = 0x4000;
    words[85] = 0x7468;
    words[86] = 0x0400;
    words[87] = 0x4000;
    words[88] = 0x003F; // Ultra DMA 0-5 supported, none selected
    words[100] = static_cast<uint16_t>(sectors);
    words[101] = static_cast<uint16_t>(sectors >> 16);
    // Word 102 holds bits 32-47, so a 1 there claims at least 2^32 sectors. Commands are still
    // checked against the image's real size.
    words[102] = huge_identify_ ? 1 : static_cast<uint16_t>(sectors >> 32);
    words[103] = static_cast<uint16_t>(sectors >> 48);
    return words;
}

// Finds the lowest bad sector in the request, whatever the order of bad_. For sectors 100-119, a
// bad range of 15 from 90 overlaps at 100 and one from 110 at 110, so the result is 100.
std::optional<uint64_t> AtaDisk::first_bad(uint64_t lba, uint32_t count) const
{
    std::optional<uint64_t> found;
    for (const auto &[first, length] : bad_) {
        const uint64_t start = std::max(first, lba);
        if (start < first + length && start < lba + count)
            found = std::min(found.value_or(start), start);
    }
    return found;
}

Time AtaDisk::spin_up_if_needed()
{
    const Time now = clock_.now();
    if (power_ == Power::Standby || power_ == Power::Sleep) {
        // power_ turns Active at once, and spun_up_at_ carries the remaining wait. With a 5 s
        // spin-up begun at 10 s, a command at 12 s also gets 15 s as its start.
        spun_up_at_ = now + spin_up_;
        power_ = Power::Active;
    }
    return std::max(now, spun_up_at_);
}

void AtaDisk::execute(uint8_t command)
{
    standby_at_ = NEVER; // the timer stops while a command runs
    const bool extended = command == ATA_READ_DMA_EXT || command == ATA_WRITE_DMA_EXT ||
                          command == ATA_READ_SECTORS_EXT || command == ATA_WRITE_SECTORS_EXT;
    switch (command) {
    case ATA_READ_DMA:
    case ATA_READ_DMA_EXT:
    case ATA_WRITE_DMA:
    case ATA_WRITE_DMA_EXT: {
        const uint64_t first = address(extended);
        const uint32_t sectors = count(extended);
        // The first test keeps the subtraction from wrapping below zero. On 1000 sectors, a
        // request for 4 from 998 fails the second, as only 2 are left.
        const bool out_of_range = first > image_.sectors() || sectors > image_.sectors() - first;
        Time ready = spin_up_if_needed() + COMMAND_TIME;
        if (stall_next_) {
            stall_next_ = false;
            // A stalled command stays busy with no time at which it is ready, until dma_abort() or
            // a reset ends it.
            ready = NEVER;
        }
        // Nothing moves yet. Even an out-of-range request is only marked here, and its error is
        // raised in dma_transfer().
        pending_ = Pending{command == ATA_READ_DMA || command == ATA_READ_DMA_EXT,
                           extended,
                           first,
                           sectors,
                           ready,
                           out_of_range};
        status_ = ATA_STATUS_BSY | ATA_STATUS_DRDY;
        if (power_ == Power::Idle)
            power_ = Power::Active;
        return;
    }
    case ATA_READ_SECTORS:
    case ATA_READ_SECTORS_EXT: {
        const uint64_t first = address(extended);
        const uint32_t sectors = count(extended);
        status_ = ATA_STATUS_BSY | ATA_STATUS_DRDY;
        deferred_action_ = [this, first, sectors, extended] {
            start_pio_read(first, sectors, extended);
        };
        deferred_.schedule_at(spin_up_if_needed() + COMMAND_TIME);
        return;
    }
    case ATA_WRITE_SECTORS:
    case ATA_WRITE_SECTORS_EXT: {
        const uint64_t first = address(extended);
        const uint32_t sectors = count(extended);
        // Refused before a block is opened, so the host is never asked for data that has no place
        // to go.
        if (first > image_.sectors() || sectors > image_.sectors() - first) {
            ++out_of_range_;
            report(first, extended);
            return finish(ATA_ERROR_IDNF | ATA_ERROR_ABRT);
        }
        spin_up_if_needed();
        pio_write_ = Pending{false, extended, first, sectors, 0, false};
        // The whole command is one block, so received() runs once with all its sectors.
        receive_block(size_t{sectors} * 256);
        return;
    }
    case ATA_CHECK_POWER_MODE:
    case ATA_CHECK_POWER_MODE_OLD:
        // The answer goes back in the sector count register, and asking does not spin up a disk in
        // standby.
        count_.current = power_ == Power::Standby || power_ == Power::Sleep ? ATA_POWER_STANDBY
                         : power_ == Power::Idle                            ? ATA_POWER_IDLE
                                                                            : ATA_POWER_ACTIVE;
        return finish();
    case ATA_IDLE:
    case ATA_IDLE_IMMEDIATE:
        // The immediate form carries no timer code and keeps the last one.
        if (command == ATA_IDLE)
            standby_code_ = count_.current;
        status_ = ATA_STATUS_BSY | ATA_STATUS_DRDY;
        deferred_action_ = [this] {
            // Set only when the action runs, because spin_up_if_needed() below turns a sleeping
            // disk Active.
            power_ = Power::Idle;
            finish();
        };
        deferred_.schedule_at(spin_up_if_needed());
        return;
    case ATA_STANDBY:
        standby_code_ = count_.current;
        // Comes before finish(), which then finds the disk in standby and leaves the timer off.
        // The new code counts from the first command that ends with the disk spinning.
        enter_standby(Power::Standby);
        return finish();
    case ATA_STANDBY_IMMEDIATE:
        enter_standby(Power::Standby);
        return finish();
    case ATA_SLEEP:
        enter_standby(Power::Sleep);
        return finish();
    case ATA_IDENTIFY_DEVICE:
        send_block(identify());
        // finish() would not do here: its complete() clears the DRQ that the block has just
        // raised.
        arm_standby_timer();
        return;
    case ATA_INITIALIZE_DEVICE_PARAMETERS:
        return initialize_device_parameters();
    default:
        return finish(ATA_ERROR_ABRT);
    }
}

void AtaDisk::start_pio_read(uint64_t first, uint32_t sectors, bool extended)
{
    if (first > image_.sectors() || sectors > image_.sectors() - first) {
        ++out_of_range_;
        report(first, extended);
        return finish(ATA_ERROR_IDNF | ATA_ERROR_ABRT);
    }
    std::vector<uint8_t> data(size_t{sectors} * DiskImage::SECTOR_BYTES);
    const auto bad = first_bad(first, sectors);
    const auto good = static_cast<uint32_t>(bad ? *bad - first : sectors);
    if (good == 0 || !image_.read(first, good, data.data())) {
        // When the image read fails with no listed bad sector, the command's first sector is
        // reported.
        report(bad.value_or(first), extended);
        return finish(ATA_ERROR_UNC);
    }
    send_block(sector_words(data.data(), good));
    arm_standby_timer();
}

void AtaDisk::received(const std::vector<uint16_t> &words)
{
    if (!pio_write_)
        return;
    const Pending write = *pio_write_;
    pio_write_.reset();
    std::vector<uint8_t> data(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        data[2 * i] = static_cast<uint8_t>(words[i]);
        data[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    const auto bad = first_bad(write.lba, write.count);
    // Only the sectors before the bad one are written: 10 sectors from 100 with 104 bad write
    // 100-103, and the task file then names 104.
    const auto good = static_cast<uint32_t>(bad ? *bad - write.lba : write.count);
    if (on_write)
        on_write(write.lba, good);
    if (good > 0)
        image_.write(write.lba, good, data.data());
    if (bad) {
        report(*bad, write.extended);
        return finish(ATA_ERROR_ABRT);
    }
    finish();
}

std::optional<IdeDmaRequest> AtaDisk::dma_request() const
{
    if (!pending_)
        return std::nullopt;
    // The request stays pending, so asking again gives the same answer. The largest, 65536
    // sectors, is 32 MiB.
    return IdeDmaRequest{pending_->to_memory, pending_->count * DiskImage::SECTOR_BYTES,
                         pending_->ready};
}

bool AtaDisk::dma_transfer(std::span<uint8_t> data)
{
    if (!pending_)
        return false;
    const Pending command = *pending_;
    // Cleared before finish() raises the interrupt, so a command started in answer to it keeps its
    // own pending_.
    pending_.reset();
    // What a read does not take from the image reaches memory as zeros.
    const auto clear_from = [&](uint32_t sector) {
        if (command.to_memory)
            std::fill(data.begin() + size_t{sector} * DiskImage::SECTOR_BYTES, data.end(), 0);
    };
    if (command.out_of_range) {
        clear_from(0);
        ++out_of_range_;
        report(command.lba, command.extended);
        finish(ATA_ERROR_IDNF | ATA_ERROR_ABRT);
        return false;
    }
    const auto bad = first_bad(command.lba, command.count);
    const auto good = static_cast<uint32_t>(bad ? *bad - command.lba : command.count);
    bool moved = true;
    if (!command.to_memory && on_write)
        on_write(command.lba, good);
    if (good > 0) {
        moved = command.to_memory ? image_.read(command.lba, good, data.data())
                                  : image_.write(command.lba, good, data.data());
    }
    // After a failed image read, nothing in the buffer counts as read and all of it is cleared;
    // otherwise only the part from the bad sector on. For a write this does nothing.
    clear_from(moved ? good : 0);
    if (bad || !moved) {
        report(bad.value_or(command.lba), command.extended);
        finish(command.to_memory ? ATA_ERROR_UNC : ATA_ERROR_ABRT);
        return false;
    }
    finish();
    return true;
}

void AtaDisk::dma_abort()
{
    if (!pending_)
        return;
    pending_.reset();
    finish(ATA_ERROR_ABRT);
}

void AtaDisk::finish(uint8_t error)
{
    complete(error);
    arm_standby_timer();
}

void AtaDisk::arm_standby_timer()
{
    // Commands come much more often than the timer can run out: the event stays where it is, and
    // when it comes early it goes on to the deadline of the last command.
    const Time period = standby_period(standby_code_);
    if (period > 0 && power_ != Power::Standby && power_ != Power::Sleep) {
        standby_at_ = clock_.now() + period;
        // With an unchanged period the deadline only moves later. The event itself is moved only
        // when a shorter period puts the deadline before it.
        if (standby_timer_.when() > standby_at_)
            standby_timer_.schedule_at(standby_at_);
    } else {
        standby_at_ = NEVER;
    }
}

void AtaDisk::standby_timer_due()
{
    // A command is running or the timer is off. The event lapses, and the end of the next command
    // sets a new deadline.
    if (standby_at_ == NEVER)
        return;
    if (clock_.now() < standby_at_)
        return standby_timer_.schedule_at(standby_at_);
    enter_standby(Power::Standby);
}

void AtaDisk::enter_standby(Power power)
{
    power_ = power;
    standby_at_ = NEVER;
    standby_timer_.cancel();
    image_.sync();
}

AtapiDrive::AtapiDrive(Clock &clock, unsigned position)
    : AtaDevice(clock, position, clock.now() + RESET_TIME),
      reset_end_(clock, [this] { load_signature(); })
{
}

void AtapiDrive::load_signature()
{
    count_.current = 1;
    lba_low_.current = 1;
    // These two bytes tell a host that it has found a packet device; a disk leaves 0 in both.
    lba_mid_.current = 0x14;
    lba_high_.current = 0xEB;
    status_ = 0; // a packet device keeps DRDY clear until IDENTIFY PACKET DEVICE
}

void AtapiDrive::execute(uint8_t command)
{
    switch (command) {
    case ATA_DEVICE_RESET:
        status_ = ATA_STATUS_BSY;
        reset_end_.schedule_in(RESET_TIME);
        return;
    case ATA_IDENTIFY_PACKET_DEVICE: {
        std::vector<uint16_t> words(256);
        words[0] = 0x8580; // packet device, CD-ROM class
        put_text(words, 10, 10, "SIMCD00001");
        put_text(words, 23, 4, "1.0");
        put_text(words, 27, 20, "SIMCD VIRTUAL ATAPI");
        words[49] = 0x0300;
        words[53] = 0x0006;
        words[63] = 0x0007;
        words[64] = 0x0003;
        words[80] = 0x001E;
        words[88] = 0x0007;
        send_block(std::move(words));
        return;
    }
    default:
        // IDENTIFY DEVICE ends up here too, so the host gets an abort along with the packet
        // signature. The signature must come first, because it sets the status to 0 and complete()
        // then puts DRDY and ERR there.
        load_signature();
        return complete(ATA_ERROR_ABRT);
    }
}

} // namespace sim
