/*
 * Builds one control per row of a fixed table and points them all at the parameters of one
 * instrument channel at a time. The row index links the table, the controls and the bound
 * parameters, so the three must keep the same order and length. Construction leaves the controls
 * unbound; rebind() attaches them to a channel and can be repeated to switch. Edits reach the
 * parameters through the attachments, while the value callback is held back during a rebind. Pages
 * only change which controls are visible, not what they are bound to.
 */
#include "pads/ui/SamplePadChannelControls.h"

#include "engine/TimbresProcessor.h"
#include "midi/MidiLearnTarget.h"
#include "pads/ui/PadEditorStyles.h"

namespace
{
// Page masks: page p is tested with bit 1 << p, so pages 0, 1 and 2 match 1, 2 and 4.
constexpr int sample = 1, filter = 2, amp = 4;
using K = SamplePadChannelControls::Kind;

juce::RangedAudioParameter* findParameter(TimbresProcessor& engine, const juce::String& id)
{
    // Parameters that are not ranged are passed over, as an attachment needs a ranged one.
    for (auto* p : engine.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}
} // namespace

const std::vector<SamplePadChannelControls::Spec>& SamplePadChannelControls::table()
{
    // A row's position is the index callers pass to control() and boundParameter(), so inserting a
    // row shifts those after it. REVERB and DELAY carry two page bits and show the same control on
    // both pages. Choice rows have an empty label and are named by their grid label instead.
    static const std::vector<Spec> rows {
        { K::slider, "VOLUME", "VOLUME", sample, "vol", "", {} },
        { K::slider, "ATTACK", "ATTACK", sample, "attack", "", {} },
        { K::slider, "RELEASE", "RELEASE", sample, "release", "", {} },
        { K::slider, "LOW CUT", "HPF LEGADO", sample, "lcut", "", {} },
        { K::slider, "HIGH CUT", "LPF LEGADO", sample, "hcut", "", {} },
        { K::slider, "REVERB", "REVERB", sample | amp, "rvb", "", {} },
        { K::slider, "DELAY", "DELAY", sample | amp, "dly", "", {} },
        { K::slider, "TRANSPOSE", "TRANSPOSE", sample, "transp", "", {} },
        { K::toggle, "FILTRO ON", "FILTRO", filter, "nFilterOn", "", {} },
        { K::choice, "", "TIPO", filter, "nFilterType", "", { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" } },
        { K::slider, "CUTOFF", "CUTOFF", filter, "nFilterCut", " Hz", {} },
        { K::slider, "RES / HP", "RES / FREQ HP", filter, "nFilterRes", "", {} },
        { K::choice, "", "KEY TRACK", filter, "nFilterTrack", "", { "Off", "1/3", "2/3", "1:1" } },
        { K::choice, "", "DRIVE", filter, "nFilterDrive", "", { "Off", "Drive 1", "Drive 2", "Drive 3" } },
        { K::toggle, "BRIGHT", "BRIGHT", filter, "nFilterBright", "", {} },
        { K::toggle, "VELOCITY", "VELOCITY", filter, "nFilterVel", "", {} },
        { K::slider, "ENV AMT", "ENV AMOUNT", filter, "nFilterEnvAmt", "", {} },
        { K::slider, "FILTER ATTACK", "ENV ATTACK", filter, "nFilterEnvA", " s", {} },
        { K::slider, "FILTER DECAY", "ENV DECAY", filter, "nFilterEnvD", " s", {} },
        { K::slider, "FILTER RELEASE", "ENV RELEASE", filter, "nFilterEnvR", " s", {} },
        { K::toggle, "AMP EQ ON", "AMP EQ", amp, "nAmpEqOn", "", {} },
        { K::slider, "BASS", "BASS 100 HZ", amp, "nAmpBass", " dB", {} },
        { K::slider, "MID", "MID", amp, "nAmpMid", " dB", {} },
        { K::slider, "MID FREQ", "MID FREQ", amp, "nAmpMidHz", " Hz", {} },
        { K::slider, "TREBLE", "TREBLE 4 KHZ", amp, "nAmpTreble", " dB", {} },
        { K::slider, "COMPRESSOR", "COMPRESSOR", amp, "comp", "", {} },
    };
    return rows;
}

void styleSamplePadButton(juce::TextButton& button, juce::Colour face)
{
    button.setColour(juce::TextButton::buttonColourId, face);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffa81831));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffe0e2e6));
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}

