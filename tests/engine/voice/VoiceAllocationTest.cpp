// Which voice a note takes when its channel is full, when a sounding voice is
// released automatically, how a sample without a usable loop ends, and what a full
// held-note table does: in-memory zones built here, rendered offline.
#include "VoiceHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace voicetest;

namespace
{
constexpr double kAllocRate = 48000.0;
constexpr float kVoiceGain = 0.6309573f; // every voice's gain before the channel's tables

// Loudness follows velocity: the channel's velocity gain table is v / 127.
void velocityIsLoudness(VoiceHarness& h, int channel)
{
    for (int v = 0; v < 128; ++v)
        h.velocity[(size_t) channel][(size_t) v] = (float) v / 127.0f;
}

// `count` voices on `channel`, one block apart from the note to come (so they are
// old), each at the velocity `velocityOf` gives its slot. Keys 20.. on MIDI channel 1,
// then 2 past 100 voices.
void fill(VoiceHarness& h, int channel, int count, const std::function<int(int)>& velocityOf)
{
    for (int i = 0; i < count; ++i)
        h.noteOn(channel, 20 + i % 100, velocityOf(i), 1 + i / 100);
}

int slotOfKey(VoiceHarness& h, int channel, int key)
{
    for (int i = 0; i < VoiceAllocator::kNumVoices; ++i)
    {
        const auto& v = h.va->voices[(size_t) i];
        if (v.active && v.channel == channel && v.note == key)
            return i;
    }
    return -1;
}

struct ChoiceCase
{
    const char* what;
    int channel;
    std::function<void(VoiceHarness&)> setUp; // leaves the channel at its limit unless stated
    int expectedSlot;
    unsigned steals;
};
} // namespace

// The note that finds its channel at its voice limit takes the channel's quietest
// voice started before this block, weighing a released voice at 5 % and a
// pedal-held one at 25 % of its loudness (lowest slot on ties), even with free slots
// elsewhere; under the limit it takes the first free slot.
TEST(VoiceAllocation, ChoiceOfTheVoiceANoteTakes)
{
    const auto same = [](int) { return 100; };
    const ChoiceCase cases[] = {
        { "channel 0 full: its quietest old voice", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, [](int i) { return i == 37 ? 30 : 100; });
              fill(h, 1, 1, [](int) { return 10; }); // quieter, but on another channel
              h.render();
          },
          37, 1 },
        { "channel 1 full at 40", 1,
          [&](VoiceHarness& h) {
              fill(h, 1, 40, [](int i) { return i == 12 ? 50 : 90; });
              h.render();
          },
          12, 1 },
        { "equal loudness: the lowest slot", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, same);
              h.render();
          },
          0, 1 },
        { "a voice started in this block is spared", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 95, [](int i) { return i == 20 ? 60 : 100; });
              h.render();
              h.noteOn(0, 127, 5); // slot 95, silent so far, but new
          },
          20, 1 },
        { "released at 5 %: 127 x 0.05 = 6.35 is quieter than 7", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, [](int i) { return i == 10 ? 127 : i == 11 ? 7 : 100; });
              h.render();
              h.va->releaseNote(1, 30); // slot 10
          },
          10, 1 },
        { "released at 5 %: 6.35 is louder than 6", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, [](int i) { return i == 10 ? 127 : i == 11 ? 6 : 100; });
              h.render();
              h.va->releaseNote(1, 30);
          },
          11, 1 },
        { "pedal-held at 25 %: 76 x 0.25 = 19 is quieter than 20", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, [](int i) { return i == 10 ? 76 : i == 11 ? 20 : 100; });
              h.render();
              h.va->midiSustain = true;
              h.va->releaseNote(1, 30);
          },
          10, 1 },
        { "pedal-held at 25 %: 19 is louder than 18", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 96, [](int i) { return i == 10 ? 76 : i == 11 ? 18 : 100; });
              h.render();
              h.va->midiSustain = true;
              h.va->releaseNote(1, 30);
          },
          11, 1 },
        { "under the limit: the first free slot, however quiet the others", 0,
          [&](VoiceHarness& h) {
              fill(h, 0, 10, [](int i) { return i == 4 ? 1 : 100; });
              h.render();
              h.va->voices[3].active = 0; // ended
          },
          3, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceHarness h(kAllocRate, 256);
        for (int ch = 0; ch < 2; ++ch)
        {
            h.addZone(ch, makeZone(441.0, kAllocRate, 69));
            velocityIsLoudness(h, ch);
        }
        c.setUp(h);
        const bool victimActive = h.va->voices[(size_t) c.expectedSlot].active != 0;
        const auto victimLastOut = h.va->voices[(size_t) c.expectedSlot].lastOut;
        int before = 0;
        for (auto& v : h.va->voices)
            before += v.active && v.channel == c.channel ? 1 : 0;

        h.noteOn(c.channel, 126, 100, 3);
        EXPECT_EQ(slotOfKey(h, c.channel, 126), c.expectedSlot);
        EXPECT_EQ(h.va->voiceSteals.load(), c.steals);
        EXPECT_EQ(h.va->noFreeSteals.load(), 0u);
        int after = 0;
        for (auto& v : h.va->voices)
            after += v.active && v.channel == c.channel ? 1 : 0;
        EXPECT_EQ(after, c.steals > 0 ? before : before + 1);
        // A stolen voice's last output fades out under the new note instead of clicking.
        const auto& taken = h.va->voices[(size_t) c.expectedSlot];
        EXPECT_EQ(h.va->reusedSlots.load(), victimActive ? 1u : 0u);
        if (victimActive)
        {
            EXPECT_EQ(taken.stealResidual, victimLastOut);
            EXPECT_NE(victimLastOut[0], 0.0f);
        }
    }
}

