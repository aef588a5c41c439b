// Tests of the demultiplexer model through its registers, without the driver.
#include "platform/chip/xp/xp.h"

#include <random>
#include <tuple>

#include "platform/chip/xp/packet_testing.h"
#include "tests/support/machine.h"

using namespace test;
using sim::MILLISECOND;
using sim::SECOND;
using sim::Xp;
using testing::HasSubstr;

namespace
{

// Drives the three cores through their register ports and hands packets to the model's inputs,
// then compares queue memory, write positions and status registers with what the packets should
// have caused. The fixture's helpers act on the core that `core` names, so a test switches cores
// by assigning it. Status helpers clear what they read, so the order of the checks matters: a
// second take shows what has happened since the first. Most tests open a queue, give its channel a
// PID, send packets and look at where the write position ended.
constexpr uint32_t DCR[] = {0x180, 0x190, 0x2D0};
// The default queue start. A queue is one 4096-byte page, so tests with several queues place them
// 0x1000 apart.
constexpr uint32_t QUEUE = 0x300000;
constexpr uint16_t PID = 0x123;

// Stands in for a decoder: it appends the packets it is given, 188 bytes each, so that a test can
// compare the whole output at the end.
struct Collector : sim::PacketSink {
    void receive(const sim::PacketBurst &burst) override
    {
        bytes.insert(bytes.end(), burst.data, burst.data + burst.count * 188);
    }

    Bytes bytes;
};

class XpModel : public MachineTest
{
protected:
    XpModel()
    {
        // The loop variable is the member itself, because write() reaches the core it names. It
        // has to go back to 0 afterwards, the core on which tests start.
        for (core = 0; core < 3; ++core) {
            write(0x0001, 0x08);
            write(0x1000, 0x300);
            write(0x1020, 0xA0000000);
        }
        core = 0;
    }

    // A message nobody expected fails the test, so a test that provokes one has to take it from
    // the console itself.
    void TearDown() override { EXPECT_EQ(take_console(), ""); }

    uint32_t read(uint32_t reg)
    {
        // Registers are reached indirectly: the number goes to the core's first port, the value
        // passes through the second. The number is written anew for each access, so no call
        // depends on an earlier one.
        board.bus.dcr_write(DCR[core], reg);
        return board.bus.dcr_read(DCR[core] + 1);
    }

    void write(uint32_t reg, uint32_t value)
    {
        board.bus.dcr_write(DCR[core], reg);
        board.bus.dcr_write(DCR[core] + 1, value);
    }

    /// Reads a status register and clears it.
    uint32_t take(uint32_t reg)
    {
        const uint32_t status = read(reg);
        // Writes back just the bits that were read, which clears those and no others.
        write(reg, status);
        return status;
    }

    uint32_t take_core_status()
    {
        // The core's status has a port of its own, the third, and needs no register number. It too
        // is cleared by writing back the bits read.
        const uint32_t status = board.bus.dcr_read(DCR[core] + 2);
        board.bus.dcr_write(DCR[core] + 2, status);
        return status;
    }

    bool interrupting()
    {
        // Writes the bit before reading it, so that an interrupt from earlier does not count and
        // the result tells whether one is still pending.
        board.bus.dcr_write(0x40, 0x40000000);
        return board.bus.dcr_read(0x40) & 0x40000000;
    }

    /// Gives the channel an enabled queue of 4096 bytes.
    void open_queue(uint32_t channel, uint32_t type, uint32_t start = QUEUE, uint32_t parameter = 0)
    {
        // The page after the queue goes in bits 31-20 and its first page in bits 19-8: a start of
        // 0x300000 gives 0x30130000. The start must therefore lie on a 4096-byte boundary. For a
        // record queue the parameter is the distance between events in units of 256 bytes.
        write(0x2200 + 2 * channel, ((start >> 12) + 1) << 20 | start >> 12 << 8 | parameter);
        write(0x2201 + 2 * channel, 0x10 | type);
        // Channels count from the top bit, so channel 4 is 0x08000000. This write also puts the
        // read limit at the queue's end, which makes the whole queue free.
        write(0x1025, 0x80000000 >> channel);
    }

    void open_channel(uint32_t channel, uint32_t type, uint32_t start = QUEUE)
    {
        // The queue comes first, so that it is ready by the time the PID lets packets through.
        open_queue(channel, type, start);
        write(0x100 + channel, PID);
    }

    void set_limit(uint32_t channel, uint32_t address)
    {
        // The limit takes the upper half in units of 256 bytes, and the lower half, with the type
        // and the enable bit, is kept. The address is rounded down: QUEUE + 188 sets the limit to
        // QUEUE.
        write(0x2201 + 2 * channel, (read(0x2201 + 2 * channel) & 0xFFFF) | address >> 8 << 16);
    }

    void set_block(uint32_t block, uint32_t control, uint32_t match, uint32_t mask)
    {
        // A block has a stride of four registers, of which the tests use the first three.
        write(0x2300 + 4 * block, control);
        write(0x2301 + 4 * block, match);
        write(0x2302 + 4 * block, mask);
    }

    // The queue's write position as an address. The tests also write this register, for channel 4
    // as 0x2813, to start near the queue's end.
    uint32_t position(uint32_t channel) { return read(0x2803 + 4 * channel); }

    // Copies the bytes from `from` up to but not including `to`. Data that wraps round a queue's
    // end has to be fetched in two parts.
    Bytes memory(uint32_t from, uint32_t to)
    {
        return {&board.sdram.bytes()[from], &board.sdram.bytes()[to]};
    }

