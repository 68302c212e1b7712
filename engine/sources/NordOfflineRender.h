#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tavreldaw::nord
{
class NordLayerInstance;
class NordLibraryResolver;
struct Stage4Program;
} // namespace tavreldaw::nord

// A stage-keyboard sound turned into a short stereo recording without playing
// it live: the file and subpath a channel was loaded from are read again,
// layers that belong to no channel are made for 48000 Hz in blocks of 512, a
// fixed little performance is played on them (staggered piano notes held by
// the pedal, a three-note melody or a chord, released at 2.0 s) and 2.6 s of
// audio are written. Organ sections, which have no layer, are rendered by an
// additive drawbar synthesis.
//
// Thread contract: a job thread of the engine, never the audio thread. It
// shares only the library index (which locks itself per lookup) and the banks
// it hands out; the layers are the render's own. The cancel test is checked
// before every block, so a cancelled render stops within one.
using NordRenderCancel = std::function<bool()>;

namespace NordOfflineRender
{
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;
inline constexpr double kSeconds = 2.6;
inline constexpr double kReleaseSeconds = 2.0;
inline constexpr double kPedalUpSeconds = 2.25;
// The frames of a render at a rate: the integer part of rate x 2.6.
int lengthFor(double rate) noexcept;
// The morph sweep's controller value at a block's start time (seconds).
int sweepValue(double seconds) noexcept;
} // namespace NordOfflineRender

// The layers of one render, owned by it.
class NordOfflineLayers
{
public:
    NordOfflineLayers();
    ~NordOfflineLayers();
    NordOfflineLayers(NordOfflineLayers&&) noexcept;

    void add(std::unique_ptr<tavreldaw::nord::NordLayerInstance> layer);
    bool empty() const noexcept { return layers.empty(); }
    int size() const noexcept { return (int) layers.size(); }

    // The performance on the layers into `buffer` (two channels, rate x 2.6
    // frames, cleared first): piano style, melody style, else the chord;
    // `sweep` moves the wheel and pedal morph sources from 0 to 115 over the
    // first 1.25 s. False for no layers or when cancelled.
    bool renderNordLayersOffline(bool pianoStyle, bool melodyStyle, bool sweep, juce::AudioBuffer<float>& buffer,
                                 double rate, const NordRenderCancel& cancel);

private:
    std::vector<std::unique_ptr<tavreldaw::nord::NordLayerInstance>> layers;
};

// A file on disk with a subpath (an entry path inside a bundle, optionally "#"
// and "PIANO=n" or "SYNTH=n"). `rate` is set to 48000. True when `buffer`
// holds a complete render.
bool renderNordSoundFile(const juce::File& file, const juce::String& subpath,
                         const std::shared_ptr<tavreldaw::nord::NordLibraryResolver>& resolver,
                         juce::AudioBuffer<float>& buffer, double& rate, const NordRenderCancel& cancel);

// Bytes in memory with the name they came under (its extension helps decide
// the kind), the selector (the text after "#", may be empty) and the file they
// came from (empty: none), rendered the same way.
bool renderNordSoundData(const void* data, std::size_t size, const juce::String& name, const juce::String& selector,
                         const juce::File& source,
                         const std::shared_ptr<tavreldaw::nord::NordLibraryResolver>& resolver,
                         juce::AudioBuffer<float>& buffer, double& rate, const NordRenderCancel& cancel);

// The additive drawbar organ of a program's active organ layers, mixed into
// `buffer` (set up and cleared first when `layersRendered` is false): notes
// 60, 64, 67 and 72. False when cancelled.
bool renderNordOrganAdditive(const tavreldaw::nord::Stage4Program& program, juce::AudioBuffer<float>& buffer,
                             double rate, bool layersRendered, const NordRenderCancel& cancel);
