#pragma once

#include "engine/ChannelCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// One channel's sound-source bookkeeping: which sources it wants or holds, the texts
// that name them, its load-failure notice, the restore reference a loaded state keeps
// for it until its sound is on the channel, and the token of its library load.
//
// Thread contract: written on the message thread. Fields marked "sound lock" are
// read and written only under the table's sound lock. The atomics may be read on any
// thread; the render path reads the organ flag without a lock. The plain flags are
// written and read on the message thread.
struct ChannelSources
{
    juce::String soundName;     // sound lock: the name of the sound on the channel
    juce::String libraryName;   // sound lock: the library it came from (empty for others)
    juce::String categoryText;  // sound lock: the loaded library sound's category, empty otherwise
    juce::String nordPath;      // sound lock: the stage-keyboard layer's file
    juce::String nordSubpath;   // sound lock: what inside that file (entry path, "#PIANO=n" / "#SYNTH=n")
    juce::String soundFontPath; // sound lock: the SoundFont bank's file
    // The channel wants the internal organ (prepare builds it). Set after the organ
    // exists; the render path reads it with acquire before it looks at that organ.
    std::atomic<bool> organWanted { false };
    // The channel counts as an organ channel. Set after the channel's organ exists, so
    // the render path that reads it with acquire may look at that organ.
    std::atomic<bool> organFlag { false };
    bool soundFontEnabled = false;
    bool nordEnabled = false;
    std::atomic<bool> nordDrawbarFlag { false }; // the organ follows the stage keyboard's drawbars
    float categoryGain = 1.0f;                   // gain of new sample voices
    std::atomic<std::uint32_t> clearCount { 0 }; // raised by every clear of the channel
    std::atomic<bool> loadFailed { false };
    juce::String loadFailureText;       // sound lock: "Falha ao carregar — " + the sound's name
    bool restoredSource = false;        // sound lock: the restore reference is in force
    juce::StringArray restoreReference; // sound lock: timbre, library, plug-in identifier, plug-in state
    bool pendingLibrarySound = false;   // sound lock: a library sound is on its way to the channel
    std::atomic<int> sfPreset { 0 };    // the SoundFont preset (the render path reads it)
    // Set to cancel the channel's library load in flight; replaced for the next load.
    std::shared_ptr<std::atomic<bool>> libraryLoadToken = std::make_shared<std::atomic<bool>>(false);
};

// The engine's source records of its 14 channels, the sound lock that guards their
// texts (and the channel records' sound names) and the mask of channels that hold a
// sound.
//
// Thread contract: as ChannelSources. The mask is one atomic word, changed with atomic
// OR and AND from the message thread and read on any thread. Lock order: the engine's
// state lock, then the sound lock (taken and released inside), then processing
// suspension, then the plug-in lock.
class ChannelSourceTable
{
public:
    static constexpr int numChannels = tavrel::engine::kNumChannels;

    ChannelSources& operator[](std::size_t channel) noexcept { return records[channel]; }
    const ChannelSources& operator[](std::size_t channel) const noexcept { return records[channel]; }
    auto begin() noexcept { return records.begin(); }
    auto end() noexcept { return records.end(); }
    auto begin() const noexcept { return records.begin(); }
    auto end() const noexcept { return records.end(); }

    std::mutex& soundLock() const noexcept { return lock; }

    // Bit c set while channel c holds a sound (instrument plug-in, organ, SoundFont or
    // stage-keyboard layer).
    std::uint32_t soundMask(std::memory_order order = std::memory_order_seq_cst) const noexcept { return mask.load(order); }
    bool holdsSound(int channel, std::memory_order order = std::memory_order_seq_cst) const noexcept
    {
        return (mask.load(order) & (1u << channel)) != 0;
    }
    void markHoldsSound(int channel) noexcept { mask.fetch_or(1u << channel); }
    void clearHoldsSound(int channel) noexcept { mask.fetch_and(~(1u << channel)); }
    // Ignores a channel outside 0..13.
    void setHoldsSound(int channel, bool holds) noexcept
    {
        if (channel < 0 || channel >= numChannels)
            return;
        if (holds)
            markHoldsSound(channel);
        else
            clearHoldsSound(channel);
    }

    // A channel outside 0..13 reads as empty and is left alone, except by the
    // load-failure notice, which takes the nearest channel.
    // The channel's sound name, and its name and library set together (sound lock taken).
    juce::String getSoundName(int channel) const;
    void setSoundName(int channel, const juce::String& name, const juce::String& library);

    // The file of the channel's stage-keyboard sound and what inside it (entry
    // path, "#PIANO=n" / "#SYNTH=n") (sound lock taken).
    juce::String getChannelSoundPath(int channel) const;
    juce::String getChannelNordSubpath(int channel) const;
    // The channel's category text (sound lock taken).
    juce::String getCategory(int channel) const;
    void setCategory(int channel, const juce::String& category);

    // The load-failure notice: flag and text (sound lock taken).
    void clearLoadFailure(int channel);
    void markLoadFailure(int channel, const juce::String& soundName);
    bool hasLoadFailed(int channel) const noexcept { return records[(std::size_t) channel].loadFailed.load(); }
    juce::String getLoadFailureText(int channel) const;

    // The restore reference: its texts while in force (else none), putting texts in
    // force, and forgetting them (sound lock taken).
    juce::StringArray getRestoreReference(int channel) const;
    void keepRestoreReference(int channel, const juce::StringArray& texts);
    void forgetRestoreReference(int channel);
    // Whether any channel's restore reference is in force (sound lock taken).
    bool anyRestoredSource() const;

    // The caller holds the sound lock for these three. While the channel's
    // restore reference is in force, names the plug-in identifier in it (and
    // the state text when one is given); whether it is in force, and setting it.
    void nameInstrumentInRestoreReference(int channel, const juce::String& id, const juce::String* stateText);
    bool isChannelRestoreInForce(int channel) const noexcept;
    void setChannelRestoreInForce(int channel, bool inForce) noexcept;
    // The channel's source is now a hosted instrument: no restore reference, no
    // category, no SoundFont or stage-keyboard layer (processing suspended too).
    void adoptInstrumentSource(int channel, bool organ);
    // The hosted instrument left: the organ flag and the category gain go back to
    // neutral. Processing suspended.
    void dropInstrumentSourceFlags(int channel) noexcept;
    // The channel has an organ, a SoundFont or a stage-keyboard layer besides a plug-in.
    bool hasNonPluginSource(int channel) const noexcept;

    // Cancels the channel's library load in flight and gives it a fresh token.
    void cancelLibraryLoad(int channel);
    // Cancels every channel's library load in flight (the engine is going away).
    void cancelAllLibraryLoads() noexcept;

private:
    std::array<ChannelSources, tavrel::engine::kNumChannels> records;
    mutable std::mutex lock;
    std::atomic<std::uint32_t> mask { 0 };
};
