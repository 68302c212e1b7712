#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TimbresProcessor;

// Keeps the settings page's keyboard-response combo box and the engine's
// `velcurve` / `velcustomon` parameters in step in both directions. Items 1..5 are
// the five curves, item 6 "Personalizada" (the drawn curve).
// Thread contract: constructed, used and destroyed on the message thread. The
// parameter listener may be called on any thread; off the message thread it only
// triggers an asynchronous refresh.
class KeyboardResponseBox : public juce::ComboBox::Listener,
                            public juce::AudioProcessorParameter::Listener,
                            public juce::AsyncUpdater
{
public:
    KeyboardResponseBox(TimbresProcessor& engine, juce::ComboBox& comboBox);
    ~KeyboardResponseBox() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void handleAsyncUpdate() override;

    // Fills a combo box for a page that has no engine.
    static void showNoEngine(juce::ComboBox& comboBox);

private:
    void refreshSelection();

    TimbresProcessor& engine;
    juce::ComboBox& comboBox;
};
