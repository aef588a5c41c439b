// Tests of the IDE controller and the disk models through the registers, without the driver.
#include "platform/board/disk/ata_disk.h"

#include <cstring>
#include <memory>

#include "platform/chip_regs/uic.h"
#include "tests/support/machine.h"

using sim::DiskConfig;
using sim::MILLISECOND;
using sim::SECOND;

namespace
{

// Drives the board's disk controller and disk models by register reads and writes on the simulated
// bus, as a driver would. A test puts its faults and timings into `disk`, calls boot() for a fresh
// machine, then loads the task file, the descriptor table and the command. advance() moves the
// simulated clock, so a result can be checked just before it is due and again when it is. The
// image and device memory are also reached directly, to prepare data and to compare it.
constexpr uint32_t ATA_BASE = 0x400F0000; // raw numbers on purpose: they check the shared map
constexpr uint32_t BUFFER = 0xA0100000;
constexpr uint32_t PRD = 0xA0200000;
constexpr uint64_t DISK_SECTORS = 20000;

class DiskModel : public testing::Test
{
protected:
    // Copies `disk` into the new machine's configuration, so a change to `disk` counts only if it
    // is made before this call. The devices and the image size set here override those in `disk`.
    void boot(DiskConfig::Device master = DiskConfig::Device::Ata,
              DiskConfig::Device slave = DiskConfig::Device::None)
    {
        sim::BoardConfig config;
        config.disk = disk;
        config.disk.master = master;
        config.disk.slave = slave;
        config.disk.new_sectors = DISK_SECTORS;
        machine = std::make_unique<test::Machine>(config);
        out32(0x008, 0x80000000);
        out32(0x004, 0x80000000);
        // Outlasts the default spin-up of 1.5 s. A test with a longer spin-up has to wait for the
        // rest itself.
        advance(2 * SECOND);
    }

    sim::Board &board() { return machine->board; }
    void advance(sim::Time time) { board().clock.advance(time); }
    uint8_t in8(uint32_t offset)
    {
        return static_cast<uint8_t>(board().bus.read(ATA_BASE + offset, 1));
    }
    uint32_t in32(uint32_t offset) { return board().bus.read(ATA_BASE + offset, 4); }
    void out8(uint32_t offset, uint8_t value) { board().bus.write(ATA_BASE + offset, 1, value); }
    void out32(uint32_t offset, uint32_t value) { board().bus.write(ATA_BASE + offset, 4, value); }
    uint8_t *memory(uint32_t address) { return board().device_memory(address, 1); }
    /// Whether the controller's output is high now.
    bool interrupt()
    {
        // Clears the latched status bit first, so that the read shows an output that is high now
        // and not one that was high earlier.
        board().bus.dcr_write(UIC_STATUS, uic_bit(6));
        return board().bus.dcr_read(UIC_STATUS) & uic_bit(6);
    }

    // Loads a 28-bit block address with the LBA bit set. Block 1000 is 0x3E8: 0xE8 goes to 0x1FB,
    // 0x03 to 0x1FC and 0 to the rest. A count of 0 asks for 256 sectors.
    void task_file(uint32_t lba, uint8_t count, uint8_t device = 0)
    {
        out8(0x1FE, static_cast<uint8_t>(0x40 | device | (lba >> 24 & 0x0F)));
        out8(0x1FD, static_cast<uint8_t>(lba >> 16));
        out8(0x1FC, static_cast<uint8_t>(lba >> 8));
        out8(0x1FB, static_cast<uint8_t>(lba));
        out8(0x1FA, count);
    }

    // Writes each descriptor as two big-endian words: the address, then the byte count with
    // 0x80000000 set in the last entry. A byte count of 0 stands for 65536.
    void prd(std::initializer_list<std::pair<uint32_t, uint32_t>> entries)
    {
        uint8_t *table = memory(PRD);
        size_t i = 0;
        for (const auto &[address, word] : entries) {
            const uint32_t words[2] = {address, word};
            for (const uint32_t value : words) {
                for (int b = 0; b < 4; ++b)
                    table[i++] = static_cast<uint8_t>(value >> (24 - 8 * b));
            }
        }
        out32(0x144, PRD);
    }

