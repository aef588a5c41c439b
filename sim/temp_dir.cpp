// A temporary folder.
#include "sim/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace sim
{

TempDir::TempDir(const std::filesystem::path &under) : owner_(getpid())
{
    // mkdtemp replaces the six X's inside this buffer, so the folder's path is known only after
    // the call.
    std::string name = under / "stb-XXXXXX";
    if (!mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), name);
    path_ = name;
}

TempDir::~TempDir()
{
    if (getpid() != owner_)
        return;
    // With an error code, remove_all does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace sim
