#include "main/MainComponent.h"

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

    setSize(1280, 720);
}

MainComponent::~MainComponent()
{
    host.reset();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff15171c));
}

void MainComponent::resized()
{
    engineStatusLabel.setBounds(getLocalBounds().removeFromTop(36).removeFromRight(240).reduced(8, 6));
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
