// The TV socket's sound as a WAV file: 16-bit stereo at 48 kHz, sample n at n / 48000 s of
// simulated time from the start of the run, silence wherever nothing played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace sim
{

class SoundFile
{
public:
    /// `fresh`: the run's first boot, which starts the file anew; later boots go on writing it.
    /// Throws std::runtime_error when the file cannot be opened.
    SoundFile(const std::filesystem::path &path, bool fresh);
    ~SoundFile();
    SoundFile(const SoundFile &) = delete;
    SoundFile &operator=(const SoundFile &) = delete;

    /// Writes `frames` stereo samples from sample `first` on, scaled by `gain` (0 to 1).
    void write(uint64_t first, const int16_t *samples, size_t frames, double gain);
    /// Makes the file end at sample `end` at least, and its header describe it.
    void finish(uint64_t end);

private:
    std::filesystem::path path_;
    std::fstream file_;
    uint64_t frames_ = 0; ///< the file's length in stereo samples
};

} // namespace sim
