/*
 * Turns a preview request into a loaded sample bank, and a bank into the audio of one zone. `load`
 * branches on the file kind: sample files go straight to the resolver, programs go through
 * `programSample`, and a bundle entry is first read into memory and then handled as one or the
 * other. `programSample` fills the resolver's index before looking a sample up in it. The resolver
 * and the last indexed folder persist between calls; failures come back as a null pointer.
 */
#include "pads/ui/NordPadPreviewSamples.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"

namespace nord = tavreldaw::nord;

namespace
{
bool previewIsSampleKind(int kind)
{
    return kind >= 2 && kind <= 4;
}

bool previewIsProgramKind(int kind)
{
    return kind >= 5 && kind <= 9;
}
} // namespace

std::shared_ptr<nord::NsmpBank> NordPadPreviewSamples::load(const juce::File& file, int kind, const juce::String& entry)
{
    if (previewIsSampleKind(kind))
        return file.getSize() <= kMaxPreviewBytes ? resolver.loadSampleBankByPath(file) : nullptr;
    if (previewIsProgramKind(kind))
        return programSample(nord::readStage4ProgramFile(file), file, false);
    if (kind != (int) nord::NordFileKind::Bundle || entry.isEmpty())
        return nullptr;

    // The listing's paths use '/', so the entry must be brought to that form before it is compared
    // below.
    const auto path = entry.replaceCharacter('\\', '/');
    const int entryKind = (int) nord::detectNordFileKindByName(path);
    if (!previewIsSampleKind(entryKind) && !previewIsProgramKind(entryKind))
        return nullptr;
    // The listed size is checked first so that an oversized entry is refused before it is read
    // into memory; the size of the data actually read is checked again afterwards.
    for (const auto& e : nord::listBundleEntries(file))
        if (e.path == path && e.size > kMaxPreviewBytes)
            return nullptr;
    nord::NordBundleArchive archive;
    juce::MemoryBlock data;
    if (!archive.open(file) || !archive.readEntryByPath(path, data) || (std::int64_t) data.getSize() > kMaxPreviewBytes)
        return nullptr;
    const auto name = nord::nordPathFileName(path);
    if (previewIsSampleKind(entryKind))
    {
        auto bank = std::make_shared<nord::NsmpBank>();
        return bank->loadFromMemory(data.getData(), data.getSize(), name) ? bank : nullptr;
    }
    return programSample(nord::parseStage4Container(data.getData(), data.getSize(), path), file, true);
}

std::shared_ptr<nord::NsmpBank> NordPadPreviewSamples::programSample(const nord::Stage4Program& program,
                                                                    const juce::File& file, bool inBundle)
{
    if (!program.ok)
        return nullptr;
    if (inBundle)
        nord::scanNordLibraryFiles(resolver, file);
    // The program memory that would name the library root of the file is not
    // built yet: the file's own folder stands for it.
    const auto folder = file.getParentDirectory();
    // Remembers just the latest folder: further programs from it skip the scan, but going from
    // folder A to B and back scans A again.
    if (folder.isDirectory() && folder != lastIndexedFolder)
    {
        nord::scanNordLibrary(resolver, folder, 3);
        lastIndexedFolder = folder;
    }
    // A synth preset has a single layer, which is used without asking whether it is active.
    const int layers = program.kind == nord::NordFileKind::SynthPreset ? 1 : 3;
    for (int i = 0; i < layers; ++i)
    {
        if (layers > 1 && !program.isSynthLayerActive(i))
            continue;
        const auto& layer = program.synth.layers[(size_t) i];
        // One non-zero identifier is enough to look a sample up; a layer with neither names no
        // sample and the next one is tried.
        if (layer.oscKind != 0 || (layer.sampleId == 0 && layer.sampleNumber == 0))
            continue;
        if (const auto found = resolver.findSampleEntry(layer.sampleId, layer.sampleNumber))
            return resolver.loadSampleBank(*found);
        // The first layer that names a sample decides. If that sample is not in the index there is
        // no preview, even when a later layer's sample could be found.
        return nullptr;
    }
    return nullptr;
}

bool NordPadPreviewSamples::previewAudio(const nord::NsmpBank& bank, juce::String& name, juce::AudioBuffer<float>& audio)
{
    if (bank.zones.empty())
        return false;
    name = bank.name;
    // When no zone plays that key, the index is half the count rounded down: 5 zones give index 2,
    // a single zone gives index 0.
    const auto* zone = bank.findZone(60, 100);
    if (zone == nullptr)
        zone = &bank.zones[bank.zones.size() / 2];
    // A zone without a sample still counts as success: the name is set and the audio has one
    // channel of zero length.
    if (const auto* sample = bank.getZoneSample(*zone))
        audio.makeCopyOf(sample->audio);
    else
        audio.setSize(1, 0);
    return true;
}
