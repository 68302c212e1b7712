#pragma once

// Sample files written by the tests through the framework's own writers.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace tavreltest
{
// A sine of `hz` at `amplitude`, after `silentFrames` of silence.
inline juce::AudioBuffer<float> sineBuffer(int channels, int frames, double rate, double hz, float amplitude,
                                           int silentFrames = 0)
{
    juce::AudioBuffer<float> b(channels, frames);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = silentFrames; i < frames; ++i)
            b.setSample(ch, i, amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * (i - silentFrames) / rate));
    return b;
}

// Writes the buffer with the format chosen by the file's extension (wav, aif, flac, ogg).
inline bool writeSampleFile(const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 24)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav") format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff") format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac") format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg") format = std::make_unique<juce::OggVorbisAudioFormat>();
    if (format == nullptr)
        return false;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    const int quality = ext == ".ogg" ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, (unsigned) buffer.getNumChannels(), ext == ".ogg" ? 16 : bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

// A canonical 32-bit float WAV written byte by byte (format tag 3), so that NaN and
// infinite values reach the file unchanged.
inline void writeFloatWav(const juce::File& file, const std::vector<float>& mono, int rate)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (mono.size() * 4);
    out.write("RIFF", 4);
    out.writeInt((int) (36 + dataBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(3);
    out.writeShort(1);
    out.writeInt(rate);
    out.writeInt(rate * 4);
    out.writeShort(4);
    out.writeShort(32);
    out.write("data", 4);
    out.writeInt((int) dataBytes);
    for (float f : mono)
        out.writeFloat(f);
    file.replaceWithData(out.getData(), out.getDataSize());
}
} // namespace tavreltest
