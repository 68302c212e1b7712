#pragma once

#include "organ/ui/LivePageLayout.h"
#include "organ/ui/TavrelOrganEditorLayout.h"
#include "organ/ui/TavrelOrganParameterSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tavreldaw::organ
{
class HeaderComponent;
class LivePageComponent;
class PresetsEditingPage;
class DrawbarsEditingPage;
class CharacterEditingPage;
class RotaryEditingPage;
class WorshipEditingPage;

// The organ editor as one component: header, six pages, navigation bar and
// status line, laid out in five modes from a portrait strip to a wide screen.
// It knows only the sink, reads it ten times a second and writes it from its
// controls. Message thread only.
class TavrelOrganEditor : public juce::Component, private juce::Timer
{
public:
    explicit TavrelOrganEditor(TavrelOrganParameterSink& sink);
    ~TavrelOrganEditor() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void stopUpdates() { stopTimer(); }
    bool isUpdating() const { return isTimerRunning(); }
    void setHeaderTrailingInset(int pixels);
    TavrelOrganEditorLayout getLayout() const;

    int getCurrentPage() const;
    void showPage(int page);
    LivePageLayout getLivePageLayout() const;
    juce::Rectangle<int> getPageButtonBounds(int index) const;
    juce::Rectangle<int> getDrawbarBounds(int index) const;

    // The parts, for the overlay and for inspection.
    HeaderComponent& getHeader();
    LivePageComponent& getLivePage();
    PresetsEditingPage& getPresetsPage();
    DrawbarsEditingPage& getDrawbarsPage();
    CharacterEditingPage& getCharacterPage();
    RotaryEditingPage& getRotaryPage();
    WorshipEditingPage& getWorshipPage();
    juce::TextButton& getPageButton(int index);
    juce::Label& getStatusLabel();
    juce::Viewport& getViewport();
    void refreshNow();

    class Impl;

private:
    void timerCallback() override;
    std::unique_ptr<Impl> impl;
};
} // namespace tavreldaw::organ
