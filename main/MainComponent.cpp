#include "main/MainComponent.h"

#include "main/GraphSlots.h"
#include "shell/NoticeBanner.h"

MainComponent::MainComponent(bool safeMode, OperationCounter* operationCounter)
    : noticeBanner(std::make_unique<NoticeBanner>())
{
    setOpaque(true);
    host = std::make_unique<AudioHost>(safeMode, operationCounter, static_cast<AudioHost::View*>(this));

    // The engine status and the notice banner (the header arrives with the pages).
    engineStatusLabel.setJustificationType(juce::Justification::centredRight);
    engineStatusLabel.setFont(juce::Font(13.0f, juce::Font::bold));
    addAndMakeVisible(engineStatusLabel);
    addChildComponent(*noticeBanner);

    // The audio input switch: opening the input may fail (a driver without
    // inputs), and then the switch goes back off.
    audioInputToggle.setButtonText(juce::String::fromUTF8("Entrada de áudio (guitarra/mic)"));
    audioInputToggle.setToggleState(host->isInputForwardingEnabled(), juce::dontSendNotification);
    audioInputToggle.onClick = [this] {
        const bool wanted = audioInputToggle.getToggleState();
        host->setInputEnabled(wanted);
        if (wanted && ! host->isInputForwardingEnabled())
            audioInputToggle.setToggleState(false, juce::dontSendNotification);
    };

    setSize(1280, 720);
}

MainComponent::~MainComponent()
{
    audioPage.reset();
    host.reset();
}

void MainComponent::setAudioPageLink(AudioPageLink link)
{
    audioPageLink = std::move(link);
    if (audioPageLink.createHeaderButton && audioMidiButton == nullptr)
    {
        audioMidiButton = audioPageLink.createHeaderButton();
        const auto text = juce::String::fromUTF8("Áudio / MIDI");
        audioMidiButton->setButtonText(text);
        audioMidiButton->setLabel(text);
        audioMidiButton->setComponentID("headerNav");
        audioMidiButton->setActiveProvider([this] { return isAudioPageOpen(); });
        audioMidiButton->onClick = [this] { toggleAudioSettings(); };
        addAndMakeVisible(*audioMidiButton);
    }
    if (audioPageLink.createDeviceStatusBar && deviceInfoBar == nullptr)
    {
        deviceInfoBar = audioPageLink.createDeviceStatusBar();
        deviceInfoBar->onClick = [this] {
            if (audioMidiButton != nullptr)
                audioMidiButton->triggerClick();
        };
        deviceInfoBar->refreshStatusText();
        addAndMakeVisible(*deviceInfoBar);
    }
    resized();
}

void MainComponent::toggleAudioSettings()
{
    if (audioPage != nullptr)
    {
        closeAudioSettings();
        return;
    }
    if (! audioPageLink.createPage)
        return;
    audioPage = audioPageLink.createPage(*this);
    audioPage->setBounds(getLocalBounds());
    addAndMakeVisible(*audioPage);
    audioPage->toFront(true);
    audioPage->grabKeyboardFocus();
    if (audioMidiButton != nullptr)
        audioMidiButton->repaint();
}

void MainComponent::closeAudioSettings()
{
    audioPage.reset();
    if (audioMidiButton != nullptr)
        audioMidiButton->repaint();
}

TimbresProcessor* MainComponent::findTimbresProcessor() const
{
    return host->getGraphSlots().firstEngine();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff15171c));
}

void MainComponent::resized()
{
    engineStatusLabel.setBounds(getLocalBounds().removeFromTop(36).removeFromRight(240).reduced(8, 6));
    // Until the header arrives: the audio button and the device bar at the top left.
    auto band = getLocalBounds().removeFromTop(36).reduced(8, 4);
    if (audioMidiButton != nullptr)
        audioMidiButton->setBounds(band.removeFromLeft(150));
    band.removeFromLeft(8);
    if (deviceInfoBar != nullptr)
        deviceInfoBar->setBounds(band.removeFromLeft(340));
    if (audioPage != nullptr)
        audioPage->setBounds(getLocalBounds());
}

void MainComponent::showNotice(const juce::String& text)
{
    juce::Logger::writeToLog("AVISO: " + text);
    const float scale = juce::jlimit(0.44f, 1.4f, juce::jmin(getHeight() / 900.0f, getWidth() / 1600.0f));
    noticeBanner->showScaledNotice(text, getLocalBounds().withTrimmedTop(42).reduced(8, 0), scale);
}

void MainComponent::showAlert(const juce::String& title, const juce::String& message)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}

void MainComponent::engineStatusChanged(const juce::String& text, bool running)
{
    engineStatusLabel.setText(text, juce::dontSendNotification);
    engineStatusLabel.setColour(juce::Label::textColourId, juce::Colour(running ? 0xff3ddc84 : 0xfff4b73b));
}
