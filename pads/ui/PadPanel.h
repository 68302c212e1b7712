#pragma once

#include "pads/ui/PadToneMapping.h"
#include "pads/ui/PadToneMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PadProcessor;

// The floating panel the player drives the continuous pad from: twelve key
// cells start the pad in the song's key, "Parar" silences it, two knobs set
// its volume and cut-off, "Editar" turns the cells into configuration buttons
// (a menu per tone), and the cells follow their MIDI notes, controller pads
// and computer keys. Drawn by its own paint code; only the buttons and knobs
// are framework widgets. Works without a pad (null processor): nothing plays.
// Thread: message thread only. The pad's keys and gain are atomics of the
// processor, read by its audio and loader threads; the panel writes them and
// wakes the loader.
class PadPanel : public juce::Component, private juce::Timer
{
public:
    explicit PadPanel(PadProcessor* processor);
    ~PadPanel() override;

    // Each is called only when set.
    std::function<void()> onClose;
    std::function<void(int tone)> onLearnKey;         // learn on; -1 = the stop key
    std::function<void(int tone)> onRequestToneLearn; // the tone menu asks to learn while learn is off
    std::function<void()> onPadSourceChanged;
    std::function<void()> onSettingsChanged;
    std::function<void(int tone, bool latched)> onToneLatchChanged;

    // The main component's placement keeps the spot the player dragged the panel to.
    bool userMoved = false;

    // After any change of the pad from outside the panel (MIDI, scenes, maps, chain restore).
    void refreshFromProcessor();
    void syncSlidersFromProcessor();
    void setMidiLearnActive(bool on);
    // The twelve tones' note mappings and the stop key's.
    void setStopKeyText(const std::array<PadToneMapping, 12>& mappings, const PadToneMapping& stopKey);
    // Lets the player pick a stage-keyboard pad file; `done` gets whether it loaded.
    void importNordPad(std::function<void(bool)> done);
    // Loads the picked file as the pad; a file from outside the stage-keyboard
    // folder adds its folder to the player's stage-keyboard folders, where a
    // saved pad is looked for again after a restart. True when it loaded; a
    // file that exists but gives no pad is logged with the reader's reason and
    // refused with a box ("Importar Pad Nord") that says why in Portuguese.
    bool completeNordPadImport(const juce::File& file);

    // Controller pad and pedal mappings per tone (written by the main component, then repaint).
    struct CcMark
    {
        bool mapped = false, latched = false;
    };
    std::array<CcMark, 12> toneCcMarks {};

    // What the panel shows, for the main component and tests.
    int getCurrentKey() const noexcept { return currentKey; }
    int getPlaySource() const noexcept { return playSource; }
    bool isCompact() const noexcept { return compact; }
    bool isEditMode() const noexcept { return editMode; }
    int getAwaitingKeyTone() const noexcept { return awaitingKeyTone; }
    juce::Rectangle<float> getKeyCell(int tone) const { return keyCells[(size_t) juce::jlimit(0, 11, tone)]; }
    juce::Rectangle<float> getBannerArea() const noexcept { return bannerArea; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::TextButton& getEditButton() noexcept { return editButton; }
    juce::Slider& getVolumeKnob() noexcept { return volumeKnob; }
    juce::Slider& getCutoffKnob() noexcept { return cutoffKnob; }
    juce::Label& getVolumeLabel() noexcept { return volumeLabel; }
    juce::Label& getCutoffLabel() noexcept { return cutoffLabel; }

    // The tone menu (0..11) and its choices (result codes of padtonemenu).
    void showToneMenu(int tone);
    // What the tone menu of a tone offers now (empty facts without a pad).
    padtonemenu::Facts toneMenuFacts(int tone) const;
    void handleToneMenuResult(int tone, int result);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void visibilityChanged() override;

    // Cut-off knob text for a value 0..1 ("CORTE  aberto", "CORTE  1.5 kHz", "CORTE  120 Hz").
    static juce::String cutoffText(double value);
    static juce::String volumeText(double value);

private:
    void showImportRefusal(const juce::File& file, const juce::String& detail);
    void timerCallback() override;

    void selectKey(int tone);
    void setCurrentKey(int tone);
    void stopPad();
    void releaseTone(int tone);
    void releaseHeldComputerKey();
    void flashKey(int tone);
    int getTriggerMode(int tone) const;
    int getComputerKey(int tone) const;
    void setComputerKey(int tone, int keyCode);
    int keyIndexAt(juce::Point<float> p) const;
    void repaintKey(int tone);
    void updateTimer();
    void updateKeyboardFocus();
    void updateStopEnabled();
    bool assignComputerKey(const juce::KeyPress& key);
    void editClicked();
    bool desktopShell() const;

    // Drawing of the banner and of one key cell (PadPanelDrawing.cpp).
    void paintBanner(juce::Graphics& g);
    void paintKeyCell(juce::Graphics& g, int tone);

    PadProcessor* processor;
    juce::Label volumeLabel;
    juce::TextButton stopButton { "Parar" }, editButton { "Editar" }, closeHitArea,
        closeButton { juce::String::fromUTF8("×") };
    juce::Slider volumeKnob, cutoffKnob;
    juce::Label cutoffLabel;

    int currentKey = -1;
    int timerIntervalMs = 0;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<float> bannerArea;
    std::array<juce::Rectangle<float>, 12> keyCells {};
    juce::ComponentDragger dragger;
    bool draggingPanel = false;
    int hoverKey = -1;
    int flashTone = -1;
    juce::uint32 flashUntilMs = 0;
    int mouseHeldTone = -1, mouseHeldSource = -1;
    int heldComputerKey = 0, heldComputerTone = -1;
    int awaitingKeyTone = -1;
    bool learnActive = false, editMode = false, compact = false;
    int playSource = 0; // 0 nothing, 1 click or panel, 2 computer key, 3 from outside
    std::array<PadToneMapping, 12> toneMappings {};
    juce::String stopKeyText;
    bool stopKeyConnected = true;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::StringArray bundleEntries;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PadPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadPanel)
};
