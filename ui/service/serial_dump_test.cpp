// Tests of the serial dump's protocol on a line of its own, and of its start on the board's UART.
#include "ui/service/serial_dump.h"

#include <random>
#include <string>
#include <vector>

#include "drv/common/os/os.h"
#include "drv/common/util/util.h"
#include "drv/minta/uart/uart.h"
#include "platform/cpu/cpu.h"
#include "tests/support/machine.h"
#include "ui/service/dump_status.h"

namespace
{

using Bytes = std::vector<uint8_t>;

/// The PC's side: what the receiver sent and did.
struct Line {
    Bytes sent;
    std::vector<uint32_t> bauds;
    std::vector<int> shown;
    int failing_puts = 0;
    std::vector<std::string> log;
};
Line line;

constexpr serial_dl_port PORT = {
    [](uint8_t byte) {
        if (line.failing_puts > 0) {
            --line.failing_puts;
            return -1;
        }
        line.sent.push_back(byte);
        return 0;
    },
    [](uint32_t baud) { line.bauds.push_back(baud); },
    [](int) {},
    [](int code, int) { line.shown.push_back(code); },
    [](const char *text) { line.log.emplace_back(text); },
};

Bytes command(uint16_t code, uint8_t tag = 0xA5)
{
    return {'G',  0x99, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), tag, 0x11,
            0x22, 0x33};
}

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class SerialDump : public testing::Test
{
protected:
    SerialDump() { line = {}; }

    /// A region of `flash` in host memory, with `eeprom` behind it.
    void make_region(size_t flash_bytes, size_t eeprom_bytes, int kind)
    {
        flash.resize(flash_bytes);
        eeprom.resize(eeprom_bytes);
        std::mt19937 random(7);
        for (uint8_t &byte : flash)
            byte = static_cast<uint8_t>(random());
        for (uint8_t &byte : eeprom)
            byte = static_cast<uint8_t>(random());
        dump.kind = kind;
        dump.region = {address_of(flash.data()), static_cast<uint32_t>(flash_bytes),
                       eeprom_bytes ? eeprom.data() : nullptr, static_cast<uint32_t>(eeprom_bytes)};
    }

    Bytes step(uint16_t code, uint8_t tag = 0xA5)
    {
        line.sent.clear();
        serial_dl_step(dump, PORT, command(code, tag).data());
        return line.sent;
    }

    /// Checks a data frame's header and CRC; returns its data.
    static Bytes frame_data(const Bytes &frame, uint8_t counter)
    {
        EXPECT_GE(frame.size(), SERIAL_DL_HEADER_BYTES);
        if (frame.size() < SERIAL_DL_HEADER_BYTES)
            return {};
        EXPECT_EQ(frame[0], 'G');
        EXPECT_EQ(frame[1], counter);
        EXPECT_EQ(frame[2], '1');
        EXPECT_EQ(frame[7], 0);
        Bytes data(frame.begin() + SERIAL_DL_HEADER_BYTES, frame.end());
        EXPECT_EQ(be32(&frame[3]), crc32_mpeg(data.data(), data.size()));
        return data;
    }

    void connect()
    {
        EXPECT_EQ(step(SERIAL_DL_CONNECT, 0x42), (Bytes{'G', 0, 0x10, 0x02, 0x42, 0x11, 0x22, 4}));
        EXPECT_EQ(step(SERIAL_DL_READY, 0x43), (Bytes{'G', 0, 0x13, 0x11, 0x43, 0x11, 0x22, 0}));
    }

    /// Connects and takes every block with command 50; the bytes sent.
    Bytes transfer(size_t frames)
    {
        connect();
        step(SERIAL_DL_INFO);
        Bytes data = frame_data(step(SERIAL_DL_BEGIN), 0);
        for (size_t i = 1; i < frames; ++i) {
            const Bytes more = frame_data(step(SERIAL_DL_NEXT), static_cast<uint8_t>(i % 255));
            EXPECT_EQ(more.size(), std::min<size_t>(1024, dump.region.total() - data.size()));
            data.insert(data.end(), more.begin(), more.end());
        }
        return data;
    }

    serial_dl_state dump;
    Bytes flash, eeprom;
};

