// The ATA driver: start-up, device detection, identify and timings.
#include "drv/minta/ata/ata.h"

#include <cstdarg>
#include <cstring>

#include "drv/minta/ata/ata_internal.h"

ide_device ide_devices[2];
ide_device *hdd;
ide_driver_state ide_state;
uint8_t ide_debug;

void ide_trace(const char *format, ...)
{
    if (!ide_debug)
        return;
    va_list arguments;
    va_start(arguments, format);
    kernel::vprintf(format, arguments);
    va_end(arguments);
}

namespace
{

constexpr uint32_t PVR_FLAGGED[] = {0x418108D1, 0x41810952};

struct timing_row {
    uint8_t b0, b1, b2, b3;
};
constexpr timing_row PIO_TIMINGS[2][5] = {
    {{3, 18, 18, 1}, {2, 18, 5, 1}, {0, 18, 4, 0}, {0, 5, 5, 0}, {0, 4, 2, 0}},
    {{3, 18, 18, 1}, {2, 18, 5, 1}, {0, 18, 4, 0}, {0, 5, 5, 0}, {0, 4, 2, 0}},
};
constexpr timing_row MDMA_TIMINGS[3] = {{2, 15, 14, 1}, {0, 5, 3, 0}, {0, 4, 3, 0}};

uint32_t timing_word(const timing_row &row)
{
    return ide_timing_word(row.b0, row.b1, row.b2, row.b3);
}

/// A mode as an index of its table; a device without a mode gets the slowest row.
int row_of(int mode, int rows)
{
    return mode < 0 ? 0 : mode >= rows ? rows - 1 : mode;
}

void wait_channel_ready()
{
    ide_wait(1000, [] { return (ide_in32(IDE_CHANNEL_STATUS) & IDE_CHANNEL_READY) != 0; });
}

void ide_set_pio0_timing()
{
    ide_out32(IDE_PIO_TIMING0, timing_word(PIO_TIMINGS[0][0]));
    ide_out32(IDE_PIO_TIMING1, timing_word(PIO_TIMINGS[1][0]));
}

void ide_set_pio_timing()
{
    wait_channel_ready();
    const int mode0 = row_of(ide_devices[0].pio_mode, 5);
    if (ide_state.device_count < 2) {
        ide_out32(IDE_PIO_TIMING0, timing_word(PIO_TIMINGS[0][mode0]));
        ide_out32(IDE_PIO_TIMING1, timing_word(PIO_TIMINGS[1][mode0]));
        return;
    }
    const int mode1 = row_of(ide_devices[1].pio_mode, 5);
    ide_out32(IDE_PIO_TIMING0, timing_word(PIO_TIMINGS[0][mode0 < mode1 ? mode0 : mode1]));
    ide_out32(IDE_PIO_TIMING1, timing_word(PIO_TIMINGS[1][mode0 < mode1 ? mode1 : mode0]));
    uint32_t control = ide_in32(IDE_BUS_CONTROL);
    control = mode0 < mode1 ? control | IDE_BUS_SLOW_MASTER : control & ~IDE_BUS_SLOW_MASTER;
    ide_out32(IDE_BUS_CONTROL, control);
}

void ide_set_dma_timing()
{
    wait_channel_ready();
    ide_out32(IDE_DMA_TIMING0, timing_word(MDMA_TIMINGS[row_of(ide_devices[0].mdma_mode, 3)]));
    if (ide_state.device_count != 1)
        ide_out32(IDE_DMA_TIMING1, timing_word(MDMA_TIMINGS[row_of(ide_devices[1].mdma_mode, 3)]));
}

void select_position(int dev_no)
{
    ide_out8(IDE_DEVICE_HEAD,
             static_cast<uint8_t>(ATA_DEVICE_LBA | (dev_no ? ATA_DEVICE_SLAVE : 0)));
    ide_delay_ns(400);
}

bool has_signature(uint16_t cylinder, uint8_t count, uint8_t sector)
{
    const auto found = static_cast<uint16_t>(ide_in8(IDE_LBA_HIGH) << 8 | ide_in8(IDE_LBA_MID));
    return found == cylinder && ide_in8(IDE_SECTOR_COUNT) == count &&
           ide_in8(IDE_LBA_LOW) == sector;
}

bool ata_signature()
{
    return has_signature(0x0000, 1, 1);
}

bool atapi_signature()
{
    return has_signature(0xEB14, 1, 1);
}

} // namespace

uint64_t ide_now()
{
    uint32_t high, low;
    do {
        high = sysTimeBaseUpperGet();
        low = sysTimeBaseLowerGet();
    } while (sysTimeBaseUpperGet() != high);
    return uint64_t{high} << 32 | low;
}

void ide_delay_ns(uint32_t ns)
{
    const uint64_t ticks = SYS_TIMEBASE_HZ / 1'000'000 * uint64_t{ns} / 1000;
    const uint64_t start = ide_now();
    while (ide_now() - start < ticks) {
    }
}

