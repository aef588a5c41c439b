// libavcodec, libavutil, libswscale and libswresample, loaded at their first use.
#include "platform/chip/video/codec_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/macros.h>
}

namespace sim
{

namespace
{

// The sonames of the versions that the headers describe, as "libavcodec.so.59".
constexpr const char *AVCODEC = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char *AVUTIL = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char *SWSCALE = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char *SWRESAMPLE = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);

[[noreturn]] void fail(const char *library, const char *what)
{
    std::fprintf(stderr, "cannot use %s, which the decoder models need: %s\n", library, what);
    // _Exit() runs no exit handlers or static destructors and need not flush streams, so the
    // message is flushed by hand.
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

void *open_library(const char *library)
{
    // Never closed: the decoders made with it live until the process ends.
    void *const handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    // dlerror() describes the latest failure, so no other dl call may come between. fail() does
    // not return, so callers get a usable handle.
    if (!handle)
        fail(library, dlerror());
    return handle;
}

// `Function` is deduced from the table's member, which gives the untyped address the type that the
// headers declare. A missing name ends the process, so no null entry is left to be called later.
template <typename Function>
void find_function(void *handle, const char *library, const char *name, Function &function)
{
    void *const address = dlsym(handle, name);
    if (!address)
        fail(library, (std::string("it has no function ") + name).c_str());
    function = reinterpret_cast<Function>(address);
}

CodecLibrary load()
{
    // The lists in the header drive both the table's members and these lookups, so a function
    // added there needs no change here. SIM_FIND uses the `handle` and `soname` of the block that
    // SIM_OPEN opens around it: for av_dict_set it looks up "av_dict_set" and stores it in
    // library.av_dict_set.
    CodecLibrary library{};
#define SIM_FIND(name) find_function(handle, soname, #name, library.name);
#define SIM_OPEN(name, functions)                                                                  \
    {                                                                                              \
        const char *const soname = name;                                                           \
        void *const handle = open_library(soname);                                                 \
        functions(SIM_FIND)                                                                        \
    }
    SIM_OPEN(AVUTIL, SIM_LIBAVUTIL_FUNCTIONS)
    SIM_OPEN(AVCODEC, SIM_LIBAVCODEC_FUNCTIONS)
    SIM_OPEN(SWSCALE, SIM_LIBSWSCALE_FUNCTIONS)
    SIM_OPEN(SWRESAMPLE, SIM_LIBSWRESAMPLE_FUNCTIONS)
#undef SIM_OPEN
#undef SIM_FIND
    return library;
}

} // namespace

const CodecLibrary &codec_library()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const CodecLibrary library = load();
    return library;
}

bool codec_library_loaded()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it. libavcodec stands for all four.
    void *const handle = dlopen(AVCODEC, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only the count that RTLD_NOLOAD took
    return handle != nullptr;
}

} // namespace sim
