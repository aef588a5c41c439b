// libavcodec, libavutil, libswscale and libswresample, loaded at their first use.
//
// Their dependencies make up some ninety shared libraries, which a process that links them pays
// for at its start (the dynamic loader's work and its page faults, the libraries' own set-up), and
// under AddressSanitizer again at its end (the leak check scans their data): most test cases and
// many runs of the simulator decode nothing. The decoder models (and the tests' own uses of
// libavcodec) call them through this table instead, which loads them by the sonames of the
// headers' major versions when it is first asked for. A program that calls them directly links
// them itself: the table then finds them loaded already.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace sim
{

// The functions taken from each library, by name.
#define SIM_LIBAVCODEC_FUNCTIONS(F)                                                                \
    F(av_new_packet)                                                                               \
    F(av_packet_alloc)                                                                             \
    F(av_packet_free)                                                                              \
    F(av_packet_unref)                                                                             \
    F(av_parser_close)                                                                             \
    F(av_parser_init)                                                                              \
    F(av_parser_parse2)                                                                            \
    F(avcodec_alloc_context3)                                                                      \
    F(avcodec_decode_subtitle2)                                                                    \
    F(avcodec_encode_subtitle)                                                                     \
    F(avcodec_find_decoder)                                                                        \
    F(avcodec_find_encoder)                                                                        \
    F(avcodec_flush_buffers)                                                                       \
    F(avcodec_free_context)                                                                        \
    F(avcodec_open2)                                                                               \
    F(avcodec_receive_frame)                                                                       \
    F(avcodec_send_packet)                                                                         \
    F(avsubtitle_free)
#define SIM_LIBAVUTIL_FUNCTIONS(F)                                                                 \
    F(av_dict_free)                                                                                \
    F(av_dict_set)                                                                                 \
    F(av_frame_alloc)                                                                              \
    F(av_frame_free)                                                                               \
    F(av_log_get_level)                                                                            \
    F(av_log_set_callback)                                                                         \
    F(av_mallocz)                                                                                  \
    F(av_sample_fmt_is_planar)
#define SIM_LIBSWSCALE_FUNCTIONS(F)                                                                \
    F(sws_freeContext)                                                                             \
    F(sws_getCachedContext)                                                                        \
    F(sws_scale)
#define SIM_LIBSWRESAMPLE_FUNCTIONS(F)                                                             \
    F(swr_alloc_set_opts2)                                                                         \
    F(swr_convert)                                                                                 \
    F(swr_free)                                                                                    \
    F(swr_get_out_samples)                                                                         \
    F(swr_init)

/// The libraries' functions, each under its own name and of its own type.
struct CodecLibrary {
#define SIM_CODEC_FUNCTION(name) decltype(&::name) name;
    SIM_LIBAVCODEC_FUNCTIONS(SIM_CODEC_FUNCTION)
    SIM_LIBAVUTIL_FUNCTIONS(SIM_CODEC_FUNCTION)
    SIM_LIBSWSCALE_FUNCTIONS(SIM_CODEC_FUNCTION)
    SIM_LIBSWRESAMPLE_FUNCTIONS(SIM_CODEC_FUNCTION)
#undef SIM_CODEC_FUNCTION
};

/// The table, the libraries loaded and their functions looked up at the first call (from any
/// thread; the others wait for it). A library that cannot be loaded, or that lacks one of the
/// functions, ends the process with a message on standard error that names it.
const CodecLibrary &codec_library();

/// Whether the libraries are loaded in this process (by the table or by the program's own links).
bool codec_library_loaded();

} // namespace sim
