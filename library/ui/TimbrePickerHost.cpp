/*
 * Keeps the sounds offered for an engine channel up to date, shows them in a picker over the
 * editor's page and puts the chosen one on the channel. Slow reading happens on other threads, and
 * each result returns to the message thread, where a generation number or weak reference lets a
 * stale one be dropped. Numeric ids tie the parts together: buildEntries hands them out,
 * currentIdFor finds the one for a channel's present sound, and previewFileFor and loadEntry turn
 * them back into a sound. Library ids are positions in the list held in current, so that list and
 * its entries are replaced together.
 */
#include "library/ui/TimbrePickerHost.h"
#include "platform/OutsideBytesAudio.h"
#include "platform/ChooserFolder.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundFontChannelLoads.h"
#include "engine/sources/SoundReloads.h"
#include "library/SoundCategories.h"
#include "library/SoundNames.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "plugins/PluginIdentity.h"
#include "ui/skin/TavrelDAWArtwork.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
// Id 0 means no row and id 1 the empty channel. A library timbre at position n has id 2 + n, so
// the third one has id 4; plug-in k has id 500000 + k. The ranges must not meet, because loadEntry
// picks the loader by id alone.
constexpr int libraryBaseId = 2, pluginBaseId = 500000;

// The sample a preview plays: the file whose name holds "c4" or "c3", else the middle one.
juce::File previewSample(const juce::StringArray& files)
{
    // The first match in list order wins, so a "c3" file listed before a "c4" file is the one
    // played.
    for (auto& f : files)
    {
        const auto name = juce::File(f).getFileName().toLowerCase();
        if (name.contains("c4") || name.contains("c3"))
            return juce::File(f);
    }
    // Without a match, five files give index 2 and four files also give index 2. An empty list
    // gives an empty File, which canAudition reads as nothing to play.
    return files.isEmpty() ? juce::File() : juce::File(files[files.size() / 2]);
}
} // namespace

namespace
{
// What each row to download offers (its action's text, "(x)" when it cannot
// be clicked), as the picker opens and when the catalog or a download changes
// them, so a run's log tells what a click on a row would start.
void logDownloadOffers(const TimbrePicker& p, int channel)
{
    juce::StringArray offers;
    for (const auto& r : p.getModel().rows)
        if (!r.isHeader && r.downloadable)
            offers.add(r.title + "=" + r.actionLabel + (r.actionAvailable ? "" : "(x)"));
    juce::Logger::writeToLog("PICKER_OFERTAS: canal=" + juce::String(channel + 1) + " " + offers.joinIntoString("|"));
}
} // namespace

TimbrePickerHost::TimbrePickerHost(TimbresProcessor& e, juce::Component& p)
    : soundFontFolder(SoundFontImport::soundFontFolder()), engine(e), parent(p)
{
    preferences.load();
    listSoundFonts();
    // The host listens to the engine as well, so this message also brings changeListenerCallback
    // round to check the open picker's header and current row.
    importOwner->refreshChannelStrips = [this] { engine.sendChangeMessage(); };
    importOwner->rebuildTimbreList = [this] { rescanSoundChoices(); };
    // The copy is read off the message thread; a failure shows when it ends.
    importOwner->loadIntoChannel = [this](int c, const juce::File& f) {
        // A load in flight holds only a weak reference, so it does not keep the owner alive, and a
        // failure that arrives after the owner is gone refreshes nothing.
        std::weak_ptr<SoundFontImport::Owner> owner = importOwner;
        return engine.soundFontLoads().start(c, f, 0, true, [owner](bool ok, const juce::String&) {
            if (ok)
                return;
            if (auto o = owner.lock(); o != nullptr && o->refreshChannelStrips)
                o->refreshChannelStrips();
        });
    };
    auto resolver = engine.nordLibrary().getNordLibraryResolver();
    nordSounds.pianoDisplayName = [resolver](std::uint32_t id, int type) {
        return resolver != nullptr ? resolver->getPianoDisplayName(id, type) : juce::String();
    };
    // Asked on the reading thread: the name alone, no picture is painted there.
    nordSounds.hasArtwork = [](const juce::String& name) { return TavrelDAWArtwork::hasImageForInstrumentName(name); };
    // The callback is set before the first rebuild, so the first reading already finds it in
    // place.
    nordSounds.onListChanged = [this] { nordSoundsRead(); };
    nordSounds.rebuild();
    downloads->openPicker = [this] { return picker.get(); };
    // A dialog opens over the picker while there is one, otherwise over the editor. It is asked
    // anew each time because the picker comes and goes.
    downloads->dialogParent = [this] { return picker != nullptr ? (juce::Component*) picker.get() : &parent; };
    downloads->nordPianoFilesPresent = [this] { return nordSounds.list().pianoFilesPresent; };
    downloads->onListsChanged = [this] {
        if (picker == nullptr)
            return;
        // A channel counts as occupied when it has a processor or is an organ channel; both are
        // asked because the picker must offer to empty either.
        picker->replaceEntries(buildEntries(), currentIdFor(channel),
                               engine.getChannelProcessor(channel) != nullptr || engine.isChannelOrgan(channel));
        logDownloadOffers(*picker, channel);
    };
    // A finished install: the engine scans its sounds again (the saved index is
    // out of date) and the lists follow, so the new sound is offered at once.
    downloads->onInstalled = [this] {
        engine.soundList().requestSoundListRescan(false);
        rescanSoundChoices();
    };
    engine.addChangeListener(this);
    // Starts the first build of the library rows. Until entriesBuilt receives it, current is empty
    // and the picker shows the other sources only.
    refreshLibraryEntries();
}

