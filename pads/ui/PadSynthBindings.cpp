/*
 * Creates an invisible button, combo box or slider for the ids in three fixed tables and ties it
 * to the synth parameter of that id; ids the parameter set does not have are skipped. A parameter
 * change moves the control through its attachment, and the control's handler then calls the report
 * callback; an edit of the control travels the other way into the parameter. The two exclusive
 * modes add a step between the click and the report. Lookups go through one linear search by id
 * and a cast to the wanted kind.
 */
#include "pads/ui/PadSynthBindings.h"

#include "pads/PadSynthProcessor.h"

namespace
{
// Layer 1's id of a layer suffix.
juce::String layer1(const char* suffix)
{
    // The suffix "Osc1Wave" gives "padL1Osc1Wave".
    return juce::String("padL1") + suffix;
}
} // namespace

const juce::StringArray& PadSynthBindings::toggleIds()
{
    static const juce::StringArray ids { "padEngineEnabled", "padEqEnabled",     "padReverbEnabled",
                                         "padDelayEnabled",  "padChorusEnabled", "padGateEnabled",
                                         layer1("Enabled"),  "padHoldMode",      "padToggleMode" };
    return ids;
}

const std::vector<std::pair<juce::String, int>>& PadSynthBindings::choiceIds()
{
    // The number is the count of combo items, over which the attachment spreads the normalised
    // value: with 5 items, 0.25 becomes index round(0.25 * 4) = 1, the second item. A count that
    // differs from the parameter's number of steps would select the wrong items.
    static const std::vector<std::pair<juce::String, int>> ids {
        { "padMidiChannel", 17 },    { "padVelocityCurve", 4 }, { "padGroup", 4 },        { "padGateRate", 4 },
        { layer1("Osc1Wave"), 5 },   { layer1("Osc2Wave"), 5 }, { layer1("SubWave"), 3 }, { layer1("NoiseType"), 3 },
        { layer1("FilterType"), 4 }, { layer1("LfoWave"), 4 },
    };
    return ids;
}

const juce::StringArray& PadSynthBindings::sliderIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list { "padMasterDb",      "padTranspose",      "padToneLow",       "padToneMid",
                                 "padToneHigh",      "padChorusMix",      "padReverbMix",     "padDelayMix",
                                 "padDelayTime",     "padDelayFeedback",  "padMacroAmbience", "padMacroReverb",
                                 "padMacroDelay",    "padMacroMaster",    "padFadeIn",        "padFadeOut",
                                 "padUtilityAttack", "padUtilityRelease", "padGateDepth" };
        for (auto* s : { "Osc1Oct",    "Osc2Oct",  "SubOct",    "Osc2Tune",  "Osc1Level",  "Osc2Level",  "SubLevel",
                         "NoiseLevel", "Cutoff",   "Resonance", "FilterEnv", "Drive",      "Attack",     "Decay",
                         "Sustain",    "Release",  "ModAttack", "ModDecay",  "ModSustain", "ModRelease", "Pan",
                         "LfoRate",    "LfoDepth", "LfoFade",   "LfoPhase" })
            list.add(layer1(s));
        return list;
    }();
    return ids;
}

// The synth is kept by reference and the attachments listen to its parameters, so it must outlive
// this object.
PadSynthBindings::PadSynthBindings(PadSynthProcessor& s, std::function<void()> r) : synth(s), report(std::move(r))
{
    auto& params = synth.getParameterSet();
    auto reportChange = [this] {
        if (report)
            report();
    };
    for (const auto& id : toggleIds())
        if (auto* p = params.find(id))
        {
            auto button = std::make_unique<juce::ToggleButton>(id);
            // The attachment's constructor already moves the control to the parameter's value. The
            // handlers are set after it, here and in the loops below, so that construction reports
            // nothing.
            buttonAttachments.push_back(std::make_unique<juce::ButtonParameterAttachment>(*p, *button));
            // The attachment sends a click whenever the on/off state changes.
            if (id == "padHoldMode" || id == "padToggleMode")
            {
                const juce::String other = id == "padHoldMode" ? "padToggleMode" : "padHoldMode";
                // Moving the unique_ptr into `controls` changes the owner, not the button's
                // address, so this pointer stays valid in the handler.
                auto* b = button.get();
                button->onClick = [this, b, other, reportChange] {
                    if (b->getToggleState())
                        exclude(other);
                    reportChange();
                };
            }
            else
                button->onClick = reportChange;
            controls.push_back({ id, std::move(button) });
        }
    for (const auto& [id, items] : choiceIds())
        if (auto* p = params.find(id))
        {
            auto box = std::make_unique<juce::ComboBox>(id);
            // The items must exist before the attachment is made, because it works out the
            // selected index from their number.
            for (int i = 1; i <= items; ++i)
                box->addItem(juce::String(i), i);
            comboAttachments.push_back(std::make_unique<juce::ComboBoxParameterAttachment>(*p, *box));
            box->onChange = reportChange;
            controls.push_back({ id, std::move(box) });
        }
    for (const auto& id : sliderIds())
        if (auto* p = params.find(id))
        {
            auto slider = std::make_unique<juce::Slider>(id);
            sliderAttachments.push_back(std::make_unique<juce::SliderParameterAttachment>(*p, *slider));
            slider->onValueChange = reportChange;
            controls.push_back({ id, std::move(slider) });
        }
}

PadSynthBindings::~PadSynthBindings()
{
    // An attachment's destructor removes its listener from the control, so the controls must still
    // exist here.
    sliderAttachments.clear();
    comboAttachments.clear();
    buttonAttachments.clear();
}

void PadSynthBindings::exclude(const juce::String& otherId)
{
    // Switching the button silently keeps its own handler from running, which would report a
    // second time, but it also bypasses the attachment. The parameter therefore has to be written
    // separately below.
    auto* other = dynamic_cast<juce::Button*>(find(otherId));
    auto* parameter = synth.getParameterSet().find(otherId);
    if (other == nullptr || parameter == nullptr)
        return;
    // The control first, so the parameter's echo finds it already off.
    other->setToggleState(false, juce::dontSendNotification);
    if (parameter->getValue() >= 0.5f)
        parameter->setValueNotifyingHost(0.0f);
}

void PadSynthBindings::addHiddenTo(juce::Component& parent)
{
    for (auto& c : controls)
        parent.addChildComponent(*c.control);
}

juce::Component* PadSynthBindings::find(const juce::String& id) const
{
    for (auto& c : controls)
        if (c.id == id)
            return c.control.get();
    return nullptr;
}

juce::Button* PadSynthBindings::toggle(const juce::String& id) const
{
    // An id bound to another kind of control gives null here, just like an unknown id.
    return dynamic_cast<juce::Button*>(find(id));
}

juce::ComboBox* PadSynthBindings::choice(const juce::String& id) const
{
    return dynamic_cast<juce::ComboBox*>(find(id));
}

juce::Slider* PadSynthBindings::slider(const juce::String& id) const
{
    return dynamic_cast<juce::Slider*>(find(id));
}
