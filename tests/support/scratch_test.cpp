// Tests of the scratch folders: one for each process, gone at its end.
#include "tests/support/scratch.h"

#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace
{

constexpr int CHILDREN = 8;

/// Starts CHILDREN processes at once, each of which writes a file in its scratch folder and tells
/// the folder's path, then ends through exit() or _exit(); gives the paths once all have ended.
std::vector<std::string> folders_of_children(bool through_exit)
{
    // One pipe serves all the children. The parent starts reading only after the last fork, so the
    // children run side by side.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < CHILDREN; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            test::write_file(test::scratch_file("mine"), std::to_string(getpid()));
            // Path and newline go out in a single write: a pipe keeps writes this short whole, so
            // lines of different children do not mix.
            const std::string line = test::scratch_dir().string() + "\n";
            const bool told = write(ends[1], line.data(), line.size()) == ssize_t(line.size());
            // exit() runs the destructors of static objects, among them the one that holds the
            // scratch folder; _exit() skips them and leaves the folder behind.
            if (through_exit)
                std::exit(told ? 0 : 1);
            _exit(told ? 0 : 1);
        }
        children.push_back(child);
    }
    // The parent's copy of the write end must go first: read() reports the end only once no
    // process holds one, and the loop below would otherwise wait forever.
    close(ends[1]);
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, size_t(n));
    close(ends[0]);
    for (const pid_t child : children) {
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        // Status 0 means a normal exit with code 0, so the child wrote its whole line.
        EXPECT_EQ(status, 0);
    }
    std::vector<std::string> folders;
    for (size_t at = 0, end; (end = told.find('\n', at)) != told.npos; at = end + 1)
        folders.push_back(told.substr(at, end - at));
    return folders;
}

TEST(Scratch, ProcessesStartedApartNeverShareAFolderAndEachRemovesItsOwn)
{
    // This process must not have asked for its own scratch folder yet, or the children would nest
    // theirs inside it. That is why its first call comes in the last check.
    const std::vector<std::string> folders = folders_of_children(true);
    ASSERT_EQ(folders.size(), size_t(CHILDREN));
    EXPECT_EQ(std::set(folders.begin(), folders.end()).size(), folders.size());
    for (const std::string &folder : folders)
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    EXPECT_EQ(std::set(folders.begin(), folders.end()).count(test::scratch_dir().string()), 0u);
}

TEST(Scratch, ForkedChildrenGetFoldersOfTheirOwnInsideTheParentsWhichOutliveThem)
{
    // This call has to precede the forks: the children inherit the folder it makes and place
    // theirs under it.
    const std::filesystem::path mine = test::scratch_dir();
    test::write_file(test::scratch_file("mine"), "parent");
    const std::vector<std::string> folders = folders_of_children(false);
    ASSERT_EQ(folders.size(), size_t(CHILDREN));
    EXPECT_EQ(std::set(folders.begin(), folders.end()).size(), folders.size());
    for (const std::string &folder : folders) {
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), mine);
        // Each child wrote its process ID under the same file name, so reading "parent" here would
        // mean that a folder was shared.
        EXPECT_NE(test::read_file(std::filesystem::path(folder) / "mine"), "parent");
    }
    EXPECT_EQ(test::read_file(test::scratch_file("mine")), "parent");
    EXPECT_EQ(test::scratch_dir(), mine);
}

} // namespace
