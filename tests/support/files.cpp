// Whole-file access for tests.
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace test
{

// Reads, writes and compares files in binary mode, so that line ends pass unchanged. Failures are
// recorded without ending the test, so each call still returns; a file that could not be opened
// reads as empty.
std::string read_file(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << "cannot read " << path;
    return (std::ostringstream() << file.rdbuf()).str();
}

void write_file(const std::filesystem::path &path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary);
    // Flushed before the check, so that an error in writing out the buffer is noticed too.
    EXPECT_TRUE((file << bytes).flush().good()) << "cannot write " << path;
}

bool files_alike(const std::filesystem::path &a, const std::filesystem::path &b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    EXPECT_TRUE(first.is_open()) << "cannot read " << a;
    EXPECT_TRUE(second.is_open()) << "cannot read " << b;
    std::string piece_a(1 << 20, '\0'), piece_b(piece_a.size(), '\0');
    while (first && second) {
        first.read(piece_a.data(), std::streamsize(piece_a.size()));
        second.read(piece_b.data(), std::streamsize(piece_b.size()));
        // Files of 1 MiB + 1 and 1 MiB bytes agree in the first piece and differ in the second,
        // with counts 1 and 0.
        if (first.gcount() != second.gcount() ||
            piece_a.compare(0, size_t(first.gcount()), piece_b, 0, size_t(second.gcount())) != 0)
            return false;
    }
    // A file that failed to open never reaches its end, so the answer is then false.
    return first.eof() && second.eof();
}

} // namespace test
