#include "platform/detail/FfmpegApi.h"

#include <dlfcn.h>

namespace tavrel::media::detail
{
namespace
{
// Library file names from the major versions of the headers compiled against:
// a library of another major version has another binary interface.
constexpr const char* avutilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* swscaleFile = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* avcodecFile = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* avformatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

template <typename Function>
bool find(void* library, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

FfmpegApi build()
{
    FfmpegApi t;
    const auto note = [&t](const juce::String& what) {
        if (t.missing.isEmpty())
            t.missing = what;
    };
    // Opened in dependency order; entry points are looked up in each
    // library's own handle, never in the process's global scope.
    const auto open = [&note](const char* file) {
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            note(file);
        return handle;
    };
    void* avutil = open(avutilFile);
    void* swscale = open(swscaleFile);
    void* avcodec = open(avcodecFile);
    void* avformat = open(avformatFile);
    // Entry points are looked up only when every library opened.
    if (avutil == nullptr || swscale == nullptr || avcodec == nullptr || avformat == nullptr)
        return t;

#define TAVREL_FFMPEG_FIND(name)                                                                                       \
    if (!find(library, #name, t.name))                                                                                 \
        note(juce::String(#name) + " em " + file);
#define TAVREL_FFMPEG_FIND_IN(list, handle, fileName)                                                                  \
    {                                                                                                                  \
        void* const library = handle;                                                                                  \
        const char* const file = fileName;                                                                             \
        list(TAVREL_FFMPEG_FIND)                                                                                       \
    }
    TAVREL_FFMPEG_FIND_IN(TAVREL_FFMPEG_AVUTIL, avutil, avutilFile)
    TAVREL_FFMPEG_FIND_IN(TAVREL_FFMPEG_SWSCALE, swscale, swscaleFile)
    TAVREL_FFMPEG_FIND_IN(TAVREL_FFMPEG_AVCODEC, avcodec, avcodecFile)
    TAVREL_FFMPEG_FIND_IN(TAVREL_FFMPEG_AVFORMAT, avformat, avformatFile)
#undef TAVREL_FFMPEG_FIND_IN
#undef TAVREL_FFMPEG_FIND
    t.complete = t.missing.isEmpty();
    return t;
}
} // namespace

const FfmpegApi& ffmpeg()
{
    static const FfmpegApi table = build();
    return table;
}
} // namespace tavrel::media::detail
