// An independent checker of a disk image's recording volume.
#include "tools/pxfcheck/pxf_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace pxfcheck
{

namespace
{

constexpr uint64_t SECTOR = 512;
constexpr uint64_t LABEL_LBA = 16;
constexpr uint64_t EPG_TABLE_LBA = 48;
constexpr uint64_t MAIN_HEADER_LBA = 6598688;
constexpr uint64_t HEADERS_LBA = 6598938;
constexpr uint64_t BITMAPS_LBA = 6666938;
constexpr uint64_t BLOCK = 1040;
constexpr uint32_t MAX_FILES = 2000;
constexpr uint32_t EPG_SLOTS = 4000;
const char LABEL[] = "Korvel PXF Vol000";

uint32_t get16(const uint8_t *p)
{
    return uint32_t{p[0]} << 8 | p[1];
}

uint32_t get32(const uint8_t *p)
{
    return get16(p) << 16 | get16(p + 2);
}

bool bit(const std::vector<uint8_t> &map, uint32_t b)
{
    return map[b / 8] & (0x80 >> (b % 8));
}

std::string text(const char *format, long long a = 0, long long b = 0, long long c = 0)
{
    char line[200];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

/// The sectors the receiver uses of a disk: its capacity word holds at most 0xFFFFFFFF.
uint64_t addressed_sectors(uint64_t sectors)
{
    return std::min<uint64_t>(sectors, 0xFFFFFFFF);
}

} // namespace

Report check(uint64_t image_sectors, const SectorReader &read)
{
    const uint64_t sectors = addressed_sectors(image_sectors);
    Report report;
    auto error = [&](const std::string &line) { report.errors.push_back(line); };
    std::vector<uint8_t> sector(SECTOR);
    for (uint64_t lba = LABEL_LBA; lba < LABEL_LBA + 16; ++lba) {
        if (!read(lba, 1, sector.data()) || std::memcmp(sector.data(), LABEL, sizeof LABEL) != 0 ||
            std::any_of(sector.begin() + sizeof LABEL, sector.end(), [](uint8_t v) { return v; })) {
            if (lba < LABEL_LBA + 2)
                return report; // not a volume
            error(text("label sector %lld differs", static_cast<long long>(lba)));
        }
    }
    report.formatted = true;
    if (sectors < BITMAPS_LBA + 2001 + BLOCK) {
        error("the disk is too small for a volume");
        return report;
    }
    const uint64_t n = (sectors - BITMAPS_LBA) / (BLOCK * 4096) + 1;
    const uint64_t area = BITMAPS_LBA + 2001 * n;
    report.bitmap_sectors = static_cast<uint32_t>(n);
    report.blocks = static_cast<uint32_t>((sectors - area) / BLOCK);
    const uint32_t blocks = report.blocks;

    std::vector<uint8_t> main(250 * SECTOR);
    if (!read(MAIN_HEADER_LBA, 250, main.data())) {
        error("the main header cannot be read");
        return report;
    }
    const uint32_t file_num = get16(main.data());
    if (file_num > MAX_FILES) {
        error(text("file_num %lld", file_num));
        return report;
    }
    report.files = file_num;
    if (get16(main.data() + 2) != 0)
        error("bytes 2-3 of the main header are not zero");
    for (uint32_t i = 4 + 60 * file_num; i < 126004; ++i) {
        if (main[i] != 0) {
            error(text("main header byte %lld after the table is not zero", i));
            break;
        }
    }
    report.remain_sectors = get32(main.data() + 126008);
    if (report.remain_sectors % BLOCK != 0)
        error(text("remain_sectors %lld is not whole blocks", report.remain_sectors));
    if (get32(main.data() + 126012) != report.remain_sectors / 781)
        error(text("remain_seconds %lld, expected %lld", get32(main.data() + 126012),
                   report.remain_sectors / 781));

    const size_t map_bytes = n * SECTOR;
    std::vector<uint8_t> main_map(map_bytes);
    if (!read(BITMAPS_LBA, static_cast<uint32_t>(n), main_map.data())) {
        error("the main space bitmap cannot be read");
        return report;
    }
    for (uint32_t b = 0; b < blocks; ++b)
        report.free_blocks += bit(main_map, b) ? 0 : 1;
    if (uint64_t{report.free_blocks} * BLOCK != report.remain_sectors)
        report.warnings.push_back(text("remain_sectors %lld, the bitmap has %lld free sectors",
                                       report.remain_sectors,
                                       static_cast<long long>(report.free_blocks) * BLOCK));

    std::vector<uint8_t> epg(SECTOR);
    const bool have_epg = read(EPG_TABLE_LBA, 1, epg.data());
    if (!have_epg)
        error("the EPG slot table cannot be read");
    else if ((epg[0] & 0x80) ||
             std::any_of(epg.begin() + 500, epg.end(), [](uint8_t v) { return v; }))
        error("the EPG slot table marks slot 0 or bytes past its 500");

    std::vector<uint32_t> owner_share(blocks, 0); // share id + 1 of the block's first owner
    std::vector<int> owner(blocks, -1);
    std::vector<uint8_t> used(blocks, 0);
    std::map<uint32_t, int> seen_index;
    std::vector<uint8_t> header(10 * SECTOR);
    std::vector<uint8_t> map(map_bytes);
    for (uint32_t t = 0; t < file_num; ++t) {
        const uint8_t *entry = main.data() + 4 + 60 * t;
        const uint32_t type = entry[0];
        const uint32_t index = get16(entry + 2);
        if (type != 1 && type != 2) {
            error(text("entry %lld has type %lld", t, type));
            continue;
        }
        if (index >= MAX_FILES) {
            error(text("entry %lld has file index %lld", t, index));
            continue;
        }
        if (seen_index.count(index))
            error(text("entries %lld and %lld share file index %lld", seen_index[index], t, index));
        seen_index[index] = static_cast<int>(t);
        if (std::memchr(entry + 4, 0, 38) == nullptr)
            error(text("entry %lld has a name without its end", t));
        if (type == 2)
            continue;
        if (!read(HEADERS_LBA + 34 * index, 5, header.data())) {
            error(text("the header of file index %lld cannot be read", index));
            continue;
        }
        if (get16(header.data()) != index) {
            error(text("file index %lld has header_index %lld", index, get16(header.data())));
            continue;
        }
        if (std::memcmp(header.data() + 2, entry + 4, 38) != 0)
            report.warnings.push_back(text("file index %lld: names differ", index));
        const uint32_t first = get32(header.data() + 1084);
        const uint32_t last = get32(header.data() + 1088);
        const uint32_t size = get32(header.data() + 1092);
        const uint32_t room = get32(header.data() + 1112);
        const uint32_t share = get32(header.data() + 1208);
        if (get16(header.data() + 640) > 14848)
            error(text("file index %lld: tail_length %lld", index, get16(header.data() + 640)));
        if (room > BLOCK)
            error(text("file index %lld: last_block_room %lld", index, room));
        if (!read(BITMAPS_LBA + n + n * index, static_cast<uint32_t>(n), map.data())) {
            error(text("the bitmap of file index %lld cannot be read", index));
            continue;
        }
        uint32_t count = 0, first_set = blocks, last_set = 0;
        for (uint32_t b = 0; b < blocks; ++b) {
            if (!bit(map, b))
                continue;
            ++count;
            first_set = std::min(first_set, b);
            last_set = b;
            used[b] = 1;
            if (!bit(main_map, b))
                error(text("block %lld of file index %lld is free in the main bitmap", b, index));
            if (owner[b] >= 0 && (share == 0 || owner_share[b] != share + 1))
                error(text("block %lld belongs to file indexes %lld and %lld", b, owner[b], index));
            owner[b] = static_cast<int>(index);
            owner_share[b] = share + 1;
        }
        if (first >= blocks)
            error(text("file index %lld: first_block %lld", index, first));
        else if (count > 0 && first != first_set)
            error(text("file index %lld: first_block %lld, its first block is %lld", index, first,
                       first_set));
        if (count > 0 && last != last_set)
            error(text("file index %lld: last_block %lld, its last block is %lld", index, last,
                       last_set));
        if (uint64_t{size} > uint64_t{count} * BLOCK)
            error(
                text("file index %lld: file_size %lld beyond its %lld blocks", index, size, count));
        else if (count > 1 && uint64_t{size} < uint64_t{count - 1} * BLOCK)
            report.warnings.push_back(
                text("file index %lld: file_size %lld short of its blocks", index, size));
        const uint32_t slot = get16(header.data() + 1204);
        if (slot != 0xFFFF && slot != 0) {
            if (slot >= EPG_SLOTS)
                error(text("file index %lld: EPG slot %lld", index, slot));
            else if (have_epg && !(epg[slot / 8] & (0x80 >> (slot % 8))))
                error(text("file index %lld: EPG slot %lld is marked free", index, slot));
        }
    }
    uint32_t leaked = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        leaked += bit(main_map, b) && !used[b] ? 1 : 0;
    if (leaked)
        report.warnings.push_back(text("%lld blocks in use belong to no file", leaked));
    return report;
}

File read_file(uint64_t image_sectors, const SectorReader &read, uint32_t entry)
{
    const uint64_t sectors = addressed_sectors(image_sectors);
    File file;
    auto error = [&](const std::string &line) { file.errors.push_back(line); };
    if (sectors < BITMAPS_LBA + 2001 + BLOCK) {
        error("the disk is too small for a volume");
        return file;
    }
    const uint64_t n = (sectors - BITMAPS_LBA) / (BLOCK * 4096) + 1;
    const uint64_t area = BITMAPS_LBA + 2001 * n;
    const uint64_t blocks = (sectors - area) / BLOCK;
    std::vector<uint8_t> main(SECTOR);
    const uint64_t entry_offset = 4 + 60 * uint64_t{entry};
    std::vector<uint8_t> table(2 * SECTOR);
    if (!read(MAIN_HEADER_LBA, 1, main.data()) || entry >= get16(main.data()) ||
        !read(MAIN_HEADER_LBA + entry_offset / SECTOR, 2, table.data())) {
        error(text("no entry %lld in the main table", entry));
        return file;
    }
    const uint8_t *at = table.data() + entry_offset % SECTOR;
    file.index = get16(at + 2);
    if (at[0] != 1 || file.index >= MAX_FILES) {
        error(text("entry %lld is not a file (type %lld, index %lld)", entry, at[0], file.index));
        return file;
    }
    file.header.resize(34 * SECTOR);
    if (!read(HEADERS_LBA + 34 * uint64_t{file.index}, 34, file.header.data())) {
        error("the header slot cannot be read");
        return file;
    }
    const uint64_t size = get32(file.header.data() + 1092);
    std::vector<uint8_t> map(n * SECTOR);
    if (!read(BITMAPS_LBA + n + n * file.index, static_cast<uint32_t>(n), map.data())) {
        error("the file space bitmap cannot be read");
        return file;
    }
    file.data.resize(size * SECTOR);
    uint64_t done = 0;
    for (uint64_t b = 0; b < blocks && done < size; ++b) {
        if (!bit(map, static_cast<uint32_t>(b)))
            continue;
        const uint64_t count = std::min<uint64_t>(BLOCK, size - done);
        if (!read(area + BLOCK * b, static_cast<uint32_t>(count),
                  file.data.data() + done * SECTOR)) {
            error(text("block %lld cannot be read", static_cast<long long>(b)));
            return file;
        }
        done += count;
    }
    if (done < size) {
        error(text("file_size %lld beyond its blocks (%lld sectors)", static_cast<long long>(size),
                   static_cast<long long>(done)));
        file.data.resize(done * SECTOR);
    }
    return file;
}

namespace
{

template <typename Body>
auto on_image(const std::string &path, Body body)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    const uint64_t sectors = file ? static_cast<uint64_t>(file.tellg()) / SECTOR : 0;
    return body(sectors, [&](uint64_t lba, uint32_t count, uint8_t *out) {
        if (!file || lba + count > sectors)
            return false;
        file.clear();
        file.seekg(static_cast<std::streamoff>(lba * SECTOR));
        return bool(file.read(reinterpret_cast<char *>(out), std::streamsize(count * SECTOR)));
    });
}

} // namespace

Report check_file(const std::string &path)
{
    if (!std::ifstream(path, std::ios::binary)) {
        Report report;
        report.errors.push_back(path + " cannot be read");
        return report;
    }
    return on_image(
        path, [](uint64_t sectors, const SectorReader &read) { return check(sectors, read); });
}

File read_file(const std::string &path, uint32_t entry)
{
    return on_image(path, [entry](uint64_t sectors, const SectorReader &read) {
        return read_file(sectors, read, entry);
    });
}

} // namespace pxfcheck
