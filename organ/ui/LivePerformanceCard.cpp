/*
 * Builds one live page card around a kind that is fixed at construction. The constructor creates
 * only the child controls that kind needs, update copies the editor state into them, and resized
 * places them. Each of the three runs its own switch on the kind and dereferences the pointers the
 * constructor filled, so a new or changed kind has to be handled alike in all of them. Gestures
 * leave through the sink, and the displayed state comes back through update, which sets the
 * controls without notifying so that a refresh is not sent out again as a gesture.
 */
#include "organ/ui/LivePerformanceCard.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// Indexed by card kind, so the order must match LiveCardKind.
const char* const kTitles[numLiveCards] = { "PERCUSSION", "CHORUS / VIBRATO", "DRIVE", "ROTARY",
                                            "EXPRESSION", "WORSHIP BLEND",    "REVERB" };
// The scanner segments OFF, V1, C2, C3 and the modes they write.
constexpr int kScannerModes[4] = { 0, 1, 5, 6 };

// Rounds to the nearest whole percent instead of truncating: 0.456 gives 45.6 and shows as "46%".
juce::String percent(float v)
{
    return juce::String((int) std::lround(v * 100.0f)) + "%";
}
} // namespace

// An out-of-range kind is clamped before it indexes kTitles, so 9 becomes reverbCard (6). The
// panel's title reads the member kind, which works because kind is declared before panel and is
// therefore initialised first.
LivePerformanceCard::LivePerformanceCard(int k, TavrelOrganParameterSink& s)
    : kind(juce::jlimit(0, numLiveCards - 1, k)), sink(s), panel(kTitles[kind], {}, false)
{
    addAndMakeVisible(panel);
    // controlId is the slot in the state's controls array that update reads back for the same
    // kind: 0 drive, 1 expression, 2 reverb, 3 worship blend. Both places must use the same
    // number.
    auto makeSlider = [this](const char* name, bool linear, int controlId) {
        slider = std::make_unique<TavrelOrganParameterSlider>(name, linear, "%");
        slider->onValueChange = [this, controlId] { sink.setControlValue(controlId, slider->getNormalised()); };
        addAndMakeVisible(*slider);
    };
    switch (kind)
    {
        case percussionCard:
            toggle = std::make_unique<juce::TextButton>("ON");
            toggle->setTitle("Percussion power");
            toggle->setDescription("Enable or disable harmonic percussion");
            toggle->setTooltip("Percussion on or off");
            // The button must not flip itself on a click: the handler negates the state update
            // last set, and a flip beforehand would make it send the old value.
            toggle->setClickingTogglesState(false);
            // Sends the opposite of what it shows; what it shows comes from the refresh.
            toggle->onClick = [this] { sink.setPercussionEnabled(!toggle->getToggleState()); };
            addAndMakeVisible(*toggle);
            selector = std::make_unique<TavrelOrganSegmentedControl>("Percussion harmonic",
                                                                     juce::StringArray { "2ND", "3RD" });
            // Segment 0 sends harmonic 2 and any other segment sends 3; update maps them back the
            // same way.
            selector->onChange = [this](int i) { sink.setPercussionHarmonic(i == 0 ? 2 : 3); };
            break;
        case chorusVibratoCard:
            selector = std::make_unique<TavrelOrganSegmentedControl>("Scanner chorus and vibrato",
                                                                     juce::StringArray { "OFF", "V1", "C2", "C3" });
            // The clamp keeps the index inside the four-entry mode table.
            selector->onChange = [this](int i) { sink.setScannerMode(kScannerModes[juce::jlimit(0, 3, i)]); };
            break;
        case driveCard: makeSlider("Drive", false, 0); break;
        case rotaryCard:
            selector = std::make_unique<TavrelOrganSegmentedControl>(
                "Rotary speed", juce::StringArray { "STOP", "SLOW", "FAST", "BRAKE" });
            selector->onChange = [this](int i) { sink.setRotarySpeed(i); };
            break;
        case expressionCard: makeSlider("Expression", true, 1); break;
        case worshipBlendCard:
            makeSlider("Worship Intensity", true, 3);
            layers = std::make_unique<TavrelOrganWorshipLayers>();
            addAndMakeVisible(*layers);
            break;
        default: makeSlider("Reverb", false, 2); break;
    }
    if (selector != nullptr)
        addAndMakeVisible(*selector);
}

// The rotary card is available for every family, reverb only for family 3, and the rest for
// families 0 and 3. Family 1, for example, leaves only the rotary card.
bool LivePerformanceCard::isAvailable(int k, int family) noexcept
{
    if (k == rotaryCard)
        return true;
    if (k == reverbCard)
        return family == 3;
    return family == 0 || family == 3;
}