    /// Starts a DMA command whose task file is loaded.
    void start(uint8_t command, bool read)
    {
        // Clears the interrupt and completion bits of the command before, so that the bits seen
        // later belong to this one.
        out32(0x124, 0x90000000);
        out8(0x1FF, command);
        out32(0x128, 0x90000000);
        // The two values differ in 0x08000000, which is set when data goes from memory to the
        // disk.
        out32(0x140, read ? 0x01000000 : 0x09000000);
    }

    // Asks the first device with CHECK POWER MODE and returns the sector count register: 0xFF
    // active, 0x80 idle, 0x00 standby. It takes 1 ms of simulated time and, being a command,
    // restarts the standby timer.
    uint8_t power_mode()
    {
        out8(0x1FE, 0x40);
        out8(0x1FF, 0x98);
        advance(MILLISECOND);
        return in8(0x1FA);
    }

    DiskConfig disk;
    std::unique_ptr<test::Machine> machine;
};

TEST_F(DiskModel, ResetGivesTheSignatureAndIdentifyTellsTheSize)
{
    boot();
    out32(0x120, 0x80000000);
    EXPECT_EQ(in8(0x1FF) & 0x80, 0x80);
    out32(0x120, 0);
    // The 2 ms of busy time count from the release of the reset. One tick before the end the
    // device must still be busy.
    advance(2 * MILLISECOND - 1);
    EXPECT_EQ(in8(0x1F6) & 0x80, 0x80);
    advance(1);
    EXPECT_EQ(in8(0x1FF), 0x40);
    EXPECT_EQ(in8(0x1FA), 1);
    EXPECT_EQ(in8(0x1FB), 1);
    EXPECT_EQ(in8(0x1FC), 0);
    EXPECT_EQ(in8(0x1FD), 0);
    EXPECT_EQ(in32(0x12C), 0x10000000u);

    out8(0x1FE, 0x40);
    out8(0x1FF, 0xEC);
    // No time has passed since the command: IDENTIFY offers its data at once.
    ASSERT_EQ(in8(0x1F6) & 0x08, 0x08);
    uint16_t words[256];
    for (uint16_t &word : words) {
        const auto raw = static_cast<uint16_t>(board().bus.read(ATA_BASE + 0x1F8, 2));
        word = static_cast<uint16_t>(raw << 8 | raw >> 8); // the data register swaps
    }
    // The data request falls only when all 256 words have been read.
    EXPECT_EQ(in8(0x1F6) & 0x08, 0);
    // The low word of the capacity comes first.
    EXPECT_EQ(uint32_t{words[61]} << 16 | words[60], DISK_SECTORS);
    EXPECT_EQ(uint32_t{words[101]} << 16 | words[100], DISK_SECTORS);
    EXPECT_EQ(words[102], 0);
    EXPECT_EQ(words[83] & 0x400, 0x400);
    EXPECT_EQ(words[63] & 7, 7);
    EXPECT_EQ(words[64] & 3, 3);
    // The first character of a pair is in the high byte of its word.
    EXPECT_EQ(words[27] >> 8, 'S');
}

TEST_F(DiskModel, CylinderHeadAndSectorAddressesTranslateByTheCurrentGeometry)
{
    disk.bad_sectors = {{1000, 1}};
    boot();
    const auto identify = [this] {
        std::vector<uint16_t> words(256);
        out8(0x1FE, 0x40);
        out8(0x1FF, 0xEC);
        for (uint16_t &word : words) {
            const auto raw = static_cast<uint16_t>(board().bus.read(ATA_BASE + 0x1F8, 2));
            word = static_cast<uint16_t>(raw << 8 | raw >> 8);
        }
        return words;
    };
    // Reads one sector by PIO; its first word, or the error register with 0x10000 set.
    const auto read_first_word = [this](uint8_t device_head, uint8_t sector, uint16_t cylinder) {
        out8(0x1FE, device_head);
        out8(0x1FD, static_cast<uint8_t>(cylinder >> 8));
        out8(0x1FC, static_cast<uint8_t>(cylinder));
        out8(0x1FB, sector);
        out8(0x1FA, 1);
        out8(0x1FF, 0x20);
        advance(MILLISECOND);
        // Bit 16 keeps an error apart from data, since a data word has only 16 bits.
        if (in8(0x1FF) & 0x01)
            return 0x10000u | in8(0x1F9);
        const auto first = static_cast<uint32_t>(board().bus.read(ATA_BASE + 0x1F8, 2));
        // Reads the other 255 words to end the data phase before the next command is given.
        for (int i = 1; i < 256; ++i)
            board().bus.read(ATA_BASE + 0x1F8, 2);
        return first;
    };
    // Each block holds its own number, as the data register shows it: bytes swapped.
    for (uint32_t lba = 0; lba < DISK_SECTORS; ++lba) {
        uint8_t sector[512] = {static_cast<uint8_t>(lba), static_cast<uint8_t>(lba >> 8)};
        board().disk_images[0]->write(lba, 1, sector);
    }
    // Block 3154 is 0x0C52, stored as 0x52, 0x0C and read as 0x520C.
    const auto block = [](uint32_t lba) { return (lba & 0xFF) << 8 | (lba >> 8 & 0xFF); };

    std::vector<uint16_t> words = identify();
    // 20000 / 1008 gives 19 whole cylinders. They hold 19152 sectors, so the capacity by geometry
    // is below the real one.
    EXPECT_EQ(words[1], DISK_SECTORS / (16 * 63));
    EXPECT_EQ(words[3], 16);
    EXPECT_EQ(words[6], 63);
    EXPECT_EQ(words[53] & 1, 1) << "words 54-58 are valid";
    EXPECT_EQ(words[54], words[1]);
    EXPECT_EQ(words[55], 16);
    EXPECT_EQ(words[56], 63);
    EXPECT_EQ(uint32_t{words[58]} << 16 | words[57], words[1] * 16u * 63u);
    // Cylinder 3, head 2, sector 5 of 16 x 63: block (3 x 16 + 2) x 63 + 4 = 3154.
    EXPECT_EQ(read_first_word(0xA2, 5, 3), block(3154));
    EXPECT_EQ(read_first_word(0xA0, 1, 0), block(0));
    // 0x14 is IDNF (0x10) with ABRT (0x04).
    EXPECT_EQ(read_first_word(0xA0, 64, 0), 0x10014u) << "a sector beyond the track";

    // INITIALIZE DEVICE PARAMETERS: 4 heads (device/head 3) of 32 sectors.
    out8(0x1FE, 0xA3);
    out8(0x1FA, 32);
    out8(0x1FF, 0x91);
    EXPECT_EQ(in8(0x1FF), 0x40);
    words = identify();
    EXPECT_EQ(words[1], DISK_SECTORS / (16 * 63)) << "the default stays";
    // 20000 / 128 gives 156 cylinders, which hold 19968 sectors.
    EXPECT_EQ(words[54], DISK_SECTORS / (4 * 32));
    EXPECT_EQ(words[55], 4);
    EXPECT_EQ(words[56], 32);
    EXPECT_EQ(uint32_t{words[58]} << 16 | words[57], DISK_SECTORS / 128 * 128);
    // Block 3104 = (24 x 4 + 1) x 32 + 0: cylinder 24, head 1, sector 1.
    EXPECT_EQ(read_first_word(0xA1, 1, 24), block(3104));
    // With the LBA bit set the same registers hold a block number: 0x0C and 0x20 make 0x0C20,
    // which is 3104.
    EXPECT_EQ(read_first_word(0x40, 0x20, 0x0C), block(3104)) << "the same block by LBA";
    struct Case {
        uint8_t device_head, sector;
        uint16_t cylinder;
    };
    // Each address is just outside 156 cylinders, 4 heads and 32 sectors: sector 0, head 4, sector
    // 33, cylinder 156.
    for (const Case c : {Case{0xA0, 0, 0}, Case{0xA4, 1, 0}, Case{0xA0, 33, 0},
                         Case{0xA0, 1, DISK_SECTORS / 128}}) {
        SCOPED_TRACE(testing::Message() << int{c.device_head} << " " << int{c.sector});
        EXPECT_EQ(read_first_word(c.device_head, c.sector, c.cylinder), 0x10014u);
        EXPECT_EQ(in8(0x1FB), c.sector) << "the task file names what was asked";
        EXPECT_EQ(in8(0x1FE) & 0x0F, c.device_head & 0x0F);
    }
    // A bad block is reported by cylinder, head and sector: 1000 = (7 x 4 + 3) x 32 + 8.
    EXPECT_EQ(read_first_word(0xA3, 9, 7), 0x10040u);
    EXPECT_EQ(in8(0x1FB), 9);
    EXPECT_EQ(in8(0x1FC), 7);
    EXPECT_EQ(in8(0x1FE) & 0x0F, 3);
    // A sector count of 0 sets no geometry.
    out8(0x1FE, 0xA0);
    out8(0x1FA, 0);
    out8(0x1FF, 0x91);
    EXPECT_EQ(in8(0x1FF), 0x41);
    // The refused command leaves the geometry of 4 heads in force.
    EXPECT_EQ(identify()[55], 4);
}

TEST_F(DiskModel, DmaMovesSectorsAt16MBytesASecondAndInterruptsAtTheEnd)
{
    boot();
    for (int i = 0; i < 256 * 512; ++i)
        memory(BUFFER)[i] = static_cast<uint8_t>(i * 7);
    // Two entries of 65536 bytes cover the 256 sectors.
    prd({{BUFFER, 0}, {BUFFER + 65536, 0x80000000}});
    task_file(1000, 0); // 256 sectors
    const sim::Time begin = board().clock.now();
    start(0xCA, false);
    EXPECT_EQ(in32(0x12C), 0x80000000u);
    // The command takes 100 us, and 131072 bytes at 16 bytes a microsecond take 8192 us more. This
    // stops 1 us short of the end.
    advance(100 * sim::MICROSECOND + 131072 * 1000 / 16 - 1000);
    EXPECT_FALSE(interrupt());
    EXPECT_EQ(in32(0x124) & 0x10000000, 0u);
    advance(1000);
    EXPECT_TRUE(interrupt());
    EXPECT_EQ(in32(0x124) & 0x90000000, 0x90000000u);
    EXPECT_EQ(board().ide.busy_time(), board().clock.now() - begin);
    EXPECT_EQ(in8(0x1FF), 0x40);

    std::vector<uint8_t> sector(512);
    // Sector 1255 is the last of the 256 that start at 1000.
    ASSERT_TRUE(board().disk()->image().read(1255, 1, sector.data()));
    EXPECT_EQ(sector[3], static_cast<uint8_t>((255 * 512 + 3) * 7));

    out32(0x124, 0x90000000);
    EXPECT_FALSE(interrupt());
    std::memset(memory(BUFFER), 0, 131072);
    prd({{BUFFER, 0x80000000 | 1024}});
    task_file(1001, 2);
    start(0xC8, true);
    advance(MILLISECOND);
    // This read starts one sector after the write did, so its second sector is 1002, which was
    // filled from buffer offset 1024.
    EXPECT_EQ(memory(BUFFER)[512 + 3], static_cast<uint8_t>((2 * 512 + 3) * 7));
    EXPECT_EQ(memory(BUFFER)[1024], 0);
}

TEST_F(DiskModel, DmaMovesBlocksOfScatteredPiecesInOrderAndWhatIsNotReadIsZero)
{
    disk.bad_sectors = {{52, 1}};
    boot();
    std::vector<uint8_t> written(16 * 512);
    // i * 13 repeats every 256 bytes, so i / 512 is added to make the sectors differ from one
    // another.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 13 + i / 512);
    ASSERT_TRUE(board().disk()->image().write(40, 12, written.data())); // up to the bad sector
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, uint32_t>> pieces; ///< address, bytes
        uint32_t lba;
        size_t read; ///< bytes before the bad sector
    };
    const uint32_t far = BUFFER + 0x40000;
    // Reads of 8 sectors. From block 48 only 48 to 51 are good, 2048 bytes: in the scattered case
    // 1536 of them fill the first piece and 512 begin the second.
    for (const Case &c : {
             Case{"one piece", {{BUFFER, 4096}}, 40, 4096},
             Case{"adjacent pieces", {{BUFFER, 1024}, {BUFFER + 1024, 3072}}, 40, 4096},
             Case{"scattered pieces", {{far, 1536}, {BUFFER, 2560}}, 40, 4096},
             Case{"one piece, bad sector", {{BUFFER, 4096}}, 48, 2048},
             Case{"scattered, bad sector", {{far, 1536}, {BUFFER, 2560}}, 48, 2048},
         }) {
        SCOPED_TRACE(c.name);
        out32(0x124, 0x90000000);
        // Neither zero nor left alone by mistake: a zero found later must have been put there by
        // the transfer.
        std::memset(memory(BUFFER), 0xEE, 4096);
        std::memset(memory(far), 0xEE, 4096);
        uint8_t *table = memory(PRD);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const uint32_t word =
                c.pieces[i].second | (i + 1 == c.pieces.size() ? 0x80000000u : 0u);
            for (int b = 0; b < 4; ++b) {
                table[8 * i + b] = static_cast<uint8_t>(c.pieces[i].first >> (24 - 8 * b));
                table[8 * i + 4 + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
            }
        }
        out32(0x144, PRD);
        task_file(c.lba, 8);
        start(0xC8, true);
        advance(MILLISECOND);
        std::vector<uint8_t> got;
        for (const auto &[address, bytes] : c.pieces)
            got.insert(got.end(), memory(address), memory(address) + bytes);
        // Bytes from the bad sector onward are expected as zeros, not as the 0xEE from before.
        std::vector<uint8_t> expected(4096, 0);
        std::copy(written.begin() + (c.lba - 40) * 512,
                  written.begin() + (c.lba - 40) * 512 + long(c.read), expected.begin());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(in8(0x1FF), c.read == 4096 ? 0x40 : 0x41);
    }
}

