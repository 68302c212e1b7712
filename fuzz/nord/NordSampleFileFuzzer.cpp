// Feeds arbitrary bytes to the sample file reader: a refused file must say
// why; an accepted one must have a zone with a sample, samples whose audio
// matches their frame and channel counts, loops inside the sample, and a
// chord preview that renders.
#include "nord/engine/formats/NsmpBank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord sample file fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NsmpBank bank;
    juce::String error;
    if (!bank.loadFromMemory(data, size, "Fuzz.nsmp", &error))
    {
        if (error.isEmpty())
            fail("a refused sample file gave no error text");
        return 0;
    }
    if (bank.zones.empty() || bank.samples.empty())
        fail("a loaded bank without zones or samples");
    const auto* zone = bank.findZone(60, 100);
    if (zone == nullptr || bank.getZoneSample(*zone) == nullptr)
        fail("no zone with a sample");
    for (const auto& s : bank.samples)
    {
        if (s.frames <= 0 || s.audio.getNumSamples() != s.frames || s.audio.getNumChannels() != s.channels)
            fail("sample audio does not match its counts");
        if (s.loopLength != 0 && (std::uint64_t) s.loopStart + s.loopLength > (std::uint64_t) s.frames)
            fail("a loop outside its sample");
        for (const int key : { 0, 60, 127 })
        {
            const float level = bank.getSampleLevel(s, key);
            if (!std::isfinite(level))
                fail("a sample level that is not finite");
            // No file's level lifts a sample's peak past +24 dB.
            if (s.usesKeyLevel && (double) level * std::max(s.peak, 1) / 8192.0 > NsmpBank::kMaxSampleGain * 1.000001)
                fail("a key level above the sample's ceiling");
        }
    }
    juce::AudioBuffer<float> preview;
    if (!bank.renderPreview(preview, 8000.0, 1.0, 0) || preview.getNumSamples() != 8000)
        fail("a loaded bank renders no preview");
    for (int c = 0; c < preview.getNumChannels(); ++c)
        for (int i = 0; i < preview.getNumSamples(); ++i)
            if (!std::isfinite(preview.getSample(c, i)) || std::abs(preview.getSample(c, i)) > 0.5001f)
                fail("a preview sample that is not finite or above half scale");
    return 0;
}