SamplePadChannelControls::SamplePadChannelControls(juce::Component& popupParent, std::function<void()> value)
    : onValue(std::move(value))
{
    for (const auto& spec : table())
    {
        switch (spec.kind)
        {
            case Kind::slider:
            {
                auto s = std::make_unique<juce::Slider>();
                // The handler checks `rebinding` when it runs, so values loaded from a newly bound
                // channel are not passed on as edits.
                padeditorstyle::styleSampleSlider(*s, spec.label, false, &popupParent, [this] {
                    if (onValue && !rebinding)
                        onValue();
                });
                s->setTextValueSuffix(spec.suffix);
                controls.push_back(std::move(s));
                break;
            }
            case Kind::toggle:
            {
                auto b = std::make_unique<juce::TextButton>(spec.label);
                // A TextButton does not toggle by itself, and the attachment writes the toggle
                // state on a click, so without this the parameter would never switch. No handler
                // is set: these buttons and the combo boxes do not call onValue.
                b->setClickingTogglesState(true);
                styleSamplePadButton(*b);
                controls.push_back(std::move(b));
                break;
            }
            case Kind::choice:
            {
                auto c = std::make_unique<juce::ComboBox>(spec.gridLabel);
                // Item ids start at 1 because a combo box uses 0 for "nothing selected". The list
                // is filled before rebind() makes an attachment, which needs the item count: with
                // 6 items, 0.4 selects index round(0.4 * 5) = 2, "LP M".
                c->addItemList(spec.items, 1);
                padeditorstyle::styleChoiceBox(*c);
                controls.push_back(std::move(c));
                break;
            }
        }
    }
    // Sized now, so boundParameter() can be asked for a row before the first rebind().
    bound.assign(controls.size(), nullptr);
    channelOn.setClickingTogglesState(true);
    styleSamplePadButton(channelOn);
    channelOn.onClick = [this] {
        // On a click the attachment, a button listener, runs before onClick, so the parameter read
        // for the text already has the new state.
        updateChannelOnText();
        if (onValue && !rebinding)
            onValue();
    };
}

SamplePadChannelControls::~SamplePadChannelControls()
{
    // The attachments unregister from their controls when destroyed, so they go while the controls
    // still exist.
    channelOnAttachment.reset();
    comboAttachments.clear();
    buttonAttachments.clear();
    sliderAttachments.clear();
}

void SamplePadChannelControls::addTo(juce::Component& parent)
{
    for (auto& c : controls)
        parent.addAndMakeVisible(*c);
    parent.addAndMakeVisible(channelOn);
}

void SamplePadChannelControls::resetLearnTag(juce::Component& c)
{
    auto& props = c.getProperties();
    for (const auto* id : { &MidiLearnTarget::processorProperty(), &MidiLearnTarget::parameterIndexProperty(),
                            &MidiLearnTarget::slotIndexProperty(), &MidiLearnTarget::nodeIdProperty(),
                            &MidiLearnTarget::displayNameProperty() })
        props.remove(*id);
}

