// Whole-file access for tests; a file that cannot be read or written fails the test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test
{

std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, std::string_view bytes);
/// Whether two files hold the same bytes; read a piece at a time, for files too large to hold.
bool files_alike(const std::filesystem::path &a, const std::filesystem::path &b);

} // namespace test
