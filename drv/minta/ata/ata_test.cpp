// Tests of the ATA driver and the disk bring-up on the IDE controller and disk models.
#include "drv/minta/ata/ata.h"

#include <cstring>
#include <memory>

#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/dvr.h"
#include "platform/kernel/kernel.h"
#include "tests/support/machine.h"

using sim::DiskConfig;
using sim::MILLISECOND;
using sim::SECOND;
using testing::HasSubstr;

namespace
{

// Runs the driver on a simulated board and checks its results from several sides: return values,
// the console text, the controller's registers, the number of DMA transfers and the disk image
// itself. A test sets the disk's options, calls boot() to build the machine, then passes run() the
// code that plays the part of the system. Driver state lives in globals, so tests that go through
// several set-ups start each one in a fresh process. Time is the machine's own, which lets
// time-outs and a ten-minute standby timer be checked to a fraction of a second.
constexpr uint64_t SECTORS = 20000;

class AtaDriver : public testing::Test
{
protected:
    // Copies the fixture's disk and processor_version into the board, so a test must set them
    // before this call; later changes do not reach the machine.
    void boot(DiskConfig::Device master = DiskConfig::Device::Ata,
              DiskConfig::Device slave = DiskConfig::Device::None)
    {
        sim::BoardConfig config;
        config.disk = disk;
        config.disk.master = master;
        config.disk.slave = slave;
        config.disk.new_sectors = SECTORS;
        config.processor_version = processor_version;
        machine = std::make_unique<test::Machine>(config);
        // The limit must exceed the longest test, which sleeps for a little over ten simulated
        // minutes.
        machine->time_limit = sim::HOUR;
    }
    // An ASSERT that fails inside the body leaves only the body; the checks after run() are still
    // made.
    void run(const std::function<void()> &body) { machine->run(body); }
    sim::Board &board() { return machine->board; }
    // Reads the controller through the bus model and not through the driver's own access routines.
    uint32_t reg(uint32_t offset) { return board().bus.read(0x400F0000 + offset, 4); }

    /// A buffer in the heap, where DMA reaches, on a 32-byte boundary.
    static uint8_t *dma_buffer(size_t bytes)
    {
        auto *raw = static_cast<uint8_t *>(kernel::malloc(bytes + 32));
        // Moves forward by 1 to 32 bytes, which the 32 extra bytes cover: an address 8 past a
        // boundary moves by 24, and one already on a boundary by a full 32.
        return raw + (32 - reinterpret_cast<uintptr_t>(raw) % 32);
    }

    // Reads the image behind the disk model, so a write is proved without relying on the driver's
    // read. Position 1 is the slave.
    std::vector<uint8_t> image_sector(uint64_t lba, unsigned position = 0)
    {
        std::vector<uint8_t> sector(512);
        EXPECT_TRUE(board().disk_images[position]->read(lba, 1, sector.data()));
        return sector;
    }

