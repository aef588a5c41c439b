// Tests of the image files.
#include "platform/core/image_file.h"

#include <csignal>

#include "tests/support/files.h"
#include "tests/support/machine.h"

using namespace testing;
namespace fs = std::filesystem;

namespace
{

class ImageFileTest : public Test
{
protected:
    // The image is a temporary, so it is mapped and unmapped within this one call; what remains to
    // check is the file or the exception.
    void open() const { sim::ImageFile(state.path(), "a.bin", 4); }

    // Declared before `path`, which is built from it.
    const test::TempDir state;
    const fs::path path = state.path() / "a.bin";
};

TEST_F(ImageFileTest, MissingImageIsCreatedBlankWithItsFolder)
{
    const fs::path folder = state.path() / "new" / "state";
    const sim::ImageFile image(folder, "a.bin", 4);
    EXPECT_EQ(test::read_file(folder / "a.bin"), "\xFF\xFF\xFF\xFF");
    // A single entry shows that the draft, "a.bin.new", was renamed into place and not left beside
    // the image.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

TEST_F(ImageFileTest, ChangeOutlivesAKilledProcess)
{
    test::write_file(path, "abcd");
    const auto change_and_die = [&] {
        // EXPECT_EXIT runs this in a child process. SIGKILL lets no destructor or flush run, so
        // the changed byte can reach the file only through the shared mapping.
        const sim::ImageFile image(state.path(), "a.bin", 4);
        image.bytes()[1] = image.bytes()[3];
        std::raise(SIGKILL);
    };
    EXPECT_EXIT(change_and_die(), KilledBySignal(SIGKILL), "");
    EXPECT_EQ(test::read_file(path), "adcd");
}

TEST_F(ImageFileTest, ImageOfTheWrongSizeIsReportedAndLeftAlone)
{
    // Nothing, one byte too few and one too many: an empty file counts as damaged, not as missing,
    // so it is not filled with blanks.
    for (const std::string damaged : {"", "abc", "abcde"}) {
        test::write_file(path, damaged);
        EXPECT_THAT([&] { open(); }, ThrowsMessage<std::runtime_error>(
                                         "the image " + path.string() + " is damaged: it has " +
                                         std::to_string(damaged.size()) + " bytes instead of 4"));
        EXPECT_EQ(test::read_file(path), damaged);
    }
}

TEST_F(ImageFileTest, WhatIsNoReadableFileIsReportedAndLeftAlone)
{
    const auto is_refused = ThrowsMessage<std::runtime_error>(HasSubstr("a.bin cannot be read"));
    // The link's target does not exist. The link itself is found, so nothing is created through
    // it, and asking for the target's size then fails.
    fs::create_symlink("elsewhere", path);
    EXPECT_THAT([&] { open(); }, is_refused);
    EXPECT_TRUE(fs::is_symlink(path));

    fs::remove(path);
    fs::create_directory(path);
    EXPECT_THAT([&] { open(); }, is_refused);
}

TEST_F(ImageFileTest, StateFolderThatIsAFileIsReported)
{
    // The image's own file is passed as the folder here, so creating the folder "a.bin" fails
    // before any draft is written.
    test::write_file(path, "abcd");
    EXPECT_THAT([&] { sim::ImageFile(path, "b.bin", 4); },
                ThrowsMessage<std::runtime_error>(HasSubstr("b.bin cannot be created")));
}

TEST_F(ImageFileTest, BoardRefusesEitherDamagedImage)
{
    for (const char *name : {"eeprom.bin", "flash.bin"}) {
        test::write_file(state.path() / name, "short");
        EXPECT_THAT([&] { sim::Board({.state_dir = state.path()}); },
                    ThrowsMessage<std::runtime_error>(HasSubstr(name)));
        // Otherwise the damaged EEPROM image would still be there in the second round and could be
        // the one reported instead of the flash image.
        fs::remove(state.path() / name);
    }
}

} // namespace