TEST_F(DiskModel, ExtendedCommandsTakeTheHighOrderBytesFirst)
{
    boot();
    std::memset(memory(BUFFER), 0x5A, 512);
    prd({{BUFFER, 0x80000200}});
    out8(0x1FE, 0x40);
    for (const uint8_t value : {0, 0, 0, 0})
        (void)value;
    // Each register is written twice, the high-order byte first. The second round gives 0x3A98,
    // block 15000.
    out8(0x1FD, 0);
    out8(0x1FC, 0);
    out8(0x1FB, 0);
    out8(0x1FD, 0);
    out8(0x1FC, 0x3A);
    out8(0x1FB, 0x98);
    // High byte 0, then low byte 1: one sector. In the opposite order the count would be 256.
    out8(0x1FA, 0);
    out8(0x1FA, 1);
    start(0x35, false);
    advance(MILLISECOND);
    EXPECT_EQ(in8(0x1FF), 0x40);
    std::vector<uint8_t> sector(512);
    ASSERT_TRUE(board().disk()->image().read(0x3A98, 1, sector.data()));
    EXPECT_EQ(sector[511], 0x5A);
}

TEST_F(DiskModel, FailedCommandsReportTheErrorAndTheSector)
{
    disk.bad_sectors = {{7, 2}};
    boot();
    struct Case {
        uint32_t lba;
        uint8_t count;
        uint32_t prd_address;
        uint8_t error;
        uint32_t failed_lba;
    };
    // The first read covers blocks 5 to 8 and must name 7, the first that fails. The other two
    // must name the block they start at.
    for (const Case c : {
             Case{5, 4, BUFFER, 0x40, 7},                               // bad sector
             Case{DISK_SECTORS - 1, 2, BUFFER, 0x14, DISK_SECTORS - 1}, // past the end
             Case{100, 1, 0x10000, 0x04, 100}, // a descriptor outside memory
         }) {
        SCOPED_TRACE(c.lba);
        out32(0x124, 0x90000000);
        prd({{c.prd_address, 0x80000000 | c.count * 512u}});
        task_file(c.lba, c.count);
        start(0xC8, true);
        advance(MILLISECOND);
        EXPECT_TRUE(interrupt());
        // A failed command raises the interrupt without the completion bit 0x10000000.
        EXPECT_EQ(in32(0x124) & 0x90000000, 0x80000000u);
        EXPECT_EQ(in8(0x1FF), 0x41);
        EXPECT_EQ(in8(0x1F9), c.error);
        // Puts the address together again from the registers that task_file() fills.
        EXPECT_EQ(in8(0x1FB) | in8(0x1FC) << 8 | in8(0x1FD) << 16 | (in8(0x1FE) & 0xF) << 24,
                  c.failed_lba);
    }
    EXPECT_THAT(machine->console(), testing::HasSubstr("outside device memory"));
}