TimbrePickerHost::~TimbrePickerHost()
{
    // Whatever could call back into the host is stopped before its members go: engine messages
    // first, then the pending deletion of a closed picker, then the builder. A build result
    // already queued for the message thread finds its weak reference null.
    engine.removeChangeListener(this);
    cancelPendingUpdate();
    // The -1 waits without a time limit, so a build that is running finishes before the members
    // are destroyed.
    builder.removeAllJobs(true, -1);
    importOwner.reset();
    if (picker != nullptr)
        if (auto* host = picker->getParentComponent())
            host->removeChildComponent(picker.get());
}

void TimbrePickerHost::listSoundFonts()
{
    // The folder may be on a share that stops answering, and every file's first
    // bytes are read: that happens on a thread of its own, and the lists follow
    // when the result is back. Only the newest reading counts.
    const auto generation = ++listingGeneration;
    // The thread is detached and may outlive the host, so it captures copies and this weak
    // reference but never the host itself.
    juce::WeakReference<TimbrePickerHost> weak(this);
    const auto folder = soundFontFolder;
    auto read = [weak, folder, generation] {
        folder.createDirectory();
        auto listing = std::make_shared<EngineSoundChoices::SoundFontListing>(EngineSoundChoices::listSoundFonts(folder));
        // The host is looked up and the generation compared on the message thread only. If two
        // readings start as 1 and 2, the result of 1 is dropped even when it arrives last.
        juce::MessageManager::callAsync([weak, listing, generation] {
            if (auto* host = weak.get(); host != nullptr && host->listingGeneration == generation)
                host->takeSoundFontListing(std::move(*listing));
        });
    };
    // Starting a thread can throw when the system has none to give. The listing already held then
    // stays in use.
    try
    {
        std::thread(std::move(read)).detach();
    }
    catch (...)
    {
        juce::Logger::writeToLog("SF2: nao foi possivel ler a pasta de SoundFonts");
    }
}

void TimbrePickerHost::takeSoundFontListing(EngineSoundChoices::SoundFontListing listing)
{
    soundFontsListedOnce = true;
    // An unchanged listing ends here. Each opening of the picker reads the folder again, and
    // without this test each would also rebuild the rows and the strips' choosers.
    if (sources.lists(listing))
        return;
    sources.takeListing(std::move(listing));
    juce::Logger::writeToLog("SF2: pasta de SoundFonts lida: " + juce::String(sources.soundFontFiles.size()) + " arquivos");
    tellSoundChoicesChanged();
}

// The strips' choosers are told first, then an open picker gets fresh entries together with the id
// of its channel's sound, since positions and therefore ids may have moved.
void TimbrePickerHost::tellSoundChoicesChanged()
{
    if (onSoundChoicesChanged)
        onSoundChoicesChanged();
    if (picker != nullptr)
        picker->replaceEntries(buildEntries(), currentIdFor(channel),
                               engine.getChannelProcessor(channel) != nullptr || engine.isChannelOrgan(channel));
}

void TimbrePickerHost::rescanSoundChoices()
{
    // The readings started here report later through their own callbacks. The call at the end of
    // this method offers at once what is already known.
    listSoundFonts();
    nordSounds.rebuild();
    refreshLibraryEntries();
    tellSoundChoicesChanged();
}

