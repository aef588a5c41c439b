// Teletext packets of EN 300 706, their data units and PES packets (EN 300 472), and the pages of a
// page description.
#include "tools/tsbuild/teletext.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/tsbuild/statement.h"
#include "tools/tsbuild/stream.h"

namespace tsbuild
{

namespace
{

// Indexed by the four-bit value, each code with its first transmitted bit as bit 0. hamming_8_4
// turns the entry round before it goes into a packet: value 0 gives 0x15 here and 0xA8 in the
// output.
constexpr uint8_t HAMMING_8_4[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                     0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
constexpr uint8_t FRAMING_CODE = 0xE4; // 0x27 as sent
// The bytes that follow the length byte of a unit: UNIT_SIZE less the identifier and the length
// itself, 46 - 2 = 44.
constexpr uint8_t UNIT_LENGTH = 0x2C;
constexpr size_t PAYLOAD_SIZE = 184;
// With the data identifier behind it the head takes 46 bytes, the size of one unit. So three units
// fill the first 184-byte payload and four fill each later one, and no unit is split between
// transport packets.
constexpr size_t PES_HEAD = 45; // 9 bytes, then 0x24 of PTS and stuffing
constexpr uint8_t PES_HEADER_DATA = 0x24;
constexpr uint8_t DATA_IDENTIFIER = 0x10;
constexpr int ROWS = 25;
constexpr int COLUMNS = 40;
constexpr int HEADER_COLUMNS = 32;

/// The thirteen positions of the Latin G0 set that a national option sub-set replaces.
constexpr uint8_t NATIONAL_POSITIONS[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                                            0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

struct Charset {
    std::string_view name;
    // Index i here goes out as the code NATIONAL_POSITIONS[i], so the order must match that table.
    // In the english set '#' is eighth and takes 0x5F.
    char32_t characters[13]; ///< at NATIONAL_POSITIONS
};

/// The national option sub-sets of the Latin G0 set.
constexpr Charset CHARSETS[] = {
    {"english", {U'£', U'$', U'@', U'←', U'½', U'→', U'↑', U'#', U'―', U'¼', U'‖', U'¾', U'÷'}},
    {"german", {U'#', U'$', U'§', U'Ä', U'Ö', U'Ü', U'^', U'_', U'°', U'ä', U'ö', U'ü', U'ß'}},
    {"swedish", {U'#', U'¤', U'É', U'Ä', U'Ö', U'Å', U'Ü', U'_', U'é', U'ä', U'ö', U'å', U'ü'}},
    {"italian", {U'£', U'$', U'é', U'°', U'ç', U'→', U'↑', U'#', U'ù', U'à', U'ò', U'è', U'ì'}},
    {"french", {U'é', U'ï', U'à', U'ë', U'ê', U'ù', U'î', U'#', U'è', U'â', U'ô', U'û', U'ç'}},
    {"portuguese", {U'ç', U'$', U'¡', U'á', U'é', U'í', U'ó', U'ú', U'¿', U'ü', U'ñ', U'è', U'à'}},
    {"czech", {U'#', U'ů', U'č', U'ť', U'ž', U'ý', U'í', U'ř', U'é', U'á', U'ě', U'ú', U'š'}},
    {"estonian", {U'#', U'õ', U'Š', U'Ä', U'Ö', U'Ž', U'Ü', U'Õ', U'š', U'ä', U'ö', U'ž', U'ü'}},
    {"lettish", {U'#', U'$', U'Š', U'ė', U'ę', U'Ž', U'č', U'ū', U'š', U'ą', U'ų', U'ž', U'į'}},
    {"polish", {U'#', U'ń', U'Ą', U'Ƶ', U'Ś', U'Ł', U'ć', U'ó', U'ę', U'ż', U'ś', U'ł', U'ź'}},
    {"rumanian", {U'#', U'¤', U'Ţ', U'Â', U'Ş', U'Ă', U'Î', U'ı', U'ţ', U'â', U'ş', U'ă', U'î'}},
    {"serbian", {U'#', U'Ë', U'Č', U'Ć', U'Ž', U'Đ', U'Š', U'ë', U'č', U'ć', U'ž', U'đ', U'š'}},
    {"turkish", {U'₤', U'ğ', U'İ', U'Ş', U'Ö', U'Ç', U'Ü', U'Ğ', U'ı', U'ş', U'ö', U'ç', U'ü'}},
};

/// The sub-set of each national option in the West European region.
constexpr std::string_view DEFAULT_CHARSETS[8] = {"english", "german",     "swedish", "italian",
                                                  "french",  "portuguese", "czech",   "english"};

/// Control codes by the names a text gives them in braces.
constexpr std::pair<std::string_view, uint8_t> CONTROL_CODES[] = {
    {"black", 0x00},
    {"red", 0x01},
    {"green", 0x02},
    {"yellow", 0x03},
    {"blue", 0x04},
    {"magenta", 0x05},
    {"cyan", 0x06},
    {"white", 0x07},
    {"flash", 0x08},
    {"steady", 0x09},
    {"end box", 0x0A},
    {"start box", 0x0B},
    {"normal size", 0x0C},
    {"double height", 0x0D},
    {"double width", 0x0E},
    {"double size", 0x0F},
    {"mosaic black", 0x10},
    {"mosaic red", 0x11},
    {"mosaic green", 0x12},
    {"mosaic yellow", 0x13},
    {"mosaic blue", 0x14},
    {"mosaic magenta", 0x15},
    {"mosaic cyan", 0x16},
    {"mosaic white", 0x17},
    {"conceal", 0x18},
    {"contiguous", 0x19},
    {"separated", 0x1A},
    {"escape", 0x1B},
    {"black background", 0x1C},
    {"new background", 0x1D},
    {"hold", 0x1E},
    {"release", 0x1F},
};

/// X/26 triplet modes.
enum : uint8_t {
    MODE_ACTIVE_POSITION = 0x04,
    MODE_ROW_0 = 0x07,
    MODE_G0 = 0x09,
    MODE_G2 = 0x0F,
    // The base of sixteen modes, 0x10 to 0x1F: the low four bits hold the number of the mark.
    MODE_DIACRITIC = 0x10,
    // Equal to the mode of mark 15; the address tells them apart, as a character has a column 0-39
    // and the marker has 63.
    MODE_TERMINATION = 0x1F,
};
constexpr uint32_t TERMINATION = 63 | MODE_TERMINATION << 6;
constexpr size_t TRIPLETS_PER_PACKET = 13;

// 1 when the number of set bits is odd, 0 when it is even or there are none. Callers xor it with 1
// to get the bit that makes a total odd.
uint8_t parity_of(uint32_t bits)
{
    uint8_t p = 0;
    for (; bits; bits >>= 1)
        p ^= bits & 1;
    return p;
}

/// The next UTF-8 character of `text`; none when malformed.
std::optional<char32_t> next_char(std::string_view &text)
{
    // Reads byte 0 without a check, so the text must not be empty; the loop in encode sees to
    // that.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(0);
    // The lead byte's high bits give the length. Whatever fits no pattern, a stray continuation
    // byte such as 0x84 included, falls through to 4 and is turned down by the 0xF0 pattern test
    // below.
    const size_t length = first < 0x80 ? 1 : first >> 5 == 6 ? 2 : first >> 4 == 14 ? 3 : 4;
    if (length > text.size() || (length == 4 && first >> 3 != 30))
        return std::nullopt;
    // The shift keeps just the lead byte's payload: 5 bits for two bytes, 4 for three, 3 for four.
    // 'Ä' is C3 84: C3 leaves 3, and 3 << 6 | 4 is U+00C4.
    char32_t c = length == 1 ? first : first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (byte(i) >> 6 != 2)
            return std::nullopt;
        c = c << 6 | (byte(i) & 0x3F);
    }
    // The view moves on only after the whole character has been accepted.
    text.remove_prefix(length);
    return c;
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes only what is_hex accepts. Setting bit 0x20 folds capitals to small letters, so 'F' and 'f'
// both give 15.
uint8_t hex_value(char c)
{
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

/// The codes of a text: characters of the charset, control codes and hexadecimal bytes in braces.
Bytes encode(const Statement &line, std::string_view text, const Charset &charset)
{
    // One code is one column of the row, control codes included.
    Bytes codes;
    while (!text.empty()) {
        // A brace always opens an escape, so the code 0x7B itself can only be written as {7b}.
        if (text.front() == '{') {
            const size_t end = text.find('}');
            if (end == std::string_view::npos)
                line.fail("a '{' without its '}'");
            const std::string_view name = text.substr(1, end - 1);
            text.remove_prefix(end + 1);
            // Two hexadecimal digits are tried before the names; no control code has a two-letter
            // name, so the two cannot clash. A first digit above 7 is left to the name search,
            // which fails: {1d} gives 0x1D, {8f} an error.
            if (name.size() == 2 && is_hex(name[0]) && is_hex(name[1]) && name[0] <= '7') {
                codes.push_back(uint8_t(hex_value(name[0]) << 4 | hex_value(name[1])));
                continue;
            }
            const auto found = std::ranges::find(CONTROL_CODES, name,
                                                 &std::pair<std::string_view, uint8_t>::first);
            if (found == std::end(CONTROL_CODES))
                line.fail("{" + std::string(name) + "} is neither a control code nor a byte 00-7f");
            codes.push_back(found->second);
            continue;
        }
        const std::optional<char32_t> c = next_char(text);
        if (!c)
            line.fail("the text is not valid UTF-8");
        // The national characters are searched before plain ASCII because a set may move an ASCII
        // character: '#' is 0x5F in english, where 0x23 shows '£'. An ASCII character whose
        // position the set has replaced, such as '@' in german, is an error instead of showing as
        // '§'.
        const char32_t *national = std::ranges::find(charset.characters, *c);
        if (national != std::end(charset.characters)) {
            codes.push_back(NATIONAL_POSITIONS[national - charset.characters]);
        } else if (*c >= 0x20 && *c < 0x7F &&
                   std::ranges::find(NATIONAL_POSITIONS, uint8_t(*c)) ==
                       std::end(NATIONAL_POSITIONS)) {
            // Outside the thirteen positions the code equals the ASCII value. The range test comes
            // first, so the narrowing to a byte loses nothing.
            codes.push_back(uint8_t(*c));
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(*c));
            line.fail("the " + std::string(charset.name) + " set has no code for " + code);
        }
    }
    return codes;
}

// The reference is to an entry of the constant table, so it stays valid for as long as the caller
// wants it.
const Charset &charset_named(const Statement &line, std::string_view name)
{
    const auto found = std::ranges::find(CHARSETS, name, &Charset::name);
    if (found == std::end(CHARSETS))
        line.fail("charset=" + std::string(name) + ": no such national option sub-set");
    return *found;
}

bool read_yes(Statement &line, std::string_view key, bool fallback)
{
    return line.choice(key, {{"yes", 1}, {"no", 0}}, fallback) != 0;
}

/// Hexadecimal digits, as many as `digits` at most.
uint32_t read_hex(Statement &line, std::string_view key, size_t digits, uint32_t fallback)
{
    // An absent key gives the fallback, but a key with an empty value is an error.
    if (!line.has(key))
        return fallback;
    const std::string text = line.text(key);
    if (text.empty() || text.size() > digits || !std::ranges::all_of(text, is_hex))
        line.fail(std::string(key) + "=" + text + ": expected up to " + std::to_string(digits) +
                  " hexadecimal digits");
    uint32_t value = 0;
    for (const char c : text)
        value = value << 4 | hex_value(c);
    return value;
}

/// A page number: the magazine 1-8 and two hexadecimal digits (FF no page), as `891` or `1FF`.
uint32_t page_number(const Statement &line, std::string_view key, std::string_view text)
{
    // The length is tested first, since the other tests index the text.
    if (text.size() != 3 || text[0] < '1' || text[0] > '8' || !is_hex(text[1]) || !is_hex(text[2]))
        line.fail(std::string(key) + "=" + std::string(text) +
                  ": expected a magazine 1-8 and two hexadecimal digits");
    // The magazine stays 1-8 here, `891` giving 0x891; it becomes the three-bit form, with 8 sent
    // as 0, where an address is built.
    return uint32_t(text[0] - '0') << 8 | hex_value(text[1]) << 4 | hex_value(text[2]);
}

// The magazine takes three bits and the packet number five, its lowest bit sharing the first byte
// with the magazine. Magazine 1, packet 27 gives the values 1 | 8 = 9 and 27 >> 1 = 13.
Bytes address(int magazine, int packet)
{
    return {hamming_8_4(uint8_t((magazine & 7) | (packet & 1) << 3)),
            hamming_8_4(uint8_t(packet >> 1))};
}

/// The six bytes of a page and subcode, the magazine relative to that of the page.
void put_page_address(Bytes &out, uint32_t page, uint32_t subcode, int magazine)
{
    // The xor is 0 for a link within the same magazine. From magazine 1 to page 891 it is 0 ^ 1 =
    // 1, whose low bit goes into the fourth value and whose upper two bits go into the sixth.
    const int relative = (int(page >> 8) & 7) ^ (magazine & 7);
    out.push_back(hamming_8_4(page & 15));
    out.push_back(hamming_8_4(page >> 4 & 15));
    // The subcode goes out as four parts of 4, 3, 4 and 2 bits. Its bits 7, 14 and 15 have no
    // place, which is why callers reject a subcode with any of 0xC080 set.
    out.push_back(hamming_8_4(subcode & 15));
    out.push_back(hamming_8_4(uint8_t((subcode >> 4 & 7) | (relative & 1) << 3)));
    out.push_back(hamming_8_4(subcode >> 8 & 15));
    out.push_back(hamming_8_4(uint8_t((subcode >> 12 & 3) | (relative >> 1 & 3) << 2)));
}

// Turns a parsed description into packets. It keeps no state: read gathers the versions of the
// pages and the private methods build the packets of one version.
class PageReader
{
public:
    TeletextCycle read(std::string_view description)
    {
        // The statements handed out below are pointers into this tree, so it has to outlive the
        // loop over the pages.
        Statement root = Statement::parse(description);
        // The header text for pages that give none of their own; empty, and so all spaces, without
        // a `header` statement.
        std::string header;
        if (Statement *line = root.child("header"))
            header = line->text("text");
        // Versions by page number, the numbers in the order the file gives them first.
        std::vector<uint32_t> order;
        // Page number, then version, then the packets of that version. The map sorts by number,
        // hence the separate list for the file's order.
        std::map<uint32_t, std::vector<std::vector<TeletextPacket>>> versions;
        for (Statement *page : root.children({"page"})) {
            const uint32_t number = page_number(*page, "number", page->text("number"));
            // Must come before the push below, which creates the entry; otherwise no number would
            // enter the order.
            if (!versions.count(number))
                order.push_back(number);
            versions[number].push_back(page_packets(*page, number, header));
        }
        // Runs after the pages have been read, as only then have their keys and children been
        // asked for.
        root.require_all_used();
        // Stays 0 when there are no pages, and the result is then empty.
        size_t cycles = 0;
        for (const auto &[number, list] : versions)
            cycles = std::max(cycles, list.size());
        TeletextCycle out;
        // With two versions of page A and three of page B there are three cycles: A1 B1, A2 B2, A1
        // B3. Each list holds at least one version, so the remainder never divides by zero.
        for (size_t cycle = 0; cycle < cycles; ++cycle) {
            for (const uint32_t number : order) {
                const auto &list = versions[number];
                append(out, list[cycle % list.size()]);
            }
        }
        return out;
    }

private:
    // The header packet comes first because a decoder assigns the packets after it, in the same
    // magazine, to that page. Links and enhancements follow, then the rows in ascending order.
    std::vector<TeletextPacket> page_packets(Statement &page, uint32_t number,
                                             const std::string &header)
    {
        const int magazine = int(number >> 8);
        const uint32_t subcode = read_hex(page, "subcode", 4, 0);
        // These are the bits that the header has no room for; 3F7F is the highest subcode that
        // passes.
        if ((subcode & 0xC080) != 0)
            page.fail("subcode: S2 has three bits and S4 two");
        const uint32_t national = page.number("national", 0, 7, 0);
        // `charset` changes only how the texts are encoded. The header still sends the `national`
        // value, so a decoder for another region can give that value a different set.
        const Charset &charset =
            charset_named(page, page.text("charset", std::string(DEFAULT_CHARSETS[national])));
        // Decides both the data unit identifier of every packet of the page and the C6 bit in its
        // header.
        const bool subtitle = read_yes(page, "subtitle", false);
        const uint8_t unit = subtitle ? UNIT_SUBTITLE : UNIT_TELETEXT;
        const auto flag = [&](std::string_view key, bool fallback = false) {
            return uint8_t(read_yes(page, key, fallback) ? 1 : 0);
        };
        const uint8_t c4 = flag("erase"), c5 = flag("newsflash"), c6 = subtitle ? 1 : 0,
                      c7 = flag("suppress_header"), c8 = flag("update"), c9 = flag("interrupted"),
                      c10 = flag("inhibit"), c11 = flag("serial", true);

        // Two address bytes, eight control bytes and 32 columns of text make the 42 bytes of a
        // packet.
        Bytes head = address(magazine, 0);
        head.push_back(hamming_8_4(number & 15));
        head.push_back(hamming_8_4(number >> 4 & 15));
        head.push_back(hamming_8_4(subcode & 15));
        // C4 fills the bit left over beside the three bits of S2, as C5 and C6 do beside the two
        // of S4.
        head.push_back(hamming_8_4(uint8_t((subcode >> 4 & 7) | c4 << 3)));
        head.push_back(hamming_8_4(subcode >> 8 & 15));
        head.push_back(hamming_8_4(uint8_t((subcode >> 12 & 3) | c5 << 2 | c6 << 3)));
        head.push_back(hamming_8_4(uint8_t(c7 | c8 << 1 | c9 << 2 | c10 << 3)));
        // The national option goes in with its highest bit first, so its bits are swapped end for
        // end: national=1 with serial on gives 1 | 8 = 9.
        head.push_back(hamming_8_4(uint8_t(c11 | (national >> 2 & 1) << 1 |
                                           (national >> 1 & 1) << 2 | (national & 1) << 3)));
        put_text(page, head, page.text("header", header), charset, HEADER_COLUMNS);
        std::vector<TeletextPacket> packets = {{unit, std::move(head)}};

        if (Statement *links = page.child("links"))
            packets.push_back({unit, links_packet(*links, magazine)});
        for (Statement *enhancement : page.children({"enhancement"})) {
            for (Bytes &packet : enhancement_packets(*enhancement, magazine))
                packets.push_back({unit, std::move(packet)});
        }
        // Sorted by row number, so the rows may stand in any order in the file.
        std::map<uint32_t, Bytes> rows;
        for (Statement *row : page.children({"row"})) {
            const uint32_t y = row->number("number", 1, ROWS - 1);
            if (rows.count(y))
                row->fail("the page has row " + std::to_string(y) + " twice");
            Bytes packet = address(magazine, int(y));
            put_text(*row, packet, row->text("text"), charset, COLUMNS);
            rows[y] = std::move(packet);
        }
        for (auto &[y, packet] : rows)
            packets.push_back({unit, std::move(packet)});
        return packets;
    }

    /// The text's codes with odd parity, padded with spaces to `columns`.
    static void put_text(const Statement &line, Bytes &packet, std::string_view text,
                         const Charset &charset, int columns)
    {
        Bytes codes = encode(line, text, charset);
        // Has to precede the resize, which would otherwise cut a long text without a word.
        if (codes.size() > size_t(columns))
            line.fail("the text takes " + std::to_string(codes.size()) + " columns of " +
                      std::to_string(columns));
        codes.resize(size_t(columns), ' ');
        for (const uint8_t code : codes)
            packet.push_back(odd_parity(code));
    }

    /// X/27/0: the links of the four colour keys, link 4 and the index, the link control.
    static Bytes links_packet(Statement &line, int magazine)
    {
        // The sizes add up as 2 address bytes, 1 designation, 6 links of 6 bytes, 1 link control
        // and 2 of CRC: 42.
        Bytes packet = address(magazine, 27);
        packet.push_back(hamming_8_4(0)); // designation code 0
        for (const std::string_view key : {"red", "green", "yellow", "cyan", "link4", "index"}) {
            // Page FF with subcode 3F7F means no link, and is sent for each key the statement
            // leaves out.
            uint32_t page = 0x8FF;
            uint32_t subcode = 0x3F7F;
            if (line.has(key)) {
                const std::string text = line.text(key);
                const size_t slash = text.find('/');
                // Without a slash the position is npos and substr takes the whole text; the
                // subcode then stays 3F7F, which asks for no particular subpage.
                page = page_number(line, key, text.substr(0, slash));
                if (slash != std::string::npos) {
                    subcode = 0;
                    for (const char c : text.substr(slash + 1)) {
                        if (!is_hex(c))
                            line.fail(std::string(key) + "=" + text +
                                      ": expected page/subcode in hexadecimal digits");
                        subcode = subcode << 4 | hex_value(c);
                    }
                    // Checked after the loop, yet an overlong subcode cannot slip through:
                    // whatever its shifted value, its length alone rejects it.
                    if (text.size() - slash - 1 > 4 || (subcode & 0xC080) != 0)
                        line.fail(std::string(key) + "=" + text + ": the subcode is 4 digits");
                }
            }
            put_page_address(packet, page, subcode, magazine);
        }
        packet.push_back(hamming_8_4(uint8_t(line.number("control", 0, 15, 15))));
        packet.resize(TELETEXT_PACKET_SIZE, 0); // the CRC, which is not checked
        return packet;
    }

    /// X/26 packets of the triplets, a termination marker filling the last.
    static std::vector<Bytes> enhancement_packets(Statement &line, int magazine)
    {
        const uint32_t first = line.number("designation", 0, 15, 0);
        std::vector<uint32_t> triplets;
        // Packs 6 bits of address, 5 of mode and 7 of data into the 18 bits that hamming_24_18
        // takes. Nothing is masked, so the ranges in the number calls below must keep each part
        // within its width.
        const auto triplet = [&](uint32_t address, uint32_t mode, uint32_t data) {
            triplets.push_back(address | mode << 6 | data << 11);
        };
        // The statements become triplets in file order, which matters: a character lands on the
        // row that the last position before it made active.
        for (Statement *t : line.children({"position", "character", "termination", "triplet"})) {
            if (t->keyword() == "position") {
                // Rows 1 to 23 are sent as addresses 41 to 63, and row 24 as 40 because 64 would
                // not fit in six bits. Row 5, column 10 gives 45 | 4 << 6 | 10 << 11 = 20781.
                const uint32_t row = t->number("row", 0, 24);
                if (row == 0)
                    triplet(40, MODE_ROW_0, 0);
                else
                    triplet(row == 24 ? 40 : 40 + row, MODE_ACTIVE_POSITION,
                            t->number("column", 0, 39, 0));
            } else if (t->keyword() == "character") {
                // An address below 40 is a column, one from 40 up a row, so the limit of 39 keeps
                // the two kinds apart.
                const uint32_t column = t->number("column", 0, 39);
                const uint32_t code = t->number("code", 0x20, 0x7F);
                const uint32_t set = t->choice("set", {{"g0", MODE_G0}, {"g2", MODE_G2}}, MODE_G0);
                if (t->has("mark")) {
                    if (set == MODE_G2)
                        t->fail("a mark goes with a G0 character");
                    // The mark is part of the mode: mark 2 gives 0x12, with the base character as
                    // data.
                    triplet(column, MODE_DIACRITIC + t->number("mark", 0, 15), code);
                } else {
                    triplet(column, set, code);
                }
            } else if (t->keyword() == "termination") {
                triplets.push_back(TERMINATION);
            } else {
                triplet(t->number("address", 0, 63), t->number("mode", 0, 31),
                        t->number("data", 0, 127));
            }
        }
        // Rounds up, with at least one packet: 14 triplets take two, and an empty statement still
        // gives one packet full of markers. Exactly 13 fill a packet and leave no room for a
        // marker.
        const size_t count =
            std::max<size_t>(1, (triplets.size() + TRIPLETS_PER_PACKET - 1) / TRIPLETS_PER_PACKET);
        // The packets take successive designation codes, so a first code of 14 leaves room for two
        // packets, 14 and 15.
        if (first + count > 16)
            line.fail("the triplets need designation codes beyond 15");
        triplets.resize(count * TRIPLETS_PER_PACKET, TERMINATION);
        std::vector<Bytes> packets;
        for (size_t p = 0; p < count; ++p) {
            Bytes packet = address(magazine, 26);
            packet.push_back(hamming_8_4(uint8_t(first + p)));
            for (size_t k = 0; k < TRIPLETS_PER_PACKET; ++k)
                append(packet, hamming_24_18(triplets[p * TRIPLETS_PER_PACKET + k]));
            packets.push_back(std::move(packet));
        }
        return packets;
    }
};

} // namespace

// Moves bit i to 7 - i, so applying it twice gives the byte back; 0x27 becomes 0xE4.
uint8_t reverse_bits(uint8_t byte)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = uint8_t(r | (byte >> i & 1) << (7 - i));
    return r;
}

uint8_t hamming_8_4(uint8_t value)
{
    return reverse_bits(HAMMING_8_4[value & 15]);
}

Bytes hamming_24_18(uint32_t value)
{
    // Bit n - 1 of the code is its position n: parity bits at 1, 2, 4, 8 and 16, each giving odd
    // parity over the positions whose number has its bit; position 24 odd parity over all.
    uint32_t code = 0;
    // Counts the data bits used so far. The 23 positions less the five powers of two leave 18, so
    // value bit 0 goes to position 3, bits 1-3 to 5-7, and anything above bit 17 is ignored.
    int data = 0;
    for (int position = 1; position <= 23; ++position) {
        if ((position & (position - 1)) != 0)
            code |= (value >> data++ & 1) << (position - 1);
    }
    // Position p is still 0 when its own parity is worked out, and no parity position is covered
    // by another parity bit, so the order of the five does not matter.
    for (int p = 1; p <= 16; p <<= 1) {
        uint32_t covered = 0;
        for (int position = 1; position <= 23; ++position) {
            if (position & p)
                covered |= code & 1u << (position - 1);
        }
        code |= uint32_t(parity_of(covered) ^ 1) << (p - 1);
    }
    // Comes last since it also covers the five parity bits. For value 0 those give 0x808B, five
    // ones and already odd, so this bit stays 0 and the bytes are D1 01 00.
    code |= uint32_t(parity_of(code) ^ 1) << 23;
    return {reverse_bits(uint8_t(code)), reverse_bits(uint8_t(code >> 8)),
            reverse_bits(uint8_t(code >> 16))};
}

uint8_t odd_parity(uint8_t c)
{
    // Drops bit 7 so that it can hold the parity. 'A', 0x41, has two ones and becomes 0xC1, sent
    // as 0x83; 'C', 0x43, has three and stays 0x43, sent as 0xC2.
    c &= 0x7F;
    return reverse_bits(uint8_t(c | (parity_of(c) ^ 1) << 7));
}

Bytes teletext_unit(const TeletextPacket &packet, int field, int line)
{
    Bytes unit = {packet.unit_id, UNIT_LENGTH, uint8_t(0xC0 | (field == 0 ? 0x20 : 0) | line),
                  FRAMING_CODE};
    append(unit, packet.bytes);
    return unit;
}

Bytes stuffing_unit()
{
    Bytes unit = {UNIT_STUFFING, UNIT_LENGTH};
    unit.resize(UNIT_SIZE, 0xFF);
    return unit;
}

Bytes teletext_pes(uint64_t pts, const std::vector<Bytes> &units, size_t extra_packets)
{
    // The two zeros at index 4 and 5 hold the place of the length, which is known only after the
    // stuffing.
    Bytes pes = {0x00, 0x00, 0x01, 0xBD, 0, 0, 0x84, 0x80, PES_HEADER_DATA};
    // The 33-bit PTS is split into 3, 15 and 15 bits, each followed by a marker bit of 1. A PTS of
    // 90000 gives 0x21, 0x0005 and 0xBF21.
    put(pes, 0x21 | (pts >> 30 & 7) << 1, 1);
    put(pes, (pts >> 15 & 0x7FFF) << 1 | 1, 2);
    put(pes, (pts & 0x7FFF) << 1 | 1, 2);
    pes.resize(PES_HEAD, 0xFF);
    pes.push_back(DATA_IDENTIFIER);
    for (const Bytes &unit : units)
        append(pes, unit);
    // Rounds up to whole payloads before adding the extra ones, which hold nothing but stuffing.
    // Five units make 46 + 230 = 276 bytes, so two payloads, 368 bytes, filled by two stuffing
    // units.
    const size_t packets = (pes.size() + PAYLOAD_SIZE - 1) / PAYLOAD_SIZE + extra_packets;
    // Ends exactly on the boundary as long as every unit passed in has 46 bytes, because head and
    // payload are both multiples of 46.
    while (pes.size() < packets * PAYLOAD_SIZE)
        append(pes, stuffing_unit());
    // The length counts what follows its own field, so the first six bytes are left out: 184 bytes
    // give 178.
    const size_t length = pes.size() - 6;
    pes[4] = uint8_t(length >> 8);
    pes[5] = uint8_t(length);
    return pes;
}

TeletextCycle read_teletext(std::string_view description, std::string_view name)
{
    try {
        return PageReader().read(description);
    } catch (const Error &error) {
        throw Error(0, std::string(name) + ":" + std::to_string(error.line) + ": " + error.what());
    }
}

TeletextCycle read_teletext(const std::filesystem::path &file)
{
    // Read outside the try block of the other overload, so an error from read_file goes to the
    // caller as it is. The buffer must live until the call below returns, since the view only
    // points into it.
    const Bytes text = read_file(file, 0);
    return read_teletext(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()),
                         file.filename().string());
}

} // namespace tsbuild
