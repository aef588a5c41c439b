// The photo album's disk in tests: formatted as the disk menu formats it, and the test pictures
// (tests/photos, or files made of them) put into the store's folders as a PC transfer leaves them.
// For the running firmware: call from a task of the booted machine, whose start-up mounted the
// store. Tests of a disk image without the firmware load it with applput (tools/applcheck).
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mw/appl_fs/appl_fs.h"
#include "mw/pxf/pxf.h"
#include "tests/support/files.h"

namespace test
{

/// Bytes of a store picture before its still: the 512-byte header and the two thumbnail planes.
constexpr size_t PHOTO_STILL_OFFSET = 512 + 2 * 176 * 144;

/// Formats the store and the recording volume, as the disk menu's whole format does.
inline void format_photo_disk()
{
    ASSERT_EQ(drv_fs_appl_format(), 0);
    ASSERT_EQ(drv_fs_format(), 0);
}

/// Writes `data` into folder `folder` (1-8) of the store as `name`; the writing access's folder
/// is left there.
inline void put_photo_data(uint32_t folder, const std::string &name,
                           const std::vector<uint8_t> &data)
{
    ASSERT_EQ(drv_fs_appl_change_dir(APPL_FS_WRITE, folder), 0) << folder;
    const appl_fs_handle handle = drv_fs_appl_create(name.c_str(), APPL_FS_WRITE);
    ASSERT_NE(handle, -1) << name;
    if (!data.empty()) {
        ASSERT_EQ(drv_fs_appl_write(handle, data.data(), uint32_t(data.size())), int(data.size()))
            << name;
    }
    ASSERT_EQ(drv_fs_appl_close(handle), 0) << name;
}

/// Writes the file at `path` into folder `folder` under its own file name.
inline void put_photo(uint32_t folder, const std::filesystem::path &path)
{
    const std::string bytes = read_file(path);
    put_photo_data(folder, path.filename().string(), {bytes.begin(), bytes.end()});
}

/// Each (folder, file) in turn.
inline void put_photos(const std::vector<std::pair<uint32_t, std::filesystem::path>> &photos)
{
    for (const auto &[folder, path] : photos)
        put_photo(folder, path);
}

/// The picture file `photo` with `still` in place of its still: header and thumbnail kept.
inline std::vector<uint8_t> photo_with_still(const std::filesystem::path &photo,
                                             const std::vector<uint8_t> &still)
{
    const std::string bytes = read_file(photo);
    std::vector<uint8_t> file(bytes.begin(),
                              bytes.begin() + long(std::min(bytes.size(), PHOTO_STILL_OFFSET)));
    file.insert(file.end(), still.begin(), still.end());
    return file;
}

} // namespace test
