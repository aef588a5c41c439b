// A software image signed with the build's key, for the tests of the downloads that check one.
// The test defines STB_IMAGE_DEFAULT_KEY (the key file) and links image_signing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imgsign/signing.h"

namespace test
{

/// `size` bytes of a fixed pattern followed by the 64-byte signature block.
inline std::vector<uint8_t> signed_image(uint32_t size)
{
    std::string content(size, 0);
    for (uint32_t i = 0; i < size; ++i)
        content[i] = static_cast<char>(i * 11 + (i >> 10));
    const std::string image =
        imgsign::sign_image(content, imgsign::Key::load(STB_IMAGE_DEFAULT_KEY), {});
    return std::vector<uint8_t>(image.begin(), image.end());
}

} // namespace test