namespace
{
// A 3 s mono zone, root 60 at the engine rate: a 100 Hz sine at `loud` for the
// first 0.5 s, then at `quiet`.
std::unique_ptr<Zone> fallingZone(float loud, float quiet)
{
    auto z = makeZone(100.0, kAllocRate, 60, 3.0, 1, false);
    auto* x = z->buffer.getWritePointer(0);
    for (int i = 0; i < z->frameCount(); ++i)
        x[i] *= i < (int) (0.5 * kAllocRate) ? loud : quiet;
    return z;
}

struct TailCase
{
    const char* what;
    float loud, quiet;
    bool keyDown;        // else the key is up and the pedal holds the voice
    bool releasedByTail; // at 0.5 s + 0.4 s of silence
};
} // namespace

// A voice that was audible (peak x envelope x gain >= 0.0018) and then stays below
// 1.6e-4 for 0.4 s while only the pedal holds it is released with a 0.02 s release;
// a voice whose key is down, or that never became audible, or that stays above the
// silence level, is not.
TEST(VoiceAllocation, TailReleasesAVoiceThatWentSilent)
{
    const float audible = 0.0018f / kVoiceGain, silent = 1.6e-4f / kVoiceGain;
    const TailCase cases[] = {
        { "pedal-held, loud then silent", 0.5f, 0.0f, false, true },
        { "key down, loud then silent", 0.5f, 0.0f, true, false },
        { "just audible, then silent", audible * 1.05f, 0.0f, false, true },
        { "never quite audible", audible * 0.95f, 0.0f, false, false },
        { "falls to just below the silence level", 0.5f, silent * 0.8f, false, true },
        { "falls to just above the silence level", 0.5f, silent * 1.2f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceHarness h(kAllocRate, 256);
        h.addZone(0, fallingZone(c.loud, c.quiet));
        h.va->midiSustain = !c.keyDown;
        h.noteOn(0, 60);
        if (!c.keyDown)
            h.va->releaseNote(1, 60);
        const auto& v = h.va->voices[0];
        ASSERT_EQ(v.sustained != 0, !c.keyDown);
        int releasedAt = -1, endedAt = -1;
        for (int done = 0; done < (int) (2.0 * kAllocRate); done += h.block)
        {
            h.render();
            if (releasedAt < 0 && v.released)
                releasedAt = done + h.block;
            if (endedAt < 0 && !v.active)
                endedAt = done + h.block;
        }
        EXPECT_EQ(h.va->autoReleases.load(), c.releasedByTail ? 1u : 0u);
        if (c.releasedByTail)
        {
            // Silence is counted from the first block whose window lies past 0.5 s.
            EXPECT_NEAR(releasedAt / kAllocRate, 0.9, 2.0 * h.block / kAllocRate);
            EXPECT_NEAR((endedAt - releasedAt) / kAllocRate, 0.02, h.block / kAllocRate);
        }
        else
        {
            EXPECT_EQ(releasedAt, -1);
            EXPECT_TRUE(v.active);
        }
    }
}

namespace
{
struct LoopCase
{
    const char* what;
    int length;
    bool loopEnabled;
    int loopStart, loopEnd;
    bool loops;
};
} // namespace

// A loop shorter than 257 frames, starting below 0 or ending after length - 2 is not
// played: the sample plays once and fades out over its last min(0.1 x length, 2000)
// frames, ending at length - 2. A usable loop keeps the voice sounding.
TEST(VoiceAllocation, EndFadeAndLoopsTooShortToPlay)
{
    const LoopCase cases[] = {
        { "no loop, 10000 frames: fade over 1000", 10000, false, 0, 0, false },
        { "no loop, 48000 frames: fade over 2000", 48000, false, 0, 0, false },
        { "loop of 256 frames", 10000, true, 1000, 1256, false },
        { "loop starting below 0", 10000, true, -1, 5000, false },
        { "loop ending after length - 2", 10000, true, 1000, 9999, false },
        { "loop of 257 frames", 10000, true, 1000, 1257, true },
        { "loop ending at length - 2", 10000, true, 1000, 9998, true },
    };
    const float level = 0.5f * kVoiceGain;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceHarness h(kAllocRate, 256);
        auto z = std::make_unique<Zone>();
        z->buffer.setSize(1, c.length);
        juce::FloatVectorOperations::fill(z->buffer.getWritePointer(0), 0.5f, c.length); // DC: level = gain
        z->sampleRate = kAllocRate;
        z->rootKey = 60;
        z->length = c.length;
        z->loopEnabled = c.loopEnabled;
        z->loopStart = c.loopStart;
        z->loopEnd = c.loopEnd;
        h.addZone(0, std::move(z));
        h.noteOn(0, 60); // increment 1: output sample s reads frame s
        const auto x = h.renderLeft(2 * c.length);
        const int fade = std::min(c.length / 10, 2000);
        if (c.loops)
        {
            EXPECT_TRUE(h.va->voices[0].active);
            for (int s : { c.length - fade / 2, c.length - 3, c.length, 2 * c.length - 1 })
                EXPECT_NEAR(x[(size_t) s], level, 1e-5f) << s;
            continue;
        }
        EXPECT_FALSE(h.va->voices[0].active);
        EXPECT_NEAR(x[(size_t) (c.length - fade - 10)], level, 1e-5f);
        for (int left : { fade, fade / 2, fade / 4, 3 })
            EXPECT_NEAR(x[(size_t) (c.length - left)], level * (float) left / (float) fade, 1e-5f) << left;
        for (int s = c.length - 2; s < 2 * c.length; ++s)
            ASSERT_EQ(x[(size_t) s], 0.0f) << s;
    }
}

