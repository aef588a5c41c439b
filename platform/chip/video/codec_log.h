// libavcodec's messages, as the decoder models print them.
#pragma once

#include <cstdint>

namespace sim
{

/// From the first call on, libavcodec's messages go to standard error as "[mpeg2video] text":
/// without the host address of the decoder's context that libavcodec's own prefix carries, so that
/// two runs of the same inputs print the same lines wherever the host put the decoders.
void use_codec_log();

/// The messages of information, warning and error that libavcodec has sent so far, printed or not
/// (those of a quiet context left out): a decoder that sees the count move while it works on some
/// data knows the data were damaged.
uint64_t codec_messages();

/// The same count of the messages of quiet contexts.
uint64_t quiet_codec_messages();

/// While it lives, the messages of `context` are neither printed nor counted: a decoder that works
/// a second time on data already decoded must not tell of it again.
class QuietCodecLog
{
public:
    explicit QuietCodecLog(const void *context);
    ~QuietCodecLog();
    QuietCodecLog(const QuietCodecLog &) = delete;
    QuietCodecLog &operator=(const QuietCodecLog &) = delete;

private:
    const void *before_;
};

} // namespace sim
