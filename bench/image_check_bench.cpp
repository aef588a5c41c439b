// What the image signature check costs the host for the largest image, beside libcrypto's SHA-1 of
// the same bytes, its floor: the check should stay within 10 times of it.
#include <benchmark/benchmark.h>

#include "mw/ota/image_area.h"
#include "mw/ota/image_check.h"
#include "tools/imgsign/signing.h"

namespace
{

const std::string &largest_image()
{
    static const std::string image = [] {
        std::string content(OTA_IMAGE_AREA_SIZE - SW_IMAGE_BLOCK_SIZE, 0);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 13);
        return content;
    }();
    return image;
}

void floor_sha1(benchmark::State &state)
{
    const std::string &image = largest_image();
    for (auto _ : state) {
        const auto digest =
            imgsign::sha1({reinterpret_cast<const uint8_t *>(image.data()), image.size()});
        benchmark::DoNotOptimize(digest);
    }
}

void check(benchmark::State &state)
{
    const imgsign::Key key = imgsign::Key::generate();
    const std::string image = imgsign::sign_image(largest_image(), key, {});
    const imgsign::Block modulus = key.modulus();
    const sw_image_segment segment = {reinterpret_cast<const uint8_t *>(image.data()),
                                      static_cast<uint32_t>(image.size())};
    for (auto _ : state) {
        if (sw_image_verify_with_key(modulus.data(), &segment, 1, nullptr, nullptr) !=
            SW_IMAGE_VALID)
            state.SkipWithError("the image is refused");
    }
}

BENCHMARK(floor_sha1)->Unit(benchmark::kMillisecond);
BENCHMARK(check)->Unit(benchmark::kMillisecond);

} // namespace
