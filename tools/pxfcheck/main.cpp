// pxfcheck IMAGE: checks the recording volume of a disk image. Exit status 0 sound, 1 damaged or
// not a volume, 2 wrong use.
#include <cstdio>

#include "tools/pxfcheck/pxf_check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pxfcheck IMAGE\n");
        return 2;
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
    return report.ok() ? 0 : 1;
}
