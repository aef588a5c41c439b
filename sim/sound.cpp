// The WAV file of the TV socket's sound.
#include "sim/sound.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace sim
{

namespace
{

constexpr uint32_t RATE = 48000;
constexpr uint32_t HEADER_BYTES = 44;
// Two channels of 16 bits.
constexpr uint32_t FRAME_BYTES = 4;

// Writes the lowest byte first on any host, as WAV files want it.
void put32(std::vector<char> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

void put16(std::vector<char> &out, uint16_t value)
{
    out.push_back(char(value));
    out.push_back(char(value >> 8));
}

std::vector<char> header(uint64_t frames)
{
    // The sizes in the header have 32 bits, and 36 is added to this one below, so it stops short
    // of the limit. That is reached after about 6.2 hours at 192000 bytes a second; later sound is
    // still written, but the header no longer counts it.
    const uint32_t data = uint32_t(std::min<uint64_t>(frames * FRAME_BYTES, 0xFFFFFFFF - 36));
    std::vector<char> out;
    for (char c : std::string_view("RIFF"))
        out.push_back(c);
    // The bytes after this field: the 44 of the header less the first 8, then the sound.
    put32(out, 36 + data);
    for (char c : std::string_view("WAVEfmt "))
        out.push_back(c);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, RATE);
    put32(out, RATE * FRAME_BYTES);
    put16(out, FRAME_BYTES);
    put16(out, 16);
    for (char c : std::string_view("data"))
        out.push_back(c);
    put32(out, data);
    return out;
}

} // namespace

SoundFile::SoundFile(const std::filesystem::path &path, bool fresh) : path_(path)
{
    if (fresh || !std::filesystem::exists(path)) {
        // Opening for reading and writing does not create a file, so it is made here first, with a
        // header for no sound.
        std::ofstream create(path, std::ios::binary | std::ios::trunc);
        const std::vector<char> empty = header(0);
        create.write(empty.data(), std::streamsize(empty.size()));
        if (!create)
            throw std::runtime_error("cannot write the sound file " + path.string());
    }
    // With `in` as well as `out` the earlier sound is kept; `out` alone would empty the file.
    file_.open(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file_)
        throw std::runtime_error("cannot open the sound file " + path.string());
    file_.seekg(0, std::ios::end);
    const uint64_t bytes = uint64_t(file_.tellg());
    // Taken from the file's size, not its header. An incomplete last frame is not counted.
    frames_ = bytes > HEADER_BYTES ? (bytes - HEADER_BYTES) / FRAME_BYTES : 0;
}

SoundFile::~SoundFile()
{
    // An end of 0 never shortens the file; it brings the header up to the frames written so far.
    finish(0);
}

// `first` counts frames from the start of the file, and `samples` holds two values a frame. Loud
// values are clamped instead of wrapping: 30000 at gain 2 becomes 32767.
void SoundFile::write(uint64_t first, const int16_t *samples, size_t frames, double gain)
{
    std::vector<char> bytes(frames * FRAME_BYTES);
    for (size_t i = 0; i < frames * 2; ++i) {
        const long value = std::clamp(std::lround(samples[i] * gain), -32768L, 32767L);
        bytes[2 * i] = char(value);
        bytes[2 * i + 1] = char(value >> 8);
    }
    file_.seekp(std::streamoff(HEADER_BYTES + first * FRAME_BYTES));
    file_.write(bytes.data(), std::streamsize(bytes.size()));
    frames_ = std::max<uint64_t>(frames_, first + frames);
}

void SoundFile::finish(uint64_t end)
{
    // Silence is left to the file system as a hole, which reads as zeros: a day of standby takes
    // no room on the disk. The file gets its length here.
    frames_ = std::max(frames_, end);
    const std::vector<char> top = header(frames_);
    file_.seekp(0);
    file_.write(top.data(), std::streamsize(top.size()));
    // The size asked for below is the one on disk, so buffered sound has to be there first.
    file_.flush();
    const uint64_t bytes = HEADER_BYTES + frames_ * FRAME_BYTES;
    std::error_code error;
    if (std::filesystem::file_size(path_, error) < bytes && !error)
        std::filesystem::resize_file(path_, bytes, error);
}

} // namespace sim
