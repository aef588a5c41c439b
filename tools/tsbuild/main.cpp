// The stream builder's command line.
#include <fstream>
#include <iostream>

#include "tools/tsbuild/stream.h"

namespace
{

constexpr std::string_view USAGE =
    "usage: tsbuild stream [--clear] DESCRIPTION TRANSPONDER OUTPUT.ts [MEDIA_FOLDER]\n"
    "       tsbuild channels DESCRIPTION OUTPUT.conf\n"
    "The files that a description names are taken from MEDIA_FOLDER, or else from beside it.\n";

// Closing before the test flushes the buffer, so a full disk is reported as well as a path that
// cannot be opened.
template <typename Contents>
void write_file(const std::string &path, const Contents &contents)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(contents.data()), contents.size());
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

// Returns 0 on success, 1 when reading, building or writing fails, and 2 for a wrong command line.
int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // --clear: the same stream with nothing scrambled.
    bool clear = false;
    // The option counts only directly after `stream`. Erasing it leaves the other arguments at the
    // same positions with or without it.
    if (arguments.size() > 1 && arguments[0] == "stream" && arguments[1] == "--clear") {
        clear = true;
        arguments.erase(arguments.begin() + 1);
    }
    const size_t count = arguments.size();
    // The count is tested first, so that arguments[0] is not read from an empty list.
    const bool wants_stream = (count == 4 || count == 5) && arguments[0] == "stream";
    const bool wants_channels = count == 3 && arguments[0] == "channels";
    if (!wants_stream && !wants_channels) {
        std::cerr << USAGE;
        return 2;
    }

    const std::filesystem::path description = arguments[1];
    try {
        const tsbuild::Bytes text = tsbuild::read_file(description);
        const tsbuild::Network network =
            tsbuild::read_network(std::string(text.begin(), text.end()));
        if (wants_channels) {
            write_file(arguments[2], tsbuild::channel_file(network));
        } else {
            const std::filesystem::path media_dir =
                count == 5 ? std::filesystem::path(arguments[4]) : description.parent_path();
            // The stream is complete before write_file opens the output, so an error in the
            // description leaves an existing output file as it was.
            write_file(arguments[3],
                       tsbuild::build_stream(network, network.transponder(arguments[2]), media_dir,
                                             clear));
        }
        return 0;
    } catch (const tsbuild::Error &error) {
        std::cerr << description.string();
        if (error.line != 0)
            std::cerr << ":" << error.line;
        std::cerr << ": " << error.what() << "\n";
    } catch (const std::exception &error) {
        std::cerr << "tsbuild: " << error.what() << "\n";
    }
    return 1;
}