TEST_F(DiskModel, AStalledTransferEndsOnlyWhenStoppedAndTheNextOneWorks)
{
    boot();
    board().disk()->stall_next_dma();
    prd({{BUFFER, 0x80000200}});
    task_file(3, 1);
    start(0xC8, true);
    advance(10 * SECOND);
    EXPECT_FALSE(interrupt());
    EXPECT_EQ(in32(0x12C), 0x80000000u);
    // The stalled command has no end of its own. Stopping the transfer frees the controller and
    // leaves the device with an error status.
    out32(0x140, 0);
    out32(0x128, 0);
    EXPECT_EQ(in32(0x12C), 0x10000000u);
    EXPECT_EQ(in8(0x1FF), 0x41);
    // Writing back what was read clears just the bits that are set.
    out32(0x124, in32(0x124));
    task_file(3, 1);
    start(0xC8, true);
    advance(MILLISECOND);
    EXPECT_EQ(in32(0x124) & 0x10000000, 0x10000000u);
    EXPECT_EQ(in8(0x1FF), 0x40);
}

TEST_F(DiskModel, PowerModesFollowTheCommandsAndTheStandbyTimer)
{
    disk.spin_up = 3 * SECOND;
    boot();
    // Completes the 3 s spin-up, of which boot() waited 2 s.
    advance(SECOND);
    EXPECT_EQ(power_mode(), 0xFF);
    // Code 120 is 120 x 5 s = 600 s, given with IDLE.
    out8(0x1FA, 120);
    out8(0x1FF, 0xE3);
    advance(MILLISECOND);
    EXPECT_EQ(power_mode(), 0x80);
    // The next poll comes exactly 600 s after IDLE, but the poll at 1 ms restarted the timer,
    // which cannot run out before 600.001 s.
    advance(600 * SECOND - 2 * MILLISECOND);
    EXPECT_EQ(power_mode(), 0x80) << "a command restarts the timer";
    advance(600 * SECOND - 1);
    EXPECT_EQ(power_mode(), 0x00);

    // A read from standby waits for the spin-up.
    out32(0x124, 0x90000000);
    prd({{BUFFER, 0x80000200}});
    task_file(0, 1);
    start(0xC8, true);
    // The spin-up alone uses these 3 s. The command time and 32 us of data still follow, and the
    // next millisecond covers them.
    advance(3 * SECOND);
    EXPECT_EQ(in32(0x124) & 0x10000000, 0u);
    advance(MILLISECOND);
    EXPECT_EQ(in32(0x124) & 0x10000000, 0x10000000u);
    EXPECT_EQ(power_mode(), 0xFF);
    out8(0x1FF, 0xE0);
    advance(MILLISECOND);
    EXPECT_EQ(power_mode(), 0x00);
}

