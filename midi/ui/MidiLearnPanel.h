#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The status card at the top of the main window while learn mode is open: the
// two steps of learning ("PASSO 1" pick a control on screen, "PASSO 2" move or
// play it on the keyboard), then each learned mapping with its channel,
// controller or note, value and whether it was saved. Wide cards also show
// whether a MIDI keyboard is connected and how many mappings exist. A passive
// view: clicks pass through it and its owner sets every value.
// Thread: message thread only.
class MidiLearnPanel : public juce::Component
{
public:
    // Below this height the card is one compact line.
    static constexpr int fullFormMinHeight = 42;
    // From this width on the device card and the counter are shown.
    static constexpr int wideMinWidth = 560;

    MidiLearnPanel();

    void setStatus(int kind, const juce::String& title, const juce::String& detail, const juce::String& hint);
    void showPickStep();
    void showMoveControlStep(const juce::String& controlName);
    void showPlayNoteStep(const juce::String& targetName);
    void showAttention(const juce::String& detail, const juce::String& hint);
    // value: 0..127, negative for none.
    void showSignal(const juce::String& targetName, const juce::String& deviceName, int channel, int number,
                    bool isNote, bool saved, int value);

    // The keyboard line and the count, refreshed by the owner's timer; repaints
    // only when a value changed, and then answers true.
    bool setDeviceState(const juce::String& deviceName, bool connected, int mappingCount);
    bool setMappingCount(int count);

    int getKind() const noexcept { return kind; }
    const juce::String& getStatusTitle() const noexcept { return title; }
    const juce::String& getStatusDetail() const noexcept { return detail; }
    const juce::String& getStatusHint() const noexcept { return hint; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    bool isConnected() const noexcept { return connected; }
    int getMappingCount() const noexcept { return mappingCount; }

    static juce::Colour accentFor(int kind);
    // The counter's unit: "MAPA" for one, else "MAPAS".
    static juce::String countUnit(int count) { return count == 1 ? "MAPA" : "MAPAS"; }

    // Where the parts of the card go for a given size (also read by tests).
    struct Geometry
    {
        bool compact = false, wide = false;
        juce::Rectangle<int> compactTitle, compactDetail;
        juce::Rectangle<int> deviceCard, textArea, badge, detailLine, hintLine, counter;
    };
    static Geometry geometryFor(juce::Rectangle<int> bounds);

    void paint(juce::Graphics& g) override;

private:
    void paintDeviceCard(juce::Graphics& g, juce::Rectangle<int> card) const;
    void paintCounter(juce::Graphics& g, juce::Rectangle<int> counter) const;

    int kind = 0;
    juce::String title, detail, hint;
    juce::String deviceName;
    int mappingCount = 0;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnPanel)
};
