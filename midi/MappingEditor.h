#pragma once

#include "midi/MappingCommand.h"
#include "midi/MidiAction.h"
#include "midi/MidiMapPairStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

class LearnTargetResolver;
class MapMutationBracket;
class MidiLearnView;
class MidiMapEngine;
struct LearnState;

// The mapping catalogue's commands: choosing one as the learn target, saving
// an edited mapping and deleting the mapping of a command, from the mapping
// panel. Each call is one checkpointed pair write inside the map mutation
// bracket: the maps change under the map lock only after the checkpoint
// began, the pair is written, and a failed write rolls the files back and
// puts the previous maps back, so that memory and disk agree. Every refusal
// is a toast of the mapping panel.
// Thread: message thread.
class MappingEditor
{
public:
    struct Hooks
    {
        // The present MIDI inputs (identifier, name).
        std::function<std::vector<MidiInputDeviceEntry>()> devices;
        // Identifiers of the enabled inputs.
        std::function<juce::StringArray()> enabledInputIds;
        // The display form of a device name.
        std::function<juce::String(const juce::String&)> prettyDeviceName;
        // The checkpointed pair write (deletion: a removal); unset, the map
        // engine's persistence writes it, and without one nothing can begin.
        std::function<MidiMapPairStore::Outcome(const MidiMapPairStore::PairWrite&, bool deletion)> pairWrite;
    };

    MappingEditor(MidiMapEngine& engine, LearnState& learn, LearnTargetResolver& resolver,
                  MapMutationBracket& bracket);

    void setView(MidiLearnView* view) noexcept;
    void setHooks(Hooks h) { hooks = std::move(h); }
    // The resolver the commands find their targets with (the catalogue reads owners through it).
    LearnTargetResolver& getResolver() noexcept { return resolver; }

    // A command picked in the mapping catalogue becomes the pending learn
    // target (kinds 0..6) or action (7..16), also while learn is not armed
    // (arming then clears it). True when something was selected.
    bool selectLearnTarget(const MappingCommand& command);

    // Both return true when the maps changed and were saved.
    bool saveEditedMapping(const MappingCommand& command);
    bool deleteMapping(const MappingCommand& command);
    // The panel's view of a command still matches the live graph and maps.
    bool revalidateCommandTarget(const MappingCommand& command, const MidiTargetRef& reference, juce::String& error);

    // The action a command of kind 7..16 names (action kind 0 for other kinds).
    static MidiAction commandAction(const MappingCommand& command);

private:
    struct Resolved
    {
        juce::AudioProcessor* processor = nullptr;
        int index = -1;
        int slot = -2;
        int insert = -1;
    };
    Resolved resolveCommandParameter(const MappingCommand& command);
    bool buildReference(const Resolved& r, MidiTargetRef& out);
    void commonRefresh();
    MidiMapPairStore::Outcome writePair(const MidiMapPairStore::PairWrite& write, bool deletion);
    void storePendingAction(const MidiAction& action);
    // Every learn result mailbox back to empty (note payloads under the map lock).
    void emptyLearnMailboxes();

    MidiMapEngine& engine;
    LearnState& learn;
    LearnTargetResolver& resolver;
    MapMutationBracket& bracket;
    MidiLearnView* view;
    Hooks hooks;
};
