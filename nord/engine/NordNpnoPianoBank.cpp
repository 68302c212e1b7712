/*
 * Adapts a decoded piano file to the interface the piano voices read. The constructor copies the
 * file's strokes into a parallel table, so one index names the same stroke on both sides. Lookups
 * turn the voice's dynamic index into a velocity, ask the file, and map the answer back to a table
 * entry. Playback runs through a cursor: startStroke builds a decoder inside it, then
 * decodeNextFrame advances that decoder until the cursor is marked ended. The loaders return null
 * for a bank that cannot play.
 */
#include "nord/engine/NordNpnoPianoBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

namespace tavreldaw::nord
{
namespace
{
// The decoder lives inside the voice's cursor, so the voice copies and resets
// it as plain bytes.
static_assert(std::is_trivially_copyable_v<NpnoStrokeDecoder>);
static_assert(std::is_trivially_destructible_v<NpnoStrokeDecoder>);
// startStroke constructs the decoder in place, so one larger than readerState would write past the
// buffer; the build stops here instead.
static_assert(sizeof(NpnoStrokeDecoder) <= sizeof(NordPianoStrokeCursor::readerState));
static_assert(alignof(NpnoStrokeDecoder) <= 8);

// Valid only after startStroke has constructed a decoder in this cursor.
NpnoStrokeDecoder& npnoDecoderIn(NordPianoStrokeCursor& c) noexcept
{
    return *std::launder(reinterpret_cast<NpnoStrokeDecoder*>(c.readerState));
}

// Keeps the per-key lookups in range: key -3 reads entry 0 and key 130 reads entry 127.
int npnoKeyIndex(int key) noexcept
{
    return std::clamp(key, 0, 127);
}

std::shared_ptr<const NordPianoBank> npnoWrap(std::shared_ptr<NpnoBank> bank)
{
    if (bank == nullptr)
        return nullptr;
    auto wrapped = std::make_shared<NordNpnoPianoBank>(std::move(bank));
    if (!wrapped->hasSamples())
        return nullptr;
    return wrapped;
}
} // namespace

NordNpnoPianoBank::NordNpnoPianoBank(std::shared_ptr<const NpnoBank> b) : bank(std::move(b))
{
    if (bank == nullptr)
    {
        // An empty bank replaces null, so the accessors can dereference bank without a check;
        // usable stays false.
        bank = std::make_shared<NpnoBank>();
        return;
    }
    usable = bank->loaded && !bank->zones.empty() && !bank->strokes.empty();
    // loudest starts at 1 and can only rise, so the divisions by it below never meet zero. Pedal
    // noises take no part, so a loud one does not shift the scale.
    for (const auto& s : bank->strokes)
        if (s.kind != NpnoStroke::PedalNoise)
            loudest = std::max(loudest, (int) s.velocity);
    strokes.reserve(bank->strokes.size());
    for (const auto& s : bank->strokes)
    {
        NordPianoStroke p;
        p.kind = s.kind;
        p.rootKey = s.rootKey;
        // A pedal noise may exceed loudest; the clamp keeps its threshold from going negative.
        // With loudest 120, velocity 60 gives 249 * 60 / 120 = 124.5, rounded to 125, and
        // velocityFor(125) leads back to 60.
        const int v = std::clamp((int) s.velocity, 0, loudest);
        p.threshold = (int) std::lround(249.0 * (loudest - v) / loudest);
        p.level = s.level;
        p.levelIndex = p.threshold;
        p.tuneOffset = 0;
        p.value = s.velocity;
        p.loopStart = s.loopStart;
        p.loopLength = s.loopLength;
        p.decay = s.loopGain;
        std::copy(std::begin(s.decayByOffset), std::end(s.decayByOffset), std::begin(p.preDecay));
        p.releaseIndex = s.damp;
        p.releaseIndexSoft = s.dampAlt;
        p.power = s.releasePower;
        // One entry per file stroke, in file order: strokeOf and startStroke carry an index across
        // both tables, so skipping or sorting here would pair the wrong strokes.
        strokes.push_back(p);
    }
}

int NordNpnoPianoBank::velocityFor(int dynamicIndex) const noexcept
{
    const int d = std::clamp(dynamicIndex, 0, 249);
    return (int) std::lround((double) loudest * (249 - d) / 249.0);
}

const NordPianoStroke* NordNpnoPianoBank::strokeOf(const NpnoStroke* s) const noexcept
{
    if (s == nullptr || bank->strokes.empty())
        return nullptr;
    // s has to point into bank->strokes; the subtraction has no meaning for another address.
    const auto i = (std::size_t) (s - bank->strokes.data());
    return i < strokes.size() ? &strokes[i] : nullptr;
}

bool NordNpnoPianoBank::hasSamples() const noexcept { return usable; }
int NordNpnoPianoBank::kindCode() const noexcept { return bank->familyCode; }
int NordNpnoPianoBank::modelCode() const noexcept { return bank->modelType; }
int NordNpnoPianoBank::formatWord() const noexcept { return bank->formatVersion; }
bool NordNpnoPianoBank::isAcousticModel() const noexcept { return bank->isAcousticModel(); }

int NordNpnoPianoBank::findKeyZone(int key) const noexcept { return bank->findKeyZone(key); }

int NordNpnoPianoBank::zoneRootKey(int zone) const noexcept
{
    return zone >= 0 && zone < (int) bank->zones.size() ? bank->zones[(std::size_t) zone].rootKey : 60;
}

bool NordNpnoPianoBank::zoneHasPedalDownStrokes(int zone) const noexcept
{
    return zone >= 0 && zone < (int) bank->zones.size() && bank->zones[(std::size_t) zone].hasAltStrikes;
}

const NordPianoStroke* NordNpnoPianoBank::findStroke(int zone, int dynamicIndex, bool pedalDown) const noexcept
{
    return strokeOf(bank->findStroke(zone, velocityFor(dynamicIndex), pedalDown));
}

const NordPianoStroke* NordNpnoPianoBank::findStrokeForModel(int zone, int dynamicIndex, bool pedalDown) const noexcept
{
    return strokeOf(bank->findCounterpartStroke(zone, velocityFor(dynamicIndex), pedalDown ? 1 : 0));
}

const NordPianoStroke* NordNpnoPianoBank::findPedalStroke(int zone, int dynamicIndex) const noexcept
{
    return strokeOf(bank->findReleaseStroke(zone, velocityFor(dynamicIndex)));
}

const NordPianoStroke* NordNpnoPianoBank::findNearestKind3Stroke(int value) const noexcept
{
    return strokeOf(bank->findNearestKind3Stroke(value));
}

int NordNpnoPianoBank::keyTuning(int key) const noexcept { return bank->keyPitch[(std::size_t) npnoKeyIndex(key)]; }
int NordNpnoPianoBank::keyLevel(int key) const noexcept { return bank->keyGainOffset[(std::size_t) npnoKeyIndex(key)]; }
int NordNpnoPianoBank::globalLevel() const noexcept { return bank->gainOffset; }

int NordNpnoPianoBank::releaseNoiseLevel(int key) const noexcept
{
    return bank->releaseLevel[(std::size_t) npnoKeyIndex(key)];
}

int NordNpnoPianoBank::softReleaseLevel(int key) const noexcept
{
    const auto k = (std::size_t) npnoKeyIndex(key);
    // Where the alternative table is too short for the key, the ordinary release level is used.
    return k < bank->releaseLevelAlt.size() ? bank->releaseLevelAlt[k] : bank->releaseLevel[k];
}

int NordNpnoPianoBank::keyReleaseIndex(int key) const noexcept { return bank->keyDamp[(std::size_t) npnoKeyIndex(key)]; }
int NordNpnoPianoBank::resonancePosition(int key) const noexcept { return bank->keyBlend[(std::size_t) npnoKeyIndex(key)]; }
int NordNpnoPianoBank::releaseMode(bool alternative) const noexcept { return alternative ? bank->dampModeAlt : bank->dampMode; }
bool NordNpnoPianoBank::hasAlternativeRelease() const noexcept { return bank->hasAltDamp; }

bool NordNpnoPianoBank::startStroke(const NordPianoStroke& stroke, bool decay, NordPianoStrokeCursor& cursor) const noexcept
{
    // Resetting first leaves a refused stroke with an empty cursor, which decodeNextFrame treats
    // as finished.
    cursor = NordPianoStrokeCursor {};
    // Only strokes of this bank's own table (the voices never mix banks).
    const auto at = reinterpret_cast<std::uintptr_t>(&stroke), first = reinterpret_cast<std::uintptr_t>(strokes.data());
    // Addresses are compared as integers because ordering pointers into different arrays is
    // unspecified. The remainder test rejects an address in the middle of an entry.
    if (strokes.empty() || at < first || (at - first) % sizeof(NordPianoStroke) != 0)
        return false;
    const auto i = (std::size_t) ((at - first) / sizeof(NordPianoStroke));
    if (i >= strokes.size())
        return false;
    auto* d = new (cursor.readerState) NpnoStrokeDecoder();
    cursor.stroke = &stroke;
    cursor.data = &bank->strokes[i];
    cursor.decay = decay;
    // A decaying stroke repeats its loop; otherwise it plays to its end.
    if (!d->start(*bank, bank->strokes[i], decay))
    {
        // stroke stays set after a failed start, so it is this flag that keeps decodeNextFrame
        // away from the decoder.
        cursor.ended = true;
        return false;
    }
    return true;
}

bool NordNpnoPianoBank::decodeNextFrame(NordPianoStrokeCursor& cursor, int& left, int& right) const noexcept
{
    if (cursor.stroke == nullptr || cursor.ended)
        return false;
    auto& d = npnoDecoderIn(cursor);
    std::int32_t l = 0, r = 0;
    const bool got = d.nextFrame(l, r);
    // The progress fields are refreshed before the result is tested, so they also reflect the call
    // that found the end; left and right then keep their old values.
    cursor.position = d.position();
    cursor.inLoop = d.inLoop();
    cursor.levelByte = d.blockLevelByte();
    if (!got)
    {
        cursor.ended = true;
        return false;
    }
    left = l;
    right = r;
    return true;
}

std::shared_ptr<const NordPianoBank> loadProgramPianoBank(NordLibraryResolver& resolver, std::uint32_t pianoId,
                                                          int pianoType)
{
    const auto entry = resolver.findPianoEntry(pianoId, pianoType);
    if (!entry)
        return nullptr;
    return npnoWrap(resolver.loadPianoBank(*entry));
}

std::shared_ptr<const NordPianoBank> loadPianoBankFile(NordLibraryResolver& resolver, const juce::File& file)
{
    return npnoWrap(resolver.loadPianoBankByPath(file));
}
} // namespace tavreldaw::nord
