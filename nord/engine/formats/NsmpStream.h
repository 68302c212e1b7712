#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The coded audio streams of stage-keyboard sample files: blocks that each
// pick a fixed polynomial predictor (order 0..7) and a residual width, then
// carry bit-packed residuals. Header mode 0 is the old generation (3-byte
// block headers), 1 generation 3 and 2 generation 4 and later (4-byte
// headers, residuals split by channel).
//
// Thread contract: pure functions; run on the loading thread, never on the
// audio thread (they allocate).
namespace tavreldaw::nord
{
struct NsmpStreamResult
{
    bool ok = false;
    std::size_t endPosition = 0;
    std::vector<std::int32_t> channel[2];
    // (header position in header lengths from the stream start, samples decoded before it)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> marks;
};

struct NsmpSample
{
    std::uint32_t streamId = 0;
    std::int32_t rootKey = 60;
    double sampleRate = 35002.193195898806;
    std::int32_t channels = 1, frames = 0;
    std::uint32_t loopStart = 0, loopLength = 0;
    float loopGain = 1.0f;
    float levelDb = 0.0f;
    std::uint32_t markFrame = 0;
    std::int32_t peak = 0;
    std::uint32_t levelMantissa = 0;
    std::uint8_t levelExponent = 0;
    bool usesKeyLevel = false;
    juce::AudioBuffer<float> audio;
};

// Most samples one stream decodes per channel (about 6 minutes at 48 kHz): a
// hostile stream expands many times its size, so longer streams are refused.
constexpr std::size_t kMaxNsmpStreamSamples = std::size_t(1) << 24;

NsmpStreamResult decodeNsmpStream(const std::uint8_t* bytes, std::size_t start, std::size_t end, int channels, int headerMode);

// One "stk" chunk's data to a decoded sample; none when no stream is found in it.
// `budget`, when given, is how many samples the caller still lets the decoder
// produce (over all channels and all tries, failed ones included): each decode
// is charged before it runs, and a chunk whose stream would need more gives
// no sample and empties the budget.
std::optional<NsmpSample> buildNsmpSample(const std::uint8_t* data, std::size_t size, std::uint32_t chunkVersion,
                                          bool oldGeneration, int headerMode, bool bankHasKeyLevels,
                                          std::uint64_t* budget = nullptr);
} // namespace tavreldaw::nord
