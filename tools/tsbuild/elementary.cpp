// Cuts MPEG-2 video and MPEG audio files into their timed frames.
#include "tools/tsbuild/elementary.h"

#include <optional>

namespace tsbuild
{
namespace
{

// The first id of the PES video range. A file holds a single stream, so one fixed id for each sort
// is enough.
constexpr uint8_t VIDEO_STREAM_ID = 0xE0;
constexpr uint8_t AUDIO_STREAM_ID = 0xC0;

constexpr uint8_t PICTURE_START = 0x00;
constexpr uint8_t SEQUENCE_START = 0xB3;
constexpr uint8_t GROUP_START = 0xB8;
/// A start code and what is read of the header after it.
constexpr size_t VIDEO_HEADER_BYTES = 8;
// temporal_reference has 10 bits. The period is a power of two, so a mask can do the wrapping, for
// negative differences too.
constexpr int TEMPORAL_REFERENCE_PERIOD = 1024;

/// Seconds for one frame, by frame_rate_code - 1.
constexpr std::pair<uint32_t, uint32_t> FRAME_TIMES[] = {
    {1001, 24000}, {1, 24}, {1, 25}, {1001, 30000}, {1, 30}, {1, 50}, {1001, 60000}, {1, 60}};

constexpr size_t AUDIO_HEADER_BYTES = 4;
constexpr uint32_t LAYER2_SAMPLES = 1152;
/// By the header's indexes; 0 for the reserved ones and for free format.
constexpr uint32_t LAYER2_KBPS[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                      128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint32_t SAMPLING_HZ[4] = {44100, 48000, 32000, 0};

// Reads three bytes at `at`, which the caller must have checked to be there.
bool is_start_code(const uint8_t *at)
{
    return at[2] == 1 && at[1] == 0 && at[0] == 0;
}

} // namespace

// Walks the start codes and closes a frame at the first sequence, group or picture header after
// its picture. The frames point into `file`, which must outlive the result.
ElementaryStream read_video(const Bytes &file, int line)
{
    const uint8_t *const data = file.data();
    if (file.size() < VIDEO_HEADER_BYTES || !is_start_code(data) || data[3] != SEQUENCE_START)
        throw Error(line, "the file does not begin with an MPEG video sequence header");
    // The low four bits of the eighth byte: code 3 picks {1, 25}, a frame of 40 ms.
    const size_t rate_code = data[7] & 0x0F;
    if (rate_code == 0 || rate_code > std::size(FRAME_TIMES))
        throw Error(line, "the file has a reserved frame rate code");

    const auto [numerator, denominator] = FRAME_TIMES[rate_code - 1];
    ElementaryStream stream = {VIDEO_STREAM_ID, numerator, denominator, {}};
    size_t frame_start = 0;
    std::optional<int> reorder; // of the picture since frame_start, once there is one
    int index_in_group = 0;
    // Does nothing until a picture was seen, so sequence and group headers stay in one frame with
    // the picture that follows them.
    const auto end_frame = [&](size_t end) {
        if (!reorder)
            return;
        stream.frames.push_back({{data + frame_start, data + end}, *reorder});
        frame_start = end;
        reorder.reset();
    };

    for (size_t at = 0; at + VIDEO_HEADER_BYTES <= file.size(); ++at) {
        if (!is_start_code(data + at))
            continue;
        const uint8_t code = data[at + 3];
        if (code == SEQUENCE_START || code == GROUP_START || code == PICTURE_START)
            end_frame(at);
        if (code == GROUP_START)
            index_in_group = 0;
        if (code == PICTURE_START) {
            // A B picture, coded one place after its turn, is shown as soon as it is decoded.
            const int temporal_reference = data[at + 4] << 2 | data[at + 5] >> 6;
            // Coded I P B B with references 0 3 1 2 gives 1, 3, 0, 0: the P picture waits for both
            // B pictures. The index restarts with each group, as the references do.
            reorder = (temporal_reference + 1 - index_in_group++) & (TEMPORAL_REFERENCE_PERIOD - 1);
        }
    }
    // No header follows the last picture, so the end of the file closes it.
    end_frame(file.size());
    if (stream.frames.empty())
        throw Error(line, "the file has no picture");
    return stream;
}

ElementaryStream read_audio(const Bytes &file, int line)
{
    ElementaryStream stream = {AUDIO_STREAM_ID, LAYER2_SAMPLES, 0, {}};
    std::span<const uint8_t> rest = file;
    // The test comes after the body so that an empty file is refused at byte 0.
    do {
        const auto refusal = [&] {
            return Error(line, "the file has no whole MPEG-1 Layer II frame at byte " +
                                   std::to_string(file.size() - rest.size()));
        };
        // The second byte may be 0xFC or 0xFD: its last bit only tells whether the header has a
        // CRC.
        if (rest.size() < AUDIO_HEADER_BYTES || rest[0] != 0xFF || (rest[1] & 0xFE) != 0xFC)
            throw refusal();
        const uint32_t kbps = LAYER2_KBPS[rest[2] >> 4];
        const uint32_t hz = SAMPLING_HZ[rest[2] >> 2 & 3];
        if (kbps == 0 || hz == 0)
            throw refusal();
        if (!stream.frames.empty() && hz != stream.denominator)
            throw Error(line, "the file changes its sampling rate");
        const size_t padding = rest[2] >> 1 & 1;
        // 192 kbit/s at 48000 Hz gives 144 * 192000 / 48000 = 576 bytes. At 44100 Hz and 128
        // kbit/s the division leaves 417, and the padding bit makes some frames 418.
        const size_t size = LAYER2_SAMPLES / 8 * kbps * 1000 / hz + padding;
        if (size > rest.size())
            throw refusal();
        stream.denominator = hz;
        stream.frames.push_back({rest.first(size), 0});
        rest = rest.subspan(size);
    } while (!rest.empty());
    return stream;
}

} // namespace tsbuild