void TimbrePickerHost::nordSoundsRead()
{
    const int count = (int) nordSounds.list().files.size();
    // Logged only when the number of files changes, so repeated readings of the same folders do
    // not fill the log.
    if (count != nordSoundsLogged)
        juce::Logger::writeToLog("NORD: seletor de timbres com " + juce::String(count) + " sons do Nord Stage 4");
    nordSoundsLogged = count;
    // Piano files coming or going change which library timbres are listed.
    if (nordSounds.list().pianoFilesPresent != listedWithNordPianos)
        current = {};
    // When current was cleared just above, the early return in refreshLibraryEntries is not taken
    // even though the engine's list is the same. The library rows are then absent until the new
    // build arrives.
    refreshLibraryEntries();
    tellSoundChoicesChanged();
}

bool TimbrePickerHost::isListedTimbre(const TimbreEntry& t, bool nordPianoFilesPresent)
{
    // A timbre without a category of its own gets one from the keywords in its name. Organs are
    // left out in every case, piano-like timbres only while stage-keyboard piano files are
    // present.
    const auto category = t.category.isNotEmpty() ? t.category : categoryFromKeywords(t.name);
    if (isOrganName(t.name, category))
        return false;
    return !(nordPianoFilesPresent && isPianoLikeTimbre(t.name, category));
}

// Runs on the builder's thread, so it works from its arguments alone and touches no host state.
// Rows come out by group in order of first appearance, then by category in the fixed order below,
// then by list position.
std::vector<TimbrePickerEntry> TimbrePickerHost::libraryEntriesFor(const std::vector<TimbreEntry>& list,
                                                                   bool nordPianoFilesPresent)
{
    // A timbre whose category is not one of these nine texts matches no pass of the loop and gets
    // no row.
    static const char* const order[] = { "PIANOS", "EP & TECLAS", "ORGAOS",         "PADS",  "AMBIENCIAS",
                                         "BELLS",  "STRINGS",     "LEADS & SYNTHS", "OUTROS" };
    auto groupOf = [](const TimbreEntry& t) { return t.path.isNotEmpty() ? t.path : juce::String("Biblioteca"); };
    // Worked out once per timbre, because the loops below go through the whole list nine times for
    // each group: three groups make 27 passes.
    std::vector<bool> listed(list.size());
    std::vector<juce::String> categories(list.size());
    juce::StringArray groups;
    for (size_t n = 0; n < list.size(); ++n)
    {
        listed[n] = isListedTimbre(list[n], nordPianoFilesPresent);
        categories[n] = list[n].category.isNotEmpty() ? list[n].category : categoryFromRawLabel(list[n].name);
        if (listed[n] && !groups.contains(groupOf(list[n])))
            groups.add(groupOf(list[n]));
    }
    std::vector<TimbrePickerEntry> entries;
    const auto dot = juce::String::fromUTF8(" \xc2\xb7 ");
    for (const auto& g : groups)
        for (const char* q : order)
            for (size_t n = 0; n < list.size(); ++n)
            {
                const auto& t = list[n];
                if (!listed[n] || categories[n] != q || groupOf(t) != g)
                    continue;
                TimbrePickerEntry e;
                // n counts the timbres left out as well, so the id leads straight back to the
                // list. If timbre 0 is hidden, timbre 1 still has id 3.
                e.id = libraryBaseId + (int) n;
                e.name = timbreDisplayName(t.name);
                e.source = g.toUpperCase();
                e.kind = timbreArtworkKind(t.name);
                e.categoryKey = q;
                e.subtitle = categoryDisplayLabel(q) + dot + g;
                // Unlike the id, this text does not depend on list position. loadEntry saves a
                // row's key among the recents, so changing its form would part saved choices from
                // their timbres.
                e.key = e.source + "|" + t.name;
                e.artworkKey = t.name;
                entries.push_back(std::move(e));
            }
    return entries;
}

bool TimbrePickerHost::entriesCurrent() const noexcept
{
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    // True only when a build has arrived, the engine's list is still the one it was made from, and
    // no newer build is under way; a buildGeneration of 0 stands for none pending.
    return current.list != nullptr && list.data() == listSeen && list.size() == listSizeSeen && buildGeneration == 0;
}

