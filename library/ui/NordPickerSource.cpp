/*
 * Keeps the list of Nord sounds the picker shows and loads a chosen one into a channel. Folder
 * reading and the wait for a slow file run on detached threads, which work on copies and shared
 * objects and hand their results to the message thread. There take swaps in a finished list whole,
 * and chosenFileAnswered starts the load. Counters, one for readings and one per channel for
 * choices, make results that a newer request has overtaken drop out.
 */
#include "library/ui/NordPickerSource.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSoundFileLoader.h"
#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"
#include "library/FileAnswers.h"

#include <thread>

// When a folder was chosen by hand, searchFolders returns this same set, and folderStamp then
// records it twice, which does not affect the comparison.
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
// Records path and modification time of folders, not of files: adding, removing or renaming an
// entry normally moves its folder's time, while rewriting a file in place may not. A missing
// folder adds nothing, so its appearance changes the stamp too. Depth 1 covers the folder and its
// direct subfolders.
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

NordPickerSource::NordPickerSource()
{
    // A list exists from the start, holding just the import entry, because the lookups below
    // dereference current without a null check.
    auto first = std::make_shared<NordTimbreList>();
    first->otherEntries.push_back(NordTimbreList::importEntry());
    current = std::move(first);
    // A file that answers after its reading went on without it: the files are
    // read again, and that reading takes the kept result at once.
    juce::WeakReference<NordPickerSource> weak(this);
    reads = std::make_shared<BoundedFileReads>(std::chrono::milliseconds(fileWaitMs), [weak] {
        juce::MessageManager::callAsync([weak] {
            if (auto* source = weak.get())
                source->rebuild();
        });
    });
    loadReads = std::make_shared<BoundedFileReads>(std::chrono::milliseconds(loadWaitMs));
}

// Running threads are not waited for. They never touch this object directly, and their posted
// messages find the weak reference empty once it is gone.
NordPickerSource::~NordPickerSource() = default;

// Walks the folders on the calling thread, so slow drives hold up the caller.
bool NordPickerSource::foldersChanged() const
{
    return folderStamp() != builtStamp;
}

// Reads everything even when the stamp matches; a file that answered late changes no folder time,
// so a stamp check would miss it.
void NordPickerSource::rebuild()
{
    startReading(false);
}

void NordPickerSource::rebuildIfFoldersChanged()
{
    // A reading in flight brings the folders as they are; the first one reads whole.
    if (!reading())
        startReading(listedOnce);
}

void NordPickerSource::startReading(bool onlyWhenChanged)
{
    // Overtakes a reading still in flight: if number 4 is running and 5 starts, take drops 4
    // whenever it arrives. The counters have no lock, so call this on the message thread, where
    // take runs.
    const auto number = readingGeneration = ++generation;
    juce::WeakReference<NordPickerSource> weak(this);
    auto read = [weak, number, onlyWhenChanged, stampInUse = builtStamp, names = pianoDisplayName,
                 artwork = hasArtwork, fileReads = reads] {
        // The memory's first read of the run tidies the stage-keyboard folder
        // and leaves this process's claim file in it. It runs before the
        // folders' times are read: otherwise the program's own file moves the
        // folder's time after the stamp, and the next opening takes it for a
        // copied file and reads every file again.
        {
            NordProgramMemory memory;
            NordProgramMemory::load(memory);
        }
        // Taken before the files are read. A file copied in meanwhile then makes the next stamp
        // differ, whereas a stamp taken afterwards could hide it.
        const auto stamp = folderStamp();
        std::shared_ptr<const NordTimbreList> built;
        if (!onlyWhenChanged || stamp != stampInUse)
        {
            auto list = std::make_shared<NordTimbreList>();
            list->pianoDisplayName = names;
            list->hasArtwork = artwork;
            list->reads = fileReads;
            list->build(presenceFolders(), searchFolders());
            built = std::move(list);
        }
        // Posted even when nothing was built, since take must still mark the reading as ended.
        juce::MessageManager::callAsync([weak, built, stamp, number] {
            if (auto* source = weak.get())
                source->take(built, stamp, number);
        });
    };
    try
    {
        std::thread(std::move(read)).detach();
    }
    catch (...)
    {
        // Clears the mark just as take does, so a thread that could not start does not count as a
        // reading; the current list stays in use.
        readingGeneration = 0;
        juce::Logger::writeToLog("NORD: nao foi possivel ler as pastas do Nord");
    }
}

