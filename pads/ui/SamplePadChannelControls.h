#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;

// The 26 controls of the sample-pad page that edit one instrument channel's
// sample, stage-keyboard filter and amp/EQ parameters, plus the "Canal ligado"
// switch, with the framework attachments that bind them to the channel's
// parameters and the MIDI-learn tags that name those parameters. Rebinding
// moves every control to another channel at once.
// Thread: message thread.
class SamplePadChannelControls
{
public:
    enum class Kind
    {
        slider,
        toggle,
        choice
    };
    // One row of the control table; `pages` is a bit mask (1 Sample, 2 Filtro
    // Nord, 4 Amp e EQ) and `key` + channel is the parameter's id.
    struct Spec
    {
        Kind kind;
        const char* label;
        const char* gridLabel;
        int pages;
        const char* key;
        const char* suffix;
        juce::StringArray items;
    };
    static const std::vector<Spec>& table();
    static constexpr int numControls = 26;

    // `popupParent` shows the sliders' value popups; `onValue` runs on every
    // slider change and on a click of "Canal ligado".
    SamplePadChannelControls(juce::Component& popupParent, std::function<void()> onValue);
    ~SamplePadChannelControls();

    // Adds every control and "Canal ligado" to `parent`.
    void addTo(juce::Component& parent);
    // Drops every attachment and learn tag, then binds each control whose
    // parameter the engine has for `channel` (none without an engine).
    void rebind(TimbresProcessor* engine, int channel);
    void setEnabled(bool enabled);
    // Shows the controls of page 0, 1 or 2.
    void showPage(int page);
    // The table rows shown on a page, in table order.
    std::vector<int> rowsOnPage(int page) const;

    juce::Component& control(int row) { return *controls[(size_t) row]; }
    // The parameter row `row` is bound to, or null.
    juce::RangedAudioParameter* boundParameter(int row) const { return bound[(size_t) row]; }
    int boundCount() const;

    juce::TextButton channelOn { "Canal ligado" };

private:
    static void resetLearnTag(juce::Component& c);
    void updateChannelOnText();

    std::vector<std::unique_ptr<juce::Component>> controls; // table order
    std::vector<juce::RangedAudioParameter*> bound;
    juce::RangedAudioParameter* onParameter = nullptr;
    bool rebinding = false; // the attachments' first update is not a user's edit
    std::function<void()> onValue;
    // Declared after the controls: destroyed before them.
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> comboAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> channelOnAttachment;
};

// The look of the sample-pad page's text buttons (dark face, red when on).
void styleSamplePadButton(juce::TextButton& button, juce::Colour face = juce::Colour(0xff1b1b22));
