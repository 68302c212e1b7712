#pragma once

#include "engine/ChannelCount.h"
#include "engine/session/NordLayerBinder.h"
#include "engine/session/NordPanelOperations.h"
#include "engine/session/NordProgramPlacement.h"
#include "engine/session/NordSessionRecord.h"
#include "engine/session/NordSessionState.h"
#include "engine/session/NordSessionValues.h"
#include "engine/session/PadHostCallbacks.h"
#include "nord/engine/NordLayerFxState.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace juce
{
class MidiMessage;
}

class TimbresProcessor;
namespace tavreldaw::nord
{
class NordLayerInstance;
}

// The engine's one stage-keyboard session: the record that ties a program to
// engine channels (NordSessionRecord), the values the render loop reads of it
// (NordSessionValues), the per-channel effect mirror, and the operations that
// create, resolve, apply and end it. The engine owns exactly one and hands it
// out whole (TimbresProcessor::stageSession); the session's other parts are
// reached through it: the panel's edits (panel()), the placement of programs
// and sections on channels (placement()), the binding of one program layer to
// a channel (binder()) and the session's part of the saved state
// (savedState()).
//
// Sections are addressed as (type, index): type 0 organ (index 0..1), 1 piano
// (0..1), 2 synth (0..2); anything else names no section.
//
// Thread contract: message thread, except values(), which the audio thread
// reads, and the MIDI-side setters marked "any thread".
class NordSession
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    enum SectionType
    {
        organ = 0,
        piano = 1,
        synth = 2
    };

    explicit NordSession(TimbresProcessor& engine);

    // The session's parts (message thread).
    NordPanelOperations& panel() noexcept { return panelOperations; }
    NordProgramPlacement& placement() noexcept { return programPlacement; }
    NordSessionState& savedState() noexcept { return sessionState; }
    const NordSessionState& savedState() const noexcept { return sessionState; }
    // A binder for the layers of one program load (`context`), or, without
    // one, for the section operations that need no program.
    NordLayerBinder binder(NordLayerBinder::Context context = {}) const;

    NordSessionRecord& record() noexcept { return current; }
    const NordSessionRecord& record() const noexcept { return current; }
    NordSessionValues& values() noexcept { return derived; }
    const NordSessionValues& values() const noexcept { return derived; }
    bool isActive() const noexcept { return current.active; }

    // Index into NordSessionRecord::sectionChannel of (type, index), or -1.
    static int sectionSlot(int type, int index) noexcept;
    static int layerCount(int type) noexcept { return type == organ || type == piano ? 2 : type == synth ? 3 : 0; }

    // Creating, resolving and ending.
    void ensureNordSession(int channel);
    int resolveNordPanelChannel(int currentChannel, int type, int index) const;
    bool isNordSectionActive(int currentChannel, int type, int index) const;
    bool isNordSectionOnPad(int currentChannel, int type, int index) const;
    int getNordSectionLevel(int currentChannel, int type, int index) const;
    int findFreeChannel(int startChannel) const;
    // Whether channel 0..13 carries an active session that binds channels.
    bool isNordSessionChannel(int channel) const noexcept;
    void resetNordSessionForChannel(int channel);
    // The engine clears `channel`: the carrier ends the session; any other
    // bound channel leaves it (its sections unbound), and the session ends
    // with its last channel. Nothing while the session is being rebuilt.
    void forgetChannel(int channel);
    // Replaces the record whole (a program load or a restore) and recomputes
    // the derived values.
    void replaceRecord(const NordSessionRecord& record);

    // Derived values.
    void updateNordSessionChannels();
    void updateNordTempoSyncMask();
    bool computeNordRotaryValue();

    // Pushing the program into the channels.
    void applyNordSession();
    void applyNordSectionRouting();

    // Effect hand-over between sections and channels.
    NordLayerFxState snapshotNordLayerState(int channel) const;
    void setChannelFxState(int channel, const NordLayerFxState& state, int tempo);
    void applyNordFxToChannel(int channel, const NordLayerFxState& state, int tempo);
    void applyNordAmpEqToChannel(int channel, const NordLayerFxState& state);
    void syncNordAmpEqFromChannel(int type, int index, int channel);
    void syncNordPianoSettingsFromChannel(int layer, int channel);
    void syncNordSynthFilterFromChannel(int layer, int channel);

    // The per-channel effect mirror (saved as nordFx / nordFxBpm).
    bool hasChannelFxState(int channel) const noexcept;
    NordLayerFxState channelFxState(int channel) const noexcept;
    int channelFxTempo(int channel) const noexcept;
    // Drops a channel's mirror and its effects-stale flag (its chain was
    // cleared with its sound).
    void forgetChannelFxState(int channel) noexcept;
    // Under the audio callback lock: channel 0..13's stage-keyboard effects
    // chain goes empty; then its mirror is dropped as above.
    void clearChannelFxState(int channel);
    // Set when the session ended under the channel: its next sound load clears
    // its stage-keyboard effects.
    bool isChannelFxStale(int channel) const noexcept;
    void clearChannelFxStale(int channel) noexcept;

    // An organ channel's level and morph amounts (wheel, aftertouch, pedal) as
    // the one word the render loop reads (kept in the channel's stage organ
    // state); all zero when no amount is set.
    void setChannelOrganMorphWord(int channel, int level, int wheel, int aftertouch, int pedal) noexcept;
    std::uint64_t getChannelOrganMorphWord(int channel) const noexcept;

    // Packs layer 0..1 of the organ section into channel 0..13's stage organ
    // word (creating the model's engine on first use; a model outside 0..5
    // hands the channel back to its own organ layer); a stage organ then
    // takes the captured MIDI volume and expression.
    void applyNordOrganDrawbars(int channel, const tavreldaw::nord::Stage4OrganSection& section, int layer,
                                bool forceReset);

    // Every channel bound to the session whose stage-keyboard sound names one
    // layer of its file ("#..." in the sub-path) now names `path`, keeping the
    // layer part (sound lock taken). STORE calls it after writing the
    // session's program to a new file.
    void repointNordSessionLayers(const juce::String& path);

    // While set, resetNordSessionForChannel does nothing, clearing a channel
    // does not end the session and a section level goes to the channel's vol.
    bool isRebuilding() const noexcept { return rebuilding; }
    // Sets the flag for a scope and puts the previous value back on every exit.
    class RebuildScope
    {
    public:
        explicit RebuildScope(NordSession& s) : session(s), previous(s.rebuilding) { s.rebuilding = true; }
        ~RebuildScope() { session.rebuilding = previous; }

    private:
        NordSession& session;
        bool previous;
        JUCE_DECLARE_NON_COPYABLE(RebuildScope)
    };

    // Performance controls the session reads (morph sources, panel state).
    // Any thread.
    void setPedalPosition(int value) noexcept { pedal.store(juce::jlimit(0, 127, value), std::memory_order_relaxed); }
    int getPedalPosition() const noexcept { return pedal.load(std::memory_order_relaxed); }
    void setModWheel(float value) noexcept { wheel.store(juce::jlimit(0.0f, 1.0f, value), std::memory_order_relaxed); }
    float getModWheel() const noexcept { return wheel.load(std::memory_order_relaxed); }
    void setPitchBend(float value) noexcept { bend.store(juce::jlimit(-1.0f, 1.0f, value), std::memory_order_relaxed); }
    float getPitchBend() const noexcept { return bend.load(std::memory_order_relaxed); }
    void setSustain(bool on) noexcept { sustain.store(on, std::memory_order_relaxed); }
    bool getSustain() const noexcept { return sustain.load(std::memory_order_relaxed); }
    // A performance control received from the keyboard or the panel: the
    // wheel (CC1), the expression pedal (CC11), the bend and the sustain
    // (CC64, read inverted when the pedal is set so); CC121 resets them.
    // Audio or message thread; no lock, no allocation.
    void handlePerformanceControl(const juce::MidiMessage& message, bool pedalInverted) noexcept;

    // The pads the session may stand SYNTH A on (the main component sets them).
    void setPadHostCallbacks(PadHostCallbacks callbacks) { pads = std::move(callbacks); }
    const PadHostCallbacks& getPadHostCallbacks() const noexcept { return pads; }

