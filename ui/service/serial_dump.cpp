// The serial dump: its regions, its protocol and its taking of UART0.
#include "ui/service/serial_dump.h"

#include <algorithm>
#include <cstring>

#include "drv/common/os/os.h"
#include "drv/common/util/util.h"
#include "drv/minta/eeprom/eeprom.h"
#include "drv/minta/sys/model.h"
#include "drv/minta/uart/uart.h"
#include "platform/cpu/cpu.h"
#include "platform/kernel/kernel.h"
#include "ui/service/dump_status.h"

namespace
{

constexpr uint8_t COMMAND_START = 'G';
constexpr uint8_t ANSWER_CONNECT = 0x10;
constexpr uint8_t ANSWER_READY = 0x13;
constexpr uint8_t FRAME_INFO = 3;
constexpr uint8_t FRAME_DATA = '1';
constexpr uint8_t COUNTER_MODULUS = 255;
constexpr int SETTLE_MS = 100;
constexpr size_t MODEL_BYTES = 32;

constexpr uint32_t BAUD_RATES[] = {9600, 19200, 38400, 57600, 115200, 230400};

enum class block_mode { first, next, repeat };

void put_be32(uint8_t *to, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void send(const serial_dl_port &port, const uint8_t *bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (port.put(bytes[i]) != 0)
            port.log("write data error\n");
    }
}

/// An answer that echoes bytes 3-6 of the command.
void answer(const serial_dl_port &port, const uint8_t *command, uint8_t code, uint8_t last)
{
    const uint8_t frame[SERIAL_DL_HEADER_BYTES] = {
        COMMAND_START, 0, code, command[3], command[4], command[5], command[6], last};
    send(port, frame, sizeof frame);
}

void send_frame(const serial_dl_port &port, uint8_t counter, uint8_t type, const uint8_t *data,
                size_t length)
{
    uint8_t header[SERIAL_DL_HEADER_BYTES] = {COMMAND_START, counter, type};
    put_be32(header + 3, crc32_mpeg(data, length));
    send(port, header, sizeof header);
    send(port, data, length);
}

void send_info(const serial_dl_state &dump, const serial_dl_port &port)
{
    uint8_t info[SERIAL_DL_INFO_BYTES] = {};
    std::memcpy(info, STB_MODEL_NAME, std::min(sizeof STB_MODEL_NAME - 1, MODEL_BYTES));
    put_be32(info + MODEL_BYTES, dump.region.flash_address);
    put_be32(info + MODEL_BYTES + 4, dump.region.total());
    info[MODEL_BYTES + 8] = static_cast<uint8_t>(dump.kind + 1);
    send_frame(port, 0, FRAME_INFO, info, sizeof info);
}

/// Copies the region's bytes from `offset` on: flash as memory, then the EEPROM copy.
void copy_region(const serial_dl_region &region, uint32_t offset, uint8_t *to, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i, ++offset) {
        to[i] = offset < region.flash_bytes
                    ? *pointer_to<const uint8_t>(region.flash_address + offset)
                    : region.eeprom[offset - region.flash_bytes];
    }
}

void send_block(serial_dl_state &dump, const serial_dl_port &port, block_mode mode)
{
    const bool again = mode == block_mode::repeat && dump.repeat;
    if (!again) {
        dump.block_bytes = std::min<uint32_t>(dump.remaining, SERIAL_DL_BLOCK_BYTES);
        copy_region(dump.region, dump.region.total() - dump.remaining, dump.block,
                    dump.block_bytes);
        if (mode != block_mode::repeat)
            dump.repeat = false;
    }
    if (mode == block_mode::first)
        dump.counter = 0;
    else if (!again)
        dump.counter = static_cast<uint8_t>((dump.counter + 1) % COUNTER_MODULUS);
    send_frame(port, dump.counter, FRAME_DATA, dump.block, dump.block_bytes);
    if (!again)
        dump.remaining -= dump.block_bytes;
    if (mode == block_mode::repeat)
        dump.repeat = true;
}

void abort_dump(serial_dl_state &dump, const serial_dl_port &port)
{
    // Every abort shows that the receiver is ready again.
    port.show(SERIAL_DL_STATUS_READY, 0);
    dump.state = 0;
}

// ---- The real line

int line_put(uint8_t byte)
{
    return uart0_putc(byte);
}

void line_pause(int ms)
{
    os_delay(ms);
}

