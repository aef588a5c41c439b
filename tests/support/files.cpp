// Whole-file access for tests.
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace test
{

std::string read_file(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << "cannot read " << path;
    return (std::ostringstream() << file.rdbuf()).str();
}

void write_file(const std::filesystem::path &path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary);
    EXPECT_TRUE((file << bytes).flush().good()) << "cannot write " << path;
}

} // namespace test
