#pragma once

#include "engine/ChannelCount.h"
#include "engine/sources/SoundReloadsEngine.h"
#include "engine/sources/TimbreEntry.h"

#include <array>
#include <functional>
#include <vector>

// A stage-keyboard piano file as the piano library lists it: its own name (from the
// file's header, else the file name) with the piano type code and size tier 0..4.
struct PianoFileCandidate
{
    juce::File file;
    juce::String name;
    int type = 0;
    int size = 0;
};

// Turns saved sound names back into sounds: a piano-like name is first offered to the
// stage keyboard's piano library, then the installed library timbre of that name is
// loaded; before the timbre list has arrived names are parked; an unknown name
// empties the channel and is remembered as missing. Also places the starter sounds of
// a first run.
// Thread: message thread.
class SoundReloads
{
public:
    explicit SoundReloads(SoundReloadsEngine& engine);

    // Score of one piano file for a wanted display name (empty: the default piano).
    static int scorePianoCandidate(const juce::String& wantedName, const PianoFileCandidate& candidate);
    // The best candidate (earliest on ties), or an empty file when there is none.
    static juce::File findNordPianoFileForName(const juce::String& wantedName, const std::vector<PianoFileCandidate>& candidates);

    // The stage keyboard's piano library: lists the piano files and loads one on a channel.
    // Until that library is installed there are no candidates and nothing loads.
    std::function<std::vector<PianoFileCandidate>()> listPianoFiles;
    // userInitiated: true for the first run and the self-test, false for reloads.
    std::function<bool(int channel, const juce::File& file, bool userInitiated)> loadPianoFile;

    void scheduleChannelReload(int channel, const juce::String& name, const juce::String& pack);
    void loadChannelSoundByName(int channel, const juce::String& name, const juce::String& pack);
    void applyPendingChannelSounds();
    // Forgets the channel's parked name (a restore replaces the setup that named it).
    void clearParkedSound(int channel);
    void installTimbreList(std::vector<TimbreEntry> list);
    void requestStarterSounds();
    void loadStarterSounds();
    // The safe piano of a fresh engine: channel 1 gets the best stage-keyboard
    // piano when the piano library loads one, else the library's piano as the
    // starter sounds choose it; then the room "Bloom", return 0.42 and channel
    // 1's send 0.06. Waits for the timbre list as the starter sounds do.
    void requestSafePiano();
    void loadSafePiano();
    // Called after a channel's timbre was installed with defaults: starter sends set
    // for that channel are applied again (the install resets the sends).
    void applyPendingStarterSends(int channel);

    bool isTimbreListInstalled() const noexcept { return listInstalled; }
    const std::vector<TimbreEntry>& timbreList() const noexcept { return list; }
    juce::String getParkedName(int channel) const;
    juce::String getParkedPack(int channel) const;
    juce::String getMissingName(int channel) const;
    juce::String getMissingPack(int channel) const;
    bool pianoSubstitutionBlocked = false;
    // The self-test mode text, from TAVRELDAW_SELFTEST at construction.
    juce::String selfTestModeText;

private:
    bool pianoSubstitution(int channel, const juce::String& name);
    bool channelInUse(int channel) const;
    juce::File defaultPianoFile() const;
    void loadSelfTestSounds();
    const TimbreEntry* firstOf(const juce::String& category, const juce::String& nameContains) const;
    // Channel 1's piano: the stage-keyboard piano, else the library's; false when neither.
    bool loadPianoOnFirstChannel();
    void setPendingSend(int channel, float send, float comp);

    SoundReloadsEngine& engine;
    std::vector<TimbreEntry> list;
    bool listInstalled = false;
    bool starterSounds = false;
    bool safePiano = false;
    std::array<juce::String, tavrel::engine::kNumChannels> parkedName, parkedPack, missingName, missingPack;
    std::array<float, tavrel::engine::kNumChannels> pendingSend {}, pendingComp {};
    std::array<bool, tavrel::engine::kNumChannels> hasPendingSend {};
};
