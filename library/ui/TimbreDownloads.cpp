/*
 * Turns the download rows of a timbre list into running installs and reports back on the same
 * rows. A row's key ties everything together: "timbre:" plus a catalog id for a single timbre, the
 * bare pack id for a pack. A button press goes through the checks and perhaps a question to an
 * installer thread, whose callbacks feed the progress map and finally the finish handler. Pack
 * lookups read the result of the last list build, so the rows have to be built before a pack can
 * be chosen. Rows are replaced at each rebuild, which is why progress and the last failure are
 * kept here and laid over the new ones.
 */
#include "library/ui/TimbreDownloads.h"

#include "library/InstalledPacks.h"
#include "library/LibraryServices.h"
#include "library/services/RefusedPacks.h"
#include "library/ui/TimbrePicker.h"

namespace
{
// The literals passed here hold UTF-8 bytes above 127, which the plain juce::String constructor
// does not accept from a char pointer.
juce::String dlUtf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TimbreDownloads::TimbreDownloads() = default;

TimbreDownloads::~TimbreDownloads()
{
    // The fetch shares this flag, so it stays readable for a fetch that is still running after
    // this object is gone.
    alive->store(false);
    // The download stops at the cancel; it is given 2 s to let go of the
    // stream before the editor goes (its shared state outlives us if not).
    if (catalogFetch != nullptr && !catalogFetch->cancelAndWait(2000))
        juce::Logger::writeToLog("TIMBRE-CATALOG: a busca nao parou em 2 s ao fechar o editor");
    // Closes with 0, the same result as the cancel button, so the confirm action does not run. The
    // box deletes itself.
    if (question != nullptr)
        question->exitModalState(0);
    // The installers cancel and wait for their threads as they go.
    for (auto& [key, installer] : packInstallers)
        if (installer != nullptr)
            installer->cancel();
    // Every pack has been told to cancel before the first one is destroyed, so their threads wind
    // down together instead of one after the other.
    packInstallers.clear();
    timbreInstallers.clear();
}

void TimbreDownloads::setCatalog(TavrelDAWTimbreCatalog::TimbreCatalog c)
{
    catalog = std::move(c);
    // Read from the member because c has been moved from. A catalog that is not ok is stored but
    // does not count as held, so a later request may still fetch.
    catalogHeld = catalog.ok;
}

void TimbreDownloads::requestTimbreCatalog()
{
    // A catalog loaded from the cache counts as held too, and then no fetch starts. A fetch that
    // ended without a catalog does not block the next attempt.
    if (catalogHeld || (catalogFetch != nullptr && !catalogFetch->done))
        return;
    catalogFetch = std::make_shared<TavrelDAWTimbreCatalog::RemoteFetch>();
    // The result can arrive after this object is destroyed; the weak reference is then null and
    // the catalog is dropped.
    juce::WeakReference<TimbreDownloads> weak(this);
    TavrelDAWTimbreCatalog::launchTimbreCatalogFetch(alive, catalogFetch,
                                                     [weak](TavrelDAWTimbreCatalog::TimbreCatalog fetched) {
                                                         auto* self = weak.get();
                                                         if (self == nullptr)
                                                             return;
                                                         if (!fetched.ok)
                                                         {
                                                             // The catalog held before stays.
                                                             juce::Logger::writeToLog("TIMBRE-CATALOG: falha " + fetched.error);
                                                             return;
                                                         }
                                                         // Logged before the move below, which empties the
                                                         // instrument list.
                                                         juce::Logger::writeToLog(
                                                             "TIMBRE-CATALOG: " + juce::String((int) fetched.instruments.size())
                                                             + " instrumentos");
                                                         self->setCatalog(std::move(fetched));
                                                         if (self->onListsChanged)
                                                             self->onListsChanged();
                                                     });
}

void TimbreDownloads::buildDownloadableTimbres(std::vector<TimbrePickerEntry>& entries)
{
    const bool fetching = catalogFetch != nullptr && !catalogFetch->done;
    // The cache on disk is read only when nothing is held and no fetch is running. During a fetch
    // without a held catalog the rows are built without one, and the fetch's callback has them
    // rebuilt.
    if (!catalogHeld && !fetching)
        setCatalog(downloadabletimbres::loadCachedTimbreCatalog());
    if (!importedNamesLoaded)
    {
        // Kept between builds; a finished install clears the flag so that the names are read again
        // here.
        importedSampleNames = downloadabletimbres::loadImportedSampleNames();
        importedNamesLoaded = true;
    }
    downloadabletimbres::Sources sources;
    sources.catalog = catalogHeld ? &catalog : nullptr;
    sources.importedSampleNames = importedSampleNames;
    // With no handler set the files count as absent.
    sources.nordPianoFilesPresent = nordPianoFilesPresent && nordPianoFilesPresent();
    sources.manifest = TavrelDAWServices::loadCachedManifest();
    // Starts from an empty result so that nothing of the previous build remains. The packs filled
    // in here are the ones that retryPossible and the download button search.
    lists = {};
    downloadabletimbres::build(sources, lists);
    // Rows of running downloads keep their progress, the last failure its text
    // while another attempt may still succeed; a refused download keeps the
    // row's own refusal, which tells the player it will not be offered again.
    for (auto& row : lists.entries)
    {
        // A running download wins over an earlier failure of the same key, and its row offers no
        // action until it ends.
        if (auto it = progress.find(row.downloadTarget); it != progress.end())
        {
            row.progress = it->second.fraction;
            row.actionLabel = it->second.text;
            row.actionAvailable = false;
        }
        else if (row.downloadTarget == lastFailedKey && lastFailureText.isNotEmpty() && retryPossible(lastFailedKey))
        {
            row.actionLabel = lastFailureText;
            row.actionAvailable = true;
        }
    }
    // Copied rather than moved: the lists stay here as the state of this build.
    entries.insert(entries.end(), lists.entries.begin(), lists.entries.end());
}

void TimbreDownloads::refreshDownloadProgress()
{
    auto* picker = openPicker ? openPicker() : nullptr;
    if (picker == nullptr)
        return;
    for (const auto& [key, p] : progress)
        picker->setEntryDownloadState(key, p.fraction, p.text, false);
    // The failure is shown only while the same key is not running again. The fraction -1 goes with
    // the states in which no download runs.
    if (lastFailedKey.isNotEmpty() && progress.count(lastFailedKey) == 0)
        picker->setEntryDownloadState(lastFailedKey, -1.0f, lastFailureText, retryPossible(lastFailedKey));
}

bool TimbreDownloads::retryPossible(const juce::String& key) const
{
    // For "timbre:abc" the id searched in the catalog is "abc"; a key without the prefix is
    // compared whole with the pack ids. A key found in neither place counts as retryable, since no
    // refusal is known for it.
    if (key.startsWith("timbre:"))
    {
        const auto id = key.fromFirstOccurrenceOf("timbre:", false, false);
        for (const auto& e : catalog.instruments)
            if (e.id == id)
                return !TavrelDAWServices::refusedtimbres::isRefused(e);
        return true;
    }
    for (const auto& p : lists.offeredPacks)
        if (p.id == key)
            return !TavrelDAWServices::refusedpacks::isRefused(p);
    return true;
}

// Returns at once; the answer arrives later through the modal callback. Return confirms with 1 and
// Escape cancels with 0, and onConfirm is skipped if this object has gone meanwhile.
void TimbreDownloads::ask(const juce::String& title, const juce::String& message, std::function<void()> onConfirm)
{
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon,
                                      dialogParent ? dialogParent() : nullptr);
    box->addButton("Baixar agora", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("Cancelar", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // A safe pointer, because the box is deleted when it is dismissed and this then reads as null.
    question = box;
    juce::WeakReference<TimbreDownloads> weak(this);
    box->enterModalState(true, juce::ModalCallbackFunction::create([weak, onConfirm](int result) {
                             if (result != 0 && weak != nullptr)
                                 onConfirm();
                         }),
                         true);
}

void TimbreDownloads::showTimbreDownloadDialog(const juce::String& key)
{
    // Covers downloads already started. A question still open does not mark its key as active.
    if (active.count(key) != 0)
        return;
    using TavrelDAWServices::formatByteSize;
    juce::WeakReference<TimbreDownloads> weak(this);
    if (key.startsWith("timbre:"))
    {
        const auto id = key.fromFirstOccurrenceOf("timbre:", false, false);
        const TavrelDAWTimbreCatalog::TimbreCatalogEntry* found = nullptr;
        if (catalogHeld)
            for (const auto& e : catalog.instruments)
                if (e.id == id)
                {
                    found = &e;
                    break;
                }
        if (found == nullptr || found->id.isEmpty() || !found->ready || !found->included || !found->hasValidDownload())
        {
            if (auto* picker = openPicker ? openPicker() : nullptr)
                picker->setEntryDownloadState(key, -1.0f, dlUtf8("Indispon\xc3\xadvel"), false);
            return;
        }
        // A copy, because found points into the catalog, which a fetch may replace while the
        // question is open.
        const auto entry = *found;
        // A timbre refused earlier stops here with its reason on the row, before any question is
        // asked.
        if (const auto refusal = TavrelDAWServices::refusedtimbres::reasonFor(entry); refusal.isNotEmpty())
        {
            if (auto* picker = openPicker ? openPicker() : nullptr)
                picker->setEntryDownloadState(key, -1.0f, "Falhou: " + refusal, false);
            return;
        }
        if (!downloadabletimbres::asksBeforeDownload(false, entry.download_bytes))
            return startTimbreInstall(entry, key);
        ask("Baixar " + entry.name + "?",
            "Timbre individual\n\nDownload: " + formatByteSize(entry.download_bytes) + "\nSamples: "
                + juce::String(entry.file_count) + "\n\nPrefira Wi-Fi. Depois ele aparece na lista para tocar.",
            [weak, entry, key] {
                if (weak != nullptr)
                    weak->startTimbreInstall(entry, key);
            });
        return;
    }
    const TavrelDAWServices::LibraryPack* found = nullptr;
    for (const auto& p : lists.offeredPacks)
        if (p.id == key)
        {
            found = &p;
            break;
        }
    if (found == nullptr || !found->hasValidDownload() || !found->included)
        return;
    // Copied for the same reason as the timbre entry: a rebuild replaces the offered packs while
    // the question waits.
    const auto pack = *found;
    if (!downloadabletimbres::asksBeforeDownload(true, pack.download_bytes))
        return startPackInstall(pack, key);
    ask("Baixar " + pack.name + "?",
        dlUtf8("Pack completo (v\xc3\xa1rios timbres).\n\nDownload: ") + formatByteSize(pack.download_bytes)
            + "\nPrefira Wi-Fi e mantenha o app aberto.",
        [weak, pack, key] {
            if (weak != nullptr)
                weak->startPackInstall(pack, key);
        });
}

void TimbreDownloads::startTimbreInstall(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry,
                                         const juce::String& key)
{
    // Catches a second confirmation for a key whose installer already exists; the rows are only
    // brought up to date.
    if (timbreInstallers.count(key) != 0)
        return refreshDownloadProgress();
    // Comes before the thread starts, because progress reports for a key without a progress entry
    // are dropped.
    logTimbreDownloadStart(key, "Iniciando...");
    juce::WeakReference<TimbreDownloads> weak(this);
    auto installer = std::make_unique<TavrelDAWTimbreCatalog::Installer>(
        entry,
        [weak, key](float fraction, const juce::String& text) {
            if (weak != nullptr)
                weak->onTimbreDownloadProgress(key, fraction, text);
        },
        [weak, key](juce::Result result) {
            if (weak == nullptr)
                return;
            // The installer's thread has ended its work: it is deleted after this callback.
            if (auto it = weak->timbreInstallers.find(key); it != weak->timbreInstallers.end())
            {
                // Taken out of the map at once, so the key is free for a new attempt from the
                // finish handler on.
                auto done = std::move(it->second);
                weak->timbreInstallers.erase(it);
                // This callback was handed to the installer, so destroying the installer here
                // could destroy the captured key still used below. The shared pointer makes the
                // lambda copyable, as std::function requires.
                juce::MessageManager::callAsync(
                    [doomed = std::shared_ptr<TavrelDAWTimbreCatalog::Installer>(std::move(done))] {});
            }
            weak->onTimbreDownloadFinished(key, result);
        });
    auto* started = installer.get();
    // Stored before the thread starts, so that the finish callback finds the installer under its
    // key.
    timbreInstallers[key] = std::move(installer);
    if (!started->startThread(juce::Thread::Priority::normal))
    {
        // No finish callback comes from a thread that never started, so the failure is reported by
        // hand; that also clears the active mark and the progress entry.
        timbreInstallers.erase(key);
        onTimbreDownloadFinished(key,
                                 juce::Result::fail(dlUtf8("N\xc3\xa3o foi poss\xc3\xadvel iniciar o instalador")));
    }
}

// Follows the same order as the single timbre: mark as running, store the installer, then start
// the thread.
void TimbreDownloads::startPackInstall(const TavrelDAWServices::LibraryPack& pack, const juce::String& key)
{
    if (packInstallers.count(key) != 0)
        return;
    logTimbreDownloadStart(key, "Iniciando...");
    juce::WeakReference<TimbreDownloads> weak(this);
    auto installer = std::make_unique<TavrelDAWServices::LibraryInstaller>(
        pack,
        [weak, key](float fraction, const juce::String& text) {
            if (weak != nullptr)
                weak->onTimbreDownloadProgress(key, fraction, text);
        },
        [weak, key](bool ok, const juce::String& error) {
            if (weak == nullptr)
                return;
            if (auto it = weak->packInstallers.find(key); it != weak->packInstallers.end())
            {
                auto done = std::move(it->second);
                weak->packInstallers.erase(it);
                juce::MessageManager::callAsync(
                    [doomed = std::shared_ptr<TavrelDAWServices::LibraryInstaller>(std::move(done))] {});
            }
            // The pack installer reports a flag and a text, turned into a Result so that both
            // kinds of download share one finish handler.
            weak->onTimbreDownloadFinished(key, ok ? juce::Result::ok() : juce::Result::fail(error));
        });
    auto* started = installer.get();
    packInstallers[key] = std::move(installer);
    if (!started->startThread(juce::Thread::Priority::normal))
    {
        packInstallers.erase(key);
        onTimbreDownloadFinished(key,
                                 juce::Result::fail(dlUtf8("N\xc3\xa3o foi poss\xc3\xadvel iniciar o instalador")));
    }
}

void TimbreDownloads::logTimbreDownloadStart(const juce::String& key, const juce::String& text)
{
    active.insert(key);
    progress[key] = { 0.0f, text };
    refreshDownloadProgress();
    juce::Logger::writeToLog("TIMBRE-DOWNLOAD: iniciado id=" + key);
}

void TimbreDownloads::onTimbreDownloadProgress(const juce::String& key, float fraction, const juce::String& text)
{
    auto it = progress.find(key);
    // A report that comes after the finish handler has removed the entry is ignored, so it cannot
    // bring a finished row back to running.
    if (it == progress.end())
        return;
    // A fraction of 1.2 is stored as 1.0 and -0.5 as 0.0; the text is made from the value as
    // reported.
    it->second.fraction = juce::jlimit(0.0f, 1.0f, fraction);
    it->second.text = downloadabletimbres::progressText(fraction, text);
    if (auto* picker = openPicker ? openPicker() : nullptr)
        picker->setEntryDownloadState(key, it->second.fraction, it->second.text, false);
}

void TimbreDownloads::onTimbreDownloadFinished(const juce::String& key, const juce::Result& result)
{
    // Both are cleared before the handlers below run, so a rebuild they trigger does not show this
    // download as still running.
    active.erase(key);
    progress.erase(key);
    if (result.wasOk())
    {
        juce::Logger::writeToLog("TIMBRE-DOWNLOAD: concluido id=" + key);
        // Only a success of the failed key itself clears the failure; another download's success
        // leaves it on its row.
        if (lastFailedKey == key)
            lastFailedKey.clear(), lastFailureText.clear();
        // The new files decide whether a catalog timbre still counts as missing.
        importedNamesLoaded = false;
        if (onInstalled)
            onInstalled();
        return;
    }
    const auto reason = result.getErrorMessage().trim();
    // Only the newest failure is remembered. It is set before the lists are rebuilt, so the
    // rebuilt row can already carry its text.
    lastFailedKey = key;
    lastFailureText = "Falhou: " + reason;
    juce::Logger::writeToLog("TIMBRE-DOWNLOAD: falhou id=" + key + " motivo=" + reason);
    if (onListsChanged)
        onListsChanged();
    // Sent after the rebuild, which may have replaced the row, and the retry question is then
    // answered from the new lists.
    if (auto* picker = openPicker ? openPicker() : nullptr)
        picker->setEntryDownloadState(key, -1.0f, lastFailureText, retryPossible(key));
}