TEST_F(SerialDump, ConnectsAndTellsWhatItSends)
{
    make_region(0x190000, 0, SERIAL_DL_PROGRAM);
    connect();
    EXPECT_EQ(line.shown, std::vector<int>{SERIAL_DL_STATUS_PROGRAM});
    EXPECT_EQ(line.bauds, std::vector<uint32_t>{115200});
    const Bytes info = step(SERIAL_DL_INFO);
    ASSERT_EQ(info.size(), SERIAL_DL_HEADER_BYTES + SERIAL_DL_INFO_BYTES);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 3), (Bytes{'G', 0, 3}));
    const uint8_t *block = &info[SERIAL_DL_HEADER_BYTES];
    EXPECT_EQ(be32(&info[3]), crc32_mpeg(block, SERIAL_DL_INFO_BYTES));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block)), "KORVEL_PAL_VKR_CZE_PVR_32C_24M");
    EXPECT_EQ(block[30], 0);
    EXPECT_EQ(be32(block + 32), address_of(flash.data()));
    EXPECT_EQ(be32(block + 36), 1638400u);
    EXPECT_EQ(Bytes(block + 40, block + 44), (Bytes{1, 0, 0, 0}));
}

TEST_F(SerialDump, AProgramDumpIs1600Blocks)
{
    make_region(0x190000, 0, SERIAL_DL_PROGRAM);
    EXPECT_EQ(transfer(1600), flash);
    // After the end: an empty frame with the next counter.
    EXPECT_TRUE(frame_data(step(SERIAL_DL_NEXT), 1600 % 255).empty());
    EXPECT_TRUE(step(SERIAL_DL_DONE).empty());
    EXPECT_EQ(line.shown.back(), SERIAL_DL_STATUS_READY);
    EXPECT_EQ(line.bauds.back(), 115200u);
    // Another transfer may follow.
    EXPECT_EQ(transfer(1600), flash);
}

TEST_F(SerialDump, ADataDumpEndsWithTheEeprom)
{
    make_region(0x30000, 2048, SERIAL_DL_DATA);
    Bytes expected = flash;
    expected.insert(expected.end(), eeprom.begin(), eeprom.end());
    EXPECT_EQ(transfer(194), expected);
    EXPECT_EQ(line.shown.front(), SERIAL_DL_STATUS_DATA);
}

TEST_F(SerialDump, TheCounterWrapsAt255)
{
    make_region(0x190000, 0, SERIAL_DL_PROGRAM);
    transfer(256);
    EXPECT_EQ(line.sent[1], 0); // block 255 has counter 0
    frame_data(step(SERIAL_DL_NEXT), 1);
}

TEST_F(SerialDump, ARepeatSendsTheNextBlockFirstThenTheSameAgain)
{
    make_region(4096, 0, SERIAL_DL_LAST_BLOCK);
    connect();
    step(SERIAL_DL_INFO);
    const Bytes first = frame_data(step(SERIAL_DL_BEGIN), 0);
    const Bytes second = frame_data(step(SERIAL_DL_REPEAT), 1);
    EXPECT_EQ(second, Bytes(flash.begin() + 1024, flash.begin() + 2048));
    EXPECT_EQ(frame_data(step(SERIAL_DL_REPEAT), 1), second);
    EXPECT_EQ(frame_data(step(SERIAL_DL_REPEAT), 1), second);
    EXPECT_EQ(frame_data(step(SERIAL_DL_NEXT), 2),
              Bytes(flash.begin() + 2048, flash.begin() + 3072));
    EXPECT_EQ(first, Bytes(flash.begin(), flash.begin() + 1024));
}