void TimbrePickerHost::refreshLibraryEntries()
{
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    // The list is recognised by its address and length, not by comparing contents, which keeps
    // this cheap enough to run on every engine change message.
    if (current.list != nullptr && list.data() == listSeen && list.size() == listSizeSeen)
        return;
    listSeen = list.data();
    listSizeSeen = list.size();
    // The worker reads its own copy, so the engine may change its list meanwhile. The same copy
    // later becomes current.list, against which the library ids are resolved.
    auto copy = std::make_shared<const TimbreList>(list);
    // Raising the number makes any earlier build stale: its result no longer matches and is
    // dropped on the message thread.
    const auto generation = ++buildGeneration;
    const bool nordPianos = listedWithNordPianos = nordSounds.list().pianoFilesPresent;
    juce::WeakReference<TimbrePickerHost> weak(this);
    builder.addJob([copy, generation, weak, nordPianos] {
        Built built { copy,
                      std::make_shared<const std::vector<TimbrePickerEntry>>(libraryEntriesFor(*copy, nordPianos)) };
        juce::MessageManager::callAsync([weak, generation, built]() mutable {
            auto* host = weak.get();
            if (host == nullptr || generation != host->buildGeneration)
                return;
            host->buildGeneration = 0;
            host->entriesBuilt(std::move(built));
        });
    });
}

void TimbrePickerHost::entriesBuilt(Built built)
{
    // List and entries arrive as one value. Replacing only one of them would make ids point at the
    // wrong timbres.
    current = std::move(built);
    // Which library sounds the picker lists now, so a run's log tells when a new one arrived.
    juce::StringArray names;
    // At most the first 24 names go into the log line; the count before them is the full number.
    for (const auto& e : *current.entries)
        if (names.size() < 24)
            names.add(e.name);
    juce::Logger::writeToLog("PICKER_LIBRARY: " + juce::String((int) current.entries->size())
                             + " timbres: " + names.joinIntoString("|"));
    // The strips' choosers list the library timbres too.
    if (onSoundChoicesChanged)
        onSoundChoicesChanged();
    if (picker != nullptr)
        picker->replaceEntries(buildEntries(), currentIdFor(channel), engine.getChannelProcessor(channel) != nullptr);
}

std::vector<TimbrePickerEntry> TimbrePickerHost::buildEntries() const
{
    // The order of the sound list: the empty channel, the stage-keyboard
    // pianos, the organ engine, the other stage-keyboard files with their
    // import, the SoundFonts with theirs, the instrument plug-ins, then the
    // library timbres.
    std::vector<TimbrePickerEntry> entries;
    TimbrePickerEntry empty;
    empty.id = 1;
    empty.name = "Canal vazio / remover instrumento";
    empty.source = "CANAL";
    empty.kind = timbreArtworkKind("vazio");
    entries.push_back(std::move(empty));
    const auto& nord = nordSounds.list();
    entries.insert(entries.end(), nord.pianoEntries.begin(), nord.pianoEntries.end());
    for (auto& e : EngineSoundChoices::organEntries())
        entries.push_back(std::move(e));
    entries.insert(entries.end(), nord.otherEntries.begin(), nord.otherEntries.end());
    for (auto& e : sources.soundFontEntries())
        entries.push_back(std::move(e));
    const auto plugins = instrumentPlugins ? instrumentPlugins() : juce::Array<juce::PluginDescription>();
    const auto dot = juce::String::fromUTF8(" \xc2\xb7 ");
    for (int k = 0; k < plugins.size(); ++k)
    {
        const auto& d = plugins.getReference(k);
        TimbrePickerEntry e;
        // The id is the position in the array returned by this very call, so it holds only while
        // the plug-in list keeps its order.
        e.id = pluginBaseId + k;
        e.name = describePluginForStrip(d, plugins);
        e.source = "PLUGINS / KONTAKT";
        e.kind = d.name.toLowerCase().contains("kontakt") ? 10 : 11;
        e.categoryKey = "PLUGINS";
        e.subtitle = d.pluginFormatName.trim();
        if (d.manufacturerName.trim().isNotEmpty())
            e.subtitle += dot + d.manufacturerName.trim();
        if (e.subtitle.isEmpty())
            e.subtitle = "Plugin externo";
        entries.push_back(std::move(e));
    }
    if (current.entries != nullptr)
        entries.insert(entries.end(), current.entries->begin(), current.entries->end());
    // Called last, with the rows of all the other sources already in the vector it receives.
    downloads->buildDownloadableTimbres(entries);
    return entries;
}