    void send(const Bytes &packets, Xp::Input input = Xp::Input::Tss0)
    {
        // All the packets go in as one burst that arrives at the present time.
        board.xp.input(input).receive(burst_of(packets, now()));
    }

    unsigned core = 0; ///< the one that the calls above reach
};

// Opens channel 5 on all three cores, each with its own page, and sends the wanted PID to all
// three inputs. Just the selected input's packet carries the number `select`; the others carry 99,
// so a packet from a wrong input would show in the queue. The packet with the next PID must be
// left out as well.
TEST_F(XpModel, EachCoreTakesThePidFromTheInputItSelects)
{
    const struct {
        uint32_t select;
        Xp::Input input;
    } cases[] = {{0x000, Xp::Input::Tss0},
                 {0x002, Xp::Input::Tss1},
                 {0x200, Xp::Input::Tss1},
                 {0x006, Xp::Input::Playback},
                 {0x600, Xp::Input::Playback}};
    for (const auto &[select, input] : cases) {
        for (core = 0; core < 3; ++core) {
            // Opening the queue again in each case moves its write position back to the start, so
            // the comparison covers one packet.
            write(0x0006, select);
            open_channel(5, 0, QUEUE + 0x1000 * core);
        }
        for (const auto each : {Xp::Input::Tss0, Xp::Input::Tss1, Xp::Input::Playback})
            send(numbered_packets(PID, each == input ? select : 99, 1) + make_packet(PID + 1, 0),
                 each);
        for (core = 0; core < 3; ++core)
            EXPECT_EQ(memory(QUEUE + 0x1000 * core, position(5)), numbered_packets(PID, select, 1));
    }
}

TEST_F(XpModel, SectionsBecomeRecordsWithTheMatchWordOfTheChain)
{
    // Slot 0: table 0x42 and byte 6 = 6. Slot 3: tables 0x40-0x4F. Slot 1 is not enabled.
    set_block(7, 0x00000200 | 9, 0x42000000, 0xFF000000);
    // A block's low bits name the next one, so the chain that starts at block 7 runs 7, 9, 2, 4.
    // The top byte is the slot: this block belongs to slot 1.
    set_block(9, 0x01000000 | 2, 0, 0);
    set_block(2, 0x03000300 | 4, 0x40000000, 0xF0000000);
    // Block 4 names itself as the next one, which ends the chain. Being in slot 0 again, it adds a
    // second condition to block 7's.
    set_block(4, 0x00000300 | 4, 0x06000000, 0xFF000000);
    // Bits 8 and up of the type give the chain's first block, here 7.
    open_channel(3, 11 | 7 << 8);

    const Bytes both = make_section(0x42, 13), one = make_section(0x42, 16, {0, 0, 0, 9});
    Bytes damaged = both;
    // One changed bit makes the checksum wrong, so this section must leave no record even though
    // its table matches.
    damaged[8] ^= 1;
    send(Packetizer(PID)({both, make_section(0x50, 20), damaged, one}));
    // A record is a match word, the section, and 0xFF up to a multiple of 4 bytes. Slot 0 is the
    // top bit: the first section matches slots 0 and 3, 0x80 + 0x10 = 0x90, and its 13 bytes get 3
    // of padding. The last one fails on byte 6 and keeps 0x10. Table 0x50 matches no slot.
    EXPECT_EQ(memory(QUEUE, position(3)),
              (Bytes{0x90, 0, 0, 0} + both + Bytes(3, 0xFF) + Bytes{0x10, 0, 0, 0} + one));
    EXPECT_EQ(take(0x2603), 0x4000u);
    EXPECT_EQ(read(0x2603), 0u);
    EXPECT_EQ(take(0x0002), 0x101u);
}

TEST_F(XpModel, AChainThatRunsInACircleEnds)
{
    // Blocks 0 and 1 name each other, so a walk without a bound would never return from send().
    set_block(0, 0x300 | 1, 0, 0);
    set_block(1, 0x300 | 0, 0, 0);
    open_channel(3, 11);
    send(Packetizer(PID)({make_section(0x42, 12)}));
    // One record: 4 bytes of match word and the 12 of the section.
    EXPECT_EQ(position(3), QUEUE + 16);
}

TEST_F(XpModel, StopsShortOfTheReadLimitUntilRestarted)
{
    open_channel(4, 0);
    send(numbered_packets(PID, 0, 23));
    // 21 packets take 3948 of the 4096 bytes; the next would need 4136 and pass the limit at the
    // queue's end. It is dropped whole, and the channel stops.
    EXPECT_EQ(position(4), QUEUE + 21 * 188);
    // 0x4000 tells of data in the queue and 0x8000 of a queue that is full.
    EXPECT_EQ(take(0x2604), 0xC000u);
    EXPECT_EQ(take(0x0002), 0x801u);

    // Room alone does not restart the channel: packet 23 is lost without a status bit. Writing the
    // PID register again does.
    set_limit(4, QUEUE + 0x100);
    send(numbered_packets(PID, 23, 1));
    EXPECT_EQ(read(0x2604), 0u);

    write(0x104, PID);
    send(numbered_packets(PID, 24, 3));
    EXPECT_EQ(take(0x2604), 0xC000u);
    // Packet 24 starts at 3948, puts 148 bytes before the end and wraps to 40; packet 25 ends at
    // 228. Packet 26 would reach 416, past the limit at 256, and stops the channel again.
    EXPECT_EQ(memory(QUEUE + 21 * 188, QUEUE + 4096) + memory(QUEUE, position(4)),
              numbered_packets(PID, 24, 2));
    // From 228 to 376 the memory still holds what was written before the wrap, so the dropped
    // packet left no part of itself behind.
    EXPECT_EQ(memory(position(4), QUEUE + 376), Bytes(148, 1)); // the rest of packet 1
}

TEST_F(XpModel, TheWritePositionNeverReadsAsTheEndNorMeetsTheLimit)
{
    open_channel(4, 0);
    // The packet would fit exactly, but would bring the write position onto the limit at the
    // queue's end. The channel therefore reports a full queue, without the data bit.
    write(0x2813, QUEUE + 4096 - 188);
    send(numbered_packets(PID, 0, 1));
    EXPECT_EQ(take(0x2604), 0x8000u);

    // With the limit further on, the same packet is taken and ends exactly at the queue's end,
    // which reads as its start.
    set_limit(4, QUEUE + 0x200);
    write(0x104, PID);
    send(numbered_packets(PID, 0, 1));
    EXPECT_EQ(position(4), QUEUE);

    write(0x1025, 0x08000000);
    // Opening the queue again has replaced the limit set above with the end address: 0x301000 >> 8
    // is 0x3010.
    EXPECT_EQ(read(0x2209) >> 16, 0x3010u);
}

// Shuts off, one after another, the channel, the input's sync and the PID. Each send has one of
// them missing, so the write position must still be at the start after all three.
TEST_F(XpModel, ADisabledChannelOrInputTakesNothing)
{
    open_channel(4, 0);
    write(0x1024, 0x08000000);
    send(numbered_packets(PID, 0, 1));
    write(0x104, PID);
    write(0x0001, 0);
    send(numbered_packets(PID, 1, 1));
    write(0x0001, 0x08);
    // 0x1FFF, the PID of null packets, means no PID here: not even a packet that carries it is
    // taken.
    write(0x104, 0x1FFF);
    send(numbered_packets(PID, 2, 1) + numbered_packets(0x1FFF, 3, 1));
    EXPECT_EQ(position(4), QUEUE);
}

TEST_F(XpModel, RecordQueuesGatherWholePacketsOfTheirChannels)
{
    core = 1;
    // A parameter of 4 asks for an event every 4 * 256 = 1024 bytes.
    open_queue(31, 0, QUEUE, 4);
    open_queue(30, 0, QUEUE + 0x1000, 4);
    // Registers 0x1021 and 0x1027 name the two record queues, here 31 and 30. Channels do not name
    // a queue themselves but one or both of these registers.
    write(0x1021, 0x120 + 31);
    write(0x1027, 0x1000 + 30);
    for (const uint32_t queues : {0, 1, 3}) { // on channels 10, 11 and 13, with the PIDs 0, 1 and 3
        // Bits 7-6 choose the queues: 0 is the one in 0x1021, 1 the one in 0x1027, and 3 both.
        // That is why the scrambled packet with PID 3 is expected in both queues below.
        write(0x2201 + 2 * (10 + queues), queues << 6 | 5);
        write(0x100 + 10 + queues, 0x20000 | queues);
    }

    Bytes scrambled = numbered_packets(3, 0, 1);
    scrambled[3] |= 0xC0;
    send(numbered_packets(0, 0, 4) + numbered_packets(1, 0, 1) + scrambled);
    EXPECT_EQ(memory(QUEUE, position(31)), numbered_packets(0, 0, 4) + scrambled);
    EXPECT_EQ(memory(QUEUE + 0x1000, position(30)), numbered_packets(1, 0, 1) + scrambled);

    // An event at every 1024 bytes from the start; a full queue resumes when the limit moves.
    std::vector<uint32_t> events;
    // Queue 31 already holds 5 packets, 940 bytes. Packet 6 ends at 1128 and passes the 1024 mark,
    // packet 11 ends at 2068 and packet 17 at 3196; packet 22 finds no room.
    for (uint32_t number = 6; number <= 24; ++number) {
        // A record queue needs no restart. Once the limit has moved, packet 24 goes in at 3948 and
        // passes the mark at 4096.
        if (number == 24)
            set_limit(31, QUEUE + 0x400);
        send(numbered_packets(0, number, 1));
        // The numbers stay far below 0x4000, so the sum shows both the status and the packet that
        // caused it.
        if (const uint32_t status = take(0x261F))
            events.push_back(status + number);
    }
    EXPECT_THAT(events, testing::ElementsAre(0x4000 + 6, 0x4000 + 11, 0x4000 + 17, 0x8000 + 22,
                                             0x4000 + 24));
}

TEST_F(XpModel, ARecordQueueRegisterLeftBehindSparesASectionQueue)
{
    // Register 0x1027 still names queue 30, which is then opened with type 14 for sections.
    // Channel 10 sends to both record queues, yet whole packets must not get in among the
    // sections.
    write(0x1027, 0x120 + 30);
    open_queue(30, 14);
    write(0x2201 + 2 * 10, 3 << 6 | 5);
    write(0x100 + 10, PID);
    send(numbered_packets(PID, 0, 1));
    EXPECT_EQ(position(30), QUEUE);
}

TEST_F(XpModel, ABurstDoesNotOverflowAQueueThatIsEmptiedInTime)
{
    open_channel(4, 0);
    // Plays a driver that empties the queue every 200 microseconds by moving the limit up to the
    // write position, then schedules itself again.
    sim::Event driver(board.clock, [&] {
        set_limit(4, position(4));
        driver.schedule_in(200 * sim::MICROSECOND);
    });
    driver.schedule_in(0);
    const Bytes packets = numbered_packets(PID, 0, 40);
    for (int burst = 0; burst < 3; ++burst) {
        // The 40 packets, 25 microseconds apart, cover the past millisecond and hold 7520 bytes,
        // nearly twice the queue. Taken all at once they would fill it; spread over time, 8
        // packets or 1504 bytes come between two visits of the driver.
        board.xp.input(Xp::Input::Tss0).receive({packets.data(), 40, now() - MILLISECOND, 25'000});
        board.clock.advance(MILLISECOND);
    }
    // Data has come, and the bit for a full queue never did.
    EXPECT_EQ(read(0x2604), 0x4000u);
    // All 120 packets arrived: 22560 bytes, which is 5 times round the queue and 2080 more.
    EXPECT_EQ(position(4), QUEUE + 120 * 188 % 4096);
}

TEST_F(XpModel, ARunningChannelTakesAWhileToAcknowledgeAFilterChange)
{
    open_channel(1, 11);
    // Asks for channels 1 and 2 together. Channel 2 is not running and acknowledges at once, so
    // just channel 1's bit still reads as set, for 100 microseconds.
    write(0x1026, 0x60000000);
    board.clock.advance(100 * sim::MICROSECOND - 1);
    EXPECT_EQ(read(0x1026), 0x40000000u);
    board.clock.advance(1);
    EXPECT_EQ(read(0x1026), 0u);

    write(0x1026, 0x40000000);
    // Disabling the channel ends the wait: there is no running filter left to change.
    write(0x1024, 0x40000000);
    EXPECT_EQ(read(0x1026), 0u);
}

// Opens the masks one at a time, from the queue's event up to the interrupt, and checks before
// each that the event has not passed it yet.
TEST_F(XpModel, AnEventOfCoreOneOrTwoClimbsThroughEveryMaskToLevelOne)
{
    for (const unsigned number : {1, 2}) {
        core = number;
        open_channel(6, 0);
        send(numbered_packets(PID, 0, 1));
        EXPECT_EQ(read(0x1010), 0u);
        write(0x1005, 0x4000);
        // Channel 6 is 0x80000000 >> 6. The event was already there when its mask was opened, so
        // opening a mask lets an earlier event through.
        EXPECT_EQ(read(0x1010), 0x02000000u);
        EXPECT_EQ(take_core_status(), 0u);
        write(0x1011, 0x02000000);
        // Core 0's own status port. It stays clear until the other core's last mask, 0x1003, is
        // open.
        EXPECT_EQ(board.bus.dcr_read(0x182), 0u);
        write(0x1003, 0x40000000);
        EXPECT_EQ(take_core_status(), 0x40000000u);
        EXPECT_EQ(take_core_status(), 0u);
        // Takes the PID away so that the channel adds no further events.
        write(0x106, 0x1FFF);

        core = 0;
        EXPECT_FALSE(interrupting());
        // Core 0 sees the other cores as bits 1 and 2, so the core's number is also its bit. The
        // event is still recorded here, although it has been cleared in its own core. In the
        // second round the mask still holds 1, which must not let core 2 through.
        write(0x1003, number);
        EXPECT_TRUE(interrupting());
        EXPECT_EQ(take_core_status(), number);
        EXPECT_FALSE(interrupting());
    }
}

TEST_F(XpModel, TheFrontEndReportsWhatIsWrongWithTheInput)
{
    write(0x0000, 0x10); // one missing sync byte is tolerated
    // Lets bit 0x02 of register 0x0002, the loss of the lock, through to the core's status.
    write(0x0003, 0x02);
    open_channel(4, 0);
    Bytes flagged = make_packet(PID, 0);
    // Sets the transport error indicator. The sync byte is good, so the core locks (0x01) and also
    // reports the flag (0x08), but it does not store the packet.
    flagged[1] |= 0x80;
    send(flagged);
    EXPECT_EQ(take(0x0002), 0x09u);
    send(Bytes(188, 0));
    // The first missing sync byte is noted with 0x10 and the lock holds. The second in a row adds
    // 0x02 and reaches the core's status.
    EXPECT_EQ(take(0x0002), 0x10u);
    EXPECT_EQ(take_core_status(), 0u);
    send(Bytes(188, 0));
    EXPECT_EQ(take(0x0002), 0x12u);
    EXPECT_EQ(take_core_status(), 0x80000000u);
    EXPECT_EQ(position(4), QUEUE);

    // Channels 4 and 5 now have the same PID. The next packet brings a new lock, 0x01, and 0x1000
    // beside it.
    write(0x105, PID);
    send(make_packet(PID, 0));
    EXPECT_EQ(take(0x0002), 0x1001u);
}

// Sends the same burst twice, without and with a channel that wants its PID. The second packet has
// no sync byte although the burst claims to be well formed, so the status shows whether the core
// looked at it.
TEST_F(XpModel, ACoreThatWantsNoPacketReadsOnlyTheFirstOfAWellFormedBurst)
{
    write(0x0003, 0x02);
    // The sender vouches for a burst whose second packet has no sync byte.
    const Bytes packets = make_packet(PID, 0) + Bytes(188, 0);
    sim::PacketBurst burst = burst_of(packets, now());
    burst.well_formed = true;

    board.xp.input(Xp::Input::Tss0).receive(burst);
    EXPECT_EQ(take(0x0002), 0x01u);
    open_channel(4, 0);
    board.xp.input(Xp::Input::Tss0).receive(burst);
    EXPECT_EQ(take(0x0002), 0x12u) << "the missing sync byte ends the lock";
}

TEST_F(XpModel, ABurstThatNamesItsPidsAndTheirRunsOrItsSlotsIsTakenAsOneThatDoesNot)
{
    const Bytes packets = make_packet(PID + 1, 0) + make_packet(PID + 1, 1) +
                          make_packet(PID + 1, 2) + make_packet(PID, 0) + make_packet(PID + 1, 3) +
                          make_packet(PID, 1);
    // One PID per packet. A run counts the packets with the same PID from that position on, itself
    // included, so the first three read 3, 2, 1.
    const uint16_t pids[] = {PID + 1, PID + 1, PID + 1, PID, PID + 1, PID};
    // The last run goes on past the burst's end.
    const uint32_t runs[] = {3, 2, 1, 1, 1, 9};
    write(0x0003, 0x02);
    open_channel(4, 0);
    // Slots are positions in the burst that the core has to look at; here they are all listed.
    const uint32_t slots[] = {0, 1, 2, 3, 4, 5};
    const struct {
        const uint16_t *pids;
        const uint32_t *runs;
        const uint32_t *slots;
    } cases[] = {{nullptr, nullptr, nullptr},
                 {pids, nullptr, nullptr},
                 {pids, runs, nullptr},
                 {pids, nullptr, slots}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::PacketBurst burst = burst_of(packets, now());
        burst.well_formed = true;
        burst.pids = cases[i].pids;
        burst.runs = cases[i].runs;
        burst.slots = cases[i].slots;
        burst.slot_count = cases[i].slots ? std::size(slots) : 0;
        board.xp.input(Xp::Input::Tss0).receive(burst);
        // Each case adds the same two packets to the queue, which is not reopened in between, so
        // the position after case i is 2 * (i + 1) packets.
        EXPECT_EQ(position(4), QUEUE + 188 * 2 * (i + 1)) << "case " << i;
    }
}

TEST_F(XpModel, ABurstOfOneRunKeepsTheLockOrReachesTheChannelThatWantsIt)
{
    // The caller supplies the arrays because the burst just points at them. The run counts down
    // along the burst: 9 gives 9, 8, 7, which goes past the three packets.
    const auto one_run = [&](uint16_t pid, uint32_t run, std::array<uint16_t, 3> &pids,
                             std::array<uint32_t, 3> &runs) {
        const Bytes packets = make_packet(pid, 0) + make_packet(pid, 1) + make_packet(pid, 2);
        pids.fill(pid);
        runs = {run, run - 1, run - 2};
        sim::PacketBurst burst = burst_of(packets, now());
        burst.well_formed = true;
        burst.pids = pids.data();
        burst.runs = runs.data();
        board.xp.input(Xp::Input::Tss0).receive(burst);
    };
    std::array<uint16_t, 3> pids{};
    std::array<uint32_t, 3> runs{};
    open_channel(4, 0);
    write(0x0001, 0);
    one_run(PID, 3, pids, runs);
    EXPECT_EQ(take(0x0002), 0u) << "nothing without the sync enable";
    EXPECT_EQ(position(4), QUEUE);
    write(0x0001, 0x08);
    // A run to the burst's end and one past it: the lock, and no packet for the channel.
    for (const uint32_t run : {3u, 9u}) {
        one_run(PID + 1, run, pids, runs);
        EXPECT_EQ(position(4), QUEUE) << "run " << run;
    }
    // The status was left alone during both bursts, so this one bit covers them together.
    EXPECT_EQ(take(0x0002), 0x01u) << "locked once";
    one_run(PID, 3, pids, runs);
    EXPECT_EQ(position(4), QUEUE + 188 * 3);
    // The lock was already held, so this burst, though taken, reports nothing new.
    EXPECT_EQ(take(0x0002), 0u);
}

// Builds a pseudo-random stream and plays it in five ways: packet by packet, then in bursts that
// carry more and more hints. Memory, positions, events, clock registers and decoder output must
// come out the same, since hints may save work but not change results.
TEST_F(XpModel, PacketsInOneBurstDoWhatTheyDoOneByOne)
{
    constexpr uint16_t VIDEO = 0x31, AUDIO = 0x32, RECORDED = 0x33, SHARING = 0x34,
                       SHARING_TOO = 0x35, OTHER = 0x40;
    const struct {
        const char *name;
        std::vector<uint16_t> pids; ///< the stream's, each as likely
        size_t packets;
        /// Else runs of 1 to 6 packets of a PID, in bursts of 20.
        bool one_recorded_a_burst;
        /// Bursts after which the driver moves the record queues' read limits up to their
        /// positions; 0 for never.
        size_t read_every;
        bool scrambled = true; ///< some of the packets
    } cases[] = {
        // Runs of a PID that reaches the decoders, the clock and a queue near its end (which it
        // wraps, crowds and fills), of one for a record queue with an event every 1024 bytes, and
        // of others that no one wants; some scrambled, some with a PCR.
        {"queues", {VIDEO, AUDIO, RECORDED, OTHER, 0x1FFF}, 400, false, 0},
        // Record queues with an event every 256 bytes, one for a PID and one that two share, which
        // the driver reads now and then, so that they wrap and packets end on their marks and
        // just past them; in bursts of a packet for a record queue and one for none, so that the
        // event of each packet shows in the core's status. (A register write, as taking a
        // channel's status is, would make the core work out the queues' state afresh.)
        {"record queues", {RECORDED, SHARING, SHARING_TOO}, 1200, true, 8},
        // As the first, none scrambled: the bursts say so.
        {"queues, clear", {VIDEO, AUDIO, RECORDED, OTHER, 0x1FFF}, 400, false, 0, false},
    };
    for (const auto &c : cases) {
        // The fixed seed gives the same stream on each run, so a failure can be repeated.
        std::mt19937 random(7);
        Bytes stream;
        std::vector<uint16_t> pids;
        for (uint32_t number = 0; pids.size() < c.packets; ++number) {
            const uint16_t pid = c.pids[random() % c.pids.size()];
            if (c.one_recorded_a_burst) {
                for (const uint16_t each : {pid, OTHER}) {
                    stream = std::move(stream) + numbered_packets(each, number++, 1);
                    pids.push_back(each);
                }
                continue;
            }
            for (size_t run = 1 + random() % 6; run > 0; --run, ++number) {
                // The PCR goes up by 27'000 ticks, one millisecond of the 27 MHz clock, for each
                // packet number.
                Bytes packet = pid == VIDEO && random() % 4 == 0 ? pcr_packet(pid, number * 27'000)
                                                                 : numbered_packets(pid, number, 1);
                // The random number is drawn before `scrambled` is looked at, so the case without
                // scrambling gets the same PIDs and PCRs as the first one.
                if (random() % 6 == 0 && c.scrambled)
                    packet[3] |= 0x80;
                stream = std::move(stream) + packet;
                pids.push_back(pid);
            }
        }
        std::vector<uint32_t> runs(pids.size());
        // Filled from the back, each entry building on the one after it: PIDs A A B give 2, 1, 1.
        // Burst boundaries are ignored, so a run may go past the end of its burst.
        for (size_t i = pids.size(); i-- > 0;)
            runs[i] = i + 1 < pids.size() && pids[i + 1] == pids[i] ? runs[i + 1] + 1 : 1;
        const size_t burst_size = c.one_recorded_a_burst ? 2 : 20;

        Collector video, audio;
        board.xp.connect(Xp::Decoder::Video, video);
        board.xp.connect(Xp::Decoder::Audio, audio);
        // The slots of a burst list its packets but the null packets, and every third of those.
        std::vector<uint32_t> slots;
        std::vector<size_t> first_slot; ///< of each burst
        for (size_t i = 0; i < pids.size(); ++i) {
            if (i % burst_size == 0)
                first_slot.push_back(slots.size());
            if (pids[i] != 0x1FFF || i % 3 == 0)
                slots.push_back(uint32_t(i % burst_size));
        }
        // One entry beyond the last burst, so that the difference of neighbours gives the number
        // of slots for the last one too.
        first_slot.push_back(slots.size());
        // The order counts, as the ways are compared with >= below. Naming the PIDs starts at
        // InNamedBursts and listing slots at InSlottedBursts, which alone of these leaves out the
        // runs.
        enum class Way { OneByOne, InBursts, InNamedBursts, InSlottedBursts, WithSlotsAndRuns };
        // Each burst starts uncrowded; the queues' events are taken after each.
        const auto outcome = [&](Way way) {
            // A reset gives each way the same starting state. It also wipes what the fixture
            // wrote, so the next three writes repeat that.
            write(0x0001, 1);
            write(0x0001, 0x08);
            write(0x1000, 0x300);
            write(0x1020, 0xA0000000);
            // Enables PCR handling, with the PCR taken from the video PID; the two writes after
            // that choose the decoders' PIDs.
            write(0x0000, 0x40000);
            write(0x1FF, VIDEO);
            write(0x1F0, VIDEO);
            write(0x1F1, AUDIO);
            // Clears all three queues, as data left by the previous way could hide a difference.
            std::fill_n(&board.sdram.bytes()[QUEUE], 0x3000, 0);
            open_channel(4, 0, QUEUE);
            write(0x104, VIDEO);
            // 100 bytes before the end, so the first packet wraps. The limit set next lies 3940
            // bytes ahead, room for 20 packets.
            write(0x2813, QUEUE + 4096 - 100);
            set_limit(4, QUEUE + 4096 - 0x100);
            open_queue(20, 0, QUEUE + 0x1000, c.read_every ? 1 : 4);
            write(0x1021, 0x1000 | 20);
            write(0x2201 + 2 * 10, 5);
            write(0x100 + 10, RECORDED);
            open_queue(21, 0, QUEUE + 0x2000, 1);
            write(0x1027, 0x1000 | 21);
            for (const uint32_t channel : {11, 12}) {
                write(0x2201 + 2 * channel, 1 << 6 | 5);
                write(0x100 + channel, channel == 11 ? SHARING : SHARING_TOO);
            }
            // Opens the masks for the events of record queues 20 and 21, so that they show in the
            // core's status.
            write(0x1005, 0x4000);
            write(0x1011, 0x80000000u >> 20 | 0x80000000u >> 21);
            video.bytes.clear();
            audio.bytes.clear();
            // Drops whatever the setup left in the status.
            take_core_status();
            std::vector<uint32_t> events;
            for (size_t first = 0; first < pids.size(); first += burst_size) {
                const size_t count = std::min(burst_size, pids.size() - first);
                sim::PacketBurst burst{&stream[first * 188], count, now(), 0};
                // Where none of its packets is scrambled, it says so.
                burst.unscrambled = true;
                // The flag is a promise to the model, so it is worked out from the packets and
                // holds for just those bursts without a scrambled one.
                for (size_t i = first; i < first + count; ++i)
                    burst.unscrambled = burst.unscrambled && !(stream[i * 188 + 3] & 0xC0);
                if (way >= Way::InNamedBursts) {
                    burst.well_formed = true;
                    burst.pids = &pids[first];
                    burst.runs = way == Way::InSlottedBursts ? nullptr : &runs[first];
                }
                if (way >= Way::InSlottedBursts) {
                    const size_t n = first / burst_size;
                    burst.slots = &slots[first_slot[n]];
                    burst.slot_count = first_slot[n + 1] - first_slot[n];
                }
                for (size_t i = 0; i < count; ++i) {
                    if (way == Way::OneByOne)
                        send(Bytes(&stream[(first + i) * 188], &stream[(first + i + 1) * 188]));
                }
                if (way != Way::OneByOne)
                    board.xp.input(Xp::Input::Tss0).receive(burst);
                if (c.one_recorded_a_burst) {
                    events.push_back(take_core_status());
                } else {
                    for (const uint32_t status : {0x2604, 0x2614, 0x2615})
                        events.push_back(take(status));
                }
                // Eight bursts bring 8 recorded packets, 1504 bytes at most for a queue, so moving
                // the limits this often keeps both from filling.
                if (c.read_every && (first / burst_size + 1) % c.read_every == 0) {
                    set_limit(20, position(20));
                    set_limit(21, position(21));
                }
            }
            // Picks up what is still set after the last burst. For the record queues this is where
            // a full queue would show.
            for (const uint32_t status : {0x2604, 0x2614, 0x2615})
                events.push_back(take(status));
            // The braces evaluate their entries from left to right, so the statuses are taken in
            // the same order each time. The events are entry 4, which the checks below rely on.
            return std::tuple{memory(QUEUE, QUEUE + 0x3000),
                              position(4),
                              position(20),
                              position(21),
                              events,
                              take(0x0002),
                              take_core_status(),
                              read(0x10),
                              read(0x11),
                              video.bytes,
                              audio.bytes};
        };
        const auto one_by_one = outcome(Way::OneByOne);
        EXPECT_EQ(outcome(Way::InBursts), one_by_one) << c.name << ": unnamed PIDs";
        EXPECT_EQ(outcome(Way::InNamedBursts), one_by_one) << c.name << ": named PIDs and runs";
        EXPECT_EQ(outcome(Way::InSlottedBursts), one_by_one) << c.name << ": listed slots";
        EXPECT_EQ(outcome(Way::WithSlotsAndRuns), one_by_one) << c.name << ": slots and runs";
        const std::vector<uint32_t> &events = std::get<4>(one_by_one);
        // Counts the statuses that contain the bit, to show that the stream really reached the
        // situations it was made for.
        const auto count = [&](uint32_t event) {
            return std::ranges::count_if(events, [&](uint32_t e) { return e & event; });
        };
        if (c.one_recorded_a_burst) {
            EXPECT_EQ(count(0x8000), 0) << c.name << ": no queue filled";
            EXPECT_GT(count(0x40000000), 0) << c.name << ": packets with an event";
            // A packet of 188 bytes does not pass a 256-byte mark each time, so both kinds must
            // occur among the recorded ones.
            EXPECT_GT(pids.size() / 2 - count(0x40000000), 0) << c.name << ": without";
        } else {
            EXPECT_EQ(count(0x8000), 2) << c.name << ": both queues filled";
        }
    }
}

TEST_F(XpModel, DecoderPathsFollowTheRegisterWrittenLast)
{
    Collector video, audio;
    board.xp.connect(Xp::Decoder::Video, video);
    board.xp.connect(Xp::Decoder::Audio, audio);
    const Bytes all = make_packet(1, 0) + make_packet(2, 0) + make_packet(3, 0);

    // Each decoder path has two PID registers: 0x11F and 0x1F0 for video, 0x11E and 0x1F1 for
    // audio. The one written last counts.
    write(0x11F, 1);
    write(0x11E, 2);
    send(all);
    EXPECT_EQ(take_core_status(), 0u);
    // Moves video from PID 1 to 3. Unlike the first pair, the second reports the change in the
    // core's status, with one bit for each path.
    write(0x1F0, 3);
    EXPECT_EQ(take_core_status(), 0x100000u);
    write(0x1F1, 0x1FFF);
    EXPECT_EQ(take_core_status(), 0x200000u);
    send(all);
    // Holds the output of both paths, so the last send must add nothing to either decoder.
    write(0x1000, 0xC300);
    send(all);
    EXPECT_EQ(video.bytes, make_packet(1, 0) + make_packet(3, 0));
    EXPECT_EQ(audio.bytes, make_packet(2, 0));
    // The overruled register still reads back what was written to it.
    EXPECT_EQ(read(0x11E), 2u);
}

TEST_F(XpModel, ADecoderConnectedLaterTakesThePathsNextPackets)
{
    Collector first, second;
    board.xp.connect(Xp::Decoder::Video, first);
    write(0x11F, 1);
    const Bytes packets = make_packet(1, 0) + make_packet(1, 1);
    const std::vector<uint16_t> pids = {1, 1};
    const std::vector<uint32_t> runs = {2, 1};
    // Sends the identical burst each time, so anything the core remembered about its PIDs and runs
    // must not lead to the decoder that was connected before.
    const auto send_named = [&] {
        sim::PacketBurst burst{packets.data(), 2, now(), 0, true, pids.data(), runs.data()};
        burst.unscrambled = true;
        board.xp.input(Xp::Input::Tss0).receive(burst);
    };
    send_named();
    board.xp.connect(Xp::Decoder::Video, second);
    send_named();
    EXPECT_EQ(first.bytes, packets);
    EXPECT_EQ(second.bytes, packets);
}

TEST_F(XpModel, ADecoderWithoutRoomHoldsItsPathsPacketsUnlessTheOutputIsHeld)
{
    // A decoder that never has room.
    struct Full final : sim::PacketSink {
        void receive(const sim::PacketBurst &) override {}
        bool ready_for(const uint8_t *) const override { return false; }
    } video;
    board.xp.connect(Xp::Decoder::Video, video);
    write(0x11F, 1);
    write(0x11E, 2);
    sim::PacketSink &input = board.xp.input(Xp::Input::Tss0);
    // The input passes on the refusal of the video decoder for its PID 1. Audio's PID 2 and the
    // unwanted PID 7 are not held up by it.
    EXPECT_FALSE(input.ready_for(make_packet(1, 0).data()));
    EXPECT_TRUE(input.ready_for(make_packet(2, 0).data()));
    EXPECT_TRUE(input.ready_for(make_packet(7, 0).data()));
    // Packets that no core on the input takes wait for nothing.
    EXPECT_TRUE(board.xp.input(Xp::Input::Tss1).ready_for(make_packet(1, 0).data()));
    // With both paths' output held their packets are dropped, not held.
    write(0x1000, 0xC300);
    EXPECT_TRUE(input.ready_for(make_packet(1, 0).data()));
}

TEST_F(XpModel, TheFirstPcrLoadsTheClockAndLaterOnesAreMeasuredAgainstIt)
{
    // The base is odd and the extension is 17, so the low register must show both parts: the
    // base's bit 0 as 0x200, plus 17. The high register holds the base halved, 0x91A2B3C4.
    constexpr int64_t FIRST = 0x1'2345'6789 * 300 + 17;
    write(0x1FF, PID);
    // PCR handling is not enabled yet, so the packet leaves no trace in the status.
    send(pcr_packet(PID, FIRST));
    EXPECT_EQ(take_core_status(), 0u);

    write(0x0000, 0x40000);
    send(pcr_packet(PID, FIRST));
    // 0x02000000 comes with each PCR captured, and 0x04000000 is added when it also loads the
    // clock. The second PCR below shows just the first bit.
    EXPECT_EQ(take_core_status(), 0x06000000u);
    EXPECT_EQ(read(0x10), 0x91A2B3C4u);
    EXPECT_EQ(read(0x11), 0x200u + 17);

    board.clock.advance(SECOND);
    // One second is 90'000 steps of the base, and the register counts in twos.
    EXPECT_EQ(read(0x14), 0x91A2B3C4u + 45'000);
    // The PCR is 5 ticks behind the clock. The latched clock still has the extension 17, because a
    // second is a whole number of base steps.
    send(pcr_packet(PID, FIRST + 27'000'000 - 5));
    EXPECT_EQ(take_core_status(), 0x02000000u);
    EXPECT_EQ(read(0x12), read(0x14));
    EXPECT_EQ(read(0x13), 0x200u + 17);
    EXPECT_EQ(read(0x18), 5u);

    write(0x16, 0xFFFFFFFF); // 0x221 steps of 4 Hz below the nominal rate
    EXPECT_EQ(read(0x16), 0xFFFu);
    board.clock.advance(1000 * SECOND);
    // The first second ran at the nominal rate and the other 1000 at 4 * 0x221 = 2180 Hz less. The
    // product takes 2180 off for all 1001 seconds, so one share is added back.
    send(pcr_packet(PID, FIRST + 1001 * int64_t{27'000'000 - 4 * 0x221} + 4 * 0x221));
    EXPECT_EQ(read(0x18), 0u);

    send(pcr_packet(PID, 0));
    EXPECT_EQ(read(0x18), 0x80000u);
    // Loads the clock one millisecond before its wrap. Two milliseconds at the slower rate are
    // 53'995 ticks, which leaves 26'995 after the wrap: base 89, halved to 44. The nominal rate
    // would give 45.
    send(pcr_packet(PID, (300LL << 33) - 27'000, true));
    board.clock.advance(2 * MILLISECOND);
    EXPECT_EQ(read(0x14), 44u);
}

TEST_F(XpModel, AResetClearsTheCoreUnlessItSticks)
{
    core = 2;
    open_channel(4, 0);
    write(0x2547, 0x12345678);
    EXPECT_EQ(read(0x2547), 0x12345678u);
    write(0x0001, 1);
    // The reset bit clears itself when the reset is done, the PID register goes back to 0x1FFF and
    // the filter data to 0.
    EXPECT_EQ(read(0x0001), 0u);
    EXPECT_EQ(read(0x104), 0x1FFFu);
    EXPECT_EQ(read(0x2547), 0u);

    board.xp.stick_in_reset(2);
    write(0x0001, 1);
    // Neither time nor a further write gets a stuck core out: the bit still reads 1 and the sync
    // enable is not taken.
    board.clock.advance(10 * SECOND);
    write(0x0001, 0x08);
    EXPECT_EQ(read(0x0001), 1u);
}

TEST_F(XpModel, NonsenseIsReportedAndHarmless)
{
    EXPECT_EQ(read(0x2548), 0u);
    EXPECT_THAT(take_console(), HasSubstr("XP0: read of unknown register 0x2548"));
    write(0x0014, 1);
    EXPECT_THAT(take_console(), HasSubstr("read-only register 0x0014"));

    open_channel(4, 0);
    // Puts the write position at the queue's end, just outside it. The packet must produce a
    // message instead of a write there.
    write(0x2813, QUEUE + 0x1000);
    send(make_packet(PID, 0));
    EXPECT_THAT(take_console(), HasSubstr("XP0: queue 4"));
    // Takes the PID from channel 4, so that the next message can come from queue 5 alone.
    write(0x104, 0x1FFF);
    open_channel(5, 0);
    write(0x1020, 0x08000000);
    send(make_packet(PID, 0));
    EXPECT_THAT(take_console(), HasSubstr("XP0: queue 5"));
}

} // namespace