    DiskConfig disk;
    // Selects the chip revision, on which the driver's largest command depends; this default
    // allows 256 sectors.
    uint32_t processor_version = 0x41810952;
    std::unique_ptr<test::Machine> machine;
};

TEST_F(AtaDriver, StartsTheControllerWithTheTimingsOfTheDisk)
{
    boot();
    run([] {
        ASSERT_EQ(Ide_init(), 0);
        ASSERT_EQ(hdd, &ide_devices[0]);
        EXPECT_EQ(hdd->dev_type, IDE_DEV_ATA);
        EXPECT_EQ(hdd->total_blocks, SECTORS);
        EXPECT_EQ(hdd->lba48, 1u);
        EXPECT_EQ(hdd->pio_mode, 4);
        EXPECT_EQ(hdd->mdma_mode, 2);
        EXPECT_STREQ(hdd->model_num, "SIMDISK-80");
        // Starting again succeeds without a second detection.
        EXPECT_EQ(Ide_init(), 0);
    });
    EXPECT_EQ(reg(0x108), 0x06000000u);
    EXPECT_EQ(reg(0x100), 0x00404000u);
    EXPECT_EQ(reg(0x104), 0x00404000u);
    EXPECT_EQ(reg(0x114), 0x00406000u);
    EXPECT_EQ(reg(0x004), 0x80000000u);
    // The mask limits the check to one bit, so the rest of the register may hold anything.
    EXPECT_EQ(board().cpu.spr(0x3B9) & 0x00800000, 0x00800000u);
    // With ide_debug at 0 a normal start prints nothing.
    EXPECT_EQ(machine->console(), "");
}

TEST_F(AtaDriver, TheDebugSwitchPrintsTheStartUpAndIdentifyTraces)
{
    boot();
    run([] {
        ide_debug = 1;
        ASSERT_EQ(Ide_init(), 0);
    });
    const std::string console = machine->console();
    // The fields are bit masks and the modes follow from their highest usable bit. In pio_fld
    // 0x0003 bits 0 and 1 stand for modes 3 and 4, giving 4; the low bits 0x07 of mdma_fld give 2.
    // udma_fld 0x003f offers modes up to 5, but the driver's range ends at 4.
    EXPECT_THAT(console, HasSubstr("ATA_identify, dev_no: 0, pio_fld: 0x0003, mdma_fld: 0x0407, "
                                   "udma_fld: 0x003f\n"
                                   "ATA_identify, dev_no: 0, pio_mode: 4, mdma_mode: 2, "
                                   "udma_mode: 4\n"));
    EXPECT_THAT(console, testing::ContainsRegex("Ide_init: prd base addr 0x[0-9a-f]+\n"
                                                "Ide_init: ide_sem: 0x[0-9a-f]+, "
                                                "ide_dma_sem: 0x[0-9a-f]+\n"));
}

TEST_F(AtaDriver, AHugeDiskIsCutTo32BitsWithItsMessage)
{
    disk.huge_identify = true;
    boot();
    run([] {
        ASSERT_EQ(Ide_init(), 0);
        EXPECT_EQ(hdd->total_blocks, 0xFFFFFFFFu);
    });
    // The message comes although ide_debug is 0, so it is not one of the trace lines.
    EXPECT_EQ(machine->console(),
              "This device has > 4294967295 blocks, only 4294967295 blocks is supported\n");
}

TEST_F(AtaDriver, WithoutADeviceTheDiskBringUpFailsAndTheVolumeIsNotReady)
{
    boot(DiskConfig::Device::None);
    run([] {
        // Goes through the whole disk bring-up and not just Ide_init(), to show that a missing
        // disk is reported upwards and leaves the volume not ready.
        EXPECT_EQ(zel_dvr_init(), -1);
        EXPECT_EQ(hdd, nullptr);
        EXPECT_EQ(zel_dvr_is_ready(), 0u);
        // hdd is null at this point, so this also checks that a null device is turned down with
        // -1.
        EXPECT_EQ(ATA_Check_Power_mode(hdd), -1);
    });
    EXPECT_EQ(machine->console(), "No Hard Drive detected\nzel_dvr_init fail 1 [-1]\n");
}

TEST_F(AtaDriver, ADiskStuckBusyAfterResetIsNoDisk)
{
    disk.stuck_after_reset = true;
    boot();
    // The device is present but never gets out of its reset, which must count as no device and not
    // hang the start.
    run([] { EXPECT_EQ(Ide_init(), -1); });
}

TEST_F(AtaDriver, TwoDevicesUseTheAtaDisk)
{
    struct Case {
        DiskConfig::Device master, slave;
        unsigned disk;
        uint8_t master_type, slave_type;
    };
    // The type columns use the IDE_DEV_ values: 2 is ATAPI, 1 ATA and 0 none. An ATA disk is
    // chosen at either position, and with two ATA disks the master is used while the slave's
    // record stays at type 0.
    for (const Case c : {Case{DiskConfig::Device::Atapi, DiskConfig::Device::Ata, 1, 2, 1},
                         Case{DiskConfig::Device::Ata, DiskConfig::Device::Ata, 0, 1, 0},
                         Case{DiskConfig::Device::Ata, DiskConfig::Device::Atapi, 0, 1, 2}}) {
        SCOPED_TRACE(c.disk);
        machine.reset();
        // Ide_init() answers 0 at once when the driver has already started, so a second case in
        // the same process would keep the devices of the first.
        test::in_fresh_process([&] {
            boot(c.master, c.slave);
            run([&] {
                ASSERT_EQ(Ide_init(), 0);
                ASSERT_EQ(hdd, &ide_devices[c.disk]);
                EXPECT_EQ(ide_devices[0].dev_type, c.master_type);
                EXPECT_EQ(ide_devices[1].dev_type, c.slave_type);
                uint8_t *buffer = dma_buffer(1024);
                std::memset(buffer, 0x3C, 1024);
                EXPECT_EQ(ATA_Write_DMA(hdd, 7, 2, buffer), 0);
                // Both sectors go out in one command.
                EXPECT_EQ(board().ide.transfers(), 1u);
                EXPECT_EQ(ATA_Check_Power_mode(hdd), 3);
            });
            // The write covers sectors 7 and 8, so the last byte of sector 8 is the last byte of
            // the request; it is looked for on the disk that hdd should name.
            EXPECT_EQ(image_sector(8, c.disk)[511], 0x3C);
        });
    }
}

TEST_F(AtaDriver, DmaMovesWholeCommandsOfTheChipRevision)
{
    struct Case {
        uint32_t version;
        uint32_t sectors;
        unsigned commands;
    };
    // The command counts follow from the revision's limit: 300 sectors are 256 + 44, two commands,
    // where 256 are allowed, but 128 + 128 + 44, three commands, where the limit is 128. 512
    // sectors are two full commands of 256.
    for (const Case c : {Case{0x41810952, 256, 1}, Case{0x41810952, 300, 2},
                         Case{0x418108D1, 512, 2}, Case{0x41810000, 300, 3}}) {
        SCOPED_TRACE(c.sectors);
        test::in_fresh_process([&] {
            processor_version = c.version;
            boot();
            run([&] {
                ASSERT_EQ(Ide_init(), 0);
                uint8_t *buffer = dma_buffer(c.sectors * 512);
                // Adding the sector index makes neighbouring sectors differ; i alone repeats every
                // 256 bytes, so a sector moved to the wrong place would go unnoticed.
                for (uint32_t i = 0; i < c.sectors * 512; ++i)
                    buffer[i] = static_cast<uint8_t>(i / 512 + i);
                // Counted from here, so transfers made during the start are left out.
                const unsigned before = board().ide.transfers();
                ASSERT_EQ(ATA_Write_DMA(hdd, 100, c.sectors, buffer), 0);
                EXPECT_EQ(board().ide.transfers() - before, c.commands);
                // Cleared so that the data checked next can only have come from the read.
                std::memset(buffer, 0, c.sectors * 512);
                ASSERT_EQ(ATA_Read_DMA(hdd, 100, c.sectors, buffer), 0);
                // The last byte shows that the final, shorter command landed at the right offset.
                // For 300 sectors it is 299 + 153599 = 153898, which is 42 as a byte.
                EXPECT_EQ(buffer[c.sectors * 512 - 1],
                          static_cast<uint8_t>(c.sectors - 1 + c.sectors * 512 - 1));
            });
            EXPECT_EQ(image_sector(100 + c.sectors - 1)[511],
                      static_cast<uint8_t>(c.sectors - 1 + c.sectors * 512 - 1));
        });
    }
}

TEST_F(AtaDriver, AMisalignedBufferFailsBeforeAnyCommand)
{
    boot();
    run([this] {
        ASSERT_EQ(Ide_init(), 0);
        // dma_buffer() gives a multiple of 32, so 8 more is off the 16-byte boundary the
        // controller needs.
        uint8_t *buffer = dma_buffer(1024) + 8;
        EXPECT_EQ(ATA_Read_DMA(hdd, 0, 1, buffer), -1);
        EXPECT_EQ(board().ide.transfers(), 0u);
        // A read that had kept the semaphore would leave this one waiting forever.
        EXPECT_EQ(ATA_Read_DMA(hdd, 0, 1, buffer - 8), 0) << "the semaphore came back";
    });
    EXPECT_EQ(machine->console(), "ata_dmaread: Src Buffer Addr is not even 16 byte boundary\n");
}

TEST_F(AtaDriver, AStalledTransferTimesOutAndTheNextOneWorks)
{
    boot();
    run([this] {
        ASSERT_EQ(Ide_init(), 0);
        uint8_t *buffer = dma_buffer(512);
        board().disk()->stall_next_dma();
        const sim::Time start = machine->now();
        EXPECT_EQ(ATA_Read_DMA(hdd, 3, 1, buffer), -1);
        // The driver's wait for the interrupt is 2000 ms; the window of 1990 to 2030 ms leaves
        // room for the clean-up after it.
        EXPECT_NEAR(double(machine->now() - start), double(2010 * MILLISECOND),
                    double(20 * MILLISECOND));
        // take_console() is compared by its beginning only, since the status values that follow
        // are not part of the check.
        EXPECT_THAT(machine->take_console(),
                    testing::StartsWith("ata_dmaread: dma did not complete in time ide_stat: "));
        // Passes only if the time-out left no old semaphore and no state behind that would disturb
        // the next command.
        EXPECT_EQ(ATA_Read_DMA(hdd, 3, 1, buffer), 0);
        EXPECT_EQ(reg(0x128), 0u);
    });
}

TEST_F(AtaDriver, AnUnreadableFirstSectorIsTriedNineTimes)
{
    // Sector 1 alone is unreadable, which is the first sector the bring-up reads.
    disk.bad_sectors = {{1, 1}};
    boot();
    std::vector<sim::Time> tries;
    run([&] {
        Ide_init();
        hdd_io_init();
        // Drops what the start has printed, so that the expected text begins with the first failed
        // read.
        machine->take_console();
        const sim::Time start = machine->now();
        zel_dvr_init();
        EXPECT_GT(machine->now() - start, 8 * SECOND);
        EXPECT_LT(machine->now() - start, 9 * SECOND);
    });
    std::string expected;
    // Each of the nine tries prints its error line three times, 27 lines in all. A retry line
    // follows the first eight, numbered 0 to 7, and the closing line follows the ninth.
    for (int i = 0; i < 9; ++i) {
        expected += "error reading lba 1\nerror reading lba 1\nerror reading lba 1\n";
        if (i < 8)
            expected += "hdd retry = " + std::to_string(i) + "\n";
    }
    expected += " hdd read fail!=9\n";
    // Compared as a beginning, so whatever the bring-up prints after giving up does not matter.
    EXPECT_THAT(machine->console(), testing::StartsWith(expected));
}

TEST_F(AtaDriver, TransfersByCylinderHeadAndSectorMoveTheSectorsOfTheirBlockAddress)
{
    using Chs = int (*)(ide_device *, uint16_t, uint8_t, uint8_t, uint8_t, void *);
    struct Case {
        const char *name;
        Chs transfer;
        bool write;
    };
    // One table serves the four routines. The PIO write takes a const buffer and so has a
    // different function type; the lambda adapts it.
    const Case cases[] = {
        {"ata_read_pio_chs", ata_read_pio_chs, false},
        {"ata_write_pio_chs",
         [](ide_device *d, uint16_t c, uint8_t h, uint8_t s, uint8_t n, void *b) {
             return ata_write_pio_chs(d, c, h, s, n, b);
         },
         true},
        {"ata_read_dma_chs", ata_read_dma_chs, false},
        {"ata_write_dma_chs", ata_write_dma_chs, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::in_fresh_process([&] {
            boot();
            run([&] {
                ASSERT_EQ(Ide_init(), 0);
                constexpr uint32_t COUNT = 6;
                uint8_t *pattern = dma_buffer(COUNT * 512);
                uint8_t *buffer = dma_buffer(COUNT * 512);
                for (uint32_t i = 0; i < COUNT * 512; ++i)
                    pattern[i] = static_cast<uint8_t>(i * 7 + i / 512);
                // Of 16 heads and 63 sectors, the last sectors of cylinder 1 and the first of 2:
                // (1 x 16 + 15) x 63 + 59 = 2012.
                constexpr uint32_t LBA = 2012;
                // The routine under test does one direction and the transfer by block number the
                // other, so a wrong conversion of the address cannot cancel itself out.
                if (c.write) {
                    // The six sectors are 60 to 63 of head 15 on cylinder 1, blocks 2012 to 2015,
                    // and then sectors 1 and 2 of head 0 on cylinder 2, blocks 2016 and 2017. The
                    // range thus crosses both a head and a cylinder.
                    ASSERT_EQ(c.transfer(hdd, 1, 15, 60, COUNT, pattern), 0);
                    ASSERT_EQ(ATA_Read_DMA(hdd, LBA, COUNT, buffer), 0);
                } else {
                    ASSERT_EQ(ATA_Write_DMA(hdd, LBA, COUNT, pattern), 0);
                    ASSERT_EQ(c.transfer(hdd, 1, 15, 60, COUNT, buffer), 0);
                }
                EXPECT_EQ(std::memcmp(buffer, pattern, COUNT * 512), 0);
                if (c.write) {
                    // The sectors on either side, 2011 and 2018, must be untouched, which catches
                    // a write that starts early or runs on.
                    const std::vector<uint8_t> zero(512);
                    EXPECT_EQ(image_sector(LBA - 1), zero);
                    EXPECT_EQ(image_sector(LBA + COUNT), zero);
                }

                // A sector number 0 names no sector; nor does head 5 once the disk has 4 heads
                // (INITIALIZE DEVICE PARAMETERS, which the driver does not send itself).
                const unsigned ranges = board().disk()->out_of_range_commands();
                // The driver does not check the sector number, so this request reaches the disk
                // and is refused there.
                EXPECT_EQ(c.transfer(hdd, 0, 0, 0, 1, buffer), -1);
                // The highest head number is 3, which makes 4 heads, with 32 sectors a track; the
                // registers are written directly, past the driver.
                sysOut8(0x400F0000 + 0x1FE, 0x03);
                sysOut8(0x400F0000 + 0x1FA, 32);
                sysOut8(0x400F0000 + 0x1FF, 0x91);
                EXPECT_EQ(c.transfer(hdd, 0, 5, 1, 1, buffer), -1);
                EXPECT_EQ(c.transfer(hdd, 0, 16, 1, 1, buffer), -1) << "no head register holds 16";
                // Two and not three: sector 0 and head 5 were refused by the disk, while head 16
                // was turned down by the driver before any command was sent.
                EXPECT_EQ(board().disk()->out_of_range_commands() - ranges, 2u);
                EXPECT_EQ(reg(0x128), 0u);
                // Head 3, sector 32 of cylinder 0 is block 3 x 32 + 31 = 127.
                EXPECT_EQ(c.transfer(hdd, 0, 3, 32, 1, buffer), 0) << "the next one works";
            });
        });
    }
}

TEST_F(AtaDriver, PowerModesAndTheStandbyTimer)
{
    // Longer than the 2000 ms a DMA command waits, so a read from standby must fail at least once.
    disk.spin_up = 3 * SECOND;
    boot();
    run([this] {
        ASSERT_EQ(Ide_init(), 0);
        hdd_io_init();
        uint8_t *buffer = dma_buffer(512);
        EXPECT_EQ(ATA_Check_Power_mode(hdd), 3);
        // Code 120 is 120 x 5 s = 600 s, the time the sleeps below add up to.
        EXPECT_EQ(ATA_Idle(hdd, 120), 0);
        EXPECT_EQ(ATA_Check_Power_mode(hdd), 2);
        machine->sleep(600 * SECOND - 100 * MILLISECOND);
        // Taken from the disk model 100 ms before the timer runs out, so no command is sent to the
        // drive at this moment.
        EXPECT_EQ(board().disk()->power(), sim::AtaDisk::Power::Idle);
        machine->sleep(200 * MILLISECOND);
        // 600.1 s after the timer was set the drive has gone to standby by itself.
        EXPECT_EQ(ATA_Check_Power_mode(hdd), 1);
        // From standby a read waits for the spin-up: its first try times out.
        machine->take_console();
        // The read still returns 0 because a later try succeeds once the disk has spun up; the
        // error line is the only trace of the first one.
        EXPECT_EQ(hdd_lba_read(buffer, 1, 0), 0);
        EXPECT_THAT(machine->take_console(), HasSubstr("error reading lba 0\n"));
        EXPECT_EQ(ATA_Check_Power_mode(hdd), 3);
        ASSERT_EQ(ATA_Standby_Immediate(hdd), 0);
        EXPECT_EQ(ATA_Check_Power_mode(hdd), 1);
        // Woken first, it does not.
        EXPECT_EQ(zel_dvr_hdd_wakeup(0, 1500), 1);
        EXPECT_EQ(hdd_lba_read(buffer, 1, 0), 0);
        EXPECT_EQ(machine->take_console(), "");
        EXPECT_EQ(zel_dvr_hdd_wakeup(0, 1500), 0) << "spinning already";
    });
}

} // namespace
