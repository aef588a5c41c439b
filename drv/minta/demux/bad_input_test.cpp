// Damaged streams and full queues: no crash, nothing damaged is delivered, reception recovers.
#include <random>
#include <set>
#include <utility>

#include "drv/common/os/os.h"
#include "drv/minta/demux/testing/demux_testing.h"

namespace
{

using test::Bytes;
using test::Sections;

constexpr size_t PACKET = 188;
constexpr uint32_t WAIT_FOREVER_MS = 3'600'000;
constexpr uint16_t DOWNLOAD_DEMUX = 2;
/// Of the tables that are started.
constexpr uint16_t PIDS[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x100, 0x500};

enum class Damage { Bit, Length, Truncation, Loss, Counter, Pointer, Adaptation, Payload, Packet };

class BadInput : public test::DemuxTest, public testing::WithParamInterface<Damage>
{
protected:
    BadInput()
    {
        const Bytes whole = tsbuild::read_file(TABLES_STREAM);
        for (auto packet = whole.begin(); packet != whole.end(); packet += PACKET) {
            if (std::ranges::count(PIDS, tsbuild::packet_pid(&*packet)) != 0)
                clean.insert(clean.end(), packet, packet + PACKET);
        }
        for (const uint16_t pid : PIDS) {
            const Sections sections = tsbuild::read_sections(clean, pid);
            genuine.insert(sections.begin(), sections.end());
        }
    }

    static void start_tables()
    {
        const uint16_t pid = 0x100;
        const uint16_t program = 1;
        for (const uint16_t demux : {0, 1}) {
            drv_demux_start_pat(demux, 8, 0, WAIT_FOREVER_MS, record);
            drv_demux_start_pmt(demux, 0, 0, &pid, &program, 1, 0, WAIT_FOREVER_MS, record);
        }
        drv_demux_start_cat(1, 0, 0, record);
        drv_demux_start_nit(0, 0, WAIT_FOREVER_MS, record);
        drv_demux_start_sdt(0, 0, 0x42, WAIT_FOREVER_MS, record);
        drv_demux_start_eit(0, 0, 0, 0, 0, record);
        drv_demux_start_ota(DOWNLOAD_DEMUX, 0, WAIT_FOREVER_MS, record, 0x500);
    }

    size_t below(size_t limit) { return random() % limit; }

    void scramble(Bytes &packet, size_t from)
    {
        std::generate(packet.begin() + from, packet.end(), [&] { return below(256); });
    }

    void damage(Bytes &packet)
    {
        switch (GetParam()) {
        case Damage::Bit:
            packet[below(PACKET)] ^= 1 << below(8);
            break;
        case Damage::Length: // of the section, if one starts here
            packet[6] ^= below(16);
            packet[7] = below(2) ? below(256) : below(12);
            break;
        case Damage::Truncation: // the packets after it are out of step
            packet.resize(below(PACKET));
            break;
        case Damage::Loss:
            packet.clear();
            break;
        case Damage::Counter:
            packet[3] ^= 1 + below(15);
            break;
        case Damage::Pointer:
            packet[1] |= 0x40;
            packet[4] = below(256);
            break;
        case Damage::Adaptation:
            packet[3] ^= below(4) << 4;
            packet[4] = below(256);
            break;
        case Damage::Payload:
            scramble(packet, 4 + below(4));
            break;
        case Damage::Packet:
            scramble(packet, 0);
            break;
        }
    }

    /// With one packet in `rarity` damaged.
    Bytes damaged_stream(size_t rarity)
    {
        Bytes stream;
        for (auto at = clean.begin(); at != clean.end(); at += PACKET) {
            Bytes packet(at, at + PACKET);
            if (below(rarity) == 0)
                damage(packet);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        stream.resize((stream.size() / PACKET + 1) * PACKET);
        return stream;
    }

    Bytes clean;
    std::set<Bytes> genuine;
    std::mt19937 random;
};

TEST_P(BadInput, OnlyGenuineSectionsArriveAndReceptionRecovers)
{
    run_started([&] {
        start_tables();
        play(clean);
        const Sections undamaged = take_sections();
        ASSERT_GT(undamaged.size(), 100U);
        const size_t heap = board.kernel.heap_in_use();

        for (size_t round = 0; round < 30; ++round) {
            play(damaged_stream(1 + round));
            for (const test::TableCall &call : take_calls()) {
                const Bytes &section = call.section;
                EXPECT_EQ(section.size(), 3U + ((section.at(1) & 0x0F) << 8 | section.at(2)));
                // The download takes any table, and so also what looks like a private section in
                // the short form, which has no CRC to be found out by.
                const bool checkable = call.demux != DOWNLOAD_DEMUX || (section[1] & 0x80) != 0;
                EXPECT_TRUE(!checkable || genuine.contains(section)) << "round " << round;
            }
        }

        // The first time, the counters are still out of step.
        play(clean);
        take_sections();
        play(clean);
        EXPECT_THAT(take_sections(), testing::UnorderedElementsAreArray(undamaged));
        EXPECT_EQ(board.kernel.heap_in_use(), heap);
    });
}

INSTANTIATE_TEST_SUITE_P(Each, BadInput,
                         testing::Values(Damage::Bit, Damage::Length, Damage::Truncation,
                                         Damage::Loss, Damage::Counter, Damage::Pointer,
                                         Damage::Adaptation, Damage::Payload, Damage::Packet));

class Overload : public test::DemuxTest
{
};

TEST_F(Overload, ASectionLargerThanItsQueueIsLostAlone)
{
    const Bytes stream =
        test::stream_with("  section pid=0x10 table_id=0x40 extension=1 size=4096\n"
                          "  section pid=0x10 table_id=0x40 extension=2 size=1024\n");
    run_started([&] {
        drv_demux_start_nit(0, 0, WAIT_FOREVER_MS, record);
        for (int i = 0; i < 5; ++i)
            play(stream);
        EXPECT_EQ(take_sections(), Sections(10, tsbuild::read_sections(stream, 0x10).at(1)));
    });
}

TEST_F(Overload, ACallbackThatStallsLosesSectionsButNotTheReception)
{
    const Bytes stream =
        test::stream_with("  section pid=0x10 table_id=0x40 extension=1 size=999 every=10ms\n");
    const Bytes section = tsbuild::read_sections(stream, 0x10).at(0);
    static int stall_ms;
    run_started([&] {
        drv_demux_start_nit(0, 0, WAIT_FOREVER_MS, [](auto... arguments) {
            if (stall_ms != 0)
                os_task_delay(std::exchange(stall_ms, 0));
            record(arguments...);
        });
        for (const int ms : {50, 130, 700}) {
            stall_ms = ms;
            play(stream);
            EXPECT_THAT(take_console(), testing::HasSubstr("RPI : xp=0, ch=29, pid=0x10\n"));
            EXPECT_THAT(take_sections(), testing::Each(section));
            play(stream);
            EXPECT_EQ(take_sections(), Sections(100, section));
        }
    });
}

} // namespace
