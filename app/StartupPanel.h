#pragma once

#include "library/LibraryServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The card of the startup window: the start-up check, the first-run offer of
// one starter pack (download with progress, cancel and retry, or open without
// downloading) and the short "ready" view before the main window.
// Thread: message thread only; installer callbacks and delayed calls reach it
// through safe pointers and do nothing once it is gone.
class StartupPanel : public juce::Component
{
public:
    enum View
    {
        checking = 0,
        firstRun = 4,
        installing = 5,
        ready = 6
    };

    explicit StartupPanel(juce::Image logo = {});
    ~StartupPanel() override;

    std::function<void()> onContinue;
    std::function<void()> onRetry;

    void showChecking();
    void showFirstRunChoice(const TavrelDAWServices::LibraryPack* pack, bool serviceReachable);
    void showReady();
    void startLibraryInstall();
    void handleInstallFinished(bool success, const juce::String& error);
    void setInstallProgress(float fraction, const juce::String& text);
    void cancelInstall();
    void openWithoutDownload();
    void retryCheck();

    // The first pack of the list that passes the first rule it can (see the .cpp).
    static const TavrelDAWServices::LibraryPack*
    pickStarterPack(const std::vector<TavrelDAWServices::LibraryPack>& packs);
    static bool isLightweightPack(const juce::String& id);
    // "Services/starter-choice-completed" in the data folder.
    static juce::File starterChoiceMarker();
    static void writeStarterChoiceMarker();

    int getView() const noexcept { return view; }
    juce::String getHeadline() const { return headline; }
    juce::String getTitle() const { return title; }
    juce::String getStatus() const { return status; }
    juce::String getDetail() const { return detail; }
    float getProgress() const noexcept { return progress; }
    juce::TextButton& getPrimaryButton() noexcept { return primary; }
    juce::TextButton& getSecondaryButton() noexcept { return secondary; }

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    struct Layout
    {
        int mx, my, px, py, cw, ch;
    };
    Layout computeLayout() const;
    void setTexts(int newView, const juce::String& h, const juce::String& t, const juce::String& s,
                  const juce::String& d, float p);
    void restoreScreenSaver();
    // Shows a button with its text, enabled, calling one of this panel's actions.
    void offerButton(juce::TextButton& button, const juce::String& text, void (StartupPanel::*action)());

    int view = checking;
    juce::Image logo;
    juce::TextButton primary, secondary;
    juce::String headline, title, status, detail;
    float progress = -1.0f;
    std::unique_ptr<TavrelDAWServices::LibraryPack> starterPack;
    std::unique_ptr<TavrelDAWServices::LibraryInstaller> installer;
    bool cancelling = false;
    bool screenSaverHandled = false, screenSaverWasEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StartupPanel)
};
