// The application store's writer.
#include "tools/applcheck/appl_put.h"

#include <cstring>

namespace applput
{
namespace
{

// Works on a copy of the cluster table and headers in memory: format starts from zeros, add from
// what the image holds. write_chain sends file data straight to free clusters of the image but
// links them only in the copy. The caller then writes the table, the header and the counter. All
// of add's refusals come before the first write, so a refused file leaves the image as it was.
constexpr uint64_t FAT_LBA = 307233;
constexpr uint32_t FAT_SECTORS = 128;
constexpr uint32_t ENTRIES = 32768;
constexpr uint64_t HEADER_LBA = 307489;
constexpr uint32_t SLOTS = 10485; // 6291456 / 600
constexpr uint32_t HEADER_SECTORS = (SLOTS + 7) / 8;
// Rounds down to 1310 where HEADER_SECTORS gives 1311, so format does not write the last sector,
// slots 10480 to 10484. The folders end at slot 9599, well before it.
constexpr uint32_t CLEARED_SECTORS = SLOTS / 8;
constexpr uint32_t FOLDER_SLOTS = 1200;
constexpr uint64_t DATA_LBA = HEADER_LBA + HEADER_SECTORS;
constexpr uint32_t CLUSTER_SECTORS = (6598688 - DATA_LBA) >> 15;
constexpr uint64_t CLUSTER_BYTES = CLUSTER_SECTORS * 512ull;
constexpr uint16_t END = 0xFFFF;
// Held against one counter, so it limits a kind within a folder: 500 "mp3" and 500 "pta" fit
// together in the 1200 slots. For "sys" the one counter spans all folders.
constexpr uint32_t MOST_FILES = 500;
constexpr uint32_t HEADER_BYTES = 64;
constexpr uint32_t COUNT_BYTES = 48;
const char SYSTEM_FILE[] = "file_system.sys";

uint16_t u16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

/// The count row of a name's kind, -1 for a kind the store does not count.
int kind_of(const std::string &name)
{
    // Without this the unsigned size() - 3 would wrap and substr would throw.
    if (name.size() < 3)
        return -1;
    const std::string ext = name.substr(name.size() - 3);
    return ext == "mp3" ? 0 : ext == "pta" ? 1 : ext == "sys" ? 2 : -1;
}

// Both arrays start zeroed, which already means every cluster free and every header unused.
// Changes reach the image only when the caller writes the arrays out.
struct store {
    std::vector<uint8_t> fat_bytes = std::vector<uint8_t>(FAT_SECTORS * 512);
    std::vector<uint8_t> headers = std::vector<uint8_t>(HEADER_SECTORS * 512);

