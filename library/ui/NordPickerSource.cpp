#include "library/ui/NordPickerSource.h"

#include "engine/TimbresProcessor.h"
#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"

juce::Array<juce::File> NordPickerSource::presenceFolders()
{
    return nordSearchFolders();
}

juce::Array<juce::File> NordPickerSource::searchFolders()
{
    // The usual program folders join in unless the person chose the stage-keyboard folder.
    return NordProgramMemory::hasNordFolderOverride() ? nordSearchFolders() : findNordProgramFolders();
}

namespace
{
void stampFolder(const juce::File& folder, int depth, juce::String& stamp)
{
    if (!folder.isDirectory())
        return;
    stamp << folder.getFullPathName() << '\n' << folder.getLastModificationTime().toMilliseconds() << '\n';
    if (depth <= 0)
        return;
    for (const auto& child : folder.findChildFiles(juce::File::findDirectories, false))
        stampFolder(child, depth - 1, stamp);
}
} // namespace

juce::String NordPickerSource::folderStamp()
{
    juce::String stamp;
    for (const auto& folders : { presenceFolders(), searchFolders() })
        for (const auto& folder : folders)
            stampFolder(folder, NordTimbreList::searchDepth, stamp);
    return stamp;
}

bool NordPickerSource::foldersChanged() const
{
    return folderStamp() != builtStamp;
}

void NordPickerSource::rebuild()
{
    builtStamp = folderStamp();
    auto built = std::make_shared<NordTimbreList>();
    built->pianoDisplayName = pianoDisplayName;
    built->hasArtwork = hasArtwork;
    built->build(presenceFolders(), searchFolders());
    current = std::move(built);
}

const NordTimbreList::FileEntry* NordPickerSource::fileFor(int id) const
{
    const int k = current->indexOf(id);
    return k >= 0 ? &current->files[(size_t) k] : nullptr;
}

juce::String NordPickerSource::nameOf(int id) const
{
    for (const auto* v : { &current->pianoEntries, &current->otherEntries })
        for (const auto& e : *v)
            if (e.id == id)
                return e.name;
    return {};
}

int NordPickerSource::currentIdFor(const TimbresProcessor& engine, int channel) const
{
    const auto path = engine.channelSources().getChannelSoundPath(channel);
    if (path.isEmpty())
        return 0;
    const auto entry = engine.channelSources().getChannelNordSubpath(channel).upToFirstOccurrenceOf("#", false, false);
    return current->idFor(path, entry);
}

bool NordPickerSource::load(TimbresProcessor& engine, int channel, int id) const
{
    const auto* f = fileFor(id);
    if (f == nullptr)
        return false;
    juce::String why;
    if (engine.getNordSoundLoader().loadSoundFileIntoChannel(channel, f->file, f->entryPath, true, &why))
    {
        juce::Logger::writeToLog("NORD: canal " + juce::String(channel + 1) + " carregou "
                                 + engine.getChannelSoundName(channel));
        return true;
    }
    juce::Logger::writeToLog("NORD: " + f->file.getFileName()
                             + (f->entryPath.isNotEmpty() ? " (" + f->entryPath + ")" : juce::String())
                             + juce::String::fromUTF8(" n\xc3\xa3o carregou: ") + why);
    engine.channelSources().markLoadFailure(channel, nameOf(id) + ": " + why);
    engine.sendChangeMessage();
    return false;
}

bool NordPickerSource::preview(TimbresProcessor& engine, int id) const
{
    const auto* f = fileFor(id);
    if (f == nullptr)
        return false;
    engine.getNordSoundLoader().postSharedStateJob(f->file, f->entryPath);
    return true;
}
