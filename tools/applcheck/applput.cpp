// applput IMAGE FOLDER FILE [NAME]: adds FILE to folder FOLDER (1-8) of the application store of
// the disk image IMAGE, as NAME (FILE's own name without its folders by default). A store that
// is not formatted is formatted first. The checker then reads the store back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/applcheck/appl_check.h"
#include "tools/applcheck/appl_put.h"

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: applput IMAGE FOLDER FILE [NAME]\n");
        return 2;
    }
    const std::string image = argv[1];
    char *end = nullptr;
    const unsigned long folder = std::strtoul(argv[2], &end, 10);
    if (!end || *end || folder < 1 || folder > 8) {
        std::fprintf(stderr, "applput: folder \"%s\" is not one of 1 to 8\n", argv[2]);
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "applput: %s cannot be read\n", argv[3]);
        return 1;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    const std::string name =
        argc == 5 ? argv[4] : std::filesystem::path(argv[3]).filename().string();
    std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
    if (!disk) {
        std::fprintf(stderr, "applput: %s cannot be opened\n", image.c_str());
        return 1;
    }
    const applcheck::SectorReader read = [&](uint64_t lba, uint32_t count, uint8_t *out) {
        disk.clear();
        disk.seekg(std::streamoff(lba * 512));
        disk.read(reinterpret_cast<char *>(out), std::streamsize(count) * 512);
        // Sectors past the end of a sparse image read as zeros.
        const std::streamsize got = disk.gcount();
        std::fill(out + got, out + std::streamsize(count) * 512, uint8_t(0));
        return true;
    };
    const applput::SectorWriter write = [&](uint64_t lba, uint32_t count, const uint8_t *bytes) {
        disk.clear();
        disk.seekp(std::streamoff(lba * 512));
        disk.write(reinterpret_cast<const char *>(bytes), std::streamsize(count) * 512);
        return bool(disk);
    };
    if (!applcheck::check(read).formatted) {
        const std::string failed = applput::format(read, write);
        if (!failed.empty()) {
            std::fprintf(stderr, "applput: %s: %s\n", image.c_str(), failed.c_str());
            return 1;
        }
    }
    const std::string refused = applput::add(read, write, uint32_t(folder), name, data);
    if (!refused.empty()) {
        std::fprintf(stderr, "applput: %s: %s\n", image.c_str(), refused.c_str());
        return 1;
    }
    disk.flush();
    const applcheck::Report report = applcheck::check(read);
    for (const std::string &error : report.errors)
        std::fprintf(stderr, "applput: %s: %s\n", image.c_str(), error.c_str());
    return report.ok() ? 0 : 1;
}
