#pragma once

#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/synth/NordSynthSampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// A loaded sample file seen through the synth voices' sample-bank interface.
// It keeps the decoded file alive (shared ownership) for as long as any voice
// set holds it, so the resolver may rescan, evict or clear its cache meanwhile.
//
// What the file gives the voices:
// - zones: root key; a fixed-pitch zone plays unpitched; a zone whose flag
//   byte is set loops its sample's loop even without a start mark (the older
//   map layouts set it on every zone);
// - samples: the decoded audio (no copy), rate, loop (its gain per pass is the
//   loop decay), the start mark; the mark may lie anywhere up to the last frame;
// - levels: the file's per-key levels through its own level rule;
// - layer table: the newest map's layering, spreads and gain triples, and per
//   key the recorded-layer class, its variant and the two neighbouring keys
//   the extra layers borrow (only when the map stores key pairs).
// - settings: the stored style's tone key points and curve type; the block
//   itself stays off (which stored byte switches it on is not known), so a
//   zone plays without the bank's tone shaping. The style's play settings
//   (voice, velocity and vibrato modes) go to the layer, not the voices.
//
// Thread contract: built off the audio thread (it copies the zone and sample
// descriptions); afterwards immutable and read by the voices on the audio
// thread without allocation or lock.
namespace tavreldaw::nord
{
class NordNsmpSampleBank final : public NordSynthSampleBank
{
public:
    // A null or unloaded bank gives no zones.
    explicit NordNsmpSampleBank(std::shared_ptr<const NsmpBank> bank);

    const NsmpBank& file() const noexcept { return *bank; }

    bool isLoaded() const noexcept override;
    int sampleCount() const noexcept override;
    const NordSynthSampleZone* findZone(int key, int velocity) const noexcept override;
    const NordSynthSample* zoneSample(const NordSynthSampleZone& zone) const noexcept override;
    float sampleLevel(const NordSynthSample& sample, int note) const noexcept override;
    const NordSynthLayerTable& layerTable() const noexcept override { return layers; }
    const NordSynthSampleSettings& sampleSettings() const noexcept override { return settings; }

private:
    template <typename T>
    static int indexIn(const std::vector<T>& list, const T& item) noexcept;

    std::shared_ptr<const NsmpBank> bank;
    std::vector<NordSynthSampleZone> zones;  // same order as the file's
    std::vector<NordSynthSample> samples;    // same order as the file's
    NordSynthLayerTable layers;
    NordSynthSampleSettings settings;
    bool usable = false;
};

// The sample file a program's synth layer names (its identifier and number,
// as the program stores them), looked up and loaded through the resolver's
// cache and made playable by the synth voices. None when the library has no
// such sample or it does not load; `error` then says why, in the player's
// language (with the file reader's own reason when the file is there but
// unreadable).
// Thread: any thread but the audio thread (file reading, the resolver's lock).
std::shared_ptr<const NordSynthSampleBank> loadProgramSampleBank(NordLibraryResolver& resolver,
                                                                 std::uint32_t sampleId, int sampleNumber,
                                                                 juce::String* error = nullptr);
// The same for a sample file outside the index.
std::shared_ptr<const NordSynthSampleBank> loadSampleBankFile(NordLibraryResolver& resolver, const juce::File& file,
                                                              juce::String* error = nullptr);
} // namespace tavreldaw::nord
