// The application store's checker.
#include "tools/applcheck/appl_check.h"

#include <cstring>

namespace applcheck
{
namespace
{

// Loads the whole cluster table and every header into memory and walks the headers once: each used
// one has its fields checked, adds to a count per kind and folder, and claims the clusters of its
// chain. A pass over the table then finds allocated clusters that no header claimed. Last, the
// counters in the system file's first sector are compared with the counts just made. Errors pile
// up in the report, and the work stops early only when the table, the headers or the system file
// cannot be read or found.
constexpr uint64_t FAT_LBA = 307233;
constexpr uint32_t FAT_SECTORS = 128;
constexpr uint32_t ENTRIES = 32768;
constexpr uint64_t HEADER_LBA = 307489;
constexpr uint32_t SLOTS = 10485;     // 6291456 / 600
constexpr uint32_t USED_SLOTS = 9600; // eight regions of 1200
constexpr uint32_t HEADER_SECTORS = 1311;
constexpr uint64_t DATA_LBA = HEADER_LBA + HEADER_SECTORS;
// DATA_LBA is 307489 + 1311 = 308800, and (6598688 - 308800) / 32768 rounds down to 191 sectors,
// so a cluster holds 97792 bytes.
constexpr uint32_t CLUSTER_SECTORS = (6598688 - DATA_LBA) >> 15;
constexpr uint64_t CLUSTER_BYTES = CLUSTER_SECTORS * 512ull;
constexpr uint16_t END = 0xFFFF;

uint16_t u16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t u32(const uint8_t *p)
{
    // The bytes are widened before the shift: as a plain int, a first byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Gives the row in `counts`. Only three characters are compared, so a fourth one passes here and
// is reported by the caller.
int kind_of(const char *ext)
{
    if (std::strncmp(ext, "mp3", 3) == 0)
        return 0;
    if (std::strncmp(ext, "pta", 3) == 0)
        return 1;
    if (std::strncmp(ext, "sys", 3) == 0)
        return 2;
    return -1;
}

} // namespace

Report check(const SectorReader &read)
{
    Report report;
    std::vector<uint8_t> fat_bytes(FAT_SECTORS * 512);
    std::vector<uint8_t> headers(HEADER_SECTORS * 512);
    if (!read(FAT_LBA, FAT_SECTORS, fat_bytes.data()) ||
        !read(HEADER_LBA, HEADER_SECTORS, headers.data())) {
        report.errors.push_back("the table or the headers cannot be read");
        return report;
    }
    std::vector<uint16_t> fat(ENTRIES);
    for (uint32_t i = 0; i < ENTRIES; ++i)
        fat[i] = u16(&fat_bytes[2 * i]);
    // The header that claimed each cluster, -1 for none yet.
    std::vector<int32_t> owner(ENTRIES, -1);
    uint32_t counts[3][8] = {};
    int32_t system_index = -1;
    for (uint32_t index = 0; index < SLOTS; ++index) {
        const uint8_t *h = &headers[64 * index];
        if (h[54] == 0)
            continue;
        const std::string where = "header " + std::to_string(index);
        // A header in an unknown state is not followed, so clusters it alone holds are reported
        // again below as outside a chain.
        if (h[54] != 1) {
            report.errors.push_back(where + ": state " + std::to_string(h[54]));
            continue;
        }
        ++report.files;
        if (std::memchr(h, 0, 30) == nullptr)
            report.errors.push_back(where + ": name without its NUL");
        // One byte more than the field keeps strlen in bounds when the name has no NUL.
        char name[31] = {};
        std::memcpy(name, h, 30);
        char ext[5] = {};
        std::memcpy(ext, h + 30, 4);
        const uint32_t folder = u32(h + 34);
        const uint32_t size = u32(h + 46);
        const uint16_t first = u16(h + 52);
        // Slot 1199 is the last of folder 1 and slot 1200 the first of folder 2.
        if (index >= USED_SLOTS || folder < 1 || folder > 8 || index / 1200 + 1 != folder)
            report.errors.push_back(where + ": folder " + std::to_string(folder) +
                                    " outside its region");
        const size_t length = std::strlen(name);
        if (length < 3 || std::strncmp(name + length - 3, ext, 3) != 0 || ext[3] != 0)
            report.errors.push_back(where + ": extension does not end the name");
        const int kind = kind_of(ext);
        // All "sys" files share the first column, whatever their folder.
        if (kind >= 0 && folder >= 1 && folder <= 8)
            ++counts[kind][kind == 2 ? 0 : folder - 1];
        if (std::strcmp(name, "file_system.sys") == 0 && folder == 1 && system_index < 0)
            system_index = int32_t(index);
        // The chain.
        const uint64_t needed = (uint64_t(size) + CLUSTER_BYTES - 1) / CLUSTER_BYTES;
        uint64_t length_of_chain = 0;
        if (first != 0) {
            uint32_t cluster = first;
            for (;;) {
                // Must come before the tables are indexed, as a 16-bit link can reach 65535.
                if (cluster < 1 || cluster > 32767) {
                    report.errors.push_back(where + ": link " + std::to_string(cluster));
                    break;
                }
                // Also ends a chain that loops back on itself: it meets its own index here.
                if (owner[cluster] >= 0) {
                    report.errors.push_back(where + ": cluster " + std::to_string(cluster) +
                                            " also in header " + std::to_string(owner[cluster]));
                    break;
                }
                owner[cluster] = int32_t(index);
                ++length_of_chain;
                if (fat[cluster] == END)
                    break;
                if (fat[cluster] == 0) {
                    report.errors.push_back(where + ": cluster " + std::to_string(cluster) +
                                            " free inside the chain");
                    break;
                }
                cluster = fat[cluster];
            }
        }
        // Only a shortage is an error; a chain longer than the size needs passes.
        if (length_of_chain < needed)
            report.errors.push_back(where + ": " + std::to_string(length_of_chain) +
                                    " clusters for " + std::to_string(size) + " bytes");
    }
    for (uint32_t cluster = 1; cluster < ENTRIES; ++cluster) {
        if (fat[cluster] != 0 && owner[cluster] < 0)
            report.errors.push_back("cluster " + std::to_string(cluster) +
                                    " allocated outside a chain");
        if (owner[cluster] >= 0)
            ++report.used_clusters;
    }
    // An image without used headers gets no error here, but `formatted` stays false and so does
    // ok().
    if (system_index < 0) {
        if (report.files > 0)
            report.errors.push_back("no file_system.sys in folder 1");
        return report;
    }
    report.formatted = true;
    const uint8_t *h = &headers[64 * system_index];
    const uint16_t first = u16(h + 52);
    std::vector<uint8_t> sector(512);
    // The 48 bytes are three kinds by eight folders of two-byte counters.
    if (u32(h + 46) < 48 || first < 1 || first > 32767 ||
        !read(DATA_LBA + uint64_t(first) * CLUSTER_SECTORS, 1, sector.data())) {
        report.errors.push_back("file_system.sys cannot be read");
        return report;
    }
    static const char *const kinds[3] = {"mp3", "pta", "sys"};
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (uint32_t folder = 0; folder < 8; ++folder) {
            // For "pta" in folder 8 this is 2 * (1 * 8 + 7), the counter at byte 30.
            const uint16_t stored = u16(&sector[2 * (kind * 8 + folder)]);
            if (stored != counts[kind][folder])
                report.errors.push_back(std::string("count of ") + kinds[kind] + " in folder " +
                                        std::to_string(folder + 1) + ": " + std::to_string(stored) +
                                        " for " + std::to_string(counts[kind][folder]) + " files");
        }
    return report;
}

} // namespace applcheck
