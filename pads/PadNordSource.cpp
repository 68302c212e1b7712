/*
 * Turns a chosen file, or one entry of a bundle, into what the pad plays: a sample bank, or the
 * voice settings of one synth layer with an optional bank behind them. loadPad reads and decodes
 * first, then hands the result to installBank or setNordSynthPad. These two publish it under
 * padLock together with a new generation number, release the lock and call invalidateCache, which
 * wakes the loader thread to render the new sound. Until that point a failed load has changed
 * nothing, so the previous pad plays on.
 */
#include "pads/PadNordSource.h"

#include "library/LibraryFolders.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/memory/NordProgramMemory.h"
#include "pads/PadProcessor.h"

#include <algorithm>

using namespace tavreldaw::nord;

namespace
{
// Splits a subpath into entry and layer: "a/b#SYNTH=2" names entry a/b and layer 2.
const juce::String kSynthSuffix("#SYNTH=");

bool isSampleKind(NordFileKind k) noexcept
{
    return k == NordFileKind::Sample || k == NordFileKind::Sample3 || k == NordFileKind::Sample4;
}

bool isProgramKind(NordFileKind k) noexcept
{
    return k == NordFileKind::Program || k == NordFileKind::LiveProgram;
}

bool holdsSamples(const std::shared_ptr<NsmpBank>& bank) noexcept
{
    return bank != nullptr && bank->loaded && !bank->samples.empty();
}

// Without a # the whole subpath comes back; "#SYNTH=1" alone gives an empty entry, which loadPad
// takes as no entry chosen.
juce::String entryOf(const juce::String& subpath)
{
    return subpath.upToFirstOccurrenceOf("#", false, false);
}

// The dot is looked for after the last slash, so "v1.2/pad" has no extension; otherwise the dot is
// part of the result.
juce::String extensionOf(const juce::String& path)
{
    const auto last = path.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
    return last.containsChar('.') ? last.fromLastOccurrenceOf(".", true, false) : juce::String();
}

// The sample a synth layer plays, looked up next to the program and in the
// stage-keyboard library; none when it is nowhere or does not load.
std::shared_ptr<NsmpBank> findLayerSample(const Stage4SynthLayer& layer, const juce::File& file)
{
    NordLibraryResolver resolver;
    scanNordLibraryFiles(resolver, file);
    for (const auto& folder : nordSearchFolders())
        if (folder.isDirectory())
            scanNordLibrary(resolver, folder, 3);
    // The stage-keyboard folder the program was picked from (its library root).
    if (const auto root = NordProgramMemory::resolveNordPath(file); root.isDirectory())
        scanNordLibrary(resolver, root, 3);
    if (const auto parent = file.getParentDirectory(); parent.isDirectory())
        scanNordLibrary(resolver, parent, 2);
    const auto entry = resolver.findSampleEntry(layer.sampleId, layer.sampleNumber);
    if (!entry.has_value())
        return {};
    auto bank = resolver.loadSampleBank(*entry);
    return holdsSamples(bank) ? bank : nullptr;
}
} // namespace

