/*
 * Declares a page that keeps its controls as members and talks to the engine through a sink it
 * does not own. The owner calls refresh() with new state; the getters hand out references that
 * last as long as the page.
 */
#pragma once

#include "organ/ui/EditingPageBase.h"
#include "organ/ui/TavrelOrganDrawbarBank.h"
#include "organ/ui/TavrelOrganPanel.h"
#include "organ/ui/TavrelOrganParameterSink.h"
#include "organ/ui/TavrelOrganSegmentedControl.h"

namespace tavreldaw::organ
{
// The DRAWBARS page: the upper drawbars, percussion and scanner. Message thread.
class DrawbarsEditingPage : public EditingPageBase
{
public:
    explicit DrawbarsEditingPage(TavrelOrganParameterSink& sink);
    void refresh(const TavrelOrganEditorState& state, juce::Component* focusHome);
    TavrelOrganDrawbarBank& getDrawbarBank() noexcept { return bank; }
    juce::TextButton& getPercussionPower() noexcept { return power; }
    TavrelOrganSegmentedControl& getHarmonic() noexcept { return harmonic; }
    TavrelOrganSegmentedControl& getScanner() noexcept { return scanner; }
    TavrelOrganPanel& getPercussionPanel() noexcept { return percussionPanel; }
    TavrelOrganPanel& getChorusPanel() noexcept { return chorusPanel; }
    TavrelOrganPanel& getUpperPanel() noexcept { return upperPanel; }
    void resized() override;

private:
    // Held by reference and used in the control callbacks, so it must outlive the page.
    TavrelOrganParameterSink& sink;
    TavrelOrganPanel upperPanel { "UPPER MANUAL", "9 HARMONICS", true };
    TavrelOrganDrawbarBank bank;
    TavrelOrganPanel percussionPanel { "PERCUSSION", "TRANSIENT", false };
    TavrelOrganPanel chorusPanel { "CHORUS / VIBRATO", "SCANNER", false };
    // The text is a starting value; refresh() sets it to ON or OFF from the state.
    juce::TextButton power { "ON" };
    // The order matters: the callback and refresh() both tie index 0 to harmonic 2.
    TavrelOrganSegmentedControl harmonic { "Percussion harmonic", { "2ND", "3RD" } };
    // The segment index is passed to the sink as the scanner mode without translation, so OFF is
    // mode 0 and C3 is mode 6. Reordering the labels would change what each one selects.
    TavrelOrganSegmentedControl scanner { "Scanner chorus and vibrato", { "OFF", "V1", "V2", "V3", "C1", "C2", "C3" } };
};
} // namespace tavreldaw::organ
