// libavcodec's messages, as the decoder models print them.
#pragma once

namespace sim
{

/// From the first call on, libavcodec's messages go to standard error as "[mpeg2video] text":
/// without the host address of the decoder's context that libavcodec's own prefix carries, so that
/// two runs of the same inputs print the same lines wherever the host put the decoders.
void use_codec_log();

} // namespace sim