// 616 held-note records: a note on with every record in use is ignored (no record,
// no voice); a freed record is taken again with the next id.
TEST(VoiceAllocation, FullHeldNoteTableIgnoresTheNextNoteOn)
{
    VoiceHarness h(kAllocRate, 256);
    h.addZone(0, makeZone(441.0, kAllocRate, 69));
    for (int i = 0; i < VoiceAllocator::kHeldRecords; ++i)
        ASSERT_EQ(h.va->registerNote(1 + i % 16, i % 128), (std::uint64_t) i + 1);
    h.noteOn(0, 60);
    EXPECT_EQ(h.va->numActiveVoices(), 0);
    EXPECT_EQ(h.va->registerNote(1, 60), 0u);

    h.va->releaseNote(1, 0); // frees the record of id 1 (key 0, MIDI channel 1)
    EXPECT_EQ(h.va->registerNote(2, 61), (std::uint64_t) VoiceAllocator::kHeldRecords + 1);
    EXPECT_EQ(h.va->held[0].id, (std::uint64_t) VoiceAllocator::kHeldRecords + 1);

    // The id counter wraps past its largest value to 1, never 0.
    h.va->releaseNote(2, 61);
    h.va->idCounter = ~std::uint64_t(0);
    EXPECT_EQ(h.va->registerNote(3, 62), 1u);
}

