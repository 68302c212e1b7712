#pragma once

#include "library/services/HttpsJson.h"
#include "library/services/LibraryPack.h"
#include "library/services/PackInstaller.h"
#include "library/services/PublishedManifest.h"
#include "library/services/StartupCheck.h"
#include "library/ui/LibraryPackCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The state one background refresh of the catalog page shares with the page:
// the page cancels it (the open request at once) and waits for its event.
struct LibraryCatalogFetch
{
    std::mutex mutex;
    TavrelDAWServices::HttpsCancelState cancelHook; // the open network request's cancel
    bool cancelled = false;
    juce::WaitableEvent finished { true }; // manual reset: signalled when the refresh ends
};

// The "Bibliotecas" page: a full-window overlay over the main window that
// lists the packs of the published manifest and the packs installed here, one
// card each; refreshes the manifest in the background, says whether the
// catalog could be validated, filters the cards (Todas, Instaladas,
// Disponíveis), asks before large downloads and runs one pack install at a
// time with progress and cancellation. The screen stays awake while it installs.
// Thread: message thread; the refresh runs on its own thread and reaches the
// page through a posted message that checks a weak reference first; installer
// callbacks do the same.
class LibraryCatalogPanel : public juce::Component
{
public:
    LibraryCatalogPanel();
    ~LibraryCatalogPanel() override;

    std::function<void()> onClose;
    std::function<void()> onLibraryChanged;
    // Set just before the page is destroyed at exit: it waits longer for its installer and refresh.
    bool shuttingDown = false;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

    void startRefresh();
    void rebuildCards();
    void applyFilter(int newFilter);
    void showPackInfo(const TavrelDAWServices::LibraryPack& pack);
    void startInstall(const TavrelDAWServices::LibraryPack& pack);
    void onInstallProgress(float fraction, const juce::String& text);
    void onInstallFinished(bool success, const juce::String& error);
    LibraryPackCard* findCard(const juce::String& packId) const;

    // The page's answer to a refresh (message thread), also what tests hand it.
    void applyRefreshResult(const TavrelDAWServices::StartupCheck& result,
                            std::vector<TavrelDAWServices::LibraryPack> installed);

    // (badge, status line, empty-state text) for a refresh status.
    struct StatusTexts
    {
        juce::String badge, statusLine, emptyText;
    };
    static StatusTexts statusMessage(int status, bool hasInstalled);
    // The card rectangle of the page for its bounds.
    static juce::Rectangle<int> pageBounds(juce::Rectangle<int> bounds);
    // Keyboard packs never get a card.
    static bool isKeyboardPack(const TavrelDAWServices::LibraryPack& pack);
    // The peak disk use a pack's install may reach (for the question before it).
    static juce::int64 peakInstallBytes(const TavrelDAWServices::LibraryPack& pack);

    // State read by tests.
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getEmptyText() const noexcept { return emptyText; }
    const juce::String& getBadgeText() const noexcept { return badgeText; }
    bool isValidated() const noexcept { return validated; }
    bool isInstalling() const noexcept { return installer != nullptr; }
    bool isRefreshing() const;
    int getFilter() const noexcept { return filter; }
    int cardCount() const noexcept { return cards.size(); }
    LibraryPackCard* card(int index) const noexcept { return cards[index]; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::TextButton& getFilterButton(int index) noexcept { return filterButtons[juce::jlimit(0, 2, index)]; }
    juce::Label& getEmptyLabel() noexcept { return emptyLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::AlertWindow* getQuestion() const noexcept { return question.getComponent(); }

private:
    static void refreshJob(juce::WeakReference<LibraryCatalogPanel> page, std::shared_ptr<LibraryCatalogFetch> state);
    void refreshClicked();
    void closeClicked();
    void restoreScreenSaver();
    bool isCompact() const;
    // Log lines that tell a run where the page's controls are and what each card shows.
    void logLayout();
    void logCards();

    TavrelDAWServices::PublishedManifest manifest;
    std::vector<TavrelDAWServices::LibraryPack> installedPacks;
    juce::TextButton closeButton { "Fechar" };
    juce::TextButton refreshButton;
    juce::TextButton filterButtons[3];
    juce::Viewport viewport;
    juce::Component content;
    juce::Label emptyLabel;
    juce::OwnedArray<LibraryPackCard> cards;
    int filter = 0;
    juce::String statusText, emptyText;
    bool validated = false;
    juce::String badgeText;
    juce::String installingPackId;
    std::unique_ptr<TavrelDAWServices::LibraryInstaller> installer;
    std::shared_ptr<LibraryCatalogFetch> fetch;
    juce::Component::SafePointer<juce::AlertWindow> question; // the open question before a large download
    bool cancelRequested = false;
    bool hasInstalledPacks = false;
    bool screenSaverTaken = false;
    bool screenSaverWasOn = true;
    juce::String lastLayoutLine;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LibraryCatalogPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibraryCatalogPanel)
};
