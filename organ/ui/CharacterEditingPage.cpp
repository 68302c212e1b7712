/*
 * Builds the page that groups the organ's sound-ageing and output controls, and keeps it in step
 * with the engine state. User changes go out through the sink, by the profile's callback or by the
 * groups, which were handed the same sink. State comes back through refresh(), which passes it to
 * each control. The header and content frame come from EditingPageBase, so resized() divides just
 * the content bounds.
 */
#include "organ/ui/CharacterEditingPage.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
// The accented texts go through fromUTF8 because a juce::String built from a plain char pointer
// expects ASCII.
CharacterEditingPage::CharacterEditingPage(TavrelOrganParameterSink& sink)
    : EditingPageBase(juce::String::fromUTF8("Personalidade do órgão"), "Character",
                      juce::String::fromUTF8("Do desgaste das tonewheels à resposta do amplificador.")),
      tonewheel(sink, "TONEWHEEL", "SOURCE", { { "AGE", 4 }, { "TONE", 13 }, { "TRANSFORMER", 10 } }),
      contacts(sink, "CONTACTS & LEAKAGE", "ARTICULATION",
               { { "KEY CLICK", 5 }, { "LEAKAGE", 6 }, { "CROSSTALK", 7 }, { "HUM", 8 }, { "CONTACT", 9 } }),
      amplifier(sink, "AMPLIFIER & CABINET", "OUTPUT",
                { { "DRIVE", 0 }, { "AMPLIFIER", 11 }, { "CABINET", 12 }, { "REVERB", 2 } })
{
    // The callback holds a reference to the sink itself, so the sink must outlive this page.
    profile.onChange = [&sink](int i) { sink.setTonewheelProfile(i); };
    addAndMakeVisible(profile);
    addAndMakeVisible(tonewheel);
    addAndMakeVisible(contacts);
    addAndMakeVisible(amplifier);
}

void CharacterEditingPage::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    profile.setSelectedIndex(s.tonewheelProfile, false);
    // The profile applies to families 0 and 3, the same test the drawbar pages use. The three
    // groups get the whole state without a family test here.
    setOrganAvailable(profile, s.family == 0 || s.family == 3, focusHome);
    tonewheel.refresh(s, focusHome);
    contacts.refresh(s, focusHome);
    amplifier.refresh(s, focusHome);
}

void CharacterEditingPage::resized()
{
    auto a = getContentBounds();
    const int W = getWidth();
    profile.setBounds(a.removeFromTop(juce::jmin(a.getHeight(), W < 500 ? 52 : 58)));
    a.removeFromTop(juce::jmin(a.getHeight(), 10));
    ParameterGroup* groups[3] = { &tonewheel, &contacts, &amplifier };
    const bool stacked = W < 940;
    // The 20 is two gaps of 10. A page 968 wide has 940 of content, so the first two groups get
    // 306 each and the last takes the remaining 308, including what the division dropped.
    const int e = ((stacked ? a.getHeight() : a.getWidth()) - 20) / 3;
    for (int i = 0; i < 3; ++i)
    {
        if (i == 2)
        {
            groups[i]->setBounds(a);
            break;
        }
        // With less than 20 pixels left to share, e turns negative; the limit makes that a size of
        // 0.
        groups[i]->setBounds(stacked ? a.removeFromTop(juce::jlimit(0, a.getHeight(), e))
                                     : a.removeFromLeft(juce::jlimit(0, a.getWidth(), e)));
        if (stacked)
            a.removeFromTop(juce::jmin(a.getHeight(), 10));
        else
            a.removeFromLeft(juce::jmin(a.getWidth(), 10));
    }
}
} // namespace tavreldaw::organ
