// The service menu's serial dump: the receiver takes UART0 over at 115200 baud and sends a flash
// region (and for the data dump the EEPROM) to a PC tool in CRC-32 frames.
//
// Frames, every number big-endian, CRC = crc32_mpeg:
//   PC command   'G', -, command (u16), 4 bytes echoed in the answers, -
//   connect      'G', 0, 0x10, the 4 bytes, baud index 4
//   ready        'G', 0, 0x13, the 4 bytes, 0
//   information  'G', 0, 3, CRC (u32), 0; then 44 bytes: model (32, zero-filled), address (u32),
//                total bytes (u32), kind + 1, 3 zero bytes
//   data         'G', counter modulo 255, '1', CRC (u32), 0; then up to 1024 bytes
#pragma once

#include <cstddef>
#include <cstdint>

/// The dump kinds: what is sent.
constexpr int SERIAL_DL_PROGRAM = 0; ///< the application image, 1638400 bytes from 0x7FE00000
constexpr int SERIAL_DL_DATA = 1;    ///< 196608 bytes from 0x7FFC0000, then the 2048 EEPROM bytes
constexpr int SERIAL_DL_LAST_BLOCK = 8; ///< 65536 bytes from 0x7FFF0000

constexpr size_t SERIAL_DL_BLOCK_BYTES = 1024;
constexpr size_t SERIAL_DL_COMMAND_BYTES = 8;
constexpr size_t SERIAL_DL_HEADER_BYTES = 8;
constexpr size_t SERIAL_DL_INFO_BYTES = 44;
constexpr uint32_t SERIAL_DL_BAUD = 115200;

// The PC's commands.
constexpr uint16_t SERIAL_DL_CONNECT = 2;
constexpr uint16_t SERIAL_DL_BEGIN = 5;
constexpr uint16_t SERIAL_DL_ABORT = 6;
constexpr uint16_t SERIAL_DL_READY = 17;
constexpr uint16_t SERIAL_DL_INFO = 18;
constexpr uint16_t SERIAL_DL_CANCEL = 20;
constexpr uint16_t SERIAL_DL_NEXT = 50;
constexpr uint16_t SERIAL_DL_DONE = 65;
constexpr uint16_t SERIAL_DL_REPEAT = 113;

/// Starts the dump of a kind (0 and 9, 1 and 11, 8). It does not return, but when kind 1 cannot
/// have its EEPROM copy: then it shows "errz" and the console keeps UART0. UI task.
void serial_dl_start(int kind);

// ---- The protocol, apart from the line

/// What the protocol does besides sending bytes.
struct serial_dl_port {
    /// 0, or -1 when the byte could not be sent.
    int (*put)(uint8_t byte);
    void (*set_baud)(uint32_t baud);
    void (*pause_ms)(int ms);
    /// serial_dl_fp_status().
    void (*show)(int code, int number);
    /// A line for the on-screen log.
    void (*log)(const char *text);
};

/// The region that a kind sends; false for an unknown kind.
struct serial_dl_region {
    uint32_t flash_address;
    uint32_t flash_bytes;
    const uint8_t *eeprom; ///< sent after the flash bytes; null for none
    uint32_t eeprom_bytes;
    uint32_t total() const { return flash_bytes + eeprom_bytes; }
};
bool serial_dl_region_of(int kind, serial_dl_region *region);

struct serial_dl_state {
    int kind = 0;
    serial_dl_region region{};
    uint8_t state = 0; ///< 0 waits to connect ... 4 sends blocks
    uint32_t remaining = 0;
    uint8_t counter = 0;
    bool repeat = false;
    uint8_t baud_index = 4;
    uint8_t block[SERIAL_DL_BLOCK_BYTES] = {};
    uint32_t block_bytes = 0;
};

/// Runs one PC command: answers it, or ignores a command that its state does not take.
void serial_dl_step(serial_dl_state &dump, const serial_dl_port &port,
                    const uint8_t command[SERIAL_DL_COMMAND_BYTES]);
