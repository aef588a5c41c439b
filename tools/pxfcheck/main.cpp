// pxfcheck IMAGE: checks the recording volume and the application store of a disk image. Exit
// status 0 sound, 1 damaged or not a volume, 2 wrong use; an image that cannot be read gives 1
// and only its error. A store that was never formatted (no file in it) is not an error.
#include <cstdio>
#include <fstream>

#include "tools/applcheck/appl_check.h"

#include "tools/pxfcheck/pxf_check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pxfcheck IMAGE\n");
        return 2;
    }
    std::ifstream image(argv[1], std::ios::binary);
    if (!image) {
        std::fprintf(stderr, "pxfcheck: %s cannot be read\n", argv[1]);
        return 1;
    }
    const pxfcheck::Report report = pxfcheck::check_file(argv[1]);
    if (!report.formatted && report.errors.empty())
        std::printf("no recording volume\n");
    else
        std::printf("%u blocks (N %u), %u files, %u blocks free, remain_sectors %u\n",
                    report.blocks, report.bitmap_sectors, report.files, report.free_blocks,
                    report.remain_sectors);
    for (const std::string &line : report.warnings)
        std::printf("warning: %s\n", line.c_str());
    for (const std::string &line : report.errors)
        std::printf("error: %s\n", line.c_str());
    const applcheck::Report store =
        applcheck::check([&](uint64_t lba, uint32_t count, uint8_t *out) {
            image.clear();
            image.seekg(static_cast<std::streamoff>(lba * 512));
            return bool(image.read(reinterpret_cast<char *>(out), std::streamsize(count) * 512));
        });
    if (!store.formatted && store.errors.empty())
        std::printf("no application store\n");
    else
        std::printf("application store: %u files, %u clusters in use\n", store.files,
                    store.used_clusters);
    for (const std::string &line : store.errors)
        std::printf("error: store: %s\n", line.c_str());
    return report.ok() && store.errors.empty() ? 0 : 1;
}
