#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the About panel (its subsystem is not built yet) with the one
// entry that is: the version of this build and "Verificar atualizações",
// which runs the update gate through onCheckForUpdates; its owner reports the
// end of the check back with showUpdateCheckFinished. "Fechar", or a click
// anywhere outside the buttons, asks to close it. Thread: message thread.
class AboutPanel : public StandInPanel
{
public:
    AboutPanel();
    std::function<void()> onClose;
    std::function<void()> onCheckForUpdates;

    // The check is running: the button waits, disabled.
    void setUpdateCheckRunning(bool running);
    // The check ended without starting an installer.
    void showUpdateCheckFinished();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent&) override;

    // Where "Verificar atualizações" lies in a panel of that size.
    static juce::Rectangle<int> updateButtonBounds(juce::Rectangle<int> local);

    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const juce::String& getUpdateStatus() const noexcept { return updateStatus; }

private:
    juce::String versionText;
    juce::String updateStatus;
    juce::TextButton updateButton, closeButton;
};
