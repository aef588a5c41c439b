/*
 * Builds a teletext stream from the inside out: coded characters and address bytes become 42-byte
 * packets, these become 46-byte data units, and the units are gathered into a PES that is cut into
 * transport packets. The coding helpers return bytes already in transmission order, so the packet
 * builders join them without further change. The continuity counter belongs to the caller and
 * carries on from one PES to the next. A test starts the board first and then sends the finished
 * packets into its transport input.
 */
#include "mw/teletext/testing/ttx_testing.h"

#include "drv/minta/demux/demux_init.h"
#include "drv/minta/gpio/gpio.h"
#include "drv/minta/mpeg_v/mpeg_v.h"
#include "drv/minta/mpeg_v/testing/mpeg_v_testing.h"
#include "platform/chip/xp/packet_testing.h"

namespace test
{

namespace
{

// Bit i moves to bit 7 - i, so 0x15 becomes 0xA8.
uint8_t reverse(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b >> i & 1)
            r = uint8_t(r | 1 << (7 - i));
    return r;
}

// Indexed by the four-bit value, in the opposite bit order to the one ttx_ham returns.
constexpr uint8_t CODEWORDS[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                   0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// Static, so that the record whose address goes to mpeg_v_init outlives ttx_start_board.
decoder_memory board_config;

} // namespace

uint8_t ttx_reverse(uint8_t byte)
{
    return reverse(byte);
}

uint8_t ttx_ham(uint8_t value)
{
    return reverse(CODEWORDS[value & 15]);
}

// Parity is set before the bits are turned round: 'A' (0x41) has two ones, gets bit 7 and becomes
// 0xC1, which is returned as 0x83.
uint8_t ttx_char(uint8_t c)
{
    c &= 0x7F;
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += c >> i & 1;
    return reverse(uint8_t(ones % 2 == 0 ? c | 0x80 : c));
}

Bytes ttx_raw(int magazine, int row, const Bytes &data)
{
    // The row is split over both address bytes: its lowest bit sits above the magazine, the other
    // four follow. Magazine 1, row 26 gives the values 1 and 13; magazine 8 is sent as 0.
    Bytes out = {ttx_ham(uint8_t((magazine & 7) | (row & 1) << 3)), ttx_ham(uint8_t(row >> 1))};
    out.insert(out.end(), data.begin(), data.end());
    // Short data is filled with spaces, and data beyond 40 bytes is cut off.
    out.resize(42, ttx_char(' '));
    return out;
}

Bytes ttx_row(int magazine, int row, const std::string &text)
{
    Bytes data;
    for (size_t i = 0; i < 40; ++i)
        data.push_back(ttx_char(i < text.size() ? uint8_t(text[i]) : ' '));
    return ttx_raw(magazine, row, data);
}

uint16_t ttx_national(int option)
{
    // The option's bits go in reverse: its highest bit is C12, its lowest C14. Option 1 gives
    // 0x4000 and option 4 gives 0x1000.
    return uint16_t(((option >> 2 & 1) << 12) | ((option >> 1 & 1) << 13) | ((option & 1) << 14));
}

Bytes ttx_header(int magazine, uint8_t page, uint16_t subcode, uint16_t control,
                 const std::string &text)
{
    // Control bits share bytes with the subcode: C4 is the top bit beside S2, C5 and C6 the top
    // two beside S4. These eight bytes and 32 characters fill the 40 data bytes.
    const auto bit = [control](int c) { return control >> c & 1; };
    Bytes data = {
        ttx_ham(page & 15),
        ttx_ham(page >> 4),
        ttx_ham(subcode & 15),
        ttx_ham(uint8_t((subcode >> 4 & 7) | bit(4) << 3)),
        ttx_ham(subcode >> 8 & 15),
        ttx_ham(uint8_t((subcode >> 12 & 3) | bit(5) << 2 | bit(6) << 3)),
        ttx_ham(uint8_t(bit(7) | bit(8) << 1 | bit(9) << 2 | bit(10) << 3)),
        ttx_ham(uint8_t(bit(11) | bit(12) << 1 | bit(13) << 2 | bit(14) << 3)),
    };
    for (size_t i = 0; i < 32; ++i)
        data.push_back(ttx_char(i < text.size() ? uint8_t(text[i]) : ' '));
    return ttx_raw(magazine, 0, data);
}

Bytes ttx_unit(uint8_t id, int field, int line, const Bytes &packet)
{
    Bytes out = {id, 0x2C, uint8_t(0xC0 | (field & 1) << 5 | (line & 0x1F)), 0xE4};
    out.insert(out.end(), packet.begin(), packet.end());
    out.resize(46, 0xFF);
    return out;
}

Bytes ttx_stuffing_unit()
{
    return Bytes(46, 0xFF);
}

Bytes ttx_pes(const std::vector<Bytes> &units, std::optional<uint64_t> pts, uint8_t identifier)
{
    Bytes body;
    for (const Bytes &unit : units)
        body.insert(body.end(), unit.begin(), unit.end());
    // The first packet carries 3 units, the others 4.
    size_t count = units.size();
    // The 46 bytes before the first unit and 3 units make 184, as do 4 units, so totals of 3, 7,
    // 11 and so on end on a packet boundary. Five units get two of stuffing; an empty list gets
    // three.
    while (count < 3 || (count - 3) % 4 != 0) {
        const Bytes stuffing = ttx_stuffing_unit();
        body.insert(body.end(), stuffing.begin(), stuffing.end());
        ++count;
    }
    Bytes pes = {0, 0, 1, 0xBD, 0, 0, 0x80, uint8_t(pts ? 0x80 : 0), 0x24};
    if (pts) {
        const uint64_t v = *pts;
        pes.push_back(uint8_t(0x21 | (v >> 29 & 0x0E)));
        pes.push_back(uint8_t(v >> 22));
        pes.push_back(uint8_t(v >> 14 | 1));
        pes.push_back(uint8_t(v >> 7));
        pes.push_back(uint8_t(v << 1 | 1));
    }
    // The header length 0x24 counts 36 bytes after the first nine, so 0xFF fills up to byte 45,
    // with or without a PTS.
    pes.resize(45, 0xFF);
    pes.push_back(identifier);
    pes.insert(pes.end(), body.begin(), body.end());
    // The length field leaves out the six bytes up to and including itself: a PES of 184 bytes
    // carries 178.
    const size_t length = pes.size() - 6;
    pes[4] = uint8_t(length >> 8);
    pes[5] = uint8_t(length);
    return pes;
}

Bytes ttx_ts(uint16_t pid, const Bytes &pes, uint8_t *counter)
{
    Bytes out;
    for (size_t at = 0; at < pes.size(); at += 184) {
        out.push_back(0x47);
        out.push_back(uint8_t((at == 0 ? 0x40 : 0) | pid >> 8));
        out.push_back(uint8_t(pid));
        // The caller's counter runs on past 15 and wraps at 256, a multiple of 16, so the four-bit
        // sequence has no gap.
        out.push_back(uint8_t(0x10 | (*counter)++ % 16));
        for (size_t i = 0; i < 184; ++i)
            out.push_back(at + i < pes.size() ? pes[at + i] : 0xFF);
    }
    return out;
}

void ttx_start_board(uint32_t vbi_lines)
{
    gpio_init();
    drv_demux_init();
    // The start-up record supplies the other settings; the VBI line count must be replaced before
    // mpeg_v_init gets the record.
    board_config = mpeg_v_start_up_record();
    board_config.vbi_lines = vbi_lines;
    EXPECT_EQ(mpeg_v_init(&board_config), 0);
}

void ttx_send(Machine &machine, const Bytes &packets)
{
    machine.board.xp.input(sim::Xp::Input::Tss0)
        .receive(burst_of(packets, machine.board.clock.now()));
    machine.board.cpu.step(0);
}

} // namespace test