private:
    // Whether a channel holds a sound of any kind, plays a stage organ model,
    // and its stage-keyboard layer (none: null).
    bool isOccupied(int channel) const noexcept;
    bool isStageOrgan(int channel) const noexcept;
    tavreldaw::nord::NordLayerInstance* layerOf(int channel) const noexcept;
    // Whether a channel outside the session could play a section of `type`.
    bool qualifies(int channel, int type) const;
    bool isLayerActive(int type, int index) const noexcept;
    // Free for a section: outside the session, no sound, no hosted instrument.
    bool isPlacedFree(int channel) const noexcept;
    // The carrier plays no section yet and still holds a hosted instrument (or
    // one on its way): the program takes it, as a program picked for the channel does.
    bool carrierHeldByInstrument() const noexcept;
    void resetKeyRange(int channel);
    // The channel's amp EQ into `state`; with `keepBandsWhileOff`, a channel
    // whose amp is off changes only the switch.
    void readAmpEq(int channel, NordLayerFxState& state, bool keepBandsWhileOff) const noexcept;
    static bool appliesLevelMorph(const tavreldaw::nord::NordLayerInstance& layer) noexcept;

    TimbresProcessor& engine;
    NordSessionRecord current;
    NordSessionValues derived;
    bool rebuilding = false;

    std::array<NordLayerFxState, kChannels> fxMirror {};
    std::array<bool, kChannels> fxPresent {};
    std::array<int, kChannels> fxTempo {};
    std::array<bool, kChannels> fxStale {};

    std::atomic<int> pedal { 0 };
    std::atomic<float> wheel { 0.0f };
    std::atomic<float> bend { 0.0f };
    std::atomic<bool> sustain { false };
    PadHostCallbacks pads;

    NordPanelOperations panelOperations { engine, *this };
    NordProgramPlacement programPlacement { engine, *this };
    NordSessionState sessionState { engine };

    JUCE_DECLARE_NON_COPYABLE(NordSession)
};
