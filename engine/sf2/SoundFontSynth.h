#pragma once

#include "engine/sf2/SoundFontBank.h"
#include "engine/sf2/SoundFontChannel.h"
#include "engine/sf2/SoundFontStream.h"
#include "engine/sf2/SoundFontVoice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrelsf2
{
namespace detail
{
struct KernelLane;
}

// Plays the zones of a SoundFontBank through a pool of voices: linear
// interpolation with the zone's loop, a two-pole low-pass, volume and
// modulation envelopes, two triangle LFOs and per-channel controls. Control
// values are updated once per step of 64 samples. Modulators stored in the
// file are not applied: velocity scales amplitude linearly.
//
// Thread: no locks; every call for one synthesizer must come from one thread
// (the audio thread in the program, after the load on the message thread).
// With a fixed pool (setMaxVoices) note-ons and rendering never allocate.
class SoundFontSynth
{
public:
    enum OutputMode
    {
        stereoInterleaved = 0,
        stereoUnweaved = 1, // a left block, then a right block
        mono = 2
    };

    // Loading (any thread; the result is then used by one thread).
    static std::unique_ptr<SoundFontSynth> load(const SoundFontStream& stream, SoundFontLoadError* error = nullptr);
    static std::unique_ptr<SoundFontSynth> loadFile(const char* path, SoundFontLoadError* error = nullptr);
    static std::unique_ptr<SoundFontSynth> loadMemory(const void* data, size_t size,
                                                      SoundFontLoadError* error = nullptr);

    explicit SoundFontSynth(std::shared_ptr<SoundFontBank> bank);
    ~SoundFontSynth() = default;
    SoundFontSynth(const SoundFontSynth&) = delete;
    SoundFontSynth& operator=(const SoundFontSynth&) = delete;

    // A second synthesizer sharing the bank (voices and channels not copied).
    std::unique_ptr<SoundFontSynth> copy() const;
    // Frees the voices and channels; the bank goes when its last user goes.
    void close();

    const SoundFontBank& bank() const noexcept { return *bankData; }
    // The bank itself, for another synthesizer to share.
    std::shared_ptr<SoundFontBank> sharedBank() const noexcept { return bankData; }
    int presetCount() const noexcept { return bankData->presetCount(); }
    const char* presetName(int index) const noexcept;
    int findPresetIndex(int bank, int number) const noexcept;
    const char* presetNameByNumber(int bank, int number) const noexcept;

    void setOutput(OutputMode mode, int sampleRate, float globalGainDb);
    void setVolume(float gain);
    // Turns the fixed pool on, growing it to max(current, count). False when
    // memory runs out.
    bool setMaxVoices(int count);
    int voiceCount() const noexcept { return static_cast<int>(voices.size()); }
    float outputSampleRate() const noexcept { return outSampleRate; }
    void reset();

    bool noteOn(int presetIndex, int key, float velocity);
    bool noteOnByNumber(int bank, int number, int key, float velocity);
    void noteOff(int presetIndex, int key);
    bool noteOffByNumber(int bank, int number, int key);
    void noteOffAll();
    int activeVoiceCount() const noexcept;

    void renderFloat(float* buffer, int samples, bool mix);
    void renderShort(int16_t* buffer, int samples, bool mix);
    // Adds one playing voice's output to `out` in the current output mode.
    void renderVoice(SoundFontVoice& voice, float* out, int samples);
    // Adds the output of up to maxVoiceGroup playing voices, rendered side by
    // side: the same samples as renderVoice on each in their order. Sixteen:
    // each group's render has a cost of its own at every call, which a burst's
    // short stretches over a full pool paid once for every four voices.
    static constexpr int maxVoiceGroup = 16;
    void renderVoices(SoundFontVoice* const* group, int size, float* out, int samples);
    // Adds every playing voice to `out` (what renderFloat does when mixing).
    void renderAllVoices(float* out, int samples);

    // Channels
    // Inline for a channel already made: every note-on and bend asks.
    SoundFontChannel* channelInit(int channel)
    {
        if (channel >= 0 && channel < static_cast<int>(channels.size()))
        {
            voiceSetupHook = true;
            return &channels[size_t(channel)];
        }
        return channelMade(channel);
    }
    bool channelSetPresetIndex(int channel, int presetIndex);
    bool channelSetPresetNumber(int channel, int number, bool drums);
    bool channelSetBank(int channel, int bank);
    bool channelSetBankPreset(int channel, int bank, int number);
    bool channelSetPan(int channel, float pan);
    bool channelSetVolume(int channel, float volume);
    bool channelSetPitchWheel(int channel, int wheel);
    bool channelSetPitchRange(int channel, float range);
    bool channelSetTuning(int channel, float tuning);
    bool channelSetSustain(int channel, bool on);
    bool channelNoteOn(int channel, int key, float velocity);
    void channelNoteOff(int channel, int key);
    // Ends the key whatever started it: every voice of the key on the channel
    // that is before its release and not pedal-held is marked pedal-held (pedal
    // down) or released. For the last note off of a key that was struck again
    // before its release: channelNoteOff would end only the oldest start.
    void channelReleaseKey(int channel, int key);
    // Whether a note off or release of the key would end a voice: one of the
    // channel's voices of the key is before its release and not pedal-held.
    bool channelKeyDown(int channel, int key) const noexcept;
    void channelNoteOffAll(int channel);
    void channelSoundsOffAll(int channel);
    bool channelMidiControl(int channel, int controller, int value);
    void channelApplyPitch(int channel);

    int channelGetPresetIndex(int channel) const;
    int channelGetPresetBank(int channel) const;
    int channelGetPresetNumber(int channel) const;
    float channelGetPan(int channel) const;
    float channelGetVolume(int channel) const;
    int channelGetPitchWheel(int channel) const;
    float channelGetPitchRange(int channel) const;
    float channelGetTuning(int channel) const;

    // Read-only view of the pool (tests and the channel wrapper).
    const std::vector<SoundFontVoice>& voicePool() const noexcept { return voices; }
    // Whether any voice plays (without a walk through the whole pool).
    bool anyVoicePlaying() const noexcept;

private:
    std::shared_ptr<SoundFontBank> bankData;
    std::vector<SoundFontVoice> voices;
    int maxVoices = 0; // 0: the pool grows on demand
    // Every playing voice lies among the pool's first `inUse`: a new voice
    // takes the lowest free place, and rendering lowers the mark past the
    // voices that ended at the top. Scans for playing voices stop there; a
    // pool of 256 walked whole at every block cost more than the few voices
    // of a quiet passage.
    size_t inUse = 0;
    template <class Voice>
    struct VoiceSpan
    {
        Voice* first;
        Voice* last;
        Voice* begin() const noexcept { return first; }
        Voice* end() const noexcept { return last; }
    };
    // For a preset of many zones, the places of the zones whose key range holds
    // each key, in the preset's order: a note-on looks at those alone instead of
    // every zone of the preset. presetKeyIndex gives each preset's first of its
    // 129 bounds in keyZoneFrom (noKeyIndex: not indexed, every zone is looked
    // at); a key's zones are keyZones[from, next from). Made with the
    // synthesizer (the bank does not change); presets whose ranges would need
    // too many entries go without.
    static constexpr uint32_t noKeyIndex = UINT32_MAX;
    static constexpr size_t minIndexedZones = 4, maxIndexEntries = 16384;
    std::vector<uint32_t> presetKeyIndex, keyZoneFrom, keyZones;
    void indexZonesByKey();
    // Every voice below this place plays: a note-on looks for a free voice from
    // here (in a full pool, nowhere), and a voice that ends lowers it.
    size_t firstFree = 0;
    // The playing voices of each key, linked through their places in the pool
    // (-1 ends a list), so that a release, a note off and the question whether
    // a key sounds look at the key's few voices instead of the whole pool. The
    // order within a list is no matter: what they do to one voice does not
    // depend on the others.
    static constexpr int keyCount = 128;
    int32_t keyHead[keyCount];
    std::vector<int32_t> keyNext, keyPrev;
    void linkVoice(size_t index) noexcept;
    void unlinkVoice(size_t index) noexcept;
    // Sizes the lists and orders to the pool (may throw bad_alloc).
    void fitVoiceBookkeeping(size_t count);
    // The voice at this place of the pool has just ended in a render.
    void voiceEnded(const SoundFontVoice& v) noexcept;
    // The releasing voices as a heap by how long they have been releasing (the
    // longest on top, the lower place first among equals), as stealing takes
    // them: made at a steal and kept since. A voice that enters its release
    // goes in; an entry whose voice has left its release, or been released
    // again since, is dropped when it comes to the top. A steal in a burst then
    // costs no walk through the pool.
    //
    // An entry holds the time released as whole samples counted from the
    // renders of every voice (releaseClock) and the release length's fraction:
    // a render of all voices moves every release on by the same samples, which
    // leaves the entries' order and values as they are, so the heap outlives
    // it (made again after every render, it cost a walk through the pool and
    // a heap of every release at each of a burst's stretches). What is
    // released since is `whole + releaseClock + frac` samples, exactly the
    // releaseElapsed of the voice while it releases (that difference of a
    // double and a count of samples is exact), so the order and the checks are
    // those of releaseElapsed. A render of only some voices drops the heap.
    struct ReleaseKey
    {
        int64_t whole;
        double frac;
        bool operator==(const ReleaseKey& o) const noexcept { return whole == o.whole && frac == o.frac; }
    };
    struct ReleaseEntry
    {
        ReleaseKey key;
        int32_t index;
    };
    std::vector<ReleaseEntry> releaseOrder;
    // The voices' starts in the order of their stamps (a note-on's zones in
    // any order among themselves), for a steal that finds no voice releasing:
    // the oldest pedal-held voice, else the oldest voice, is then the first
    // of its kind from the front, where the walk through the pool looked at
    // every voice at every such steal of a burst on held keys. Every playing
    // voice has its entry (while startOrderValid); an entry whose voice has
    // ended or started again since is dropped at the front, as a scan passes
    // it, or when the list runs out of room. Without
    // room for a start, or once the stamps wrap round, the list is made again
    // from the pool at the next steal.
    struct StartEntry
    {
        uint32_t stamp;
        int32_t index;
    };
    // The list is startOrder[startFront..]: a note-on drops the entries gone
    // at the front (a steal takes the oldest voices), without moving the rest.
    std::vector<StartEntry> startOrder;
    size_t startFront = 0;
    bool startOrderValid = true;
    bool startLive(const StartEntry& e) const noexcept
    {
        const auto& v = voices[size_t(e.index)];
        return v.isPlaying() && v.startStamp == e.stamp;
    }
    void noteVoiceStarted(size_t index) noexcept;
    // held >= 0 ? held : any, as the walk in findVoiceToSteal gives them.
    int oldestByStart(uint32_t currentStamp) noexcept;
    static constexpr size_t releaseEntriesPerVoice = 4;
    bool releaseOrderValid = false;
    int64_t releaseClock = 0;
    double releaseElapsed(const SoundFontVoice& v) const noexcept;
    // False for a release length too long to count in whole samples (the
    // steal then walks the pool).
    bool releaseKeyOf(const SoundFontVoice& v, ReleaseKey& key) const noexcept;
    void noteReleaseStarted(const SoundFontVoice& v) noexcept;
    // renderVoices without dropping the release heap: for renderAllVoices,
    // which moves the clock.
    void renderGroup(SoundFontVoice* const* group, int size, float* out, int samples);
    VoiceSpan<SoundFontVoice> used() noexcept { return { voices.data(), voices.data() + inUse }; }
    VoiceSpan<const SoundFontVoice> used() const noexcept { return { voices.data(), voices.data() + inUse }; }
    std::vector<SoundFontChannel> channels;
    bool voiceSetupHook = false;
    int activeChannel = 0;
    OutputMode outputMode = stereoInterleaved;
    float outSampleRate = 44100.0f;
    float globalGainDb = 0;
    uint32_t noteOnCounter = 0;
    // Whether the processor renders four voices side by side (otherwise two).
    bool fourLanes = false;
    // Coefficients shared by voices whose filters move alike.
    SoundFontLowPassMemo lowPassMemo;
    // Powers of two shared by voices at the same pitch.
    SoundFontPitchMemo pitchMemo;
    // Volume envelope factors shared by voices of one slope.
    SoundFontFactorMemo factorMemo;
    // Gains shared by voices at the same note level.
    SoundFontGainMemo gainMemo;
    // What note-ons make from a zone and the rate alone.
    SoundFontZoneMemo zoneMemo;
    const SoundFontZoneMemo::Entry& zoneSetup(const SoundFontZone& z) noexcept;
    // The decibels of the last few velocities (their bits; 0: none yet, as a
    // velocity of 0 starts no voice). Room for every MIDI velocity and more: a
    // burst's 80 or so velocities pushed each other out of 64 places, and two
    // note-ons in three paid for the logarithm again.
    struct VelocityDb
    {
        uint32_t bits = 0;
        float db = 0;
    };
    static constexpr int velocitySlots = 512;
    VelocityDb velocityDb[velocitySlots];
    // The decibels of each MIDI velocity step k / 127, made when the synthesizer
    // is: the velocities a note-on is given from MIDI are these, and two of
    // them sharing a memo place paid for the logarithm at each of their notes.
    float velocityStepDb[128] = {};
    static float velocityDbOf(float velocity) noexcept;
    float velocityGainDb(float velocity) noexcept;
    // Whether a channel holds a wheel move its voices have not taken.
    bool pitchMovesPending = false;
    void applyPendingPitchMoves() noexcept;

    // channelInit for a channel not made yet (or none: a negative number).
    SoundFontChannel* channelMade(int channel);
    SoundFontChannel* channelAt(int channel) noexcept;
    const SoundFontChannel* channelAt(int channel) const noexcept;
    void setupVoice(SoundFontVoice& v, int presetIndex, const SoundFontZone& zone, int key, float velocity,
                    uint32_t stamp);
    void setupVoiceFromChannel(SoundFontVoice& v, double outputFactor);
    void releaseVoice(SoundFontVoice& v);
    void endVoiceQuick(SoundFontVoice& v);
    // The release a voice ended quickly takes at the output rate `rate`
    // (samples 0: none, the envelopes end at once): the same for every voice,
    // where a silence-all in a burst made it again for each of a full pool's.
    struct QuickRelease
    {
        float rate = 0;
        int32_t samples = 0;
        float factor = 1;
    } quickRelease;
    const QuickRelease& quickReleaseNow() noexcept;
    int findVoiceToSteal(uint32_t currentStamp);
    void updateChannelVolume(int channel, SoundFontChannel& ch);
    // The kernel over `n` neighbouring lanes alike in filtering, as many side
    // by side as the processor takes.
    void renderLaneRun(const int16_t* input, detail::KernelLane* lanes, int n, int count, bool filtered, float* outL,
                       float* outR, int stride) const noexcept;
};
} // namespace tavrelsf2
