#pragma once

#include "midi/MidiLearnHostInterface.h"
#include "vst3/PluginShell.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TavrelDAWPluginInstrument;
class TimbresEditor;
class NordLookAndFeel;

// The process-wide dark skin of the plug-in's windows with the framework's
// Portuguese texts; the last share resets the default look.
class DefaultLook
{
public:
    static std::shared_ptr<DefaultLook> acquire();
    ~DefaultLook();

private:
    DefaultLook();
    std::unique_ptr<NordLookAndFeel> look;
};

// The plug-in's window content: the engine's editor under a top bar, a welcome
// card while the instrument is empty and a shield that picks MIDI-learn targets.
// It is the learn host for every control inside it.
// Thread contract: message thread.
class TavrelDAWPluginEditor : public juce::AudioProcessorEditor,
                              public TavrelDAWMidiLearnTarget::Host,
                              public juce::Timer
{
public:
    static constexpr int minWidth = 960, minHeight = 622, maxWidth = 3840, maxHeight = 2160;

    explicit TavrelDAWPluginEditor(TavrelDAWPluginInstrument& instrument);
    ~TavrelDAWPluginEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    bool isLearnActive() override;
    void setLearnActive(bool active) override;
    bool learnParameter(juce::AudioProcessor* processor, int parameterIndex, const juce::String& name) override;
    bool learnAction(int kind, int argument, const juce::String& name) override;
    int getLearnResultSerial() override;
    juce::String getLearnResultText() override;

    void timerCallback() override;

    // What the top bar and the welcome card call.
    void toggleMap();
    void clearMap();
    void openStage();
    void chooseTimbre();
    bool onLearnTargetPicked(juce::Component& component);
    void refreshWelcomeCard();

    TimbresEditor& getEngineEditor() noexcept { return *engineEditor; }
    TavrelDAWPluginShell::TopBar& getTopBar() noexcept { return topBar; }
    TavrelDAWPluginShell::WelcomeCard& getWelcomeCard() noexcept { return welcomeCard; }
    TavrelDAWPluginShell::LearnShield& getShield() noexcept { return *shield; }
    const juce::String& getStatusText() const noexcept { return statusText; }

private:
    TavrelDAWPluginInstrument& processor;
    std::shared_ptr<DefaultLook> look;
    juce::TooltipWindow tooltips { this, 650 };
    std::unique_ptr<TimbresEditor> engineEditor;
    std::unique_ptr<TavrelDAWPluginShell::LearnShield> shield;
    TavrelDAWPluginShell::TopBar topBar;
    TavrelDAWPluginShell::WelcomeCard welcomeCard;
    bool welcomeDismissed = false;
    juce::String statusText;
    int lastSeenLearnSerial = 0;
    juce::uint32 statusResetTime = 0;
};