int TimbrePickerHost::currentIdFor(int c) const
{
    // The checks below run from the most specific to the least: active program, organ, empty
    // channel, stage-keyboard layer, SoundFont, library timbre. The first that applies decides,
    // and 0 means that no row is current.
    c = juce::jlimit(0, TimbresProcessor::numTimbreChannels - 1, c);
    // A stage-keyboard program's primary channel stands for the program's file.
    const auto& session = engine.stageSession();
    if (const auto& record = session.record();
        session.isActive() && record.channelMask != 0 && record.carrierChannel == c)
    {
        // Without a container path in the record, file and entry both come from the channel
        // itself. The entry is cut at the first "#", so "Bank/Grand#2" is looked up as
        // "Bank/Grand".
        const auto path = record.containerPath.isNotEmpty() ? record.containerPath : engine.channelSources().getChannelSoundPath(c);
        const auto entry = record.containerPath.isNotEmpty()
                               ? record.baseSubpath
                               : engine.channelSources().getChannelNordSubpath(c).upToFirstOccurrenceOf("#", false, false);
        return nordSounds.list().idFor(path, entry);
    }
    // The organ family is clamped to the known models, so the id always falls on one of them.
    if (engine.isChannelOrgan(c))
        return EngineSoundChoices::organBaseId
               + juce::jlimit(0, EngineSoundChoices::organModelCount - 1, engine.getChannelOrganFamily(c));
    juce::String name, library, fontPath;
    bool soundFont = false;
    {
        auto& sourcesTable = engine.channelSources();
        // The fields are copied under the lock and used after it is released, so the lookups below
        // never run while it is held.
        std::lock_guard<std::mutex> lock(sourcesTable.soundLock());
        const auto& src = sourcesTable[(size_t) c];
        name = src.soundName;
        library = src.libraryName;
        soundFont = src.soundFontEnabled;
        fontPath = src.soundFontPath;
    }
    if (name.isEmpty())
        return 0;
    if (engine.hasNordLayerBound(c))
        return nordSounds.currentIdFor(engine, c);
    if (soundFont)
        return sources.soundFontId(fontPath);
    if (current.list == nullptr)
        return 0;
    // With no library name stored, the first timbre of the same name counts; otherwise its path
    // must match too. The id comes from current.list rather than the engine's live list, so it
    // agrees with the rows on show.
    const auto& list = *current.list;
    // A timbre the list leaves out selects nothing.
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n].name == name && (library.isEmpty() || list[n].path == library))
            return isListedTimbre(list[n]) ? libraryBaseId + (int) n : 0;
    return 0;
}

juce::Component& TimbrePickerHost::pickerParentFor(juce::Component& editor)
{
    // The picker covers the page the editor sits on, not only the editor: it goes
    // into the window's content child that holds the editor (the editor itself
    // when it is that child or the window's content).
    if (auto* window = editor.findParentComponentOfClass<juce::ResizableWindow>())
    {
        auto* content = window->getContentComponent();
        auto* c = &editor;
        // With window, content, page and editor nested in that order, the climb stops at the page,
        // whose parent is the content. If the editor is itself the content, its parent is the
        // window and it is returned unchanged.
        while (c->getParentComponent() != nullptr && c->getParentComponent() != content
               && c->getParentComponent() != window)
            c = c->getParentComponent();
        return *c;
    }
    // No window: the outermost ancestor's child on the editor's path.
    auto* c = &editor;
    // With root, A and editor nested, this ends at A, because A's parent has no parent of its own.
    // An editor without a parent returns itself.
    while (c->getParentComponent() != nullptr && c->getParentComponent()->getParentComponent() != nullptr)
        c = c->getParentComponent();
    return *c;
}

