// Creating, checking and mapping an image file.
#include "platform/core/image_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/core/format.h"

namespace fs = std::filesystem;

namespace sim
{

namespace
{

[[noreturn]] void fail(const fs::path &path, const std::string &problem)
{
    throw std::runtime_error("the image " + path.string() + " " + problem);
}

/// Writes the file under another name first, so that no half-written image is ever found.
void create_blank(const fs::path &path, uint32_t size)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        fail(path, "cannot be created: " + error.message());

    const fs::path draft = path.string() + ".new";
    std::ofstream file(draft, std::ios::binary);
    file << std::string(size, static_cast<char>(ImageFile::BLANK));
    file.close();
    if (file)
        fs::rename(draft, path, error);
    else
        error.assign(errno, std::generic_category());
    if (error) {
        unlink(draft.c_str());
        fail(path, "cannot be created: " + error.message());
    }
}

int open_image(const fs::path &path, uint32_t size)
{
    std::error_code error;
    // A dangling link counts as there: it stands for an image that is out of reach.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
        create_blank(path, size);

    const uintmax_t found = fs::file_size(path, error);
    if (error)
        fail(path, "cannot be read: " + error.message());
    if (found != size)
        fail(path, format("is damaged: it has %ju bytes instead of %u", found, size));

    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        fail(path, format("cannot be opened: %s", std::strerror(errno)));
    return file;
}

} // namespace

ImageFile::ImageFile(const fs::path &folder, const char *name, uint32_t size,
                     std::initializer_list<uint32_t> windows)
    : memory_(size, windows, FixedMemory::Access::ReadOnly,
              folder.empty() ? FixedMemory::NO_FILE : open_image(folder / name, size))
{
    if (folder.empty())
        std::memset(bytes().data(), BLANK, size);
}

} // namespace sim
