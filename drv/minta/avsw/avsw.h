// The driver of the AK4702, the A/V switch in front of the SCART sockets of the TV and the VCR.
//
// It keeps a shadow of the chip's registers, which takes a new value even when the write fails.
// Every call is for task level and may wait for the I2C bus lock. Results are 0, or -1 when a
// transfer failed or no bus is bound.
#pragma once

#include <cstdint>

/// The video encoders, which the driver switches off and on with the TV's source; a test may
/// point this elsewhere.
struct avsw_ops {
    void (*encoders_power)(uint8_t on);
};
extern avsw_ops avsw_calls;

/// Binds I2C master 0 or 1 (another number binds nothing) and writes the defaults to every
/// register.
int AK4702_Init(int bus);
/// Loads the defaults into the shadow only.
void AK4702_SetDefault();

constexpr int AK4702_WRITE_ALL = 0; ///< the whole shadow; `reg` and `value` are not used
constexpr int AK4702_WRITE_ONE = 1; ///< `value` to register `reg`; the shadow stays as it is

int AK4702_Write(int mode, uint8_t reg, uint8_t value);
int AK4702_Read(uint8_t reg, uint8_t *value);

/// Sets the SCART volume, 0-34; more is taken as 34.
int AK4702_SetVolume(uint8_t level);
/// Sets the volume from the master volume and the current channel's offset, or to 0 when `mute` is
/// non-zero. Does nothing before the first AK4702_Init().
void AK4702_ApplyVolume(int mute);

// Slow-blanking modes; any other value means 16:9.
constexpr uint8_t AK4702_BLANKING_4_3 = 0;
constexpr uint8_t AK4702_BLANKING_16_9 = 1;
constexpr uint8_t AK4702_BLANKING_STANDBY = 254;
constexpr uint8_t AK4702_BLANKING_OFF = 255;

int AK4702_SetSlowBlanking(uint8_t mode);
/// `type` is the 'Video Output' setting: 0 or not 0.
int AK4702_SetVideoOutput(uint8_t type);
/// Sets the standby routing; AK4702_Init() ends it.
void AK4702_SetStandby();

constexpr int AK4702_SOURCE_VCR = 0;
constexpr int AK4702_SOURCE_RECEIVER = 1;

/// Gives the TV socket to the VCR (video encoders off, standby routing) or back to the receiver
/// (video encoders on, default registers).
void AK4702_SelectTvSource(int source);

// The VCR socket's status.
constexpr uint8_t AK4702_VCR_NONE = 0;
constexpr uint8_t AK4702_VCR_ACTIVE_HIGH = 2;   ///< active, at the higher signal level
constexpr uint8_t AK4702_VCR_ACTIVE_MIDDLE = 3; ///< active, at the middle signal level
constexpr uint8_t AK4702_VCR_UNKNOWN = 255;     ///< an invalid level or a failed read: not active

/// Call once a second. Every other call reads the status and, when it has changed, gives the TV
/// socket to an active VCR or back to the receiver.
void AK4702_PollVcr();
/// The status that AK4702_PollVcr() saw last.
uint8_t AK4702_GetVcrStatus();

/// The console's "ak" hook; does nothing and returns 1.
int AK4702_Test(const char *text);