namespace
{
// Active held-note records of a key on a MIDI channel.
int recordsOf(const VoiceHarness& h, int key, int midiChannel)
{
    int n = 0;
    for (const auto& r : h.va->held)
        n += r.active && r.note == key && r.midiChannel == midiChannel ? 1 : 0;
    return n;
}
} // namespace

// A note off ends every record of its key on its MIDI channel, the key struck
// again and again among others held, and also after a note off without a MIDI
// channel left the key's records behind it; the freed records are taken again
// from the lowest, and the other keys and MIDI channels keep theirs.
TEST(VoiceAllocation, ANoteOffEndsEveryRecordOfItsKeyStruckAgain)
{
    VoiceHarness h(kAllocRate, 256);
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(h.va->registerNote(1 + i % 3, 40 + i % 7), 0u); // keys 40..46 on MIDI channels 1..3
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(h.va->registerNote(1, 60), 0u);
    ASSERT_NE(h.va->registerNote(2, 60), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(h.va->registerNote(1, 60), 0u);
    ASSERT_EQ(recordsOf(h, 60, 1), 6);

    h.va->releaseNote(1, 60);
    EXPECT_EQ(recordsOf(h, 60, 1), 0);
    EXPECT_EQ(recordsOf(h, 60, 2), 1);
    EXPECT_EQ(recordsOf(h, 43, 2), 2); // i = 10 and 31
    // The record freed lowest (the first strike of key 60) is the next one taken.
    const auto id = h.va->registerNote(4, 70);
    EXPECT_EQ(h.va->held[40].id, id);

    // A note off without a MIDI channel ends none of the key's records; the
    // next note off on the channel ends them all, old and new.
    ASSERT_NE(h.va->registerNote(1, 61), 0u);
    ASSERT_NE(h.va->registerNote(1, 61), 0u);
    h.va->releaseNote(0, 61);
    ASSERT_EQ(recordsOf(h, 61, 1), 2);
    ASSERT_NE(h.va->registerNote(1, 61), 0u);
    h.va->releaseNote(1, 61);
    EXPECT_EQ(recordsOf(h, 61, 1), 0);
    EXPECT_EQ(recordsOf(h, 60, 2), 1);
}

namespace
{
// One held key as the player struck it: which channel sounds it, the key and its
// MIDI channel.
struct Struck
{
    int channel, key, midiChannel;
};

// Whether a voice of this struck key is sounding and not yet released.
bool soundsHeld(VoiceHarness& h, const Struck& s)
{
    for (const auto& v : h.va->voices)
        if (v.active && !v.released && v.channel == s.channel && v.note == s.key && v.midiChannel == s.midiChannel)
            return true;
    return false;
}

float peakOf(const juce::AudioBuffer<float>& b)
{
    return b.getMagnitude(0, 0, b.getNumSamples());
}

struct NoteOffCase
{
    const char* what;
    std::function<void(VoiceHarness&, std::vector<Struck>&)> play; // strikes and releases keys
    std::vector<Struck> stillHeld;                                // must go on sounding
    std::vector<Struck> released;                                 // must be released
    std::array<bool, 3> audibleAfterTails;                        // channels 0..2, 2 s later
};
} // namespace

// A note off releases exactly the voices of its key on its MIDI channel, wherever
// they stand among many held ones: the first and the last key struck, the same key
// held on another MIDI channel (struck last, so its record and voice are the
// newest), a key whose voice was stolen, and keys held by the pedal until it lifts.
// Read at the voices and, once every release tail is over, at the channels' output.
TEST(VoiceAllocation, ANoteOffReleasesItsOwnKeyAmongManyHeld)
{
    // Keys 40..69 on MIDI channels 1..3 sounded on channel 0 (90 voices), keys
    // 40..52 also on channel 2 (39 voices: under both channels' limits).
    const auto holdMany = [](VoiceHarness& h, std::vector<Struck>& struck) {
        for (int mc = 1; mc <= 3; ++mc)
            for (int key = 40; key < 70; ++key)
                for (int ch : { 0, 2 })
                    if (ch == 0 || key <= 52)
                    {
                        h.noteOn(ch, key, 100, mc);
                        struck.push_back({ ch, key, mc });
                    }
        h.render();
    };
    const NoteOffCase cases[] = {
        { "the newest and the oldest key among 129 voices",
          [&](VoiceHarness& h, std::vector<Struck>& s) {
              holdMany(h, s);
              h.va->releaseNote(3, 69);
              h.va->releaseNote(1, 40);
          },
          { { 0, 41, 1 }, { 0, 68, 3 }, { 0, 69, 2 }, { 2, 40, 2 }, { 2, 40, 3 }, { 2, 52, 3 } },
          { { 0, 69, 3 }, { 0, 40, 1 }, { 2, 40, 1 } },
          { true, false, true } },
        { "the same key held on another MIDI channel, struck last, keeps sounding",
          [&](VoiceHarness& h, std::vector<Struck>& s) {
              holdMany(h, s);
              h.noteOn(1, 75, 100, 1);
              h.noteOn(1, 75, 100, 4); // the newest record and voice
              h.render();
              h.va->releaseNote(1, 75);
          },
          { { 1, 75, 4 } },
          { { 1, 75, 1 } },
          { true, true, true } },
        { "a stolen voice's key released, then the key that stole it",
          [&](VoiceHarness& h, std::vector<Struck>&) {
              for (int key = 20; key < 60; ++key) // channel 1 at its limit of 40
                  h.noteOn(1, key, 100, 1);
              h.render();
              h.noteOn(1, 90, 100, 2); // takes key 20's voice (equal loudness: the lowest slot)
              h.va->releaseNote(1, 20);
              EXPECT_TRUE(soundsHeld(h, { 1, 90, 2 }));
              for (int key = 21; key < 60; ++key)
                  h.va->releaseNote(1, key);
          },
          { { 1, 90, 2 } },
          { { 1, 59, 1 }, { 1, 21, 1 } },
          { false, true, false } },
        { "the pedal holds every released key until it lifts",
          [&](VoiceHarness& h, std::vector<Struck>& s) {
              holdMany(h, s);
              h.va->midiSustain = true;
              for (const auto& k : s)
                  h.va->releaseNote(k.midiChannel, k.key);
              h.render();
              for (const auto& k : s)
                  EXPECT_TRUE(soundsHeld(h, k)) << k.channel << " " << k.key << " " << k.midiChannel;
              h.noteOn(1, 80, 100, 2); // held by its key, not by the pedal
              h.va->midiSustain = false;
              h.va->releaseSustainedVoices();
          },
          { { 1, 80, 2 } },
          { { 0, 40, 1 }, { 0, 69, 3 }, { 2, 52, 3 }, { 0, 55, 2 } },
          { false, true, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceHarness h(kAllocRate, 256);
        for (int ch = 0; ch < 3; ++ch)
            h.addZone(ch, makeZone(441.0, kAllocRate, 69));
        std::vector<Struck> struck;
        c.play(h, struck);
        for (const auto& k : c.stillHeld)
            EXPECT_TRUE(soundsHeld(h, k)) << k.channel << " " << k.key << " " << k.midiChannel;
        for (const auto& k : c.released)
            EXPECT_FALSE(soundsHeld(h, k)) << k.channel << " " << k.key << " " << k.midiChannel;

        // Past every release tail (under 1.2 s at these keys), only keys still held sound.
        for (int i = 0; i < (int) (2.0 * kAllocRate) / 256; ++i)
            h.render();
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(peakOf(h.render(ch)) > 1.0e-3f, c.audibleAfterTails[(size_t) ch]) << "channel " << ch;
    }
}

namespace
{
// The held-note table as its rules read, kept as plainly as possible: a note on
// takes the lowest record not in use with the next id (0 when every record is
// in use), a note off on MIDI channel 1..16 ends every record of its key there
// and one without a channel ends none, and clearing ends them all.
struct PlainHeldTable
{
    struct Record
    {
        bool active = false;
        std::uint64_t id = 0;
        int note = 0, midiChannel = 0, velocity = 0;
    };
    std::vector<Record> records = std::vector<Record>((size_t) VoiceAllocator::kHeldRecords);
    std::uint64_t lastId = 0;

    std::uint64_t noteOn(int midiChannel, int note, int velocity)
    {
        for (auto& r : records)
            if (!r.active)
            {
                r = { true, ++lastId, note, midiChannel, velocity };
                return r.id;
            }
        return 0;
    }
    void noteOff(int midiChannel, int note)
    {
        for (auto& r : records)
            if (r.active && midiChannel != 0 && r.midiChannel == midiChannel && r.note == note)
                r = {};
    }
    void clear()
    {
        for (auto& r : records)
            r = {};
    }
};

// Every record of the allocator's table against the plain table's, and the scan
// bound past the last active record.
void expectSameTable(const VoiceHarness& h, const PlainHeldTable& plain, int step)
{
    int last = -1;
    for (int i = 0; i < VoiceAllocator::kHeldRecords; ++i)
    {
        const auto& r = h.va->held[(size_t) i];
        const auto& p = plain.records[(size_t) i];
        ASSERT_EQ(r.active != 0, p.active) << "step " << step << " record " << i;
        if (!p.active)
            continue;
        last = i;
        ASSERT_EQ(r.id, p.id) << "step " << step << " record " << i;
        ASSERT_EQ((int) r.note, p.note) << "step " << step << " record " << i;
        ASSERT_EQ((int) r.midiChannel, p.midiChannel) << "step " << step << " record " << i;
        ASSERT_EQ((int) r.velocity, p.velocity) << "step " << step << " record " << i;
    }
    ASSERT_GT(h.va->heldTop, last) << "step " << step;
}
} // namespace

// Long runs of note ons and offs, on few keys and MIDI channels (so keys are
// struck again while held) and on many, with stretches that fill the table to
// its end, note offs without a channel and table clears, leave exactly the
// records the table's rules give, step after step.
TEST(VoiceAllocation, HeldNoteTableFollowsItsRulesThroughLongRuns)
{
    struct Run
    {
        const char* what;
        int keys, midiChannels;
        int onsPerHundred; // the share of note ons among the steps
        int steps;
        bool fills; // whether the table must be found full at some note on
    };
    const Run runs[] = {
        { "two keys on one channel, struck again and again", 2, 1, 55, 3000, false },
        { "a burst's keys on one channel", 61, 1, 50, 6000, false },
        { "a burst's keys on one channel, filling the table", 61, 1, 97, 6000, true },
        { "eight keys on sixteen channels, filling the table", 8, 16, 85, 6000, true },
        { "every key on every channel, filling the table", 128, 16, 60, 6000, true },
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.what);
        VoiceHarness h(kAllocRate, 256);
        PlainHeldTable plain;
        juce::Random random(4711);
        int fullAt = 0;
        for (int step = 0; step < run.steps; ++step)
        {
            const int midiChannel = 1 + random.nextInt(run.midiChannels);
            const int note = (run.keys == 128 ? 0 : 36) + random.nextInt(run.keys);
            const int roll = random.nextInt(4000);
            if (roll < 2)
            {
                h.va->clearHeldNotes();
                plain.clear();
            }
            else if (roll < 42)
            {
                h.va->releaseNote(0, note);
                plain.noteOff(0, note);
            }
            else if (roll % 100 < run.onsPerHundred)
            {
                const int velocity = random.nextInt(128);
                const auto id = h.va->registerNote(midiChannel, note, velocity);
                ASSERT_EQ(id, plain.noteOn(midiChannel, note, velocity)) << "step " << step;
                fullAt += id == 0 ? 1 : 0;
            }
            else
            {
                h.va->releaseNote(midiChannel, note);
                plain.noteOff(midiChannel, note);
            }
            expectSameTable(h, plain, step);
            if (HasFatalFailure())
                return;
        }
        EXPECT_EQ(fullAt > 0, run.fills) << fullAt;
    }
}

namespace
{
struct ResidualCase
{
    const char* what;
    int channel;
    // Sets the fade off after the harness has run a while; returns the left
    // side's value the channel must fade from.
    std::function<float(VoiceHarness&)> start;
};

// One block rendered in three stretches, as the events of a block split it.
void renderInStretches(VoiceHarness& h)
{
    h.produced.fill(false);
    for (auto& b : h.buffers)
        b.clear();
    h.dispatch->beginBlock(h.buffers, h.produced, h.block);
    h.va->releasePass();
    h.dispatch->run(0, 7);
    h.dispatch->run(7, 93);
    h.dispatch->run(100, h.block - 100);
    h.va->markIdleIfSilent();
}
} // namespace

// A residual, posted from a cut voice or another source, or left by a reset of
// every voice, fades out on its channel by 0.9858 a sample from its value,
// whether the engine was silent, an earlier fade had died away or another
// channel is fading; the other channels stay silent.
TEST(VoiceAllocation, ResidualsFadeOnTheirChannelWhateverCameBefore)
{
    const auto soundAVoice = [](VoiceHarness& h) {
        h.addZone(1, makeZone(441.0, kAllocRate, 69));
        h.noteOn(1, 69);
        for (int b = 0; b < 3; ++b)
            renderInStretches(h);
        return h.va->voices[0].lastOut[0];
    };
    const ResidualCase cases[] = {
        { "a post on a silent engine", 3,
          [](VoiceHarness& h) {
              h.va->postResidual(3, 0, 0.5f);
              h.va->postResidual(3, 1, -0.25f);
              return 0.5f;
          } },
        { "a post after an earlier fade died away", 5,
          [](VoiceHarness& h) {
              h.va->postResidual(5, 0, 0.7f);
              for (int b = 0; b < 8; ++b)
                  renderInStretches(h);
              h.va->postResidual(5, 0, -0.3f);
              return -0.3f;
          } },
        { "a post while another channel fades", 4,
          [](VoiceHarness& h) {
              h.va->postResidual(2, 0, 0.8f);
              renderInStretches(h);
              h.va->postResidual(4, 0, 0.4f);
              return 0.4f;
          } },
        { "a voice cut at once", 1,
          [&](VoiceHarness& h) {
              const float last = soundAVoice(h);
              h.va->forceStopVoice(h.va->voices[0]);
              return last;
          } },
        { "every voice reset", 1,
          [&](VoiceHarness& h) {
              const float last = soundAVoice(h);
              h.va->resetAll();
              return last;
          } },
        { "a reset after an earlier fade died away", 1,
          [&](VoiceHarness& h) {
              h.va->postResidual(1, 0, 0.6f);
              for (int b = 0; b < 8; ++b)
                  renderInStretches(h);
              const float last = soundAVoice(h);
              h.va->resetAll();
              return last;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VoiceHarness h(kAllocRate, 256);
        for (int b = 0; b < 2; ++b)
            renderInStretches(h);
        const float from = c.start(h);
        ASSERT_GT(std::abs(from), 1e-3f);
        for (int b = 0; b < 2; ++b)
        {
            renderInStretches(h);
            for (int s = 0; s < h.block; ++s)
            {
                const double expected = from * std::pow(0.9858, b * h.block + s);
                ASSERT_NEAR(h.buffers[(size_t) c.channel].getSample(0, s), expected, 1e-6 + 1e-4 * std::abs(expected))
                    << "block " << b << " sample " << s;
            }
            for (int other : { 0, 6, 13 })
                ASSERT_EQ(h.buffers[(size_t) other].getMagnitude(0, 0, h.block), 0.0f) << other;
        }
    }
}
