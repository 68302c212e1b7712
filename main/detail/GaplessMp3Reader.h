#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>

// An MP3 reader that starts at the first sample the encoder was given and
// ends at its last one, so an MP3 stem lines up sample for sample with a WAV
// or FLAC stem of the same music.
//
// An MP3 file decodes to more samples than were encoded: the encoder puts its
// own delay in front (576 samples for the usual encoders), pads the last frame,
// and the decoder's synthesis filterbank adds 529 samples more at the start.
// Encoders that care about this write the delay and padding into the tag of
// the file's first frame (the "Info"/"Xing" frame with its encoder extension);
// this reader skips delay + 529 decoded samples and ends the stream before the
// padding. Decoding itself stays with the framework's MP3 reader.
//
// Files without such a tag, or with a tag this code does not trust (other
// than MPEG-1 Layer III, no frame count, values beyond the stream), are not
// wrapped: nothing is known about their delay.
//
// Thread: like any framework reader, used by one thread at a time.
class GaplessMp3Reader : public juce::AudioFormatReader
{
public:
    // What the encoder's tag says, in samples per channel.
    struct EncoderTrim
    {
        int delay = 0;           // encoder delay at the start
        int padding = 0;         // padding at the end of the last frame
        std::int64_t frames = 0; // audio frames after the tag frame
    };

    // The layer III synthesis delay every decoder adds in front of the
    // encoder's delay.
    static constexpr int decoderDelay = 529;
    static constexpr int samplesPerFrame = 1152;

    // Reads the tag of the first MPEG-1 Layer III frame after any ID3v2 tag;
    // nothing when the stream has none or it does not hold gapless values.
    // Leaves the stream at an unspecified position.
    static std::optional<EncoderTrim> readEncoderTrim(juce::InputStream& in);

    // Opens file through the formats; an MP3 with a gapless tag comes back
    // wrapped in this reader, every other readable file as the formats open it.
    static std::unique_ptr<juce::AudioFormatReader> open(juce::AudioFormatManager& formats, const juce::File& file);

    GaplessMp3Reader(std::unique_ptr<juce::AudioFormatReader> mp3, EncoderTrim trim);

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> decoder;
    const int skip;

    JUCE_DECLARE_NON_COPYABLE(GaplessMp3Reader)
};