void NordPickerSource::take(std::shared_ptr<const NordTimbreList> list, const juce::String& stamp,
                            std::uint32_t number)
{
    if (number != generation)
        return;
    readingGeneration = 0;
    listedOnce = true;
    // A null list means the folders' stamp matched: list and stamp both stay, and the listener is
    // not called.
    if (list == nullptr)
        return;
    builtStamp = stamp;
    // Replaced before onListChanged so the listener sees the new entries. Pointers obtained from
    // fileFor may dangle from here on.
    current = std::move(list);
    if (onListChanged)
        onListChanged();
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

// Gives 0 for a channel without a sound path. Only the part of the subpath before "#" is matched:
// "a/b#2" looks up "a/b", and a subpath without "#" is used whole.
int NordPickerSource::currentIdFor(const TimbresProcessor& engine, int channel) const
{
    const auto path = engine.channelSources().getChannelSoundPath(channel);
    if (path.isEmpty())
        return 0;
    const auto entry = engine.channelSources().getChannelNordSubpath(channel).upToFirstOccurrenceOf("#", false, false);
    return current->idFor(path, entry);
}

// True normally means that the wait has begun, not that the sound is loaded; a later failure is
// reported through markLoadFailure. If no thread can start, the result is that of the load itself.
bool NordPickerSource::load(TimbresProcessor& engine, int channel, int id)
{
    const auto* f = fileFor(id);
    if (f == nullptr || channel < 0 || channel >= (int) choiceNumbers.size())
        return false;
    // Holds copies, so a list swapped in during the wait cannot affect this choice. The path and
    // name before it let chosenFileAnswered notice a channel that changed meanwhile.
    Choice choice;
    choice.channel = channel;
    choice.number = ++choiceNumbers[(size_t) channel];
    choice.file = *f;
    choice.name = nameOf(id);
    choice.pathBefore = engine.channelSources().getChannelSoundPath(channel);
    choice.soundBefore = engine.getChannelSoundName(channel);

    juce::WeakReference<NordPickerSource> weak(this);
    juce::WeakReference<TimbresProcessor> weakEngine(&engine);
    auto wait = [weak, weakEngine, choice, fileReads = loadReads] {
        const auto file = choice.file.file;
        // Tells whether the read came back in time, not whether it succeeded. A file that answers
        // with an error still goes to loadNow, which reports the reason.
        const bool answered =
            fileReads->read<bool>(file, "load", std::function<bool()>([file] {
                              // As far as the largest sound the loader takes, so the load that
                              // follows finds the file answering.
                              return fileanswers::readThrough(file, NordSoundFileLoader::kMaxBundleEntryBytes);
                          }))
                .has_value();
        juce::MessageManager::callAsync([weak, weakEngine, choice, answered] {
            auto* source = weak.get();
            auto* e = weakEngine.get();
            if (source != nullptr && e != nullptr)
                source->chosenFileAnswered(*e, choice, answered);
        });
    };
    try
    {
        std::thread(std::move(wait)).detach();
    }
    catch (...)
    {
        // No thread to spare: the file is read here, as it was before.
        return loadNow(engine, choice);
    }
    return true;
}

void NordPickerSource::chosenFileAnswered(TimbresProcessor& engine, const Choice& choice, bool answered)
{
    const auto c = choice.channel;
    if (choice.number != choiceNumbers[(size_t) c])
        return; // a newer choice for the channel stands
    // The name is compared too, because two entries of one file share a path. No failure is marked
    // here: the channel now holds another sound, and this choice no longer concerns it.
    if (engine.channelSources().getChannelSoundPath(c) != choice.pathBefore
        || engine.getChannelSoundName(c) != choice.soundBefore)
    {
        juce::Logger::writeToLog("NORD: canal " + juce::String(c + 1) + juce::String::fromUTF8(" mudou de som; ")
                                 + choice.file.file.getFileName() + juce::String::fromUTF8(" n\xc3\xa3o carregado"));
        return;
    }
    if (answered)
    {
        loadNow(engine, choice);
        return;
    }
    const auto why = "O arquivo " + choice.file.file.getFileName()
                     + juce::String::fromUTF8(" n\xc3\xa3o respondeu em ") + juce::String(loadWaitMs / 1000) + " s";
    juce::Logger::writeToLog("NORD: " + choice.file.file.getFullPathName()
                             + juce::String::fromUTF8(" n\xc3\xa3o respondeu; o canal ") + juce::String(c + 1)
                             + " manteve o som");
    // The loader was never called, so the channel keeps its sound; only the failure text is added
    // before listeners are told.
    engine.channelSources().markLoadFailure(c, choice.name + ": " + why);
    engine.sendChangeMessage();
}

// Runs the loader on the calling thread, usually the message thread, which is why load first waits
// for the file elsewhere.
bool NordPickerSource::loadNow(TimbresProcessor& engine, const Choice& choice)
{
    const auto channel = choice.channel;
    const auto* f = &choice.file;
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
    engine.channelSources().markLoadFailure(channel, choice.name + ": " + why);
    engine.sendChangeMessage();
    return false;
}

// True says only that the job was handed to the loader. Neither the timed wait nor a channel's
// choice number is involved.
bool NordPickerSource::preview(TimbresProcessor& engine, int id) const
{
    const auto* f = fileFor(id);
    if (f == nullptr)
        return false;
    engine.getNordSoundLoader().postSharedStateJob(f->file, f->entryPath);
    return true;
}
