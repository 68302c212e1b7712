/*
 * Stands in for the organ behind the editor: a setter raises writes and, in most cases, appends
 * its arguments to a vector in call order. No setter changes state, so a refresh reads back what
 * the test put there, not what the editor last sent.
 */
#pragma once

// A sink that records every write and answers reads from a record the test
// sets, so editor tests see exactly what the editor sends.
#include "organ/ui/TavrelOrganParameterSink.h"

#include <utility>
#include <vector>

namespace organtest
{
struct FakeOrganSink : tavreldaw::organ::TavrelOrganParameterSink
{
    tavreldaw::organ::TavrelOrganEditorState state;
    std::vector<tavreldaw::organ::TavrelOrganPreset> presets = tavreldaw::organ::builtInOrganPresets();
    // Raised by each setter, including those that keep no arguments, so writes == 0 proves silence
    // on the whole interface.
    int writes = 0, reads = 0;
    std::vector<std::pair<int, int>> drawbars;
    std::vector<std::pair<int, float>> controls;
    std::vector<int> rotary, harmonics, scanner, qualities;
    std::vector<bool> percussion;
    std::vector<juce::String> selected;

    tavreldaw::organ::TavrelOrganEditorState getState() override
    {
        // Only state reads are counted; fetching the presets leaves reads alone.
        ++reads;
        return state;
    }
    std::vector<tavreldaw::organ::TavrelOrganPreset> getPresets() override { return presets; }
    void setDrawbar(int i, int v) override { ++writes, drawbars.emplace_back(i, v); }
    void setControlValue(int id, float v) override { ++writes, controls.emplace_back(id, v); }
    void setRotarySpeed(int s) override { ++writes, rotary.push_back(s); }
    void setPercussionEnabled(bool on) override { ++writes, percussion.push_back(on); }
    void setPercussionHarmonic(int h) override { ++writes, harmonics.push_back(h); }
    void setScannerMode(int m) override { ++writes, scanner.push_back(m); }
    // The argument is dropped here: a test can tell that a write happened, not its value.
    void setTonewheelProfile(int) override { ++writes; }
    void setAutoMix(bool) override { ++writes; }
    bool setQuality(int q) override
    {
        ++writes;
        qualities.push_back(q);
        // Reports success whatever the quality, so the editor meets no refusal in these tests.
        return true;
    }
    void setPower(bool) override { ++writes; }
    void selectPreset(const juce::String& id) override { ++writes, selected.push_back(id); }
    void setFavourite(const juce::String&, bool) override { ++writes; }
};
} // namespace organtest
