// The state that the over-the-air check and the carousel download share, and their seam to the
// neighbours. Inside the software-download folder only.
#pragma once

#include <cstdint>

#include "drv/common/os/os.h"
#include "drv/common/timer/timer_drv.h"

// The UI notices of a check (p2-p4 0).
constexpr uint32_t MSG_UI_OTA_WRITTEN = 0x51302;
constexpr uint32_t MSG_UI_OTA_NOT_NEWER = 0x51303;
constexpr uint32_t MSG_UI_OTA_NOTHING_FOUND = 0x51304;
constexpr uint32_t MSG_UI_OTA_NEWER_MANUAL = 0x51305; ///< p1 the new software version
constexpr uint32_t MSG_UI_OTA_NOT_NEWER_MANUAL = 0x51306;
constexpr uint32_t MSG_UI_OTA_NOTHING_FOUND_MANUAL = 0x51307;
constexpr uint32_t MSG_UI_OTA_PROGRESS = 0x51308; ///< p1 percent
constexpr uint32_t MSG_UI_OTA_WRITE_DONE = 0x51309;
constexpr uint32_t MSG_UI_OTA_IMAGE_INVALID = 0x5130B;

// Modes of a check.
constexpr uint8_t OTA_MODE_CHECK_MANUAL = 0xAA;
constexpr uint8_t OTA_MODE_CHECK_DOWNLOAD = 0x55;
constexpr uint8_t OTA_MODE_CHECK_STORE_TP = 0xA5;

// Results of a check.
constexpr uint8_t OTA_RESULT_NONE = 0;
constexpr uint8_t OTA_RESULT_GIVEN_UP = 21;
constexpr uint8_t OTA_RESULT_NOT_NEWER = 0xCA;
constexpr uint8_t OTA_RESULT_NOT_NEWER_MANUAL = 0xAC;
constexpr uint8_t OTA_RESULT_WRITTEN = 0x99;

/// Ticks of 500 ms.
constexpr uint16_t OTA_SECTION_TICKS = 8;
constexpr uint16_t OTA_PROGRESS_TICKS = 40;
constexpr uint16_t OTA_BLOCK_TICKS = 1200;
constexpr uint32_t OTA_TICK_MS = 500;
constexpr uint16_t OTA_NO_TP = 0xFFFF;

/// The video decoders' memory, where the blocks are collected.
constexpr uint32_t OTA_STREAM_BUFFER_SIZE = 2 * 1024 * 1024;
constexpr uint16_t OTA_MAX_BLOCK_SIZE = 4066;
constexpr uint8_t OTA_KIND_SOFTWARE = 0xAA;
constexpr uint8_t OTA_KIND_OTHER = 0x55;

/// The identity that a group must carry; the OUI is the build's setting.
extern const uint32_t ota_oui;
constexpr uint16_t OTA_HW_MODEL = 0x0030;
constexpr uint16_t OTA_HW_VERSION = 0x0037;
constexpr uint16_t OTA_SW_MODEL = 0x0037;

/// What the check calls in the other subsystems; a test may point it elsewhere.
struct ota_ops_table {
    uint16_t (*pid_count)();
    uint16_t (*pid)(uint16_t index);
    /// Section reception of the PID on the transponder, through the SI manager.
    int (*start_pid)(int demux, uint16_t tp, uint16_t pid);
    int (*stop_pid)(int demux, uint16_t tp);
    /// Stops the reception at once, from the SI parser's task.
    int (*stop_reception)(uint16_t demux);
    /// A notice to the UI manager, waiting for room as long as it takes.
    int (*notify_ui)(uint32_t code, uint32_t p1);
    int (*front_display)(const char *text);
    uint32_t (*stream_buffer)();
};
extern ota_ops_table ota_ops;
extern const ota_ops_table ota_default_ops;

struct ota_countdown {
    uint16_t ticks;
    bool active;
};

/// One module of the DII.
struct ota_module {
    uint16_t id;
    uint32_t size;
    uint8_t version; ///< moduleVersion
    uint8_t kind;
    uint16_t sw_version;
    uint32_t image_length;
    uint32_t offset; ///< in the stream buffer, a whole number of blocks
    uint16_t block_count;
    uint16_t received;
    uint8_t *have; ///< a flag per block
};

enum class ota_download_state : uint8_t { Idle, WaitDsi, WaitDii, Blocks };

struct ota_check_state {
    timer_handle timer;
    ota_countdown section, progress, block;
    uint8_t errors;
    ota_download_state state;
    uint8_t mode;
    uint8_t result;
    uint16_t pid_count, pid_index, current_pid;
    uint16_t tp;  ///< OTA_NO_TP when no check runs
    bool writing; ///< the countdowns stand still meanwhile

    // From the OTA settings block at the start.
    uint16_t sw_version, data_version;
    uint32_t transaction_id;
    uint16_t stored_pid;

    // The chosen group and its DII.
    uint32_t group_id;
    uint16_t new_version;
    uint8_t update_type;
    bool newer;
    uint32_t download_id;
    uint16_t block_size;
    ota_module *modules;
    uint16_t module_count;
    uint32_t total, received; ///< blocks
    uint8_t phase;            ///< 0 receiving, 1 writing
    uint32_t written;         ///< flash blocks
};

/// Changed only under ota_lock().
extern ota_check_state ota_state;

/// The lock of ota_state; held for short steps only, never across the flash write.
class ota_lock
{
public:
    ota_lock();
    ~ota_lock();
    ota_lock(const ota_lock &) = delete;
    ota_lock &operator=(const ota_lock &) = delete;
};

// Under the lock:
void ota_next_pid();
void ota_check_stop();
/// Ends the check with the result it has: no further PID, no nothing-found notice.
void ota_end_check();
void ota_release_modules();
void ota_report_progress();
