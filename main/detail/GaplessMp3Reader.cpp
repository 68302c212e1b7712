#include "main/detail/GaplessMp3Reader.h"
#include "platform/OutsideBytesAudio.h"
#include "platform/OutsideBytesFile.h"

#include <algorithm>
#include <array>

namespace
{
std::uint32_t bigEndian32(const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

bool startsWith(const std::uint8_t* p, const char* text) noexcept
{
    for (; *text != 0; ++p, ++text)
        if (*p != (std::uint8_t) *text)
            return false;
    return true;
}

// The tag inside the first frame: "Xing" (variable bit rate) or "Info"
// (constant), its flagged fields, then the encoder's extension whose 22nd to
// 24th bytes hold the delay and the padding as two 12-bit numbers.
std::optional<GaplessMp3Reader::EncoderTrim> parseTag(const std::uint8_t* p, int size)
{
    if (size < 12 || !(startsWith(p, "Xing") || startsWith(p, "Info")))
        return {};
    const auto flags = bigEndian32(p + 4);
    if ((flags & 1) == 0)
        return {}; // without the frame count the end cannot be placed
    GaplessMp3Reader::EncoderTrim trim;
    trim.frames = bigEndian32(p + 8);
    int at = 12;
    at += (flags & 2) != 0 ? 4 : 0;   // byte count
    at += (flags & 4) != 0 ? 100 : 0; // seek table
    at += (flags & 8) != 0 ? 4 : 0;   // quality
    if (at + 24 > size)
        return {};
    // Encoders known to fill the extension with real values.
    const auto* encoder = p + at;
    if (!(startsWith(encoder, "LAME") || startsWith(encoder, "Lavc") || startsWith(encoder, "Lavf")))
        return {};
    const auto* delayAndPadding = encoder + 21;
    trim.delay = delayAndPadding[0] << 4 | delayAndPadding[1] >> 4;
    trim.padding = (delayAndPadding[1] & 0x0f) << 8 | delayAndPadding[2];
    if (trim.frames <= 0 || trim.delay + trim.padding >= trim.frames * GaplessMp3Reader::samplesPerFrame)
        return {};
    return trim;
}
} // namespace

std::optional<GaplessMp3Reader::EncoderTrim> GaplessMp3Reader::readEncoderTrim(juce::InputStream& in)
{
    // An ID3v2 tag first, when there is one: 10 bytes of header, a size in
    // four 7-bit bytes, and a 10-byte footer when flagged.
    juce::int64 start = 0;
    std::array<std::uint8_t, 10> id3 {};
    if (!in.setPosition(0))
        return {};
    if (in.read(id3.data(), (int) id3.size()) == (int) id3.size() && startsWith(id3.data(), "ID3")
        && ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) == 0)
        start =
            10 + ((juce::int64) id3[6] << 21 | id3[7] << 14 | id3[8] << 7 | id3[9]) + ((id3[5] & 0x10) != 0 ? 10 : 0);

    // The first frame header, searched for a little way as decoders do; it
    // decides: the tag sits after its side information.
    std::array<std::uint8_t, 8192> buffer {};
    if (!in.setPosition(start))
        return {};
    const int got = in.read(buffer.data(), (int) buffer.size());
    for (int i = 0; i + 4 <= got; ++i)
    {
        const auto* h = buffer.data() + i;
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
            continue;
        const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3, bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3;
        if (version == 1 || layer == 0 || bitrate == 15 || rate == 3)
            continue; // reserved values: not a frame header
        if (version != 3 || layer != 1)
            return {}; // only MPEG-1 Layer III frames are 1152 samples long in the decoder's count
        const bool mono = (h[3] >> 6) == 3;
        const int tag = i + 4 + (mono ? 17 : 32);
        return tag < got ? parseTag(buffer.data() + tag, got - tag) : std::nullopt;
    }
    return {};
}

std::unique_ptr<juce::AudioFormatReader> GaplessMp3Reader::open(juce::AudioFormatManager& formats,
                                                                const juce::File& file)
{
    auto reader = tavrel::outside::createAudioReader(formats, file);
    auto* mp3 = formats.findFormatForFileExtension(".mp3");
    if (reader == nullptr || mp3 == nullptr || reader->getFormatName() != mp3->getFormatName())
        return reader;
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return reader;
    if (const auto trim = readEncoderTrim(in))
        return std::make_unique<GaplessMp3Reader>(std::move(reader), *trim);
    return reader;
}

GaplessMp3Reader::GaplessMp3Reader(std::unique_ptr<juce::AudioFormatReader> mp3, EncoderTrim trim)
    : juce::AudioFormatReader(nullptr, mp3->getFormatName()), decoder(std::move(mp3)), skip(trim.delay + decoderDelay)
{
    sampleRate = decoder->sampleRate;
    bitsPerSample = decoder->bitsPerSample;
    usesFloatingPointData = decoder->usesFloatingPointData;
    numChannels = decoder->numChannels;
    metadataValues = decoder->metadataValues;
    lengthInSamples = std::max<juce::int64>(0, trim.frames * samplesPerFrame - trim.delay - trim.padding);

    // Decode the skipped start now, so the first read continues where the
    // decoder stands instead of seeking back into the stream.
    std::array<float, 1024> left {}, right {};
    int* scratch[] = { reinterpret_cast<int*>(left.data()), reinterpret_cast<int*>(right.data()) };
    for (int done = 0; done < skip;)
    {
        const int n = juce::jmin((int) left.size(), skip - done);
        decoder->readSamples(scratch, 2, 0, done, n);
        done += n;
    }
}

bool GaplessMp3Reader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // The base reader has clipped the request to the trimmed length.
    return decoder->readSamples(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile + skip,
                                numSamples);
}
