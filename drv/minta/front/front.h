// The link to the front-panel microcontroller: display, clock, wake-up alarm and main power.
//
// Everything is for task level unless it says otherwise. Keys are in front_key.h.
#pragma once

#include <cstdint>

/// The longest packet, header included.
constexpr int MICOM_PKT_MAX_LENG = 8;
constexpr int FRONT_DISPLAY_LENGTH = 4;

/// The customer code of this receiver's remote control.
constexpr uint8_t remote_system_code = 0x12;

/// Why the microcontroller switched main power on. It has more values, which are all alike to us.
constexpr uint8_t FRONT_POWER_TYPE_MAINS = 0;
constexpr uint8_t FRONT_POWER_TYPE_RECORDING = 6;
constexpr uint8_t FRONT_POWER_TYPE_UNKNOWN = 0xFF;

/// The alarm kinds in use. The microcontroller also tells 3 and 4 apart.
constexpr int FRONT_ALARM_POWER_OFF = 0;
constexpr int FRONT_ALARM_POWER_ON = 1;
constexpr int FRONT_ALARM_RECORDING = 5;

// ---- Start-up

/// Starts the link on UART1, after the software timers. 0, or 0xFFFF and a console line.
int drv_front_init(int unused);
/// Creates the tasks, the key timer and the transmit semaphore. 0, or 255 and a console line.
int front_init();
/// Makes UART1 the line on which packets go out.
void front_uart_bind();

/// What the driver asks of the power manager and of the console's front-panel menus. It calls them
/// through this table, which a test may point elsewhere.
struct front_ops {
    uint8_t (*power_state)();
    int (*debug_menu)(const char *word);
    int (*key_send)(const char *name);
};
extern front_ops front_calls;

// ---- The UART's side

/// Interrupt level: a byte has arrived.
void front_uart_rx_byte(uint8_t byte);
/// Interrupt level: an interrupt-driven transmission has ended.
void front_uart_tx_done();
/// Sends one packet, busy-waiting 3 ms for each byte. Only the task front_tx calls it.
void front_uart_send(uint8_t length, const uint8_t *packet);
/// 0 while a frame is being assembled, else 255.
int front_rx_idle();

// ---- Commands. Each queues one packet and returns 0, or -1 when the queue is full.

/// `weekday` is 1-7 from Sunday; `language` is the microcontroller's display-language code.
int drv_front_send_date(uint8_t weekday, uint8_t language);
int drv_front_send_ack();
int drv_front_send_key_available();
int drv_front_send_power_ac_pre_timer_clear();
int drv_front_send_ac_power_restart();
/// The answer is printed when it arrives.
int drv_front_send_version_req();
/// The answer is kept for drv_front_get_power_type().
int drv_front_send_power_type_req();
/// The state to return to when mains comes back: 1 on, anything else standby.
int drv_front_send_ac_prepower_state(int state);
int drv_front_send_power_off_wait();
/// Answers a power request that leaves main power on.
int drv_front_send_cmd_b4();
/// Asks for a minute tick.
int drv_front_send_min_time_req();
/// Asks for the clock; the time manager is told when it has arrived.
int drv_front_send_full_time_req();
/// Shows four digits or letters; anything else, and what a shorter text lacks, is blank.
int drv_front_send_display(const char *text);
/// Shows four segment bytes; a cleared bit lights its segment.
int drv_front_send_display_raw(const uint8_t *segments);
/// Waits for room for ever.
int drv_front_send_rotate();

// A recording depends on each of the next four, so they wait up to a second for room and print an
// error when there was none.

/// The microcontroller removes main power when it gets this.
int drv_front_send_power_off();
/// Sets the clock; `year` counts from 2000 and `second` is not sent. May write the settings.
int drv_front_send_full_time_set(uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                                 uint8_t minute, uint8_t second);
/// Sets the one wake-up alarm to `minutes` from now (0 means 1).
int drv_front_send_set_alarm_time(uint32_t minutes, int kind);
int drv_front_send_clear_alarm_time();

// ---- What the microcontroller has reported

/// Its clock as of the last packet: `year` from 2000, `weekday` 1-7 from Sunday. Returns 0, or 255
/// with nothing written before the first full clock.
int drv_front_get_time(uint8_t *year, uint8_t *month, uint8_t *day, uint8_t *hour, uint8_t *minute,
                       uint8_t *weekday);
/// FRONT_POWER_TYPE_UNKNOWN until the request has been answered.
uint8_t drv_front_get_power_type();

// ---- Diagnostics

/// The console command "front": "debug" steps the trace level, "f..." is the test menu, and any
/// other word is the name of a key to press. Returns the result of the step taken.
int front_debug_cmd(const char *word);
/// Steps the trace level: off, trace lines, raw bytes (no packet is taken then), off.
void toggle_debug_key_printf();

// These act as if a packet had arrived, and wait for room.

int front_inject_remote_key(uint8_t remote_code);
/// 0: the power key; 1: the AC pre-power query. -1 for anything else.
int front_inject_power_packet(int which);