constexpr serial_dl_port LINE = {line_put, uart0_set_baud, line_pause, serial_dl_fp_status,
                                 serial_dl_log};

uint8_t *eeprom_copy;

} // namespace

bool serial_dl_region_of(int kind, serial_dl_region *region)
{
    switch (kind) {
    case SERIAL_DL_PROGRAM:
    case 9:
        *region = {0x7FE00000, 0x190000, nullptr, 0};
        return true;
    case SERIAL_DL_DATA:
    case 11:
        *region = {0x7FFC0000, 0x30000, eeprom_copy, eeprom_copy ? uint32_t(EEPROM_SIZE) : 0};
        return true;
    case SERIAL_DL_LAST_BLOCK:
        *region = {0x7FFF0000, 0x10000, nullptr, 0};
        return true;
    default:
        return false;
    }
}

void serial_dl_step(serial_dl_state &dump, const serial_dl_port &port,
                    const uint8_t command[SERIAL_DL_COMMAND_BYTES])
{
    const uint16_t code = static_cast<uint16_t>(command[2] << 8 | command[3]);
    switch (dump.state) {
    case 0:
        if (code == SERIAL_DL_CONNECT) {
            answer(port, command, ANSWER_CONNECT, dump.baud_index);
            dump.state = 1;
        }
        break;
    case 1:
        if (code == SERIAL_DL_READY) {
            port.show(dump.kind == SERIAL_DL_DATA || dump.kind == 11 ? SERIAL_DL_STATUS_DATA
                                                                     : SERIAL_DL_STATUS_PROGRAM,
                      0);
            answer(port, command, ANSWER_READY, 0);
            port.set_baud(BAUD_RATES[dump.baud_index]);
            port.pause_ms(SETTLE_MS);
            dump.state = 2;
        } else if (code == SERIAL_DL_ABORT) {
            abort_dump(dump, port);
        }
        break;
    case 2:
        if (code == SERIAL_DL_INFO) {
            send_info(dump, port);
            dump.state = 3;
        } else if (code == SERIAL_DL_CANCEL) {
            abort_dump(dump, port);
        }
        break;
    case 3:
        if (code == SERIAL_DL_BEGIN) {
            dump.remaining = dump.region.total();
            send_block(dump, port, block_mode::first);
            dump.state = 4;
        } else if (code == SERIAL_DL_ABORT) {
            abort_dump(dump, port);
        }
        break;
    case 4:
        if (code == SERIAL_DL_NEXT) {
            send_block(dump, port, block_mode::next);
        } else if (code == SERIAL_DL_REPEAT) {
            send_block(dump, port, block_mode::repeat);
        } else if (code == SERIAL_DL_DONE) {
            port.show(SERIAL_DL_STATUS_READY, 0);
            port.set_baud(SERIAL_DL_BAUD);
            port.pause_ms(SETTLE_MS);
            dump.state = 0;
        }
        break;
    default:
        dump.state = 0;
        break;
    }
}

void serial_dl_start(int kind)
{
    static serial_dl_state dump;
    // The data dump's EEPROM copy is made while the console still has UART0, so that a failure
    // leaves everything as it was.
    if (kind == SERIAL_DL_DATA || kind == 11) {
        if (!eeprom_copy)
            eeprom_copy = static_cast<uint8_t *>(kernel::malloc(EEPROM_SIZE));
        if (!eeprom_copy || eeprom_read(0, eeprom_copy, EEPROM_SIZE) != 0) {
            kernel::printf("serial download: the EEPROM could not be read\n");
            serial_dl_fp_status(SERIAL_DL_STATUS_ERROR, 0);
            return;
        }
    }
    dump = {};
    dump.kind = kind;
    if (!serial_dl_region_of(kind, &dump.region)) {
        serial_dl_fp_status(SERIAL_DL_STATUS_ERROR, 0);
        return;
    }
    uart0_set_baud(SERIAL_DL_BAUD);
    uart0_owner = UART0_OWNER_DOWNLOAD;
    uart0_int_disable();
    os_delay(SETTLE_MS);
    serial_dl_fp_status(SERIAL_DL_STATUS_READY, 0);
    for (;;) {
        uint8_t command[SERIAL_DL_COMMAND_BYTES];
        do
            uart0_getc(&command[0]);
        while (command[0] != COMMAND_START);
        for (size_t i = 1; i < SERIAL_DL_COMMAND_BYTES; ++i)
            uart0_getc(&command[i]);
        serial_dl_step(dump, LINE, command);
    }
}
