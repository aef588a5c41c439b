// The fixture of the recording-side tests.
#include "mw/dvr/testing/rec_testing.h"

#include <gtest/gtest.h>

#include "drv/common/timer/timer_drv.h"
#include "drv/minta/ata/ata.h"
#include "drv/minta/demux/demux_init.h"
#include "drv/minta/demux/drv_demux_table.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/gpt/gpt.h"
#include "drv/minta/mpeg_a/mpeg_a.h"
#include "drv/minta/mpeg_a/testing/mpeg_a_testing.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "mw/db/fields.h"
#include "mw/db/testing/db_testing.h"
#include "mw/dvr/disk_io/hdd_io.h"
#include "mw/dvr/play/play.h"
#include "mw/dvr/rec/channel_hdd.h"
#include "mw/dvr/rec/si_hdd.h"
#include "mw/pxf/pxf.h"
#include "mw/si/si.h"

namespace test
{

namespace
{

os_queue_id new_queue()
{
    // Every message has the size of manager_msg, which is the size receive() checks for.
    return msgQCreate(MANAGER_QUEUE_DEPTH, sizeof(manager_msg), WaitOrder::Fifo);
}

} // namespace

manager_msg receive(os_queue_id queue, int ms)
{
    manager_msg message{};
    // A time-out or a short message clears the whole struct, so the caller sees code 0 and never
    // half-filled parameters.
    if (os_receive_msg(queue, &message, sizeof message, ms) != sizeof message)
        message = {};
    return message;
}

Bytes long_section(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number,
                   uint8_t last, const Bytes &body)
{
    // The length field counts what follows it: five more header bytes, the body and the four CRC
    // bytes. One PAT entry of 4 bytes gives 13, in a section of 16 bytes. The field has 12 bits,
    // so the body may have at most 4086 bytes.
    const size_t length = 5 + body.size() + 4;
    Bytes s;
    s.reserve(8 + body.size() + 4);
    s.push_back(table_id);
    s.push_back(static_cast<uint8_t>(0xB0 | length >> 8));
    s.push_back(static_cast<uint8_t>(length));
    s.push_back(static_cast<uint8_t>(extension >> 8));
    s.push_back(static_cast<uint8_t>(extension));
    // The version sits in bits 1 to 5 between bits that are set, so 3 gives 0xC7; it must be 0 to
    // 31.
    s.push_back(static_cast<uint8_t>(0xC1 | version << 1));
    s.push_back(number);
    s.push_back(last);
    s.insert(s.end(), body.begin(), body.end());
    // Taken once header and body are final and before the CRC's own bytes go in; these follow high
    // byte first.
    const uint32_t crc = si_crc32(s.data(), static_cast<uint32_t>(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<uint8_t>(crc >> shift));
    return s;
}

Bytes pat_section(uint8_t number, uint8_t last,
                  const std::vector<std::pair<uint16_t, uint16_t>> &programs)
{
    Bytes body;
    for (const auto &[program, pid] : programs) {
        body.push_back(static_cast<uint8_t>(program >> 8));
        body.push_back(static_cast<uint8_t>(program));
        // A PID has 13 bits and the three above them are set: 0x100 becomes 0xE1 0x00.
        body.push_back(static_cast<uint8_t>(0xE0 | pid >> 8));
        body.push_back(static_cast<uint8_t>(pid));
    }
    return long_section(0x00, 1, 0, number, last, body);
}

void start_rec_drivers()
{
    gpio_init();
    os_timer_init();
    gpt_init();
    drv_demux_timer_init();
    drv_demux_init();
}

sim::BoardConfig play_board()
{
    sim::BoardConfig config;
    config.disk.master = sim::DiskConfig::Device::Ata;
    config.disk.new_sectors = 8'000'000;
    return config;
}

void start_play_engine()
{
    start_rec_drivers();
    // Static, so the address given to both decoders outlives this call; a second call in the same
    // process reuses the first map.
    static decoder_memory map = mpeg_a_start_up_record(mpeg_v_start_up_record());
    // A failed ASSERT leaves only this function, so the caller still goes on to its next
    // statement.
    ASSERT_EQ(mpeg_a_init(&map), 0);
    ASSERT_EQ(mpeg_v_init(&map), 0);
    ASSERT_EQ(Ide_init(), 0);
    hdd_io_init();
    ASSERT_EQ(drv_fs_format(), 0);
    start_empty_database();
    qid_dvr_manager = new_queue();
    OsdRequestQueue = new_queue();
    qid_ch_manager = new_queue();
    ASSERT_EQ(dvr_play_manager_init(), 0);
}

void RecTest::run_rec(const std::function<void()> &body)
{
    run(
        [&] {
            start_rec_drivers();
            start_empty_database();
            channel = add_channel("Rec");
            second_channel = add_channel("Rec 2");
            tp = db_get_channel_tp_index(channel);
            qid_dvr_rec_manager = new_queue();
            qid_tuner_manager = new_queue();
            // The queues already exist when the two tasks start. A failed ASSERT here ends the
            // lambda, and the body does not run.
            ASSERT_EQ(si_hdd_manager_init(), 0);
            ASSERT_EQ(channel_hdd_manager_init(), 0);
            take_console();
            body();
        },
        MANAGER_PRIORITY);
}

void RecTest::loop(const Bytes &stream)
{
    board.tuner_a.player().play(stream, RATE_BPS, sim::StreamSource::Repeat::Loop);
}

void RecTest::start_channel(uint8_t bucket, uint8_t tuner, int which)
{
    // The demultiplexer follows from the bucket, so a test picks only bucket and tuner.
    zel_send_msg_to_channel_hdd_manager(MSG_HDD_CHM_START_CHANNEL, tuner, rec_bucket_demux(bucket),
                                        bucket, which ? second_channel : channel);
}

manager_msg RecTest::answer_tuning(uint8_t bucket, uint32_t locked)
{
    const manager_msg request = receive(qid_tuner_manager, 1000);
    // The answer goes out even when no request came within the second; the returned message then
    // has code 0, which the test can check.
    zel_send_msg_to_channel_hdd_manager(0x1040101, locked, 0, bucket, 0);
    return request;
}

manager_msg RecTest::result(int ms)
{
    return receive(qid_dvr_rec_manager, ms);
}

Bytes service_stream(const std::string &components, int version)
{
    // The components land between the two services and so belong to program 1. Each line needs its
    // own newline, or the service 2 line would be joined to the last one.
    return tsbuild::build_first_stream("network id=0xFF01 name=Rec\n"
                                       "transponder name=a id=1 frequency=346000 "
                                       "symbol_rate=6900 duration=1s\n"
                                       "  service id=1 name=One pmt_pid=0x100 version=" +
                                       std::to_string(version) + "\n" + components +
                                       "  service id=2 name=Two pmt_pid=0x200\n"
                                       "    component pid=0x201 type=2\n");
}

} // namespace test
