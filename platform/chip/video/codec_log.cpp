// libavcodec's messages, as the decoder models print them.
#include "platform/chip/video/codec_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/chip/video/codec_library.h"

namespace sim
{

namespace
{

// Routes libavcodec's messages through print(), which counts and prints them. Counting comes
// before the check of the log level, so a message too detailed to print still counts if it is at
// information level or more severe.
bool line_start = true; ///< libavcodec may send a line in parts
uint64_t messages = 0;
uint64_t quiet_messages = 0;
const void *quiet = nullptr;

void print(void *object, int level, const char *format, va_list arguments)
{
    if (object != nullptr && object == quiet) {
        quiet_messages += level <= AV_LOG_INFO ? 1 : 0;
        return;
    }
    if (level <= AV_LOG_INFO)
        ++messages;
    if (level > codec_library().av_log_get_level())
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    // An object that logs starts with a pointer to its AVClass, which supplies the name for the
    // prefix.
    const AVClass *const kind = object ? *static_cast<const AVClass *const *>(object) : nullptr;
    if (line_start && kind)
        std::fprintf(stderr, "[%s] %s", kind->item_name(object), text);
    else
        std::fputs(text, stderr);
    const size_t length = std::strlen(text);
    // An empty text leaves the state as it was; otherwise the next message gets a prefix only
    // after a newline.
    line_start = length == 0 ? line_start : text[length - 1] == '\n';
}

} // namespace

void use_codec_log()
{
    codec_library().av_log_set_callback(print);
}

uint64_t codec_messages()
{
    return messages;
}

uint64_t quiet_codec_messages()
{
    return quiet_messages;
}

// Keeps the previous quiet context for the destructor to restore, so nested objects must end in
// reverse order.
QuietCodecLog::QuietCodecLog(const void *context) : before_(quiet)
{
    quiet = context;
}

QuietCodecLog::~QuietCodecLog()
{
    quiet = before_;
}

} // namespace sim
