#include "platform/MediaEncoding.h"

#include "platform/OutsideText.h"
#include "platform/detail/FfmpegApi.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace tavrel::media
{
namespace
{
// Every library call goes through the run-time table; the objects below exist
// only when it is complete (the session checks it before any of them is made).
const detail::FfmpegApi& api()
{
    return detail::ffmpeg();
}

constexpr AVRational hundredNs { 1, 10000000 };
constexpr AVRational audioRate { 1, 48000 };

struct PacketFree
{
    void operator()(AVPacket* p) const { api().av_packet_free(&p); }
};
struct FrameFree
{
    void operator()(AVFrame* f) const { api().av_frame_free(&f); }
};
struct CodecFree
{
    void operator()(AVCodecContext* c) const { api().avcodec_free_context(&c); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// An output file: the container, its streams and the open file handle.
struct Output
{
    AVFormatContext* context = nullptr;
    bool fileOpen = false;
    bool headerWritten = false;

    ~Output()
    {
        if (context != nullptr)
        {
            if (fileOpen)
                api().avio_closep(&context->pb);
            api().avformat_free_context(context);
        }
    }

    int create(const juce::File& file)
    {
        // The container is MPEG-4 whatever the file's extension.
        int r = api().avformat_alloc_output_context2(&context, nullptr, "mp4", file.getFullPathName().toRawUTF8());
        return r < 0 ? r : (context == nullptr ? AVERROR(ENOMEM) : 0);
    }

    // `muxerOptions` (may be null) go to the MPEG-4 muxer with the header.
    int begin(const AVDictionary* muxerOptions = nullptr)
    {
        int r = api().avio_open(&context->pb, context->url, AVIO_FLAG_WRITE);
        if (r < 0)
            return r;
        fileOpen = true;
        AVDictionary* options = nullptr;
        api().av_dict_copy(&options, muxerOptions, 0);
        r = api().avformat_write_header(context, &options);
        api().av_dict_free(&options);
        if (r < 0)
            return r;
        headerWritten = true;
        return 0;
    }

    int end()
    {
        int r = api().av_write_trailer(context);
        int c = api().avio_closep(&context->pb);
        fileOpen = false;
        return r < 0 ? r : (c < 0 ? c : 0);
    }
};

// Sends one frame (or the end, with null) and writes every packet that comes
// out; `fixPacket` may adjust a packet before it is rescaled and written.
template <typename Fix>
int encodeAndWrite(AVCodecContext* codec, AVFrame* frame, AVFormatContext* out, AVStream* stream, AVPacket* packet,
                   Fix&& fixPacket)
{
    int r = api().avcodec_send_frame(codec, frame);
    if (r < 0)
        return r;
    for (;;)
    {
        r = api().avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        fixPacket(*packet);
        api().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        r = api().av_interleaved_write_frame(out, packet);
        api().av_packet_unref(packet);
        if (r < 0)
            return r;
    }
}
} // namespace

namespace
{
// What the studio's recording lacks on this system, in the words of the
// refusal; empty when the libraries, the H.264 and AAC encoders and the
// MPEG-4 muxer are all present. Worked out once per process.
const juce::String& missingComponent()
{
    static const juce::String missing = []() -> juce::String {
        const auto& t = api();
        if (!t.complete)
            return t.missing;
        // The libraries' own chatter (encoder settings, statistics) stays out
        // of the program's output; failures come back as codes.
        t.av_log_set_level(AV_LOG_ERROR);
        if (t.avcodec_find_encoder_by_name("libx264") == nullptr)
            return "codificador H.264 libx264";
        if (t.avcodec_find_encoder(AV_CODEC_ID_AAC) == nullptr)
            return "codificador AAC";
        if (t.av_guess_format("mp4", nullptr, nullptr) == nullptr)
            return "formato MPEG-4";
        return {};
    }();
    return missing;
}
} // namespace

bool isH264AacMp4Available()
{
    return missingComponent().isEmpty();
}

juce::String describeUnavailableEncoding()
{
    const auto& missing = missingComponent();
    if (missing.isEmpty())
        return {};
    return "O sistema precisa das bibliotecas do FFmpeg para gravar MP4. Instale-as pelo gerenciador de pacotes (falta: "
           + missing + ").";
}

int invalidDataError() noexcept
{
    return AVERROR_INVALIDDATA;
}

juce::Result describeMediaError(const juce::String& prefix, int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    const auto strerror = api().av_strerror;
    const bool known = strerror != nullptr && strerror(errorCode, text, sizeof(text)) == 0;
    const auto systemText = tavrel::text::fromOutsideBytes(text, tavrel::text::lengthBeforeZero(text, sizeof(text)),
                                                           sizeof(text), tavrel::text::OtherBytes::latin1)
                                .value_or(juce::String())
                                .trim();
    juce::String message = prefix + " (FFmpeg " + juce::String(errorCode) + ")";
    message << (known && systemText.isNotEmpty() ? ": " + systemText : juce::String("."));
    return juce::Result::fail(message);
}

EncoderSession::EncoderSession() : owner(juce::Thread::getCurrentThreadId()), available(isH264AacMp4Available()) {}

juce::Result EncoderSession::check() const
{
    if (!available)
        return juce::Result::fail(describeUnavailableEncoding());
    if (juce::Thread::getCurrentThreadId() != owner)
        return juce::Result::fail("O codificador foi chamado fora da thread de gravacao.");
    return juce::Result::ok();
}

// ---------------------------------------------------------------------------

struct H264FileEncoder::State
{
    Output output;
    CodecPtr codec;
    AVStream* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    int width = 0, height = 0;
    // Baseline has no reordering, so packets leave in the order frames went
    // in; each carries the duration its frame was given.
    std::deque<std::pair<int64_t, int64_t>> durations;
    // The time from which the next frame is made a key frame.
    int64_t nextKeyTime = INT64_MIN;

    int writeOut(AVFrame* f)
    {
        return encodeAndWrite(codec.get(), f, output.context, stream, packet.get(), [this](AVPacket& p) {
            while (!durations.empty() && durations.front().first < p.pts)
                durations.pop_front();
            if (!durations.empty() && durations.front().first == p.pts)
            {
                p.duration = durations.front().second;
                durations.pop_front();
            }
        });
    }
};

H264FileEncoder::H264FileEncoder(std::unique_ptr<State> s) : state(std::move(s)) {}
H264FileEncoder::~H264FileEncoder() = default;

int H264FileEncoder::create(const juce::File& file, int width, int height, int bitRate,
                            std::unique_ptr<H264FileEncoder>& out)
{
    auto s = std::make_unique<State>();
    s->width = width;
    s->height = height;
    int r = s->output.create(file);
    if (r < 0)
        return r;
    const AVCodec* encoder = api().avcodec_find_encoder_by_name("libx264");
    if (encoder == nullptr)
        return AVERROR_ENCODER_NOT_FOUND;
    s->codec.reset(api().avcodec_alloc_context3(encoder));
    s->stream = api().avformat_new_stream(s->output.context, nullptr);
    s->frame.reset(api().av_frame_alloc());
    s->packet.reset(api().av_packet_alloc());
    if (s->codec == nullptr || s->stream == nullptr || s->frame == nullptr || s->packet == nullptr)
        return AVERROR(ENOMEM);

    auto* c = s->codec.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_NV12;
    c->time_base = hundredNs;
    c->framerate = { 30, 1 };
    c->sample_aspect_ratio = { 1, 1 };
    c->field_order = AV_FIELD_PROGRESSIVE;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->bit_rate = bitRate;
    c->profile = FF_PROFILE_H264_BASELINE;
    // A key frame starts a fragment of the file (below), so a take cut short
    // loses at most what followed its last one: one comes every second of the
    // take's own time (see encode), and at least every 30 frames.
    c->gop_size = 30;
    if (s->output.context->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    api().av_dict_set(&options, "profile", "baseline", 0);
    // A frame marked as a key frame becomes one that starts a new picture
    // sequence, so the muxer can cut a fragment there.
    api().av_dict_set(&options, "forced-idr", "1", 0);
    // Presets that keep up in real time on two cores beside the audio engine
    // (the full-HD picture needs the fastest one).
    api().av_dict_set(&options, "preset", width > 1280 ? "ultrafast" : "superfast", 0);
    // The stream's timing header names the nominal 30 frames per second, so
    // players and editors read that rate rather than the 100-ns clock of the
    // time stamps (each frame still keeps its own time and duration in the
    // file). The encoder then budgets bits per nominal frame.
    api().av_dict_set(&options, "x264-params", "timebase=1/30:force-cfr=1", 0);
    r = api().avcodec_open2(c, encoder, &options);
    api().av_dict_free(&options);
    if (r < 0)
        return r;
    r = api().avcodec_parameters_from_context(s->stream->codecpar, c);
    if (r < 0)
        return r;
    // Frames may come microseconds apart (a renderer catching up): the file
    // keeps the writer's own 100-ns times so no two frames share a time.
    s->stream->time_base = hundredNs;
    s->stream->sample_aspect_ratio = c->sample_aspect_ratio;

    s->frame->format = AV_PIX_FMT_NV12;
    s->frame->width = width;
    s->frame->height = height;
    r = api().av_frame_get_buffer(s->frame.get(), 0);
    if (r < 0)
        return r;
    // The take's video is written as a fragmented MPEG-4 file: an empty index
    // first, then one self-describing fragment per key frame, each on disk as
    // soon as it is complete. A process killed mid-take (power cut, crash)
    // leaves a file that plays up to its last whole fragment, where a classic
    // file would hold nothing readable without the index written at the end.
    AVDictionary* muxerOptions = nullptr;
    api().av_dict_set(&muxerOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    s->output.context->flush_packets = 1;
    r = s->output.begin(muxerOptions);
    api().av_dict_free(&muxerOptions);
    if (r < 0)
        return r;
    out.reset(new H264FileEncoder(std::move(s)));
    return 0;
}

int H264FileEncoder::encode(const uint8_t* nv12, int64_t time, int64_t duration)
{
    auto& s = *state;
    int r = api().av_frame_make_writable(s.frame.get());
    if (r < 0)
        return r;
    for (int y = 0; y < s.height; ++y)
        std::copy_n(nv12 + (size_t) y * (size_t) s.width, s.width,
                    s.frame->data[0] + (size_t) y * (size_t) s.frame->linesize[0]);
    const uint8_t* uv = nv12 + (size_t) s.width * (size_t) s.height;
    for (int y = 0; y < s.height / 2; ++y)
        std::copy_n(uv + (size_t) y * (size_t) s.width, s.width,
                    s.frame->data[1] + (size_t) y * (size_t) s.frame->linesize[1]);
    s.frame->pts = time;
    // Frames come as fast as the machine draws them (8 to 30 a second): the
    // key frames follow the take's time, not a frame count.
    const bool key = time >= s.nextKeyTime;
    s.frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key)
        s.nextKeyTime = time + 10000000; // one second in 100-ns units
    s.durations.emplace_back(time, duration);
    return s.writeOut(s.frame.get());
}

int H264FileEncoder::finish()
{
    int r = state->writeOut(nullptr);
    int e = state->output.end();
    return r < 0 ? r : e;
}

// ---------------------------------------------------------------------------

struct Mp4AudioMuxer::State
{
    AVFormatContext* input = nullptr;
    int inputVideo = -1;
    Output output;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    CodecPtr audio;
    FramePtr frame;
    PacketPtr pending;
    PacketPtr next; // the packet after the pending one, read to know which is the last
    PacketPtr packet;
    bool hasPending = false;
    int64_t pendingTime = 0;
    bool reachedEnd = false;
    int64_t endTime = 0;

    ~State()
    {
        if (input != nullptr)
            api().avformat_close_input(&input);
    }
};

Mp4AudioMuxer::Mp4AudioMuxer(std::unique_ptr<State> s) : state(std::move(s)) {}
Mp4AudioMuxer::~Mp4AudioMuxer() = default;

int Mp4AudioMuxer::create(const juce::File& source, const juce::File& output, bool withAudio,
                          std::unique_ptr<Mp4AudioMuxer>& out)
{
    auto s = std::make_unique<State>();
    int r = api().avformat_open_input(&s->input, source.getFullPathName().toRawUTF8(), nullptr, nullptr);
    if (r < 0)
        return r;
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
        if (s->input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            s->inputVideo = (int) i;
            break;
        }
    if (s->inputVideo < 0 || s->input->streams[s->inputVideo]->codecpar->codec_id != AV_CODEC_ID_H264)
        return AVERROR_INVALIDDATA;
    for (unsigned i = 0; i < s->input->nb_streams; ++i)
        s->input->streams[i]->discard = (int) i == s->inputVideo ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    r = s->output.create(output);
    if (r < 0)
        return r;
    auto* inStream = s->input->streams[s->inputVideo];
    s->videoOut = api().avformat_new_stream(s->output.context, nullptr);
    s->pending.reset(api().av_packet_alloc());
    s->next.reset(api().av_packet_alloc());
    s->packet.reset(api().av_packet_alloc());
    if (s->videoOut == nullptr || s->pending == nullptr || s->next == nullptr || s->packet == nullptr)
        return AVERROR(ENOMEM);
    // The H.264 samples are copied as they are: same parameters, no re-encoding.
    r = api().avcodec_parameters_copy(s->videoOut->codecpar, inStream->codecpar);
    if (r < 0)
        return r;
    s->videoOut->codecpar->codec_tag = 0;
    s->videoOut->time_base = inStream->time_base;
    s->videoOut->sample_aspect_ratio = inStream->sample_aspect_ratio;

    if (withAudio)
    {
        const AVCodec* aac = api().avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (aac == nullptr)
            return AVERROR_ENCODER_NOT_FOUND;
        s->audio.reset(api().avcodec_alloc_context3(aac));
        s->audioOut = api().avformat_new_stream(s->output.context, nullptr);
        s->frame.reset(api().av_frame_alloc());
        if (s->audio == nullptr || s->audioOut == nullptr || s->frame == nullptr)
            return AVERROR(ENOMEM);
        auto* a = s->audio.get();
        a->sample_rate = 48000;
        a->sample_fmt = AV_SAMPLE_FMT_FLTP;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        r = api().av_channel_layout_copy(&a->ch_layout, &stereo);
        if (r < 0)
            return r;
        a->bit_rate = 192000;
        a->profile = FF_PROFILE_AAC_LOW;
        a->time_base = audioRate;
        if (s->output.context->oformat->flags & AVFMT_GLOBALHEADER)
            a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = api().avcodec_open2(a, aac, nullptr);
        if (r < 0)
            return r;
        r = api().avcodec_parameters_from_context(s->audioOut->codecpar, a);
        if (r < 0)
            return r;
        s->audioOut->time_base = audioRate;
    }
    r = s->output.begin();
    if (r < 0)
        return r;
    out.reset(new Mp4AudioMuxer(std::move(s)));
    return 0;
}

namespace
{
// The next video packet before `endTime` into `packet`, with its time;
// `ended` at the stream's end or at a packet at or after `endTime` (dropped).
int nextVideoPacket(Mp4AudioMuxer::State& s, AVPacket* packet, int64_t endTime, int64_t& time, bool& ended)
{
    ended = false;
    for (;;)
    {
        int r = api().av_read_frame(s.input, packet);
        if (r == AVERROR_EOF)
        {
            ended = true;
            return 0;
        }
        if (r < 0)
            return r;
        if (packet->stream_index != s.inputVideo)
        {
            api().av_packet_unref(packet);
            continue;
        }
        const auto tb = s.input->streams[s.inputVideo]->time_base;
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t t = api().av_rescale_q(ts, tb, hundredNs);
        if (t >= endTime)
        {
            api().av_packet_unref(packet);
            ended = true;
            return 0;
        }
        time = t;
        return 0;
    }
}
} // namespace

int Mp4AudioMuxer::readVideo(int64_t endTime, bool& ended)
{
    auto& s = *state;
    s.endTime = endTime;
    ended = s.reachedEnd;
    if (ended || s.hasPending)
        return 0;
    const int r = nextVideoPacket(s, s.pending.get(), endTime, s.pendingTime, ended);
    s.reachedEnd = ended;
    s.hasPending = r >= 0 && !ended;
    return r;
}

bool Mp4AudioMuxer::hasPendingVideo() const noexcept
{
    return state->hasPending;
}

int64_t Mp4AudioMuxer::pendingVideoTime() const noexcept
{
    return state->pendingTime;
}

int Mp4AudioMuxer::writePendingVideo()
{
    auto& s = *state;
    if (!s.hasPending)
        return 0;
    s.hasPending = false;
    const auto inputBase = s.input->streams[s.inputVideo]->time_base;
    // One packet ahead, to know the last one the take keeps: its picture
    // stays up to the take's end, where the sound ends too. (The source's
    // packets say one frame's length each, whatever the gap after them, so a
    // take whose last frame came early would otherwise lose its picture
    // before its sound.)
    int64_t nextTime = 0;
    bool ended = false;
    if (const int r = nextVideoPacket(s, s.next.get(), s.endTime, nextTime, ended); r < 0)
        return r;
    if (ended)
    {
        s.reachedEnd = true;
        if (const int64_t held = s.endTime - s.pendingTime; held > 0)
            s.pending->duration = api().av_rescale_q(held, hundredNs, inputBase);
    }
    api().av_packet_rescale_ts(s.pending.get(), inputBase, s.videoOut->time_base);
    s.pending->stream_index = s.videoOut->index;
    s.pending->pos = -1;
    int r = api().av_interleaved_write_frame(s.output.context, s.pending.get());
    api().av_packet_unref(s.pending.get());
    if (!ended)
    {
        std::swap(s.pending, s.next);
        s.pendingTime = nextTime;
        s.hasPending = true;
    }
    return r;
}

int Mp4AudioMuxer::writeAudio(const int16_t* interleaved, int n, int64_t p)
{
    auto& s = *state;
    if (s.audio == nullptr)
        return AVERROR(EINVAL);
    api().av_frame_unref(s.frame.get());
    s.frame->format = AV_SAMPLE_FMT_FLTP;
    s.frame->sample_rate = 48000;
    s.frame->nb_samples = n;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = api().av_channel_layout_copy(&s.frame->ch_layout, &stereo);
    if (r >= 0)
        r = api().av_frame_get_buffer(s.frame.get(), 0);
    if (r < 0)
        return r;
    auto* left = reinterpret_cast<float*>(s.frame->data[0]);
    auto* right = reinterpret_cast<float*>(s.frame->data[1]);
    // The encoder takes floats; a 16-bit value v is v / 32768, as a PCM input would be read.
    for (int i = 0; i < n; ++i)
    {
        left[i] = (float) interleaved[2 * i] / 32768.0f;
        right[i] = (float) interleaved[2 * i + 1] / 32768.0f;
    }
    s.frame->pts = p;
    return encodeAndWrite(s.audio.get(), s.frame.get(), s.output.context, s.audioOut, s.packet.get(), [](AVPacket&) {});
}

int Mp4AudioMuxer::finish()
{
    auto& s = *state;
    int r = 0;
    if (s.audio != nullptr)
        r = encodeAndWrite(s.audio.get(), nullptr, s.output.context, s.audioOut, s.packet.get(), [](AVPacket&) {});
    int e = s.output.end();
    return r < 0 ? r : e;
}
} // namespace tavrel::media