TEST_F(DiskModel, AnAtapiDriveHasThePacketSignatureAndIdentifiesAsOne)
{
    boot(DiskConfig::Device::Atapi, DiskConfig::Device::Ata);
    EXPECT_EQ(in8(0x1FD), 0xEB);
    EXPECT_EQ(in8(0x1FC), 0x14);
    EXPECT_EQ(in8(0x1FF) & 0x40, 0);
    out8(0x1FF, 0xEC);
    // A packet device aborts IDENTIFY DEVICE, and 0xA1 is the command it answers with data.
    EXPECT_EQ(in8(0x1FF), 0x41);
    out8(0x1FF, 0xA1);
    EXPECT_EQ(in8(0x1FF), 0x48);
    const auto raw = static_cast<uint16_t>(board().bus.read(ATA_BASE + 0x1F8, 2));
    // The data register swaps the bytes, so word 0 is 0x8580.
    EXPECT_EQ(raw, 0x8085);
    // Selects the second device, whose own signature and status now appear in the registers.
    out8(0x1FE, 0x50);
    EXPECT_EQ(in8(0x1FD), 0);
    EXPECT_EQ(in8(0x1FF), 0x40);
}

TEST_F(DiskModel, ABusyStuckDeviceNeverAnswersAndNoDeviceReadsZero)
{
    disk.stuck_after_reset = true;
    boot();
    EXPECT_EQ(in8(0x1FF) & 0x80, 0x80);
    // Destroys the old machine before boot() builds the next. Assignment alone would keep it alive
    // until the new one was complete.
    machine.reset();
    boot(DiskConfig::Device::None);
    EXPECT_EQ(in8(0x1FF), 0);
    EXPECT_EQ(in8(0x1FA), 0);
}

} // namespace
