#include "shell/AboutPanel.h"

#include "platform/Utf8Text.h"

using tavrel::text::utf8;

namespace
{
juce::String runningVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return "--";
}
} // namespace

AboutPanel::AboutPanel() : StandInPanel(utf8("Sobre o TavrelDAW"))
{
    versionText = utf8("Versão ") + runningVersion();
    updateButton.setButtonText(utf8("Verificar atualizações"));
    updateButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2d35));
    updateButton.onClick = [this] {
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
    closeButton.setButtonText("Fechar");
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(updateButton);
    addAndMakeVisible(closeButton);
    setSize(520, 360);
}

void AboutPanel::setUpdateCheckRunning(bool running)
{
    updateButton.setEnabled(!running);
    updateButton.setButtonText(running ? utf8("Verificando atualizações...") : utf8("Verificar atualizações"));
    if (running)
        updateStatus.clear();
    repaint();
}

void AboutPanel::showUpdateCheckFinished()
{
    setUpdateCheckRunning(false);
    updateStatus = utf8("Nenhuma atualização foi instalada; o TavrelDAW segue na versão ") + runningVersion() + ".";
    repaint();
}

void AboutPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff14141a));
    g.setColour(juce::Colour(0xff2b2b36));
    g.drawRect(getLocalBounds(), 1);
    auto area = getLocalBounds().reduced(24);
    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(juce::Font(22.0f, juce::Font::bold));
    g.drawText(caption, area.removeFromTop(40), juce::Justification::centred);
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(juce::Font(13.0f));
    g.drawText(versionText, area.removeFromTop(24), juce::Justification::centred);
    if (updateStatus.isNotEmpty())
        g.drawFittedText(updateStatus, updateButton.getBounds().translated(0, 48).withHeight(40),
                         juce::Justification::centred, 2);
}

juce::Rectangle<int> AboutPanel::updateButtonBounds(juce::Rectangle<int> local)
{
    return local.reduced(42, 24).withTrimmedBottom(38).withTrimmedTop(110).removeFromTop(40).withSizeKeepingCentre(300,
                                                                                                                   40);
}

void AboutPanel::resized()
{
    auto area = getLocalBounds().reduced(42, 24);
    closeButton.setBounds(area.removeFromBottom(38).withSizeKeepingCentre(160, 38));
    updateButton.setBounds(updateButtonBounds(getLocalBounds()));
}

void AboutPanel::mouseUp(const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}