void SamplePadChannelControls::rebind(TimbresProcessor* engine, int channel)
{
    // The old attachments must go first: still listening, they would write the new channel's
    // values into the old channel's parameters. They and `bound` also refer to the engine's
    // parameters, so call this with null before the engine is destroyed.
    channelOnAttachment.reset();
    comboAttachments.clear();
    buttonAttachments.clear();
    sliderAttachments.clear();
    onParameter = nullptr;
    std::fill(bound.begin(), bound.end(), nullptr);
    // Tags are removed from all rows, so one that finds no parameter below does not keep naming
    // the previous channel's.
    for (auto& c : controls)
        resetLearnTag(*c);
    if (engine == nullptr)
    {
        setEnabled(false);
        return;
    }
    // This also overrides an earlier setEnabled(false) from a caller.
    setEnabled(true);
    // The controls follow the new channel's values: that is no edit to report.
    const juce::ScopedValueSetter<bool> quiet(rebinding, true);
    // For channel 3, the key "vol" becomes the id "vol3".
    const auto suffix = juce::String(channel);
    for (size_t row = 0; row < controls.size(); ++row)
    {
        const auto& spec = table()[row];
        auto* parameter = findParameter(*engine, spec.key + suffix);
        // The row stays unattached and untagged, with a null entry in `bound`; the other rows are
        // still bound.
        if (parameter == nullptr)
            continue;
        bound[row] = parameter;
        auto& c = *controls[row];
        if (auto* s = dynamic_cast<juce::Slider*>(&c))
            sliderAttachments.push_back(std::make_unique<juce::SliderParameterAttachment>(*parameter, *s));
        else if (auto* b = dynamic_cast<juce::Button*>(&c))
            buttonAttachments.push_back(std::make_unique<juce::ButtonParameterAttachment>(*parameter, *b));
        else if (auto* box = dynamic_cast<juce::ComboBox*>(&c))
            comboAttachments.push_back(std::make_unique<juce::ComboBoxParameterAttachment>(*parameter, *box));
        // Despite its name, tagSlider is called for buttons and combo boxes too. The "Canal
        // ligado" switch gets no tag here.
        MidiLearnTarget::tagSlider(c, engine, parameter, parameter->getName(64), -1, 0);
    }
    // Set before the attachment is made, because its first update can fire onClick, which reads
    // this parameter for the button text.
    onParameter = findParameter(*engine, "on" + suffix);
    if (onParameter != nullptr)
    {
        channelOnAttachment = std::make_unique<juce::ButtonParameterAttachment>(*onParameter, channelOn);
    }
    // Needed when the first update changes nothing and so sends no click: the button starts off
    // but reads "Canal ligado", and binding it to a channel that is off would leave that text.
    updateChannelOnText();
}

void SamplePadChannelControls::updateChannelOnText()
{
    // The parameter decides while one is bound; without one, the button's own state does.
    const bool on = onParameter != nullptr ? onParameter->getValue() >= 0.5f : channelOn.getToggleState();
    channelOn.setButtonText(on ? "Canal ligado" : "Canal desligado");
}

void SamplePadChannelControls::setEnabled(bool enabled)
{
    for (auto& c : controls)
        c->setEnabled(enabled);
    channelOn.setEnabled(enabled);
}

std::vector<int> SamplePadChannelControls::rowsOnPage(int page) const
{
    std::vector<int> rows;
    // An out-of-range page is clamped, here and in showPage() alike, so the two agree: -1 acts as
    // 0 and 7 as 2. Page 2 tests bit 4 and gives rows 5, 6 and 20 to 25.
    const int bit = 1 << juce::jlimit(0, 2, page);
    for (int row = 0; row < (int) table().size(); ++row)
        if ((table()[(size_t) row].pages & bit) != 0)
            rows.push_back(row);
    return rows;
}

void SamplePadChannelControls::showPage(int page)
{
    const int bit = 1 << juce::jlimit(0, 2, page);
    for (size_t row = 0; row < controls.size(); ++row)
        controls[row]->setVisible((table()[row].pages & bit) != 0);
}

int SamplePadChannelControls::boundCount() const
{
    // Counts table rows only, so the "Canal ligado" switch is not included; the result is 0 before
    // the first rebind() and after one without an engine.
    return (int) std::count_if(bound.begin(), bound.end(), [](auto* p) { return p != nullptr; });
}
