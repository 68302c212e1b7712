#pragma once

// FFmpeg's entry points, found in its libraries when the studio first needs
// them rather than named to the dynamic loader: the program starts and runs on
// a system without these libraries, and only the studio's recording and export
// are refused. The headers still give the types, macros and inline helpers;
// every library function the platform layer calls goes through this table.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <juce_core/juce_core.h>

// One row per entry point, by library: the same list declares the table's
// fields and drives the look-up, so the two cannot disagree.
#define TAVREL_FFMPEG_AVUTIL(X)                                                                                        \
    X(av_channel_layout_copy)                                                                                          \
    X(av_dict_copy)                                                                                                    \
    X(av_dict_free)                                                                                                    \
    X(av_dict_set)                                                                                                     \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_get_buffer)                                                                                             \
    X(av_frame_make_writable)                                                                                          \
    X(av_frame_unref)                                                                                                  \
    X(av_log_set_level)                                                                                                \
    X(av_rescale_q)                                                                                                    \
    X(av_strerror)

#define TAVREL_FFMPEG_SWSCALE(X)                                                                                       \
    X(sws_freeContext)                                                                                                 \
    X(sws_getCachedContext)                                                                                            \
    X(sws_scale)

#define TAVREL_FFMPEG_AVCODEC(X)                                                                                       \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_rescale_ts)                                                                                            \
    X(av_packet_unref)                                                                                                 \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_encoder)                                                                                            \
    X(avcodec_find_encoder_by_name)                                                                                    \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_copy)                                                                                         \
    X(avcodec_parameters_from_context)                                                                                 \
    X(avcodec_receive_packet)                                                                                          \
    X(avcodec_send_frame)

#define TAVREL_FFMPEG_AVFORMAT(X)                                                                                      \
    X(av_guess_format)                                                                                                 \
    X(av_interleaved_write_frame)                                                                                      \
    X(av_read_frame)                                                                                                   \
    X(av_write_trailer)                                                                                                \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_close_input)                                                                                            \
    X(avformat_free_context)                                                                                           \
    X(avformat_new_stream)                                                                                             \
    X(avformat_open_input)                                                                                             \
    X(avformat_write_header)                                                                                           \
    X(avio_closep)                                                                                                     \
    X(avio_open)

namespace tavrel::media::detail
{
struct FfmpegApi
{
#define TAVREL_FFMPEG_FIELD(name) decltype(&::name) name = nullptr;
    TAVREL_FFMPEG_AVUTIL(TAVREL_FFMPEG_FIELD)
    TAVREL_FFMPEG_SWSCALE(TAVREL_FFMPEG_FIELD)
    TAVREL_FFMPEG_AVCODEC(TAVREL_FFMPEG_FIELD)
    TAVREL_FFMPEG_AVFORMAT(TAVREL_FFMPEG_FIELD)
#undef TAVREL_FFMPEG_FIELD

    // True when every library opened and every entry point above was found.
    bool complete = false;
    // The first thing that was not found (a library's file name, or an entry
    // point and its library); empty when complete.
    juce::String missing;
};

// The process's table: opened and filled at the first call, under the
// language's thread-safe static initialisation, then only read (any thread,
// no lock). The libraries stay open until the process ends, as encoders and
// cameras may run until then. The library files are those of the major
// versions the headers describe (libavcodec.so.59 with version 59 headers).
const FfmpegApi& ffmpeg();
} // namespace tavrel::media::detail
