#pragma once

#include "shell/StandInPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Stand-in of the instrument engine's console (the instrument editor is not
// built yet): an editor page with a stage-keyboard view flag and the three
// callbacks the main window gives it. Thread: message thread.
class TimbresEditor : public juce::AudioProcessorEditor
{
public:
    explicit TimbresEditor(juce::AudioProcessor& processor) : juce::AudioProcessorEditor(processor)
    {
        setName("TimbresEditor");
        setSize(1000, 480);
    }

    void openStageView()
    {
        stageView = true;
        repaint();
        if (onStageViewChanged)
            onStageViewChanged();
    }
    void closeSubPanel() {}
    bool isStageViewVisible() const noexcept { return stageView; }
    bool isMasterViewOpen() const noexcept { return false; }
    bool canUndo() const noexcept { return false; }
    bool canRedo() const noexcept { return false; }

    std::function<void()> onOpenLibraries, onStageViewChanged;
    std::function<void(int)> onChannelEffects;

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff101015));
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(18.0f, juce::Font::bold));
        g.drawFittedText(stageView ? "Stage" : "Mesa", getLocalBounds(), juce::Justification::centred, 1);
    }

private:
    bool stageView = false;
};
