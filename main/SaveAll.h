#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

// "Salvar": one press writes the current sound into its scene, the chain,
// both MIDI maps, the scenes file, the audio setup and the settings file, and
// labels the button with what really happened ("✓ Salvo!" or "⚠ FALHOU"),
// logging each part that failed. Every write is attempted even when an earlier
// one failed.
// Thread: message thread only.
class SaveAll
{
public:
    // The writes, each reporting whether it really reached the disk. An empty
    // step has nothing to write (its subsystem keeps no file) and counts as done.
    struct Steps
    {
        // Captures the current sound into the scene chosen for it: -1 when no
        // scene is chosen, 0 on success, else the scenes' failure code.
        std::function<int()> captureScene;
        std::function<bool()> writeChain;
        std::function<bool()> saveMidiMapPair;
        std::function<bool()> ccMapWritten, noteMapWritten;
        std::function<bool()> saveLiveScenes;
        std::function<void()> storeAudioSetup;
        std::function<bool()> saveSettingsFile;
        // Plug-ins whose state the last chain write could not capture.
        std::function<juce::StringArray()> unsavedPluginNames;
        // A warning box (title, text, button); may be empty (headless).
        std::function<void(const juce::String&, const juce::String&, const juce::String&)> showWarning;
    };

    explicit SaveAll(Steps steps);

    // The "Salvar" button's label and colour, told on every change.
    std::function<void(const juce::String& text, juce::Colour colour)> onLabel;
    juce::Colour savedColour { 0xffffffff };

    // Runs every write; true when all of them succeeded.
    bool saveAll();
    bool lastSaveFailed() const noexcept { return failed; }
    juce::String getLabel() const { return label; }

    static constexpr int successResetMs = 1400, failureResetMs = 3000;
    static const juce::Colour failedColour;

    // The scene a save captures into: the target when it is 0..9 and empty,
    // else the active scene when it is 0..9 and used, else none (-1).
    static int chooseCaptureScene(int targetIndex, bool targetEmpty, int activeIndex, bool activeUsed);

private:
    void setLabel(const juce::String& text, juce::Colour colour);

    Steps steps;
    std::uint32_t generation = 0;
    bool failed = false;
    bool pluginWarningShown = false;
    juce::String label { "Salvar" };

    JUCE_DECLARE_WEAK_REFERENCEABLE(SaveAll)
};
