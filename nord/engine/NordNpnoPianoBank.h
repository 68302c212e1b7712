#pragma once

#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/piano/NordPianoBank.h"

#include <memory>
#include <vector>

// A loaded piano file seen through the piano voices' bank interface. It keeps
// the decoded file alive (shared ownership) for as long as any voice set holds
// it, so the resolver may rescan, evict or clear its cache meanwhile.
//
// The file orders strokes by velocity (larger = harder); the voices pick them by
// a dynamic index (0 hardest .. 249 softest). Both are tied to the bank's
// loudest stroke: index 0 asks for that velocity, index 249 for velocity 0, and
// each stroke's dynamic threshold is its velocity on the same scale.
//
// Thread contract: built off the audio thread (it copies the stroke table);
// afterwards immutable and read by the voices on the audio thread without
// allocation or lock. Each cursor carries its own stroke decoder.
namespace tavreldaw::nord
{
class NordNpnoPianoBank final : public NordPianoBank
{
public:
    // The bank must be loaded; null or unloaded banks give no samples.
    explicit NordNpnoPianoBank(std::shared_ptr<const NpnoBank> bank);

    const NpnoBank& file() const noexcept { return *bank; }

    bool hasSamples() const noexcept override;
    int kindCode() const noexcept override;
    int modelCode() const noexcept override;
    int formatWord() const noexcept override;
    bool isAcousticModel() const noexcept override;

    int findKeyZone(int key) const noexcept override;
    int zoneRootKey(int zone) const noexcept override;
    bool zoneHasPedalDownStrokes(int zone) const noexcept override;
    const NordPianoStroke* findStroke(int zone, int dynamicIndex, bool pedalDown) const noexcept override;
    const NordPianoStroke* findStrokeForModel(int zone, int dynamicIndex, bool pedalDown) const noexcept override;
    const NordPianoStroke* findPedalStroke(int zone, int dynamicIndex) const noexcept override;
    const NordPianoStroke* findNearestKind3Stroke(int value) const noexcept override;

    int keyTuning(int key) const noexcept override;
    int keyLevel(int key) const noexcept override;
    int globalLevel() const noexcept override;
    int releaseNoiseLevel(int key) const noexcept override;
    int softReleaseLevel(int key) const noexcept override;
    int keyReleaseIndex(int key) const noexcept override;
    int resonancePosition(int key) const noexcept override;
    int releaseMode(bool alternative) const noexcept override;
    bool hasAlternativeRelease() const noexcept override;

    bool startStroke(const NordPianoStroke& stroke, bool decay, NordPianoStrokeCursor& cursor) const noexcept override;
    bool decodeNextFrame(NordPianoStrokeCursor& cursor, int& left, int& right) const noexcept override;

    // The velocity the file's lookups take for a dynamic index.
    int velocityFor(int dynamicIndex) const noexcept;

private:
    const NordPianoStroke* strokeOf(const NpnoStroke* s) const noexcept;

    std::shared_ptr<const NpnoBank> bank;
    std::vector<NordPianoStroke> strokes; // same order as the file's
    int loudest = 1;
    bool usable = false;
};

// The piano a program's piano layer names (its identifier and piano type, as
// the program stores them), looked up and loaded through the resolver's cache
// and made playable by the piano voices; none when the library has no such
// piano (or none of that type) or it does not load.
// Thread: any thread but the audio thread (file reading, the resolver's lock).
std::shared_ptr<const NordPianoBank> loadProgramPianoBank(NordLibraryResolver& resolver, std::uint32_t pianoId,
                                                          int pianoType);
// The same for a piano file outside the index.
std::shared_ptr<const NordPianoBank> loadPianoBankFile(NordLibraryResolver& resolver, const juce::File& file);
} // namespace tavreldaw::nord