TEST_F(SerialDump, AbortsAndUnknownCommands)
{
    make_region(4096, 0, SERIAL_DL_LAST_BLOCK);
    // Nothing but a connect is taken at first.
    for (uint16_t code : {0, 1, 5, 17, 18, 50, 65, 113, 0xFFFF})
        EXPECT_TRUE(step(code).empty()) << code;
    EXPECT_EQ(dump.state, 0);
    const struct {
        int state;
        uint16_t abort;
    } aborts[] = {{1, SERIAL_DL_ABORT}, {2, SERIAL_DL_CANCEL}, {3, SERIAL_DL_ABORT}};
    for (const auto &a : aborts) {
        step(SERIAL_DL_CONNECT);
        if (a.state >= 2)
            step(SERIAL_DL_READY);
        if (a.state >= 3)
            step(SERIAL_DL_INFO);
        EXPECT_TRUE(step(99).empty());
        EXPECT_EQ(dump.state, a.state);
        line.shown.clear();
        EXPECT_TRUE(step(a.abort).empty());
        EXPECT_EQ(dump.state, 0) << a.state;
        EXPECT_EQ(line.shown, std::vector<int>{SERIAL_DL_STATUS_READY}) << a.state;
    }
}

TEST_F(SerialDump, AFailedByteIsLoggedAndTheTransferGoesOn)
{
    make_region(4096, 0, SERIAL_DL_LAST_BLOCK);
    connect();
    step(SERIAL_DL_INFO);
    line.failing_puts = 2;
    EXPECT_EQ(step(SERIAL_DL_BEGIN).size(), SERIAL_DL_HEADER_BYTES + 1024 - 2);
    EXPECT_EQ(line.log, (std::vector<std::string>{"write data error\n", "write data error\n"}));
    EXPECT_EQ(dump.state, 4);
}

TEST_F(SerialDump, RandomCommandsNeverGoAstray)
{
    make_region(3000, 100, SERIAL_DL_DATA);
    std::mt19937 random(2026);
    const uint16_t codes[] = {2, 5, 6, 17, 18, 20, 50, 65, 113, 0, 7};
    for (int i = 0; i < 20000; ++i) {
        Bytes bytes(8);
        for (uint8_t &byte : bytes)
            byte = static_cast<uint8_t>(random());
        const uint16_t code =
            random() % 2 ? codes[random() % std::size(codes)] : static_cast<uint16_t>(random());
        bytes[2] = static_cast<uint8_t>(code >> 8);
        bytes[3] = static_cast<uint8_t>(code);
        line.sent.clear();
        serial_dl_step(dump, PORT, bytes.data());
        ASSERT_LE(dump.state, 4);
        ASSERT_LE(dump.remaining, dump.region.total());
        ASSERT_LE(line.sent.size(), SERIAL_DL_HEADER_BYTES + 1024);
    }
}

// ---- On the board

using test::MachineTest;

TEST_F(MachineTest, TheDumpTakesTheLineAndSkipsNoise)
{
    Bytes received;
    board.uart0.on_transmit = [&](uint8_t byte) { received.push_back(byte); };
    run([&] {
        os_create_process(
            "dump", [](uint32_t) { serial_dl_start(SERIAL_DL_LAST_BLOCK); }, 0, 0, 16384, 20);
        sleep(200 * sim::MILLISECOND);
        EXPECT_EQ(uart0_owner, UART0_OWNER_DOWNLOAD);
        EXPECT_NEAR(board.uart0.baud(), 115200u, 1152);
        const Bytes noise = {0x12, 0x0D, 0x00, 0xFF, 'g'};
        board.uart0.send_to_uart(noise);
        board.uart0.send_to_uart(command(SERIAL_DL_CONNECT, 7));
        sleep(100 * sim::MILLISECOND);
        // The console device's own output shares the line; the answer comes last.
        ASSERT_GE(received.size(), 8u);
        EXPECT_EQ(Bytes(received.end() - 8, received.end()),
                  (Bytes{'G', 0, 0x10, 0x02, 7, 0x11, 0x22, 4}));
    });
}

TEST_F(MachineTest, ADataDumpWithoutItsEepromCopyLeavesTheConsoleItsLine)
{
    run([&] {
        board.kernel.fail_allocations(0);
        serial_dl_start(SERIAL_DL_DATA);
        EXPECT_EQ(uart0_owner, UART0_OWNER_CONSOLE);
        EXPECT_THAT(take_console(), testing::HasSubstr("the EEPROM could not be read"));
    });
}

} // namespace