void TimbrePickerHost::openTimbrePicker(int c, int filterIndex)
{
    c = juce::jlimit(0, TimbresProcessor::numTimbreChannels - 1, c);
    // A picker already open for this channel is kept, with its search and selection, and only the
    // filter below may change. Another channel gets a new picker.
    if (picker == nullptr || channel != c)
    {
        closeTimbrePicker();
        // Stage-keyboard files copied into their folders while the program
        // runs, and SoundFonts copied into theirs, join the open picker when
        // their folders have been read (never here: a share may not answer).
        nordSounds.rebuildIfFoldersChanged();
        listSoundFonts();
        downloads->requestTimbreCatalog();
        // Set before the entries are built and the callbacks wired, because loading, refreshing
        // and logging all act on this member.
        channel = c;
        const int current = currentIdFor(c);
        auto entries = buildEntries();
        // The category of the current sound picks the filter the picker opens with, unless the
        // caller asked for one. It stays empty when no entry has the current id.
        juce::String family;
        for (auto& e : entries)
            if (e.id == current)
                family = e.categoryKey;
        picker =
            std::make_unique<TimbrePicker>(std::move(entries), current, preferences.favourites, preferences.recents,
                                           engine.getChannelProcessor(c) != nullptr || engine.isChannelOrgan(c));
        picker->channelLabel = "Canal " + juce::String(c + 1);
        picker->currentName = engine.getChannelSoundName(c);
        wireCallbacks(*picker);
        if (const int f = TimbrePickerModel::filterForCategory(family); f >= 0 && filterIndex < 0)
            picker->selectFilter(f);
        auto& host = pickerParentFor(parent);
        // The picker is never smaller than 640 by 520: a page of 500 by 400 still gets 640 by 520,
        // and the excess lies outside the page.
        picker->setBounds(0, 0, juce::jmax(640, host.getWidth()), juce::jmax(520, host.getHeight()));
        host.addAndMakeVisible(*picker);
        picker->toFront(true);
        picker->updateDetailButtons();
        logPickerLayout(*picker);
        // The list takes the keys once the picker is on screen (typing there goes
        // on in the search box), with the current sound's row in view.
        juce::Component::SafePointer<TimbrePicker> opened(picker.get());
        // The picker may be closed and deleted before this runs, hence the safe pointer instead of
        // a captured reference.
        juce::MessageManager::callAsync([opened] {
            if (opened == nullptr)
                return;
            auto& list = opened->getListBox();
            list.grabKeyboardFocus();
            if (const int row = list.getSelectedRow(); row >= 0)
                list.scrollToEnsureRowIsOnscreen(row);
        });
    }
    if (filterIndex >= 0)
        picker->selectFilter(filterIndex);
}

void TimbrePickerHost::logPickerLayout(TimbrePicker& p) const
{
    // Where the picker's controls are on screen, so a run's log tells where a
    // player's clicks land.
    auto rect = [](juce::Rectangle<int> r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + ","
               + juce::String(r.getHeight());
    };
    juce::StringArray filters;
    // Ten buttons, matching the indices 0 to 9 that selectFilter takes; a change in their number
    // must be made here too.
    for (int i = 0; i < 10; ++i)
        filters.add(rect(p.getFilterButton(i).getBounds()));
    const auto origin = p.localPointToGlobal(juce::Point<int>());
    juce::Logger::writeToLog("PICKER_LAYOUT: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                             + " canal=" + juce::String(channel + 1) + " filtros=" + filters.joinIntoString(";")
                             + " lista=" + rect(p.getListBox().getBounds()) + " busca="
                             + rect(p.getSearchBox().getBounds()) + " carregar=" + rect(p.getLoadButton().getBounds())
                             + " painel=" + rect(p.panelBounds()));
    // Its first rows, headings included, so a run's log tells what a player sees first.
    juce::StringArray rows;
    for (const auto& r : p.getModel().rows)
        if (rows.size() < 8)
            rows.add(r.isHeader ? "# " + r.title : r.title);
    juce::Logger::writeToLog("PICKER_ROWS: canal=" + juce::String(channel + 1) + " " + rows.joinIntoString("|"));
    logDownloadOffers(p, channel);
}

void TimbrePickerHost::closeTimbrePicker()
{
    // Closing twice is harmless, and openTimbrePicker relies on that by calling this whether or
    // not a picker is open.
    if (picker == nullptr)
        return;
    engine.getTimbreAudition().cancel();
    if (auto* host = picker->getParentComponent())
        host->removeChildComponent(picker.get());
    // The close may come from one of the picker's own buttons: it is deleted after
    // that callback has returned.
    closing = std::move(picker);
    // The picker has already left the screen and the member is null, so other methods treat it as
    // closed at once. Only the deletion waits for handleAsyncUpdate.
    triggerAsyncUpdate();
}

void TimbrePickerHost::handleAsyncUpdate()
{
    closing.reset();
}