    uint16_t link(uint32_t cluster) const { return u16(&fat_bytes[2 * cluster]); }
    void set_link(uint32_t cluster, uint16_t value) { put16(&fat_bytes[2 * cluster], value); }
    uint8_t *header(uint32_t index) { return &headers[HEADER_BYTES * index]; }
};

// Checks nothing itself: the name must have 3 to 29 bytes, or the copies below leave their field
// or read before the name. The memset supplies the NUL behind both name and extension.
void make_header(uint8_t *h, const std::string &name, uint32_t folder, uint32_t size,
                 uint16_t first)
{
    std::memset(h, 0, HEADER_BYTES);
    std::memcpy(h, name.data(), name.size());
    std::memcpy(h + 30, name.data() + name.size() - 3, 3);
    put32(h + 34, folder);
    put32(h + 46, size);
    put16(h + 52, first);
    h[54] = 1;
}

/// Allocates the clusters of `data` in the table's order and writes them: the first cluster, 0
/// for no data, -1 when the store is full.
int32_t write_chain(store &s, const SectorWriter &write, const std::vector<uint8_t> &data)
{
    const uint64_t needed = (data.size() + CLUSTER_BYTES - 1) / CLUSTER_BYTES;
    std::vector<uint32_t> chain;
    // The search starts at 1 because 0 stands for a free entry in the table and for no data in a
    // header. The clusters found need not be neighbours.
    for (uint32_t cluster = 1; cluster < ENTRIES && chain.size() < needed; ++cluster)
        if (s.link(cluster) == 0)
            chain.push_back(cluster);
    // Nothing has been written or linked yet, so a full store stays untouched.
    if (chain.size() < needed)
        return -1;
    std::vector<uint8_t> buffer(CLUSTER_BYTES);
    for (size_t i = 0; i < chain.size(); ++i) {
        const size_t offset = i * CLUSTER_BYTES;
        const size_t n = std::min<size_t>(CLUSTER_BYTES, data.size() - offset);
        // Keeps the previous cluster's bytes out of the last one's tail: of 300000 bytes, the
        // fourth cluster takes 6624 and the rest is zeros.
        std::fill(buffer.begin(), buffer.end(), 0);
        std::memcpy(buffer.data(), data.data() + offset, n);
        if (!write(DATA_LBA + uint64_t(chain[i]) * CLUSTER_SECTORS, CLUSTER_SECTORS, buffer.data()))
            return -2;
        // Clusters 4, 7 and 9 become 4 to 7, 7 to 9 and 9 to END.
        s.set_link(chain[i], i + 1 < chain.size() ? uint16_t(chain[i + 1]) : END);
    }
    return chain.empty() ? 0 : int32_t(chain.front());
}

} // namespace

std::string format(const applcheck::SectorReader &, const SectorWriter &write)
{
    store s;
    // The old headers go first, so if the system file's data then fails to be written, add finds
    // the store unformatted.
    if (!write(HEADER_LBA, CLEARED_SECTORS, s.headers.data()))
        return "the headers cannot be written";
    std::vector<uint8_t> counts(COUNT_BYTES);
    put16(&counts[2 * (2 * 8 + 0)], 1); // the system file itself, in folder 1
    const int32_t first = write_chain(s, write, counts);
    if (first <= 0)
        return "the system file cannot be written";
    make_header(s.header(0), SYSTEM_FILE, 1, COUNT_BYTES, uint16_t(first));
    // One sector holds eight headers, and only slot 0 is in use.
    if (!write(HEADER_LBA, 1, s.headers.data()) || !write(FAT_LBA, FAT_SECTORS, s.fat_bytes.data()))
        return "the table cannot be written";
    return "";
}

std::string add(const applcheck::SectorReader &read, const SectorWriter &write, uint32_t folder,
                const std::string &name, const std::vector<uint8_t> &data)
{
    if (folder < 1 || folder > 8)
        return "folder " + std::to_string(folder) + " is not one of 1 to 8";
    const int kind = kind_of(name);
    // 29 characters leave one byte of the 30 for the NUL. A NUL inside the name would cut it short
    // in the comparisons below.
    if (name.size() > 29 || kind < 0 || name.find('\0') != std::string::npos)
        return "\"" + name + "\" is no store name (at most 29 characters, mp3, pta or sys)";
    // The limit, 97792 * 32767 bytes, is below 2^32, so the size fits the header's 32-bit field.
    if (uint64_t(data.size()) > uint64_t(CLUSTER_BYTES) * (ENTRIES - 1))
        return "the file is larger than the store";
    store s;
    if (!read(FAT_LBA, FAT_SECTORS, s.fat_bytes.data()) ||
        !read(HEADER_LBA, HEADER_SECTORS, s.headers.data()))
        return "the store cannot be read";
    const uint8_t *system = nullptr;
    for (uint32_t i = 0; i < FOLDER_SLOTS && !system; ++i) {
        const uint8_t *h = s.header(i);
        if (h[54] == 1 && std::strncmp(reinterpret_cast<const char *>(h), SYSTEM_FILE, 30) == 0)
            system = h;
    }
    if (!system || u16(system + 52) == 0)
        return "the store is not formatted";
    std::vector<uint8_t> sector(512);
    const uint64_t count_lba = DATA_LBA + uint64_t(u16(system + 52)) * CLUSTER_SECTORS;
    if (!read(count_lba, 1, sector.data()))
        return "the system file cannot be read";
    const uint32_t column = kind == 2 ? 0 : folder - 1;
    uint8_t *count = &sector[2 * (uint32_t(kind) * 8 + column)];
    if (u16(count) >= MOST_FILES)
        return "folder " + std::to_string(folder) + " holds its 500 files";
    const uint32_t region = (folder - 1) * FOLDER_SLOTS;
    int32_t slot = -1;
    // Runs on after a free slot is found, since the same name may stand behind it.
    for (uint32_t i = region; i < region + FOLDER_SLOTS; ++i) {
        const uint8_t *h = s.header(i);
        if (h[54] == 1 && std::strncmp(reinterpret_cast<const char *>(h), name.c_str(), 30) == 0)
            return "\"" + name + "\" is in folder " + std::to_string(folder) + " already";
        if (h[54] == 0 && slot < 0)
            slot = int32_t(i);
    }
    if (slot < 0)
        return "folder " + std::to_string(folder) + " has no free header";
    const int32_t first = write_chain(s, write, data);
    if (first == -1)
        return "the store has no room for " + std::to_string(data.size()) + " bytes";
    if (first < 0)
        return "the data cannot be written";
    make_header(s.header(uint32_t(slot)), name, folder, uint32_t(data.size()), uint16_t(first));
    put16(count, u16(count) + 1u);
    // Slot 2400, the first of folder 3, lies in header sector 300; no other header sector changes.
    const uint32_t header_sector = uint32_t(slot) / 8;
    // If this stops after the table, the new clusters belong to no header; if after the header,
    // the counter is one short. The checker reports either.
    if (!write(FAT_LBA, FAT_SECTORS, s.fat_bytes.data()) ||
        !write(HEADER_LBA + header_sector, 1, &s.headers[header_sector * 512]) ||
        !write(count_lba, 1, sector.data()))
        return "the store cannot be written";
    return "";
}

} // namespace applput
