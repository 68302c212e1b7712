#pragma once

#include "pads/synth/PadSynthParameterSet.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// The synth pad's 16 program slots (a name and a "PARAMS" tree each), their
// favourite flags, the pad editor's preset clipboard and the current program,
// and the "PADSYNTH" saved-state document that carries them with the live
// parameter values and the MIDI channel.
// Thread contract: message thread, except current(), which any thread may read.
class PadSynthProgramBank
{
public:
    static constexpr int numPrograms = 16;

    explicit PadSynthProgramBank(PadSynthParameterSet& parameters);

    // The 16 factory sounds, made by rule from the parameter defaults; then
    // slot 3's values become the live values and 3 the current program.
    void createFactoryPrograms();

    // Stores the live values in the slot being left, applies the chosen one.
    void select(int index);
    int current() const { return currentProgram.load(); }

    juce::String name(int index) const;
    // Trimmed, cut to 40 characters, "Pad N" when empty; false for a bad index.
    bool rename(int index, const juce::String& newName);
    juce::ValueTree tree(int index) const;
    bool isFavourite(int index) const;
    void setFavourite(int index, bool favourite);

    // Pad editor actions: copy, paste (applies the clipboard and stores it in
    // the current slot; false while the clipboard is empty) and store.
    void copyPreset();
    bool pastePreset();
    void storePreset();
    bool hasClipboard() const { return clipboard.isValid(); }

    static juce::String factoryName(int index);
    static juce::String earlierName(int index);

    std::unique_ptr<juce::XmlElement> createState() const;
    // False (and nothing changed) when `xml` is not a "PADSYNTH" element.
    bool restoreState(const juce::XmlElement& xml);

    static void writeParamsXml(juce::XmlElement& parent, const juce::String& tag, const juce::ValueTree& tree);
    static juce::ValueTree readParamsXml(const juce::XmlElement& element);

private:
    struct Program
    {
        juce::String name;
        juce::ValueTree params { "PARAMS" };
    };

    PadSynthParameterSet& params;
    Program programs[numPrograms];
    bool favourites[numPrograms] {};
    juce::ValueTree clipboard;
    std::atomic<int> currentProgram { 0 };
};