namespace padsource
{
int chooseSynthPadLayer(const Stage4Program& program, const juce::String& subpath)
{
    // An explicit layer wins even when it is switched off. "#SYNTH=7" is limited to 2, and text
    // that is no number reads as 0.
    if (const int at = subpath.indexOf(kSynthSuffix); at >= 0)
        return juce::jlimit(0, 2, subpath.substring(at + kSynthSuffix.length()).getIntValue());
    // Voice mode 0 outweighs the rest: its lowest score is 140 + 25 = 165, while another mode
    // reaches at most 100 + 25 + 15 + 10 = 150. Level counts as zero or above zero, not by how
    // high it is.
    int best = -1, bestScore = -1;
    for (int i = 0; i < 3; ++i)
    {
        if (!program.isSynthLayerActive(i))
            continue;
        const auto& layer = program.synth.layers[(size_t) i];
        // The program's header flag and the layer's setting that would take
        // the 25 away are not decoded by the program reader: every layer gets them.
        int score = (layer.voiceMode == 0 ? 140 : 100) + 25;
        if (layer.level > 0)
            score += 15;
        if (layer.ampEnvDecay >= 90)
            score += 10;
        if (score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    // best is still -1 when no layer is active; setNordSynthPad indexes the layers array with the
    // result, so it must be 0 or more.
    return std::max(best, 0);
}

void adjustForPad(NordSynthVoiceParameters& p) noexcept
{
    p.octaveShift = juce::jlimit(-1, 1, p.octaveShift);
    p.ampDecayInfinite = 1;
    p.ampSustain = 1.0f;
    p.ampAttack = std::min(p.ampAttack, 0.45f);
    p.filter.envAttack = std::min(p.filter.envAttack, 1.2f);
    p.voiceMode = 0;
    p.level = std::max(p.level, 0.55f);
}

// For an unnamed program, "Pads/Warm.x#SYNTH=1" loses the layer part, then the folder, and
// "Warm.x" goes to the extension stripper; either slash direction works.
juce::String synthPadName(const Stage4Program& program, const juce::File& file, const juce::String& subpath)
{
    if (program.name.isNotEmpty())
        return program.name;
    const auto entry = entryOf(subpath).replaceCharacter('\\', '/');
    const auto last = entry.isNotEmpty() ? entry.fromLastOccurrenceOf("/", false, false) : file.getFileName();
    return stripNordFileExtension(last);
}
} // namespace padsource

void PadProcessor::installBank(std::shared_ptr<const NsmpBank> bank, const juce::File& file,
                               const juce::String& subpath)
{
    {
        const juce::ScopedLock lock(padLock);
        padName = bank->name;
        padSource = std::move(bank);
        hasSynthPatch = false;
        nordPadPath = file.getFullPathName();
        nordPadSubpath = subpath;
        // Raised inside the lock: loadLetter copies source and generation under the same lock, so
        // a new number never comes with the old source.
        generation.fetch_add(1);
    }
    invalidateCache();
}

bool PadProcessor::loadPad(const juce::File& file, juce::String* error, const juce::String& subpath)
{
    if (!file.existsAsFile())
    {
        if (error != nullptr)
            *error = "File not found: " + file.getFullPathName();
        return false;
    }
    const auto kind = detectNordFileKind(file);
    const auto entry = entryOf(subpath);

    if (kind != NordFileKind::Bundle || entry.isEmpty())
    {
        // A plain sample file, or a bundle's first sample.
        auto bank = std::make_shared<NsmpBank>();
        // The sample loader tries the file whatever its kind; a program file goes on to the code
        // below when no samples come out.
        if (bank->loadFile(file) && holdsSamples(bank))
        {
            installBank(std::move(bank), file, {});
            return true;
        }
        Stage4Program chosen;
        juce::String chosenName;
        if (kind != NordFileKind::Bundle)
        {
            chosen = readStage4ProgramFile(file, error);
            chosenName = subpath;
        }
        else
        {
            NordBundleArchive bundle;
            if (!bundle.open(file, error))
                return false;
            juce::MemoryBlock data;
            // data is shared by the reads in this branch and emptied first; an entry that cannot
            // be read becomes an empty program, which the ok tests pass over.
            auto decode = [&](const BundleEntry& e) {
                data.reset();
                return bundle.readEntry(e.index, data) ? parseStage4Container(data.getData(), data.getSize(), e.path)
                                                       : Stage4Program {};
            };
            // A synth preset first, then a sample, then a program (preferring
            // one whose synth is on).
            for (const auto& e : bundle.entries)
                if (e.kind == NordFileKind::SynthPreset)
                    if (auto p = decode(e); p.ok)
                    {
                        chosen = std::move(p);
                        chosenName = e.path;
                        break;
                    }
            if (!chosen.ok)
                for (const auto& e : bundle.entries)
                {
                    if (!isSampleKind(e.kind) || !bundle.readEntry(e.index, data))
                        continue;
                    auto sample = std::make_shared<NsmpBank>();
                    if (sample->loadFromMemory(data.getData(), data.getSize(), e.path) && holdsSamples(sample))
                    {
                        // The entry's path is stored as subpath, so a restored session opens this
                        // entry directly instead of searching the bundle again.
                        installBank(std::move(sample), file, e.path);
                        return true;
                    }
                }
            if (!chosen.ok)
            {
                // Example: with A valid but its synth off and B with layer 1 on, B is taken; with
                // A alone, A is taken and plays layer 0.
                Stage4Program firstValid;
                juce::String firstName;
                for (const auto& e : bundle.entries)
                {
                    if (!isProgramKind(e.kind))
                        continue;
                    auto p = decode(e);
                    if (!p.ok)
                        continue;
                    if (p.isSynthLayerActive(0) || p.isSynthLayerActive(1) || p.isSynthLayerActive(2))
                    {
                        chosen = std::move(p);
                        chosenName = e.path;
                        break;
                    }
                    if (!firstValid.ok)
                    {
                        firstValid = std::move(p);
                        firstName = e.path;
                    }
                }
                if (!chosen.ok && firstValid.ok)
                {
                    chosen = std::move(firstValid);
                    chosenName = firstName;
                }
            }
        }
        // A bundle entry's path normally carries no layer number, so the layer is chosen by score;
        // a plain program file keeps the caller's subpath and its number.
        return chosen.ok && setNordSynthPad(chosen, file, chosenName);
    }

    NordBundleArchive bundle;
    juce::MemoryBlock data;
    if (!bundle.open(file, error) || !bundle.readEntryByPath(entry, data))
    {
        if (error != nullptr && error->isEmpty())
            *error = "Bundle entry not found: " + entry;
        return false;
    }
    if (isSampleKind(classifyNordFileData(data.getData(), data.getSize(), extensionOf(entry))))
    {
        auto bank = std::make_shared<NsmpBank>();
        if (!bank->loadFromMemory(data.getData(), data.getSize(), entry) || !holdsSamples(bank))
            return false;
        installBank(std::move(bank), file, entry);
        return true;
    }
    const auto program = parseStage4Container(data.getData(), data.getSize(), entry);
    // The full subpath goes on here, because the layer number after # is still needed; a sample
    // keeps just the entry.
    return program.ok && setNordSynthPad(program, file, subpath);
}

// Works on local copies first: findLayerSample may scan several folders, and padLock must not be
// held while the loader waits for it.
bool PadProcessor::setNordSynthPad(const Stage4Program& program, const juce::File& file, const juce::String& subpath)
{
    const int layerIndex = padsource::chooseSynthPadLayer(program, subpath);
    const auto& layer = program.synth.layers[(size_t) layerIndex];
    auto params = buildSynthVoiceParameters(layer, 120);
    padsource::adjustForPad(params);
    std::shared_ptr<NsmpBank> bank;
    if (params.oscillatorKind == 0)
    {
        bank = findLayerSample(layer, file);
        if (bank == nullptr)
        {
            // The layer then sounds its oscillator instead of a missing sample.
            params.oscillatorKind = 1;
            params.oscillatorWave = 3;
        }
    }
    const auto name = padsource::synthPadName(program, file, subpath);
    {
        const juce::ScopedLock lock(padLock);
        // Assigned even when null, so the bank of the previous pad does not linger behind the new
        // patch.
        padSource = std::move(bank);
        synthPatch = params;
        hasSynthPatch = true;
        padName = name;
        nordPadPath = file.getFullPathName();
        nordPadSubpath = subpath;
        generation.fetch_add(1);
    }
    invalidateCache();
    return true;
}

// With neither bank nor patch, the loader falls back to the pads library's own files for the
// current key.
void PadProcessor::unloadPad()
{
    {
        const juce::ScopedLock lock(padLock);
        padSource.reset();
        hasSynthPatch = false;
        padName.clear();
        nordPadPath.clear();
        nordPadSubpath.clear();
        generation.fetch_add(1);
    }
    invalidateCache();
}

// A synth patch counts without a bank. Pads from the library folder do not count, as they set
// neither field.
bool PadProcessor::isLoaded() const
{
    const juce::ScopedLock lock(padLock);
    return padSource != nullptr || hasSynthPatch;
}

juce::String PadProcessor::getPadName() const
{
    const juce::ScopedLock lock(padLock);
    if (padName.isNotEmpty())
        return padName;
    return padSource != nullptr ? padSource->name : juce::String();
}

bool PadProcessor::getSynthPatch(NordSynthVoiceParameters& out) const
{
    const juce::ScopedLock lock(padLock);
    if (!hasSynthPatch)
        return false;
    out = synthPatch;
    return true;
}