void TimbrePickerHost::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshLibraryEntries();
    // The channel's sound can change under an open picker (an imported
    // SoundFont loads on it): the header and the current row follow.
    if (picker == nullptr)
        return;
    if (const auto name = engine.getChannelSoundName(channel); name != picker->currentName)
    {
        picker->currentName = name;
        picker->repaint();
    }
    // Many engine changes leave this channel's sound alone. Rebuilding only when the id differs
    // spares the open picker those.
    if (const int current = currentIdFor(channel); current != picker->getModel().currentId)
        picker->replaceEntries(buildEntries(), current,
                               engine.getChannelProcessor(channel) != nullptr || engine.isChannelOrgan(channel));
}

juce::File TimbrePickerHost::previewFileFor(int id) const
{
    const int n = id - libraryBaseId;
    // With ten timbres the valid ids are 2 to 11. Ids of other sources, such as 500000 for the
    // first plug-in, fall outside the list and give an empty File.
    if (current.list == nullptr || id < libraryBaseId || n >= (int) current.list->size())
        return {};
    return previewSample((*current.list)[(size_t) n].files);
}

void TimbrePickerHost::wireCallbacks(TimbrePicker& p)
{
    p.loadEntry = [this](int id) { loadEntry(id); };
    p.downloadEntry = [this](const juce::String& target) { downloads->showTimbreDownloadDialog(target); };
    p.closePicker = [this] {
        closeTimbrePicker();
        return true;
    };
    p.favouriteChanged = [this](const juce::String& key, bool added) {
        preferences.setFavourite(key, added);
        preferences.save();
    };
    p.kindColour = timbreKindColour;
    p.drawGlyph = [](juce::Graphics& g, juce::Rectangle<float> r, int kind) {
        drawTimbreGlyph(g, r, kind, timbreKindColour(kind));
    };
    if (drawArtwork)
        p.drawArtwork = drawArtwork;
    else
        p.drawArtwork = [](juce::Graphics& g, juce::Rectangle<float> r, int kind, const juce::String& name) {
            const auto& image = TavrelDAWArtwork::imageForInstrumentName(name);
            // The picture is used only in areas at least 30 wide and when the name has one;
            // smaller areas and names without a picture get the vector glyph.
            if (r.getWidth() >= 30 && image.isValid())
                g.drawImage(image, r, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
            else
                drawTimbreGlyph(g, r, kind, timbreKindColour(kind));
        };
    // Answered from the library scan's own listing (it lists readable regular
    // files only): asking the disk here, for every row painted, would hold the
    // window on a share that stops answering. A file gone since then fails in
    // the preview's own reading, which says so.
    p.canAudition = [this](int id) { return NordPickerSource::owns(id) || previewFileFor(id) != juce::File(); };
    p.setAuditionVolume = [this](float dB) {
        // A NaN would pass through the clamp below unchanged, since every comparison with it is
        // false, and would reach the audio level. It is replaced by -24 dB, a gain of about 0.063.
        if (std::isnan(dB))
            dB = -24.0f;
        // The range of -48 to -12 dB gives gains of about 0.004 to 0.25.
        previewGain = juce::Decibels::decibelsToGain(juce::jlimit(-48.0f, -12.0f, dB));
        engine.getTimbreAudition().state().level = previewGain;
    };
    p.startAudition = [this](int id) {
        // Stage-keyboard sounds are tried first; true means the preview was taken on there and no
        // sample file is needed.
        if (nordSounds.preview(engine, id))
            return;
        // The file is resolved here, on the message thread, because it depends on current. The
        // posted job captures only the file, not the host.
        const auto file = previewFileFor(id);
        engine.getTimbreAudition().post([file](juce::AudioBuffer<float>& buffer, double& rate, const std::function<bool()>&) {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto reader = tavrel::outside::createAudioReader(formats, file);
            if (reader == nullptr || reader->sampleRate <= 0)
                return false;
            // At most five seconds are read: 220500 frames at 44100 Hz, or the whole file when it
            // is shorter.
            const auto frames =
                (int) std::min<juce::int64>(reader->lengthInSamples, (juce::int64)(reader->sampleRate * 5.0));
            // The buffer always has two channels; a mono file is copied into both by the read
            // below.
            buffer.setSize(2, frames);
            reader->read(&buffer, 0, frames, 0, true, true);
            rate = reader->sampleRate;
            return true;
        });
    };
    p.stopAudition = [this] {
        // The status is read before stop, which may change it. The result tells the caller whether
        // there was a preview to stop.
        const auto status = engine.getTimbreAudition().state().status.load();
        engine.getTimbreAudition().stop();
        return status == TimbreAudition::rendering || status == TimbreAudition::ready;
    };
    p.isAuditionBusy = [this] {
        const auto status = engine.getTimbreAudition().state().status.load();
        // Ready alone is not enough, because the status can still say so when nothing is sounding;
        // the playing flag decides.
        return status == TimbreAudition::rendering
               || (status == TimbreAudition::ready && engine.getTimbreAudition().state().playing);
    };
    p.auditionStatusText = [this] {
        switch (engine.getTimbreAudition().state().status.load())
        {
            case TimbreAudition::rendering: return juce::String("Preparando amostra...");
            case TimbreAudition::ready: return juce::String::fromUTF8("Ouvindo amostra \xc2\xb7 at\xc3\xa9 5 s");
            case TimbreAudition::failed:
                return juce::String::fromUTF8("N\xc3\xa3o foi poss\xc3\xadvel ler esta amostra");
            default: return juce::String::fromUTF8("Pr\xc3\xa9via da amostra \xc2\xb7 volume independente");
        }
    };
}

void TimbrePickerHost::launchSoundFontImport(int c)
{
    c = juce::jlimit(0, TimbresProcessor::numTimbreChannels - 1, c);
    // The chooser is a member because it must live as long as its asynchronous dialog; a local one
    // would be destroyed as soon as this method returned.
    chooser = std::make_unique<juce::FileChooser>(
        "Importar SoundFont (.sf2)", tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory),
        "*.sf2;*.SF2");
    juce::WeakReference<TimbrePickerHost> weak(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [weak, c](const juce::FileChooser& fc) {
                             // The channel was fixed when the dialog opened, so the file goes
                             // there even if the picker has moved on. Cancelling gives an empty
                             // File, which is passed on as well.
                             if (weak != nullptr)
                                 weak->importSoundFont(c, fc.getResult());
                         });
}

