/*
 * Decodes one audio file into a newly allocated float buffer and chooses its loop. readPadWav caps
 * the length, takes its storage from makePadBuffer, fills it chunk by chunk and then passes the
 * samples to computePadLoopPoints. The result carries a buffer only once all of these steps have
 * succeeded, so a failed or abandoned read never exposes partly filled samples.
 */
#include "pads/PadWavReader.h"
#include "platform/OutsideBytesAudio.h"

#include <new>

namespace
{
// The samples and the buffer that refers to them, freed together.
struct OwnedPadBuffer
{
    std::unique_ptr<float[]> data;
    juce::AudioBuffer<float> buffer;
};
} // namespace

std::shared_ptr<juce::AudioBuffer<float>> makePadBuffer(int channels, int samples)
{
    if (channels < 1 || channels > 2 || samples < 1)
        return {};
    auto owned = std::make_shared<OwnedPadBuffer>();
    owned->data.reset(new (std::nothrow) float[(size_t) channels * (size_t) samples]);
    if (owned->data == nullptr)
        return {};
    float* channelData[2] = { owned->data.get(), owned->data.get() + (channels > 1 ? samples : 0) };
    owned->buffer = juce::AudioBuffer<float>(channelData, channels, samples);
    // The returned pointer addresses the inner buffer but shares ownership of the whole
    // OwnedPadBuffer, so the samples live as long as the last holder of the buffer.
    return std::shared_ptr<juce::AudioBuffer<float>>(owned, &owned->buffer);
}

PadWavRead readPadWav(const juce::File& file, juce::AudioFormatManager& formats, const PadLoopStop& shouldStop,
                      juce::int64 maxBytes)
{
    PadWavRead out;
    try
    {
        if (!file.existsAsFile())
            return out;
        auto reader = tavrel::outside::createAudioReader(formats, file);
        if (reader == nullptr || !(reader->sampleRate > 0.0))
            return out;
        const int channels = juce::jlimit(1, 2, (int) reader->numChannels);
        juce::int64 length = std::min(reader->lengthInSamples, (juce::int64) (reader->sampleRate * 360.0));
        // With the default limit of 138,240,000 bytes, stereo needs 8 bytes per frame and gets
        // 17,280,000 frames: 360 s at 48 kHz, 90 s at 192 kHz.
        length = std::min(length, maxBytes / (juce::int64) (channels * (int) sizeof(float)));
        // Half the int range keeps `start += chunkSamples` from overflowing when a caller passes a
        // very large maxBytes.
        length = std::min<juce::int64>(length, std::numeric_limits<int>::max() / 2);
        if (length <= 0)
            return out;
        auto buffer = makePadBuffer(channels, (int) length);
        if (buffer == nullptr)
            return out;
        for (int start = 0; start < (int) length; start += PadWavRead::chunkSamples)
        {
            const int n = std::min(PadWavRead::chunkSamples, (int) length - start);
            float* dest[2] = { buffer->getWritePointer(0, start), buffer->getWritePointer(channels - 1, start) };
            if (!reader->read(dest, channels, start, n))
                return out;
            if (shouldStop && shouldStop())
            {
                out.result = PadWavRead::Result::abandoned;
                return out;
            }
        }
        out.loop = computePadLoopPoints(*buffer, reader->sampleRate, reader->metadataValues, shouldStop);
        if (out.loop.abandoned)
        {
            out.result = PadWavRead::Result::abandoned;
            return out;
        }
        out.buffer = std::move(buffer);
        out.sampleRate = reader->sampleRate;
        out.result = PadWavRead::Result::loaded;
    }
    catch (const std::bad_alloc&)
    {
        out = {};
    }
    return out;
}
