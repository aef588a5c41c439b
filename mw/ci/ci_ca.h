// The Common Interface conditional access support (resource 2): each module's CA systems, the CA
// PMT of the live service or of a recording, which module gets its descriptors and the stream, and
// the supervision that resends the CA PMT and finally has a module re-initialised when no picture
// comes.
//
// The CA PMT source is filled in the caller's task (channel, play and record managers) and read by
// ci_appl; both copy it, in and out, under one lock, so that ci_appl never sees half a record and
// no descriptor of the SI store or of a recording is read after a PMT change freed it.
#pragma once

#include <cstdint>

#include "mw/ci/ci_upper.h"
#include "mw/si/si.h"

constexpr int CA_PMT_AUDIO = 5;
constexpr int CA_PMT_AC3 = 3;
/// The programme CA systems list holds at most this many ids.
constexpr int CA_PMT_SYSTEMS = 28;
/// One CA PMT buffer, the APDU whole.
constexpr int CA_PMT_BYTES = 2048;
/// Supervision period off.
constexpr uint16_t CA_PERIOD_OFF = 65535;

/// What every CA PMT is built from. CA tables are copies (si_ca_info's layout: slot k's
/// descriptors are length[k] bytes of data, after those of the slots before it).
struct ca_pmt_source {
    uint16_t program_number;
    uint16_t video_pid; ///< SI_NO_PID none
    uint8_t video_type;
    uint16_t audio_pids[CA_PMT_AUDIO];
    uint16_t ac3_pids[CA_PMT_AC3]; ///< the live fill sets only the first
    uint16_t teletext_pid;
    uint8_t pmt_version;
    uint8_t recording;
    si_ca_info program_ca;
    si_ca_info video_ca;
    si_ca_info audio_ca[CA_PMT_AUDIO];
    si_ca_info ac3_ca[CA_PMT_AC3];
    si_ca_info teletext_ca;
    /// The distinct CA system ids of the descriptors above (ca_pmt_collect_systems); 0: clear.
    uint16_t systems[CA_PMT_SYSTEMS];
    uint8_t system_count;
};

// ---- The source (caller's task)

/// Fills the source from the SI store's programme `index` (streams by index, `audio_index` the
/// track whose CA table every audio stream gets); nothing while a file plays on the factory test
/// channel set. Programme number and PMT version are kept for ca_pmt_fill_recording.
void ca_pmt_fill_live(uint16_t index, uint8_t video_index, uint8_t audio_index, uint8_t unused,
                      uint8_t recording);
/// Fills the source from a recording's header (`record`, the layout of drv_ci_processing_dvr) and
/// its descriptor area `base` of `base_bytes`; an offset or length that runs past the area gives
/// an empty table. Programme number and PMT version stay those of the last live fill.
void ca_pmt_fill_recording(const uint8_t *record, const uint8_t *base, uint32_t base_bytes,
                           uint8_t recording);
/// Rebuilds the programme CA systems list of the source.
void ca_pmt_collect_systems();
/// Copies the source out (tests, ci_appl).
void ca_pmt_source_copy(ca_pmt_source *out);

// ---- Building (ci_appl; pure over a source and a module's CA systems)

/// The programme CA systems of a source, as ca_pmt_collect_systems does; the count.
int ca_pmt_collect(const ca_pmt_source &source, uint16_t *systems);
/// Writes the ca_pmt APDU into `buffer` (CA_PMT_BYTES); with descriptors only those of the
/// module's systems (`module`, `module_count`). Descriptors that would run past the buffer are
/// left out whole. The APDU's length.
int ca_pmt_build(const ca_pmt_source &source, uint8_t list_management, uint8_t cmd_id,
                 bool with_descriptors, const uint16_t *module, int module_count, uint8_t *buffer);
/// The fixed CA PMT of no programme; 10.
int ca_pmt_build_empty(uint8_t *buffer);
/// The module class of ci_ca_module_class(): 0 when none of the module's systems is in the
/// programme list, else 3, 4, 5 or 1 by its first system and their number.
int ca_module_class(const uint16_t *module, int module_count, const uint16_t *programme,
                    int programme_count);
/// The supervision period, in ci_timer passes, of a class.
uint16_t ca_class_period(int module_class);

// ---- The resource (ci_appl; ci_ca_init, ci_ca_tc_gone, ci_ca_single_system and
// ci_ca_take_reset_request are in ci_upper.h)

/// The number of open CA sessions.
int ci_ca_session_count();
/// A module's CA systems (the CA session's slot): their count and a copy of up to 16.
int ci_ca_module_systems(int ca_slot, uint16_t *systems);

// ---- The supervision (ci_timer, ci_physic, the driver API)

/// Slot 1 or 2: the resend budget, the reset request.
uint8_t ci_ca_budget(uint16_t slot);
uint8_t ci_ca_reset_requested(uint16_t slot);
void ci_ca_set_reset_request(uint16_t slot);
/// The supervision period of slot 1 or 2 (CA_PERIOD_OFF off).
uint16_t ci_ca_period(uint16_t slot);
void ci_ca_set_period(uint16_t slot, uint16_t passes);
/// While not 0 the supervision pauses (a recording or playback went to the Common Interface).
void ci_ca_set_dvr_mode(uint8_t mode);
