/*
 * Adapts a decoded sample file to the interface the synth voices read, and words the Portuguese
 * message for one that cannot be used. The constructor translates zones, samples, layer table and
 * settings once; both lists keep the file's order, so an index found on one side is valid on the
 * other. A voice can ask findZone for a key and velocity, hand the zone to zoneSample, and pass
 * that sample to sampleLevel. On failure the loaders read the file a second time to learn the
 * reason, if the caller wants one.
 */
#include "nord/engine/NordNsmpSampleBank.h"

#include <algorithm>
#include <cstdint>

namespace tavreldaw::nord
{
namespace
{
NordSynthSample nsmpVoiceSample(const NsmpSample& s)
{
    NordSynthSample v;
    // The declared size and the decoded buffer can disagree, so the smaller one counts and a voice
    // is not told of frames that do not exist. At most two channels are passed on.
    const auto channels = std::clamp(std::min<int>(s.channels, s.audio.getNumChannels()), 0, 2);
    const auto frames = std::clamp(std::min<int>(s.frames, s.audio.getNumSamples()), 0, INT32_MAX);
    v.sampleRate = s.sampleRate;
    v.channels = std::max(channels, 1);
    // Without audio the sample still claims one channel but has zero frames, which zoneSample
    // takes as nothing to play.
    v.frames = channels > 0 ? (std::uint32_t) frames : 0u;
    // Borrowed pointers into the file's buffer: they hold only while the bank object keeps that
    // file alive.
    for (int c = 0; c < channels; ++c)
        v.data[c] = s.audio.getReadPointer(c);
    v.loopStart = s.loopStart;
    v.loopLength = s.loopLength;
    v.loopDecay = s.loopGain;
    v.startMarker = s.markFrame;
    v.markerLimit = v.frames;
    return v;
}

void nsmpLayerTable(const NsmpBank& b, NordSynthLayerTable& t)
{
    t.layered = b.layered ? 1 : 0;
    t.highestLayeredNote = b.layerTopKey;
    for (std::size_t i = 0; i < 4; ++i)
        t.detuneAmount[i] = b.spread[i];
    for (std::size_t e = 0; e < 3; ++e)
    {
        t.unisonGains[e][0] = b.panGainA[e];
        t.unisonGains[e][1] = b.panGainB[e];
        t.unisonGains[e][2] = b.layerGain[e];
    }
    // Only the newest map stores per-key layering; older files play layer 0.
    t.perNoteTyping = b.hasKeyLevels && !b.noKeyPairs ? 1 : 0;
    // Without key pairs the per-key arrays keep their initial values.
    if (t.perNoteTyping == 0)
        return;
    for (std::size_t k = 0; k < 128; ++k)
    {
        t.layerClass[k] = b.keyPairMode[k];
        t.alternateClass[k] = b.keyPairVariant[k];
        t.alternateNote[k][0] = b.keyPair[k][0];
        t.alternateNote[k][1] = b.keyPair[k][1];
    }
}

juce::String nsmpHex(std::uint32_t id)
{
    // The value is widened while still unsigned, so a set top bit does not make it negative. An
    // identifier of 0x1a2b prints as 0x00001A2B: eight digits, with the prefix left in lower case.
    return "0x" + juce::String::toHexString((juce::int64) id).paddedLeft('0', 8).toUpperCase();
}

// Why a library entry gave no playable bank: the reader's own reason, read again.
juce::String nsmpLoadReason(const NordLibraryResolver& resolver, const NordLibraryEntry& entry)
{
    NsmpBank bank;
    juce::String why;
    // An entry without a file of its own has its bytes fetched through the resolver.
    if (entry.file != juce::File())
        bank.loadFile(entry.file, &why);
    else
    {
        juce::MemoryBlock data;
        if (!resolver.readEntryData(entry, data))
            return juce::String::fromUTF8("arquivo ilegível");
        bank.loadFromMemory(data.getData(), data.getSize(), entry.name, &why);
    }
    if (why.isNotEmpty())
        return why;
    // Reached when the reader names no reason, for example for a file that parses but lacks the
    // samples or zones nsmpWrap asks for.
    return juce::String::fromUTF8(bank.loaded && bank.samples.empty() ? "o arquivo não tem amostras"
                                                                     : "o arquivo não tem zonas tocáveis");
}

std::shared_ptr<const NordSynthSampleBank> nsmpWrap(std::shared_ptr<NsmpBank> bank)
{
    if (bank == nullptr)
        return nullptr;
    auto wrapped = std::make_shared<NordNsmpSampleBank>(std::move(bank));
    if (!wrapped->isLoaded() || wrapped->sampleCount() == 0)
        return nullptr;
    return wrapped;
}

juce::String nsmpLoadFailure(const NordLibraryResolver& resolver, const NordLibraryEntry& entry)
{
    return "A amostra do sintetizador \"" + (entry.name.isNotEmpty() ? entry.name : entry.file.getFileName())
           + juce::String::fromUTF8("\" não pôde ser carregada: ") + nsmpLoadReason(resolver, entry);
}
} // namespace

NordNsmpSampleBank::NordNsmpSampleBank(std::shared_ptr<const NsmpBank> b) : bank(std::move(b))
{
    if (bank == nullptr)
    {
        // An empty bank replaces null so that file() can still dereference it; sampleCount then
        // answers 0 and findZone null.
        bank = std::make_shared<NsmpBank>();
        return;
    }
    usable = bank->loaded && !bank->zones.empty() && !bank->samples.empty();
    zones.reserve(bank->zones.size());
    for (const auto& z : bank->zones)
    {
        NordSynthSampleZone v;
        v.rootKey = std::clamp<int>(z.rootKey, 0, 127);
        v.unpitched = z.fixedPitch;
        v.forcedLoop = z.zoneFlag != 0;
        // Every zone gets an entry, even one whose root key had to be clamped, because findZone
        // and zoneSample depend on equal positions in both lists.
        zones.push_back(v);
    }
    samples.reserve(bank->samples.size());
    for (const auto& s : bank->samples)
        samples.push_back(nsmpVoiceSample(s));
    nsmpLayerTable(*bank, layers);
    // The stored style's three spans are the zone tone's key points (low,
    // centre, high: a frequency and two gains in tenths of dB) and its curve
    // choice the curve type. The block stays switched off: which stored byte
    // enables it and which picks its tone type is not known.
    const auto& style = bank->style;
    // A span marked unset leaves the initial key point in place.
    for (int i = 0; i < 3; ++i)
        if (!style.styleSpan[i].unset)
        {
            settings.toneCurve.frequency[i] = style.styleSpan[i].values[0];
            settings.toneCurve.gainA[i] = style.styleSpan[i].values[1];
            settings.toneCurve.gainB[i] = style.styleSpan[i].values[2];
        }
    settings.toneCurve.curveType = std::clamp(style.styleChoice89, 0, 2);
}

template <typename T>
int NordNsmpSampleBank::indexIn(const std::vector<T>& list, const T& item) noexcept
{
    // Only items of this bank's own lists (the voices never mix banks).
    const auto at = reinterpret_cast<std::uintptr_t>(&item), first = reinterpret_cast<std::uintptr_t>(list.data());
    // An address outside the list, or not on an entry boundary, gives -1. With 12-byte entries,
    // offset 24 is index 2 and offset 25 is refused.
    if (list.empty() || at < first || (at - first) % sizeof(T) != 0)
        return -1;
    const auto i = (at - first) / sizeof(T);
    return i < list.size() ? (int) i : -1;
}

bool NordNsmpSampleBank::isLoaded() const noexcept { return usable; }

int NordNsmpSampleBank::sampleCount() const noexcept { return usable ? (int) samples.size() : 0; }

const NordSynthSampleZone* NordNsmpSampleBank::findZone(int key, int velocity) const noexcept
{
    if (!usable)
        return nullptr;
    const NsmpZone* z = bank->findZone(key, velocity);
    if (z == nullptr)
        return nullptr;
    // The file's answer must point into bank->zones for this subtraction to give an index.
    const auto i = (std::size_t) (z - bank->zones.data());
    return i < zones.size() ? &zones[i] : nullptr;
}

const NordSynthSample* NordNsmpSampleBank::zoneSample(const NordSynthSampleZone& zone) const noexcept
{
    const int z = indexIn(zones, zone);
    if (z < 0)
        return nullptr;
    const NsmpSample* s = bank->getZoneSample(bank->zones[(std::size_t) z]);
    if (s == nullptr)
        return nullptr;
    const auto i = (std::size_t) (s - bank->samples.data());
    // A sample without frames is reported as absent, so the caller has only null to test.
    return i < samples.size() && samples[i].frames > 0 ? &samples[i] : nullptr;
}

float NordNsmpSampleBank::sampleLevel(const NordSynthSample& sample, int note) const noexcept
{
    const int i = indexIn(samples, sample);
    // A sample from another bank gets level 0, so it stays silent.
    return i < 0 ? 0.0f : bank->getSampleLevel(bank->samples[(std::size_t) i], note);
}

std::shared_ptr<const NordSynthSampleBank> loadProgramSampleBank(NordLibraryResolver& resolver, std::uint32_t sampleId,
                                                                 int sampleNumber, juce::String* error)
{
    const auto entry = resolver.findSampleEntry(sampleId, sampleNumber);
    if (!entry)
    {
        // The number is printed as its 16-bit pattern, so -1 appears as 65535.
        if (error != nullptr)
            *error = juce::String::fromUTF8("Amostra do sintetizador não encontrada na biblioteca: ")
                     + resolver.getSampleDisplayName(sampleId, sampleNumber) + " (identificador " + nsmpHex(sampleId)
                     + juce::String::fromUTF8(", número ") + juce::String((int) (std::uint16_t) sampleNumber) + ")";
        return nullptr;
    }
    auto bank = nsmpWrap(resolver.loadSampleBank(*entry));
    // error is written on failure only; after a success it still holds whatever the caller had in
    // it.
    if (bank == nullptr && error != nullptr)
        *error = nsmpLoadFailure(resolver, *entry);
    return bank;
}

std::shared_ptr<const NordSynthSampleBank> loadSampleBankFile(NordLibraryResolver& resolver, const juce::File& file,
                                                              juce::String* error)
{
    auto bank = nsmpWrap(resolver.loadSampleBankByPath(file));
    if (bank == nullptr && error != nullptr)
    {
        // nsmpLoadFailure works on library entries, so a file outside the index gets a temporary
        // one with just its path and display name.
        NordLibraryEntry e;
        e.file = file;
        e.name = stripNordFileExtension(file.getFileName());
        *error = nsmpLoadFailure(resolver, e);
    }
    return bank;
}
} // namespace tavreldaw::nord
