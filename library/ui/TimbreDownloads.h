#pragma once

#include "library/DownloadableTimbres.h"
#include "library/services/PackInstaller.h"
#include "library/services/TimbreCatalog.h"
#include "library/services/TimbreInstaller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

class TimbrePicker;

// The timbre picker's downloads: the rows of catalog timbres and whole packs
// it offers, the question before a large download, one installer thread per
// running download (single timbres and packs), the progress and failure
// shown on the rows, the log lines, and the lists refreshed after a finished
// install so the new sound is offered without a restart.
// Thread: message thread; installer and catalog callbacks arrive there and
// check a weak reference first.
class TimbreDownloads
{
public:
    TimbreDownloads();
    ~TimbreDownloads();

    // What the opener provides: the open picker (or none), the component a
    // question is shown over, and what happens once an install succeeded or
    // the catalog arrived (the lists are rebuilt and handed to the picker).
    std::function<TimbrePicker*()> openPicker;
    std::function<juce::Component*()> dialogParent;
    std::function<void()> onInstalled;
    std::function<void()> onListsChanged;
    std::function<bool()> nordPianoFilesPresent;

    // Fetches the timbre catalog in the background unless one is held or a fetch runs.
    void requestTimbreCatalog();
    // Appends the download rows (ids from 800000) to entries and keeps their targets and packs.
    void buildDownloadableTimbres(std::vector<TimbrePickerEntry>& entries);
    // The picker's download button.
    void showTimbreDownloadDialog(const juce::String& key);
    void startTimbreInstall(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& key);
    void startPackInstall(const TavrelDAWServices::LibraryPack& pack, const juce::String& key);
    void logTimbreDownloadStart(const juce::String& key, const juce::String& text);
    void onTimbreDownloadProgress(const juce::String& key, float fraction, const juce::String& text);
    void onTimbreDownloadFinished(const juce::String& key, const juce::Result& result);
    // Pushes the running downloads' states and the last failure into the open picker.
    void refreshDownloadProgress();

    // Test seams: the catalog as if fetched, and the state.
    void setCatalog(TavrelDAWTimbreCatalog::TimbreCatalog catalog);
    bool isActive(const juce::String& key) const { return active.count(key) != 0; }
    const juce::StringArray& getTargets() const noexcept { return lists.targets; }
    const std::vector<TavrelDAWServices::LibraryPack>& getOfferedPacks() const noexcept { return lists.offeredPacks; }
    const juce::String& getLastFailure() const noexcept { return lastFailureText; }
    juce::AlertWindow* getQuestion() const noexcept { return question.getComponent(); }

private:
    // False for a pack or a timbre refused for its own contents: retrying brings the same bytes.
    bool retryPossible(const juce::String& key) const;
    void ask(const juce::String& title, const juce::String& message, std::function<void()> onConfirm);

    struct Progress
    {
        float fraction = 0.0f;
        juce::String text;
    };

    TavrelDAWTimbreCatalog::TimbreCatalog catalog;
    bool catalogHeld = false;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<TavrelDAWTimbreCatalog::RemoteFetch> catalogFetch;
    juce::StringArray importedSampleNames;
    bool importedNamesLoaded = false;
    downloadabletimbres::Lists lists;

    std::set<juce::String> active;
    std::map<juce::String, Progress> progress;
    std::map<juce::String, std::unique_ptr<TavrelDAWServices::LibraryInstaller>> packInstallers;
    std::map<juce::String, std::unique_ptr<TavrelDAWTimbreCatalog::Installer>> timbreInstallers;
    juce::String lastFailedKey, lastFailureText;
    juce::Component::SafePointer<juce::AlertWindow> question;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbreDownloads)
    JUCE_DECLARE_NON_COPYABLE(TimbreDownloads)
};
