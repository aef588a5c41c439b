// The fixture of the recording-side tests: demultiplexers, the database with one channel, the
// channel-HDD and recording-side SI tasks, and queues in the places of the record manager and the
// tuner manager, which the test serves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drv/common/msg/msg.h"
#include "tests/support/machine.h"
#include "tools/tsbuild/stream_testing.h"

namespace test
{

using tsbuild::Bytes;

/// The next message, or code 0 after `ms`.
manager_msg receive(os_queue_id queue, int ms);

/// A PAT, PMT or other long section with its CRC: table id, extension, version, section number
/// and last section number, then `body`.
Bytes long_section(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number,
                   uint8_t last, const Bytes &body);
/// A PAT section listing the (program number, PMT PID) pairs.
Bytes pat_section(uint8_t number, uint8_t last,
                  const std::vector<std::pair<uint16_t, uint16_t>> &programs);

/// The GPIO, the timers and the demultiplexers with their table time-outs, as the recording side
/// needs them. From the test's task.
void start_rec_drivers();

/// A board with an ATA disk of 8,000,000 sectors, for the playback tests; an hour of time.
sim::BoardConfig play_board();
/// The drivers, both decoders, the disk (formatted), the stream I/O, an empty database, queues in
/// the places of the DVR manager, the UI and the channel manager, and the play manager with its
/// tasks. From the test's task.
void start_play_engine();

class RecTest : public MachineTest
{
protected:
    static constexpr int MANAGER_PRIORITY = 18;
    static constexpr uint32_t RATE_BPS = 4'000'000;

    /// Starts the drivers, the database with the channel `channel` (program number 1 on the
    /// transponder `tp`) and the two recording-side SI tasks; then runs `body`.
    void run_rec(const std::function<void()> &body);
    /// Loops the stream on tuner A, which demultiplexers 1 and 2 take at first.
    void loop(const Bytes &stream);

    /// Sends MSG_HDD_CHM_START_CHANNEL for the channel, or with `which` 1 for the second one.
    void start_channel(uint8_t bucket, uint8_t tuner = 1, int which = 0);
    /// Takes the tune request from the tuner manager's queue and answers it with `locked`.
    manager_msg answer_tuning(uint8_t bucket, uint32_t locked = 1);
    /// The next result for the record manager within `ms`.
    manager_msg result(int ms = 2000);

    uint16_t channel = 0;        ///< program 1
    uint16_t second_channel = 0; ///< program 2, on the same transponder
    uint16_t tp = 0;
};

/// The channels' transponder: program 1 with PMT PID 0x100, the description's lines below the
/// service (indented by four blanks) and PMT version `version`; program 2 with PMT PID 0x200 and
/// a video PID 0x201.
Bytes service_stream(const std::string &components, int version = 0);

} // namespace test