void TimbrePickerHost::loadEntry(int id)
{
    engine.getTimbreAudition().cancel();
    if (id >= 800000)
        return;
    // Returns without closing the picker, so it stays behind the file dialog and can show the new
    // sound when the lists follow.
    if (id == soundFontImportId)
        return launchSoundFontImport(channel);
    // Emptying a channel, headings and import rows are not recorded as recent choices. This needs
    // the picker's rows, so it comes before the picker is closed.
    if (id != 1 && picker != nullptr)
        for (auto& r : picker->getModel().rows)
            if (r.id == id && !r.isHeader && !r.importAction)
            {
                preferences.noteChosen(r.key);
                preferences.save();
                break;
            }
    const int c = channel;
    if (NordPickerSource::owns(id))
        nordSounds.load(engine, c, id);
    else if (id == 1 || EngineSoundChoices::isOrganId(id) || EngineSoundChoices::isSoundFontId(id)
             || id == NordPickerSource::importId || (id >= pluginBaseId && id < 800000))
    {
        // When the owner has set applyChoice, it handles all these ids. The branches after it act
        // on the engine directly for emptying, organs and SoundFonts.
        if (applyChoice)
            applyChoice(c, id);
        else if (id == 1)
            engine.channelLifecycle().clearChannel(c);
        else if (EngineSoundChoices::isOrganId(id))
            engine.loadOrganIntoChannel(c, id - EngineSoundChoices::organBaseId, nullptr, true);
        else if (const auto file = sources.soundFontFor(id); file != juce::File())
            engine.soundFontLoads().start(c, file, 0, true, [e = &engine, c, name = file.getFileNameWithoutExtension()](
                                                                bool ok, const juce::String&) {
                // Runs when the load ends, possibly after the host is gone, which is why it
                // captured the engine, the channel and the name rather than the host.
                if (!ok)
                    e->channelSources().markLoadFailure(c, name);
            });
    }
    else if (current.list != nullptr && id >= libraryBaseId && id - libraryBaseId < (int) current.list->size())
        engine.getTimbreLoader().startTimbreLoadWorker(c, (*current.list)[(size_t) (id - libraryBaseId)], true);
    // Loads may still be running when the picker closes; they do not depend on it.
    closeTimbrePicker();
}

void TimbrePickerHost::importSoundFont(int c, const juce::File& chosen)
{
    // This object lasts only for the call. What the import needs later has to come from
    // importOwner, whose callbacks the constructor set.
    SoundFontImport(importOwner, c, soundFontFolder).onSoundFontChosen(chosen);
}
