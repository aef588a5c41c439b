// The sections of a DSM-CC data carousel.
#include "tools/tsbuild/carousel.h"

#include <algorithm>

#include "tools/tsbuild/descriptors.h"
#include "tools/tsbuild/section.h"

namespace tsbuild
{
namespace
{

using namespace std::chrono;

// Turns the lines of a carousel description into sealed DSM-CC sections, in two stages.
// read_carousel() fills the Carousel with its groups and modules and checks ranges and duplicate
// ids; carousel_sections() then fetches the modules' bytes through the caller's callback and lays
// out one DSI, then for each group a DII and its DDBs. All three kinds go through message(), which
// adds the download header and seals the section. The carousel's transaction ties them together:
// it is the DSI's transactionId and the downloadId that DIIs and DDBs carry.
constexpr uint8_t TABLE_DSI_DII = 0x3B;
constexpr uint8_t TABLE_DDB = 0x3C;
constexpr uint8_t PROTOCOL = 0x11;
constexpr uint8_t DSMCC_TYPE_DOWNLOAD = 0x03;
constexpr uint16_t MESSAGE_DII = 0x1002;
constexpr uint16_t MESSAGE_DDB = 0x1003;
constexpr uint16_t MESSAGE_DSI = 0x1006;
/// The message header up to messageLength: 12 bytes from the section's ninth.
constexpr size_t MESSAGE_HEAD = 12;
/// What a DDB's message takes before its block data.
constexpr size_t DDB_HEAD = 6;
// A block of this size fills a section to the last byte: 8 of section head, 12 of message header,
// 6 of DDB head, 4066 of data and 4 of CRC make 4096. A wider head anywhere must lower it, or
// message() refuses full blocks.
constexpr size_t MAX_BLOCK =
    MAX_PRIVATE_SECTION - LONG_HEAD_SIZE - MESSAGE_HEAD - DDB_HEAD - CRC_SIZE; // 4066
constexpr uint8_t COMPATIBILITY_HARDWARE = 0x01;
constexpr uint8_t COMPATIBILITY_SOFTWARE = 0x02;
constexpr uint8_t SPECIFIER_IEEE_OUI = 0x01;
constexpr uint8_t GROUP_INFO_DESCRIPTOR = 0x01;
constexpr uint8_t MODULE_INFO_DESCRIPTOR = 0x01;
constexpr uint8_t COMPRESSED_MODULE_DESCRIPTOR = 0x09;
constexpr uint8_t COMPRESSION_ZLIB = 0x08;

/// A long-form section head; table_id and length come with seal_section().
Bytes section_head(uint16_t extension, uint8_t version, uint8_t number, uint8_t last)
{
    Bytes bytes(SHORT_HEAD_SIZE);
    put(bytes, extension, 2);
    // Only the low five bits of the version fit here: version 3 gives 0xC7, and version 35 gives
    // the same. A DDB's body carries the module's whole version byte.
    put(bytes, 0xC1 | (version & 0x1F) << 1, 1); // reserved bits and "current"
    put(bytes, number, 1);
    put(bytes, last, 1);
    return bytes;
}

// Takes the section head by value and extends it into the whole section. The length field counts
// the body alone, because no adaptation bytes are sent. The size test comes before sealing and
// leaves space for the CRC, so a body may have up to 4072 bytes; `line` is only for the error.
Bytes message(uint8_t table_id, Bytes head, uint16_t message_id, uint32_t transaction,
              const Bytes &body, int line)
{
    put(head, PROTOCOL, 1);
    put(head, DSMCC_TYPE_DOWNLOAD, 1);
    put(head, message_id, 2);
    put(head, transaction, 4);
    put(head, 0xFF, 1); // reserved
    put(head, 0, 1);    // adaptationLength
    put(head, body.size(), 2);
    append(head, body);
    if (head.size() + CRC_SIZE > MAX_PRIVATE_SECTION)
        throw Error(line, "the carousel's message takes " + std::to_string(head.size()) +
                              " bytes; a section has room for " +
                              std::to_string(MAX_PRIVATE_SECTION - CRC_SIZE));
    return seal_section(std::move(head), table_id, SectionForm::Psi);
}

// Writes 11 bytes: type, length and the 9 that the length counts (specifier 1, OUI 3, model 2,
// version 2, count 1). group_info() relies on that total.
void put_compatibility(Bytes &bytes, uint8_t type, uint32_t oui, uint16_t model, uint16_t version)
{
    put(bytes, type, 1);
    put(bytes, 9, 1); // descriptorLength
    put(bytes, SPECIFIER_IEEE_OUI, 1);
    put(bytes, oui, 3);
    put(bytes, model, 2);
    put(bytes, version, 2);
    put(bytes, 0, 1); // subDescriptorCount
}

uint32_t module_size(const Bytes &file)
{
    return static_cast<uint32_t>(file.size());
}

// Needs group_sizes in the order of carousel.groups. A group takes 45 bytes, so with the 28 fixed
// bytes of the DSI's body 89 groups fit one section and a 90th makes message() throw.
Bytes group_info(const Carousel &carousel, const std::vector<uint32_t> &group_sizes)
{
    Bytes info;
    put(info, carousel.groups.size(), 2);
    for (size_t g = 0; g < carousel.groups.size(); ++g) {
        const CarouselGroup &group = carousel.groups[g];
        put(info, group.id, 4);
        put(info, group_sizes[g], 4);
        // Counts what follows it: the 2-byte descriptorCount and two descriptors of 11 bytes, 24
        // in all.
        put(info, 2 + 2 * 11, 2); // compatibilityDescriptorLength
        put(info, 2, 2);          // descriptorCount
        put_compatibility(info, COMPATIBILITY_HARDWARE, group.oui, group.hw_model,
                          group.hw_version);
        put_compatibility(info, COMPATIBILITY_SOFTWARE, group.oui, group.sw_model,
                          group.sw_version);
        // The descriptor's two head bytes and its 7 of data: update type 1, two versions of 2
        // each, reserved 2.
        put(info, 9, 2); // groupInfoLength
        put(info, GROUP_INFO_DESCRIPTOR, 1);
        put(info, 7, 1);
        put(info, group.update_type, 1);
        put(info, group.info_version, 2);
        put(info, group.data_version, 2);
        put(info, 0xFFFF, 2); // reserved
    }
    put(info, 0, 2); // privateDataLength
    return info;
}

Bytes dsi(const Carousel &carousel, const std::vector<uint32_t> &group_sizes)
{
    const Bytes info = group_info(carousel, group_sizes);
    Bytes body(20, 0xFF); // serverId
    put(body, 0, 2);      // compatibilityDescriptorLength
    put(body, info.size(), 2);
    append(body, info);
    return message(TABLE_DSI_DII, section_head(carousel.transaction & 0xFFFF, 0, 0, 0), MESSAGE_DSI,
                   carousel.transaction, body, carousel.line);
}

// Gives 7 bytes, or 14 with the compressed-module descriptor, so dii() can send the length in one
// byte. Whether original_size is present decides, not its value: compressed_size=0 still adds the
// descriptor. Nothing is compressed here; the file's bytes are sent as they come.
Bytes module_info(const CarouselModule &module)
{
    Bytes info;
    put(info, MODULE_INFO_DESCRIPTOR, 1);
    put(info, 5, 1);
    put(info, module.kind, 1);
    put(info, module.sw_version, 2); // read for software
    put(info, module.sw_version, 2); // read for other modules
    if (module.original_size) {
        put(info, COMPRESSED_MODULE_DESCRIPTOR, 1);
        put(info, 5, 1);
        put(info, COMPRESSION_ZLIB, 1);
        put(info, *module.original_size, 4);
    }
    return info;
}

// files[m] must be the contents of group.modules[m]. The module size sent is that of the file as
// transmitted; the size before compression goes into module_info() alone. The message's
// transactionId is the group's id, the same number by which the DSI lists the group.
Bytes dii(const Carousel &carousel, const CarouselGroup &group, const std::vector<Bytes> &files)
{
    Bytes body;
    put(body, carousel.transaction, 4); // downloadId
    put(body, carousel.block_size, 2);
    put(body, 0, 1);          // windowSize
    put(body, 0, 1);          // ackPeriod
    put(body, 0, 4);          // tCDownloadWindow
    put(body, 0xFFFFFFFF, 4); // tCDownloadScenario
    put(body, 0, 2);          // compatibilityDescriptorLength
    put(body, group.modules.size(), 2);
    for (size_t m = 0; m < group.modules.size(); ++m) {
        const CarouselModule &module = group.modules[m];
        const Bytes info = module_info(module);
        put(body, module.id, 2);
        put(body, module_size(files[m]), 4);
        put(body, module.version, 1);
        put(body, info.size(), 1);
        append(body, info);
    }
    put(body, 0, 2); // privateDataLength
    return message(TABLE_DSI_DII, section_head(group.id & 0xFFFF, 0, 0, 0), MESSAGE_DII, group.id,
                   body, carousel.line);
}

void add_ddbs(const Carousel &carousel, const CarouselModule &module, const Bytes &file,
              Sections &sections)
{
    // Rounds up: 2500 bytes in blocks of 1000 give 3 blocks, the last of 500. An empty file gives
    // no blocks and so no DDB, though the DII still lists the module with size 0. read_carousel()
    // accepts no block size below 1, which keeps the divisor from being zero.
    const size_t blocks = (file.size() + carousel.block_size - 1) / carousel.block_size;
    for (size_t b = 0; b < blocks; ++b) {
        const auto from = file.begin() + static_cast<ptrdiff_t>(b * carousel.block_size);
        const auto to = file.begin() + static_cast<ptrdiff_t>(
                                           std::min(file.size(), (b + 1) * carousel.block_size));
        Bytes body;
        put(body, module.id, 2);
        put(body, module.version, 1);
        put(body, 0xFF, 1); // reserved
        // The full 16-bit block number. The section number in the head holds only its low byte, so
        // block 256 has section number 0 again.
        put(body, b, 2);
        body.insert(body.end(), from, to);
        sections.push_back(message(TABLE_DDB,
                                   section_head(module.id, module.version, static_cast<uint8_t>(b),
                                                static_cast<uint8_t>(blocks - 1)),
                                   MESSAGE_DDB, carousel.transaction, body, module.line));
    }
}

// `others` holds the modules already read from the same group, so ids must differ within a group
// but may recur in another one.
CarouselModule read_module(Statement &line, const std::vector<CarouselModule> &others)
{
    CarouselModule module = {};
    module.line = line.line();
    module.id = static_cast<uint16_t>(line.number("id", 0, 0xFFFF));
    if (std::ranges::count(others, module.id, &CarouselModule::id) != 0)
        line.fail("another module of the group has id " + line.text("id"));
    module.file = line.text("file");
    module.version = static_cast<uint8_t>(line.number("version", 0, 0xFF, 0));
    module.sw_version = static_cast<uint16_t>(line.number("sw_version", 0, 0xFFFF, 0));
    module.kind = static_cast<uint8_t>(line.number("kind", 0, 0xFF, 0xAA));
    if (line.has("compressed_size"))
        module.original_size = line.number("compressed_size", 0, 0xFFFFFFFF);
    return module;
}

CarouselGroup read_group(Statement &line, const std::vector<CarouselGroup> &others)
{
    CarouselGroup group = {};
    group.id = line.number("id", 0, 0xFFFFFFFF);
    if (std::ranges::count(others, group.id, &CarouselGroup::id) != 0)
        line.fail("another group of the carousel has id " + line.text("id"));
    group.oui = line.number("oui", 0, 0xFFFFFF);
    group.hw_model = static_cast<uint16_t>(line.number("hw_model", 0, 0xFFFF, 0x0030));
    group.hw_version = static_cast<uint16_t>(line.number("hw_version", 0, 0xFFFF, 0x0037));
    group.sw_model = static_cast<uint16_t>(line.number("sw_model", 0, 0xFFFF, 0x0037));
    group.sw_version = static_cast<uint16_t>(line.number("sw_version", 0, 0xFFFF, 0));
    group.update_type = static_cast<uint8_t>(line.number("update", 0, 0xFF, 0xAA));
    // Falls back to sw_version, which must therefore be read first: sw_version=0x0102 alone puts
    // 0x0102 in the software descriptor and in the group-info descriptor.
    group.info_version =
        static_cast<uint16_t>(line.number("info_version", 0, 0xFFFF, group.sw_version));
    group.data_version = static_cast<uint16_t>(line.number("data_version", 0, 0xFFFF, 0));
    for (Statement *module : line.children({"module"}))
        group.modules.push_back(read_module(*module, group.modules));
    return group;
}

} // namespace

Carousel read_carousel(Statement &line)
{
    Carousel carousel = {};
    carousel.line = line.line();
    carousel.pid = read_pid(line, "pid");
    carousel.transaction = line.number("transaction", 0, 0xFFFFFFFF, 0x01234567);
    // The upper bound is also the default, so a carousel without block_size uses the fewest
    // sections.
    carousel.block_size = static_cast<uint16_t>(line.number("block_size", 1, MAX_BLOCK, MAX_BLOCK));
    carousel.interval = line.duration("every", 1s);
    for (Statement *group : line.children({"group"}))
        carousel.groups.push_back(read_group(*group, carousel.groups));
    if (carousel.groups.empty())
        line.fail("a carousel has a 'group' line at least");
    return carousel;
}

Sections carousel_sections(const Carousel &carousel, const ModuleFiles &files)
{
    // All files are fetched before any section is built, because the DSI comes first and needs the
    // group totals. It also means that the callback runs once per module, and contents[g][m] stays
    // parallel to groups[g].modules[m] for the second pass.
    std::vector<std::vector<Bytes>> contents;
    std::vector<uint32_t> group_sizes;
    for (const CarouselGroup &group : carousel.groups) {
        contents.emplace_back();
        uint64_t size = 0;
        for (const CarouselModule &module : group.modules) {
            contents.back().push_back(files(module));
            size += contents.back().back().size();
        }
        // The sum is kept in 64 bits and capped, so that a total beyond the 4-byte field shows as
        // 0xFFFFFFFF and does not wrap to a small number.
        group_sizes.push_back(static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFF)));
    }

    Sections sections = {dsi(carousel, group_sizes)};
    for (size_t g = 0; g < carousel.groups.size(); ++g) {
        const CarouselGroup &group = carousel.groups[g];
        sections.push_back(dii(carousel, group, contents[g]));
        for (size_t m = 0; m < group.modules.size(); ++m)
            add_ddbs(carousel, group.modules[m], contents[g][m], sections);
    }
    return sections;
}

} // namespace tsbuild
