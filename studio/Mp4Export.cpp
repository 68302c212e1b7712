/*
 * Checks the inputs, opens each audible track behind its own resampler, then writes video and
 * audio to the muxer in time order. The loop holds at most one pending video frame and compares
 * its time with that of the next audio block; whichever is earlier is written. Audio is mixed in
 * blocks of up to 1024 frames at 48 kHz, and p, the count of frames written so far, is the audio
 * clock. Errors from the muxer are negative codes and end the export at once.
 */
#include "studio/Mp4Export.h"
#include "platform/OutsideBytesAudio.h"

#include "platform/MediaEncoding.h"
#include "studio/Mp4VideoWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrelstudio
{
namespace mp4mix
{
float headroomScale(float peakSum) noexcept
{
    // Peaks that add up to 1.96 give 0.5, which brings the worst case, all peaks at the same
    // instant, down to 0.98.
    return peakSum > 0.98f ? 0.98f / peakSum : 1.0f;
}

int16_t toPcm16(float mixed) noexcept
{
    if (!std::isfinite(mixed))
        return 0;
    // The clamp catches what headroomScale cannot foresee, such as a stored peak lower than the
    // real one. Full scale ends at 0.98 x 32767, rounded to 32112.
    const float clamped = std::clamp(mixed, -0.98f, 0.98f);
    return (int16_t) std::lround((double) clamped * 32767.0);
}

int64_t audioTime(int64_t p) noexcept
{
    // Whole seconds and the rest are converted apart, which keeps the product with 10000000 small.
    // For p = 72000 the rest of 24000 gives 5000000 and the one whole second 10000000, so 1.5 s in
    // all.
    return (p % sampleRate) * 10000000 / sampleRate + (p / sampleRate) * 10000000;
}
} // namespace mp4mix

namespace
{
// One recorded WAV track, read from its start, silent past its end, and
// resampled to 48 kHz by the resampler that wraps it.
class RecordedAudioSource : public juce::AudioSource
{
public:
    // The resampler pulls from this same object, hence the false: it must not delete its input.
    // The reader must not be null, as its sample rate is read here.
    RecordedAudioSource(std::unique_ptr<juce::AudioFormatReader> r, float trackGain, double offsetSeconds)
        : reader(std::move(r)), resampler(this, false, 2), gain(trackGain),
          startSample(std::llround(std::max(offsetSeconds, 0.0) * mp4mix::sampleRate))
    {
        // The ratio is input samples per output sample: a 44.1 kHz file gives 0.91875.
        resampler.setResamplingRatio(reader->sampleRate / (double) mp4mix::sampleRate);
        resampler.prepareToPlay(mp4mix::blockFrames, (double) mp4mix::sampleRate);
    }

    ~RecordedAudioSource() override { reader.reset(); }
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        if (!info.buffer->hasBeenCleared())
            info.clearActiveBufferRegion();
        const int64_t length = reader->lengthInSamples;
        // Past the end k is 0 and the cleared region stays silent; in the last partial block only
        // the remaining samples are read.
        const int k = readPosition >= length ? 0 : (int) std::min<int64_t>(info.numSamples, length - readPosition);
        // This callback returns nothing, so a read error is kept in a flag that the mixing loop
        // checks after each pull.
        if (k > 0 && !reader->read(info.buffer, info.startSample, k, readPosition, true, true))
            failed = true;
        readPosition += info.numSamples;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    int64_t readPosition = 0;
    bool failed = false;
    juce::ResamplingAudioSource resampler;
    float gain = 1.0f;
    int64_t startSample = 0;
};
} // namespace

juce::Result exportMp4WithAudio(const juce::File& video, const std::vector<RecordedTrack>& tracks,
                                const juce::File& output, double durationSeconds)
{
    tavrel::media::EncoderSession session;
    if (auto r = session.check(); r.failed())
        return r;
    if (!video.existsAsFile())
        return juce::Result::fail("O arquivo de video nao foi encontrado.");
    if (output.exists() || output == video)
        return juce::Result::fail("O arquivo de destino ja existe.");
    if (!Mp4VideoWriter::isValidSeconds(durationSeconds) || durationSeconds <= 0.0)
        return juce::Result::fail("Duracao de exportacao invalida.");

    // Video time runs in units of 100 ns, the same as audioTime(), so the two can be compared
    // directly.
    const int64_t endTime = std::llround(durationSeconds * 10000000.0);
    const int64_t totalFrames = std::llround(durationSeconds * mp4mix::sampleRate);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::unique_ptr<RecordedAudioSource>> sources;
    float peakSum = 0.0f;
    for (const auto& track : tracks)
    {
        if (!std::isfinite(track.gain) || !std::isfinite(track.peak) || !std::isfinite(track.offsetSeconds))
            return juce::Result::fail("Parametros de audio invalidos.");
        // Silent tracks and those starting at or after the end are skipped before their file is
        // touched, so a missing file matters only for a track that would be heard.
        if (track.gain <= 0.0f || track.offsetSeconds >= durationSeconds)
            continue;
        if (!track.file.existsAsFile())
            return juce::Result::fail("Faixa de audio nao encontrada: " + track.file.getFileName());
        auto reader = tavrel::outside::createAudioReader(formats, track.file);
        if (reader == nullptr || reader->sampleRate < 1.0 || reader->sampleRate > 768000.0 || reader->numChannels < 1
            || reader->lengthInSamples < 1)
            return juce::Result::fail("Faixa de audio invalida: " + track.file.getFileName());
        // Must match the gain used in the mix, since the common scale is derived from this sum.
        peakSum += std::max(track.peak, 0.0f) * track.gain;
        sources.push_back(std::make_unique<RecordedAudioSource>(std::move(reader), track.gain, track.offsetSeconds));
    }
    const float m = mp4mix::headroomScale(peakSum);

    std::unique_ptr<tavrel::media::Mp4AudioMuxer> muxer;
    if (int code = tavrel::media::Mp4AudioMuxer::create(video, output, !sources.empty(), muxer); code < 0)
        return tavrel::media::describeMediaError("Nao foi possivel preparar a exportacao MP4", code);

    juce::AudioBuffer<float> mix(2, mp4mix::blockFrames);
    juce::AudioBuffer<float> scratch(2, mp4mix::blockFrames);
    std::vector<int16_t> pcm((size_t) mp4mix::blockFrames * 2);
    int64_t p = 0;
    bool videoEnded = false;
    bool videoWritten = false;

    for (;;)
    {
        // Reads on until a frame is pending or the video has ended, as one call may yield neither.
        while (!videoEnded && !muxer->hasPendingVideo())
            if (int code = muxer->readVideo(endTime, videoEnded); code < 0)
                return tavrel::media::describeMediaError("Falha ao ler o video gravado", code);

        const bool audioRemains = !sources.empty() && p < totalFrames;
        if (!muxer->hasPendingVideo() && !audioRemains)
            break;

        // On equal times audio goes first. At 30 frames a second, audio block 0 is written, then
        // the frame at 0 (before 213333), then block 1024, then the frame at 333333 (before
        // 426666).
        if (muxer->hasPendingVideo() && (!audioRemains || muxer->pendingVideoTime() < mp4mix::audioTime(p)))
        {
            if (int code = muxer->writePendingVideo(); code < 0)
                return tavrel::media::describeMediaError("Falha ao exportar o video H.264", code);
            videoWritten = true;
            continue;
        }

        const int n = (int) std::min<int64_t>(mp4mix::blockFrames, totalFrames - p);
        mix.clear();
        for (auto& source : sources)
        {
            // Frames of this block that pass before the track begins. With startSample 1500 and p
            // = 1024 the lead is 476 and 548 frames are pulled; while the lead fills the block the
            // resampler is not touched, so the track still starts at its first sample.
            const int lead = (int) std::min<int64_t>(std::max<int64_t>(source->startSample - p, 0), n);
            if (lead >= n)
                continue;
            scratch.clear();
            juce::AudioSourceChannelInfo info(&scratch, lead, n - lead);
            source->resampler.getNextAudioBlock(info);
            if (source->failed)
                return juce::Result::fail("Falha ao ler uma faixa de audio gravada.");
            // The mix is a float sum, so the tracks may pass 1.0 on the way; limiting happens
            // once, in toPcm16.
            for (int c = 0; c < 2; ++c)
                mix.addFrom(c, lead, scratch, c, lead, n - lead, m * source->gain);
        }
        const float* left = mix.getReadPointer(0);
        const float* right = mix.getReadPointer(1);
        for (int i = 0; i < n; ++i)
        {
            pcm[(size_t) (2 * i)] = mp4mix::toPcm16(left[i]);
            pcm[(size_t) (2 * i + 1)] = mp4mix::toPcm16(right[i]);
        }
        if (int code = muxer->writeAudio(pcm.data(), n, p); code < 0)
            return tavrel::media::describeMediaError("Falha ao codificar o audio AAC", code);
        p += n;
    }

    // Audio alone does not count as success: without a single video frame the export fails before
    // finish().
    if (!videoWritten)
        return juce::Result::fail("O video nao possui quadros validos.");
    if (int code = muxer->finish(); code < 0)
        return tavrel::media::describeMediaError("Nao foi possivel finalizar o MP4", code);
    return juce::Result::ok();
}
} // namespace tavrelstudio