// Any harmonic other than 2 reads as "3rd", which agrees with the segment update selects.
juce::String LivePerformanceCard::percussionText(bool enabled, int harmonic)
{
    if (!enabled)
        return "Off";
    return harmonic == 2 ? "2nd" : "3rd";
}

void LivePerformanceCard::update(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    setOrganAvailable(*this, isAvailable(kind, s.family), focusHome);
    // Compares before writing, so a refresh that changes nothing leaves the button alone.
    auto setToggle = [this](bool on, const juce::String& text) {
        if (toggle->getToggleState() != on)
            toggle->setToggleState(on, juce::dontSendNotification);
        if (toggle->getButtonText() != text)
            toggle->setButtonText(text);
    };
    juce::String text;
    switch (kind)
    {
        case percussionCard:
            setToggle(s.percussionEnabled, s.percussionEnabled ? "ON" : "OFF");
            selector->setSelectedIndex(s.percussionHarmonic == 2 ? 0 : 1, false);
            text = percussionText(s.percussionEnabled, s.percussionHarmonic);
            break;
        case chorusVibratoCard:
        {
            const int m = s.scannerMode;
            // There are more modes than segments, so ranges share one: 1 and 2 show V1, 3 to 5
            // show C2, and above 5 shows C3. The modes the segments send (0, 1, 5, 6) each map
            // back to their own segment.
            selector->setSelectedIndex(m == 0 ? 0 : m <= 2 ? 1 : m <= 5 ? 2 : 3, false);
            text = m != 0 ? "Scanner active" : "Scanner off";
            break;
        }
        case driveCard:
            slider->setNormalised(s.controls[0], juce::dontSendNotification);
            text = s.controls[0] < 0.35f ? "Warm valve" : "Driven amp";
            break;
        case rotaryCard:
        {
            static const char* const names[4] = { "Stop", "Slow", "Fast", "Brake" };
            // A speed outside 1 to 3 falls back to 0, which shows "Stop" and keeps the names
            // lookup in bounds.
            const int r = s.rotarySpeed >= 1 && s.rotarySpeed <= 3 ? s.rotarySpeed : 0;
            selector->setSelectedIndex(r, false);
            text = names[r];
            break;
        }
        case expressionCard:
            slider->setNormalised(s.controls[1], juce::dontSendNotification);
            text = percent(s.controls[1]);
            break;
        case worshipBlendCard:
            slider->setNormalised(s.controls[3], juce::dontSendNotification);
            // The layers display and the slider follow the same control value, so they must be set
            // together.
            layers->setIntensity(s.controls[3]);
            text = percent(s.controls[3]);
            break;
        default:
            slider->setNormalised(s.controls[2], juce::dontSendNotification);
            text = s.controls[2] < 0.4f ? "Chapel" : "Wide space";
            break;
    }
    // The subtitle also serves as the card's value text, returned by getValueText.
    panel.setSubtitle(text);
}

void LivePerformanceCard::resized()
{
    // The panel is sized first because the content area is then read from it. It sits at the
    // card's origin, so its content bounds can be used for the card's own children.
    panel.setBounds(getLocalBounds());
    auto area = panel.getContentBounds();
    switch (kind)
    {
        case percussionCard:
            // The toggle takes a third of the width up to 58 pixels: 150 gives 50, 240 gives 58.
            // The selector gets what is left after a gap of up to 5.
            toggle->setBounds(area.removeFromLeft(juce::jmin(area.getWidth() / 3, 58)));
            area.removeFromLeft(juce::jmin(area.getWidth(), 5));
            selector->setBounds(area);
            break;
        case chorusVibratoCard:
        case rotaryCard: selector->setBounds(area); break;
        case worshipBlendCard:
            // The layers take a third of the height up to 30 pixels. A 60 pixel area gives them
            // 20, then a gap of 4, and leaves 36 for the slider.
            layers->setBounds(area.removeFromBottom(juce::jmin(area.getHeight() / 3, 30)));
            area.removeFromBottom(juce::jmin(area.getHeight(), 4));
            slider->setBounds(area);
            break;
        case driveCard:
        case reverbCard:
            // A card under 90 pixels high switches to the linear slider over the full area; a
            // taller one centres the other style in a box of at most 96 by 96.
            slider->setLinear(getHeight() < 90);
            if (slider->isLinear())
                slider->setBounds(area);
            else
                slider->setBounds(
                    area.withSizeKeepingCentre(juce::jmin(area.getWidth(), 96), juce::jmin(area.getHeight(), 96)));
            break;
        default: slider->setBounds(area); break;
    }
}
} // namespace tavreldaw::organ