void ide_delay_us(uint32_t us)
{
    const uint64_t ticks = uint64_t{us} * (SYS_TIMEBASE_HZ / 1'000'000);
    const uint64_t start = ide_now();
    while (ide_now() - start < ticks) {
    }
}

void ide_delay_ms(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i)
        ide_delay_us(1000);
}

bool ide_read_identify_words(uint16_t *words)
{
    int taken = 0;
    while (taken < 256) {
        if (ide_alt_status() & ATA_STATUS_DRQ) {
            words[taken++] = ide_swap16(sysIn16(IDE_BASE + IDE_DATA));
            continue;
        }
        bool more = false;
        for (int poll = 0; poll < 16 && !more; ++poll)
            more = ide_alt_status() & (ATA_STATUS_BSY | ATA_STATUS_DRQ);
        if (!more)
            break;
    }
    return taken == 256;
}

void ide_set_modes(ide_device *device, const uint16_t *words)
{
    const uint32_t pio = words[64] & 0x3;
    device->pio_mode = pio == 1 ? 3 : pio >= 2 ? 4 : 2;
    switch (words[63] & 0x7) {
    case 1:
        device->mdma_mode = 0;
        break;
    case 2:
    case 3:
        device->mdma_mode = 1;
        break;
    case 4:
    case 7:
        device->mdma_mode = 2;
        break;
    default:
        device->mdma_mode = -1;
        break;
    }
    switch (words[88] & 0x1F) {
    case 1:
        device->udma_mode = 0;
        break;
    case 2:
    case 3:
        device->udma_mode = 1;
        break;
    case 4:
    case 7:
        device->udma_mode = 2;
        break;
    case 8:
    case 15:
        device->udma_mode = 3;
        break;
    case 16:
    case 31:
        device->udma_mode = 4;
        break;
    default:
        device->udma_mode = -1;
        break;
    }
}

int ide_select(int dev_no, int flags)
{
    if (dev_no < 0 || dev_no > 1 || ide_devices[dev_no].dev_type == IDE_DEV_NONE)
        return -1;
    if (!ide_wait_not_busy(2000)) {
        ide_trace("ide_select: BSY timed out before selecting device\n");
        return -1;
    }
    select_position(dev_no);
    if (!ide_wait_not_busy(2000)) {
        ide_trace("ide_select: BSY timed out after selecting device\n");
        return -1;
    }
    if (!(flags & 1) && !(ide_alt_status() & ATA_STATUS_DRDY))
        return -1;
    return 0;
}

int ATA_identify(ide_device *device, uint16_t *buffer)
{
    if (!device || ide_select(device->dev_no, 0) != 0)
        return -1;
    ide_out8(IDE_COMMAND, ATA_IDENTIFY_DEVICE);
    ide_delay_ns(400);
    if (!ide_wait(1000, [] { return (ide_alt_status() & ATA_STATUS_DRQ) != 0; })) {
        ide_trace("ATA_identify: timed out waiting for DRQ to be One\n");
        return -1;
    }
    uint16_t *words = buffer;
    if (!words)
        words = static_cast<uint16_t *>(kernel::malloc(512));
    if (!words)
        return -1;
    const bool complete = ide_read_identify_words(words);
    if (complete) {
        device->major_version = words[80];
        if (!(words[83] & 0x0400)) {
            device->lba48 = 0;
            device->total_blocks = static_cast<uint32_t>((words[61] & 0x0FFF) << 16 | words[60]);
        } else {
            device->lba48 = 1;
            if (words[102] == 0) {
                device->total_blocks = static_cast<uint32_t>(words[101]) << 16 | words[100];
            } else {
                kernel::printf("This device has > %u blocks, only %u blocks is supported\n",
                               0xFFFFFFFFu, 0xFFFFFFFFu);
                device->total_blocks = 0xFFFFFFFF;
            }
        }
        int length = 0;
        for (int w = 27; w <= 46 && length < 40; ++w) {
            const char pair[2] = {static_cast<char>(words[w] >> 8), static_cast<char>(words[w])};
            bool ended = false;
            for (const char c : pair) {
                if (c == ' ' || c == '\0') {
                    ended = true;
                    break;
                }
                device->model_num[length++] = c;
            }
            if (ended)
                break;
        }
        device->model_num[length] = '\0';
        ide_trace(" model num = %s(%d)\n", device->model_num, length);
        ide_set_modes(device, words);
        ide_trace("ATA_identify, dev_no: %d, pio_fld: 0x%04x, mdma_fld: 0x%04x, udma_fld: 0x%04x\n",
                  device->dev_no, words[64], words[63], words[88]);
        ide_trace("ATA_identify, dev_no: %d, pio_mode: %d, mdma_mode: %d, udma_mode: %d\n",
                  device->dev_no, device->pio_mode, device->mdma_mode, device->udma_mode);
    }
    if (words != buffer)
        kernel::free(words);
    return complete ? 0 : -1;
}

