#pragma once

#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NsmpStream.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// A stage-keyboard sample file loaded whole: its zones (key and velocity
// ranges mapped to streams), every stream decoded to floating-point audio,
// the default sound setting ("sty") and, in the newest maps, the per-key
// level and layering tables. Three generations: the old one (9-byte chunk
// headers), 3 and 4.
//
// Thread contract: a bank is loaded once on a loading thread and is then
// immutable, shared read-only (shared ownership) with the audio thread's
// sample voices without locking; the lookups are safe there. renderPreview
// allocates its work buffers (not for the audio thread).
namespace tavreldaw::nord
{
struct NsmpZone
{
    std::int32_t rootKey = 60, keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
    bool fixedPitch = false;
    std::uint8_t zoneFlag = 1;
    std::uint32_t streamId = 0;
    std::int32_t sampleIndex = -1;
};

struct NsmpStyle
{
    struct Span
    {
        std::int32_t values[3] {};
        bool unset = true;
    };

    bool present = false, hasTriples = false;
    std::uint32_t declaredSize = 0;
    std::uint8_t styleByte0 = 0, styleByte1 = 0;
    std::int32_t styleChoice2 = 0, styleChoice3 = 0, styleChoice4 = 6;
    std::uint8_t styleByte5 = 0;
    Span styleSpan[3];
    std::uint8_t styleTriples[3][3] { { 0, 0, 0 }, { 0, 0, 0 }, { 127, 127, 127 } };
    bool styleFlag88 = false;
    std::int32_t styleChoice89 = 0;
    std::vector<std::int32_t> styleSwitches; // bytes 17, 18, 19, 20, 6, 10, 13..16, 21..24, 8, 9, 31..34, 38
};

// What the synth layer playing a sample file takes from the file's stored
// style: the voice mode (0..2), the velocity row (0..3), the vibrato mode (1..5
// apply, anything else leaves the layer's own) and three release values (the
// largest is used). Which stored bytes hold the release values is not known,
// so they stay 0 and the layer keeps its own envelope.
struct NsmpPlaySettings
{
    bool present = false;
    std::int32_t voiceMode = 0, velocityMode = 0;
    std::uint8_t vibratoMode = 0;
    std::uint8_t release[3] {};
};

NsmpPlaySettings nsmpPlaySettings(const NsmpStyle& style) noexcept;

class NsmpBank
{
public:
    // Most decoded samples (all streams, all channels) a bank holds: 512 MB of audio.
    static constexpr std::size_t kMaxBankSamples = std::size_t(1) << 27;
    static constexpr std::int64_t kMaxFileBytes = 0x7FF00000;

    bool loadFile(const juce::File& file, juce::String* error = nullptr);
    bool loadFromMemory(const void* bytes, std::size_t length, const juce::String& fileName, juce::String* error = nullptr);

    const NsmpZone* findZone(int key, int velocity) const noexcept;
    const NsmpSample* getZoneSample(const NsmpZone& zone) const noexcept;
    // The level of a sample on the bank's key levels, at most maxKeyLevel.
    float getSampleLevel(const NsmpSample& sample, int key) const noexcept;
    // The most a sample may be amplified: its peak at kMaxSampleGain (+24 dB).
    static double maxKeyLevel(const NsmpSample& sample) noexcept;
    static constexpr double kMaxSampleGain = 15.848931924611133; // 10^(24 / 20)
    bool renderPreview(juce::AudioBuffer<float>& out, double sampleRate, double seconds, int transpose) const;

    CbinHeader header;
    bool loaded = false, oldFormat = false;
    std::int32_t formatMajor = 4, stkMode = 2;
    std::uint32_t mapVersion = 0;
    juce::String name, fileName;
    bool layered = false;
    std::uint8_t layerTopKey = 127;
    std::array<std::uint16_t, 4> spread {};
    std::array<float, 3> panGainA { 1.0f, 1.0f, 1.0f }, panGainB {}, layerGain {};
    std::uint8_t layerExtra = 0;
    bool hasTrailer = false, noKeyPairs = false;
    std::array<std::array<std::uint8_t, 2>, 128> keyPair {};
    std::array<std::uint8_t, 128> keyPairMode {}, keyPairVariant {};
    NsmpStyle style;
    std::array<std::int32_t, 128> keyLevel {};
    bool hasKeyLevels = false;
    std::vector<NsmpZone> zones;
    std::vector<NsmpSample> samples;

private:
    void reset(const juce::String& name);
};

// The text after its first "__", trimmed (the whole text trimmed without one).
juce::String nsmpStreamName(const juce::String& text);
} // namespace tavreldaw::nord
