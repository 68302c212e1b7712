#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The About panel: the logo, name, version and owner of the program, with
// the privacy page, a contact chat, the diagnostic log copied to the
// clipboard, the update check and "Fechar". The owner places it, shows it
// and wires onClose and onCheckForUpdates; the update check reports back
// through showUpdateCheckFinished. Thread: message thread.
class AboutPanel : public juce::Component
{
public:
    static constexpr int defaultWidth = 428, defaultHeight = 512;

    AboutPanel();

    std::function<void()> onClose;
    std::function<void()> onCheckForUpdates;
    // Opens a web address; the default browser unless replaced (tests).
    std::function<void(const juce::URL&)> openWebPage;
    // Shows a file in the system's file manager; replaceable likewise.
    std::function<void(const juce::File&)> revealFile;

    static const char* privacyAddress();
    static const char* contactAddress();

    // The check is running: the button waits, disabled.
    void setUpdateCheckRunning(bool running);
    // The check ended without starting an installer.
    void showUpdateCheckFinished();

    // The clipboard text of "Enviar log de diagnóstico" for the current
    // logger: the log file's path and, when it exists, two line breaks and its
    // content (the file is then revealed); without a file logger a notice.
    static juce::String diagnosticLogText(juce::Logger* logger, const std::function<void(const juce::File&)>& reveal);

    // Where the buttons lie in a panel of that size.
    struct ButtonLayout
    {
        juce::Rectangle<int> privacy, contact, close, log, update;
    };
    static ButtonLayout layoutButtons(juce::Rectangle<int> local);
    static juce::Rectangle<int> updateButtonBounds(juce::Rectangle<int> local) { return layoutButtons(local).update; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getLogButton() noexcept { return logButton; }
    const juce::String& getUpdateStatus() const noexcept { return updateStatus; }
    const juce::Image& getLogo() const noexcept { return logo; }

private:
    juce::Image logo;
    juce::String versionText;
    juce::String updateStatus;
    juce::TextButton privacyButton, contactButton, closeButton, logButton, updateButton;
};