int Ide_reset()
{
    ide_state.dma_state = 0;
    std::memset(ide_devices, 0, sizeof ide_devices);
    ide_devices[0].dev_no = 0;
    ide_devices[1].dev_no = 1;
    hdd = nullptr;
    ide_state.device_count = 0;

    select_position(0);
    ide_out8(IDE_DEVICE_CONTROL, ATA_CONTROL_SRST);
    ide_delay_us(5);
    ide_out8(IDE_DEVICE_CONTROL, 0);
    ide_delay_ms(2);
    if (!ide_wait_not_busy(3000)) {
        ide_trace("Ide_reset: BSY timed out for Soft Reset\n");
        return 0;
    }
    const bool master_atapi = atapi_signature() && ATAPI_Soft_Reset(0) == 0;
    const bool master_ata = !master_atapi && ata_signature();
    if (!ide_wait(3000, [] { return (ide_alt_status() & ATA_STATUS_DRDY) != 0; })) {
        ide_trace("Ide_reset: DRDY timed out\n");
        return 0;
    }
    if (master_atapi) {
        ide_devices[0].dev_type = IDE_DEV_ATAPI;
        ide_state.device_count = 1;
        select_position(1);
        const uint8_t status = ide_alt_status();
        if (ata_signature() && (status & ATA_STATUS_DRDY) && !(status & ATA_STATUS_BSY)) {
            ide_devices[1].dev_type = IDE_DEV_ATA;
            ide_state.device_count = 2;
            hdd = &ide_devices[1];
        }
    } else if (master_ata) {
        ide_devices[0].dev_type = IDE_DEV_ATA;
        ide_state.device_count = 1;
        hdd = &ide_devices[0];
        select_position(1);
        if (atapi_signature() && !(ide_alt_status() & ATA_STATUS_BSY) && ATAPI_Soft_Reset(1) == 0) {
            ide_devices[1].dev_type = IDE_DEV_ATAPI;
            ide_state.device_count = 2;
        }
    }
    if (hdd && ATA_identify(hdd, nullptr) != 0) {
        ide_trace("Ide_reset: ATA_identify command failed\n");
        hdd = nullptr;
    }
    select_position(0);
    return ide_state.device_count;
}

int Ide_init()
{
    if (ide_state.initialised)
        return 0;
    os_int_disable(IDE_INT_LEVEL);
    ide_out32(IDE_CHANNEL_ENABLE, IDE_ENABLE_ON);
    ide_state.initialised = true;
    ide_state.sem = os_create_semaphore(1);
    if (!ide_state.sem) {
        ide_trace("Ide_init: ide_sem creation failed\n");
        ide_state.initialised = false;
        return -1;
    }
    const uint32_t version = sysSprGet(SPR_PVR);
    ide_state.revision_flag = version == PVR_FLAGGED[0] || version == PVR_FLAGGED[1];
    ide_trace("Ide_init: Processor Version 0x%lx  Flag %d\n", (unsigned long)version,
              ide_state.revision_flag);
    wait_channel_ready();
    ide_out32(IDE_CONFIG, IDE_CONFIG_DEFAULT);
    ide_set_pio0_timing();
    ide_out32(IDE_BUS_CONTROL, IDE_BUS_RESET);
    ide_delay_us(25);
    ide_out32(IDE_BUS_CONTROL, 0);
    ide_delay_ms(2);
    sysSprSet(SPR_SGR, sysSprGet(SPR_SGR) | SGR_REGION_0x40000000);

    const auto give_up = [] {
        ide_state.initialised = false;
        os_delete_semaphore(ide_state.sem);
        ide_state.sem = 0;
        return -1;
    };
    if (!ide_wait_not_busy(31000)) {
        ide_trace("Ide_init: BSY timed out for Hardware Reset ide_stat: 0x%x\n", ide_alt_status());
        return give_up();
    }
    if (Ide_reset() == 0)
        return give_up();
    ide_set_pio_timing();
    ide_set_dma_timing();
    ide_state.dma_sem = os_create_semaphore(0);
    if (!ide_state.dma_sem) {
        ide_trace("Ide_init: ide_dma_sem creation failed");
        return give_up();
    }
    if (ide_connect_interrupt() != 0) {
        os_delete_semaphore(ide_state.dma_sem);
        ide_state.dma_sem = 0;
        return give_up();
    }
    return 0;
}

int ide_get_sector_count()
{
    const int value = ide_in8(IDE_SECTOR_COUNT);
    kernel::printf("hdd->lba48 : %d(IDE_SEC_CNT:%d)\n", hdd ? static_cast<int>(hdd->lba48) : 0,
                   value);
    return value;
}

void ide_set_sector_count(int value)
{
    ide_out8(IDE_SECTOR_COUNT, static_cast<uint8_t>(value));
    ide_get_sector_count();
}

uint32_t ide_task_file_lba()
{
    return static_cast<uint32_t>(ide_in8(IDE_DEVICE_HEAD) & 0x0F) << 24 |
           static_cast<uint32_t>(ide_in8(IDE_LBA_HIGH)) << 16 |
           static_cast<uint32_t>(ide_in8(IDE_LBA_MID)) << 8 | ide_in8(IDE_LBA_LOW);
}
