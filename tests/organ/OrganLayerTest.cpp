// The organ layer: preparation rules, rendering in sub-blocks, the MIDI event
// queue's order, the sample-accurate volume glide, the saved state, the
// releases kept across a suspended block, the threads that share it, and no
// heap allocation in process.
#include "organ/TavrelOrganLayer.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
constexpr double kRate = 48000.0;

std::unique_ptr<TavrelOrganLayer> makeLayer(int family = 0, std::uint64_t maxBlock = 8192)
{
    auto layer = std::make_unique<TavrelOrganLayer>();
    TavrelOrganConfig c;
    c.sampleRate = kRate;
    c.maxBlock = maxBlock;
    c.family = (std::uint8_t) family;
    EXPECT_TRUE(layer->prepare(c));
    return layer;
}

// Upper manual on the 8' drawbar alone, without click, leakage or rotary.
void eightFootOnly(TavrelOrganLayer& l)
{
    for (int i = 4; i <= 12; ++i)
        l.setParameter(i, i == 6 ? 8.0f : 0.0f);
    l.setParameter(33, 3);
    for (int i : { 35, 36, 39, 45 })
        l.setParameter(i, 0);
}

juce::MidiBuffer midiOf(std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer m;
    for (const auto& [pos, msg] : events)
        m.addEvent(msg, pos);
    return m;
}

// Renders `samples` in blocks of `block` (MIDI in the first block); left channel.
std::vector<float> render(TavrelOrganLayer& l, int samples, int block, const juce::MidiBuffer& first = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buf(2, block);
    for (int done = 0; done < samples; done += block)
    {
        buf.setSize(2, std::min(block, samples - done), false, false, true);
        EXPECT_TRUE(l.process(buf, done == 0 ? first : juce::MidiBuffer {}));
        out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + buf.getNumSamples());
    }
    return out;
}

TavrelOrganStatus statusOf(const TavrelOrganLayer& l)
{
    TavrelOrganStatus s;
    l.getStatus(s);
    return s;
}
} // namespace

TEST(OrganLayer, FreshLayerIsSilentSuspendedAndUnprepared)
{
    TavrelOrganLayer l;
    juce::AudioBuffer<float> buf(2, 64);
    buf.applyGain(0.0f);
    buf.setSample(0, 3, 1.0f);
    EXPECT_FALSE(l.process(buf, {}));
    EXPECT_EQ(buf.getMagnitude(0, 64), 0.0f);
    const auto s = statusOf(l);
    EXPECT_FALSE(s.prepared);
    EXPECT_TRUE(s.suspended);
    EXPECT_FALSE(l.reset());
    EXPECT_FALSE(l.setFamily(1));
}

TEST(OrganLayer, PrepareRefusesEveryInvalidFieldAndKeepsWhatItHad)
{
    auto l = makeLayer();
    TavrelOrganConfig zero;
    zero.seed = 0;
    l->setSuspended(true);
    ASSERT_TRUE(l->prepare(zero));
    EXPECT_EQ(l->getConfig().seed, 0x4C415945524F5247ull);

    struct Case { const char* what; void (*change)(TavrelOrganConfig&); };
    const Case cases[] = {
        { "rate 31999", [](TavrelOrganConfig& c) { c.sampleRate = 31999; } },
        { "rate 192001", [](TavrelOrganConfig& c) { c.sampleRate = 192001; } },
        { "rate NaN", [](TavrelOrganConfig& c) { c.sampleRate = std::nan(""); } },
        { "block 0", [](TavrelOrganConfig& c) { c.maxBlock = 0; } },
        { "block 8193", [](TavrelOrganConfig& c) { c.maxBlock = 8193; } },
        { "quality 3", [](TavrelOrganConfig& c) { c.quality = 3; } },
        { "family 4", [](TavrelOrganConfig& c) { c.family = 4; } },
        { "trim 0.26", [](TavrelOrganConfig& c) { c.transistorTrim = 0.26f; } },
        { "pipe trim 0.26", [](TavrelOrganConfig& c) { c.pipeTrim = 0.26f; } },
        { "tuning 399", [](TavrelOrganConfig& c) { c.pipeTuningA = 399; } },
        { "tuning 481", [](TavrelOrganConfig& c) { c.pipeTuningA = 481; } },
        { "width 1.1", [](TavrelOrganConfig& c) { c.pipeStereoWidth = 1.1f; } },
    };
    for (const auto& c : cases)
    {
        TavrelOrganConfig bad;
        bad.sampleRate = 96000;
        c.change(bad);
        EXPECT_FALSE(l->prepare(bad)) << c.what;
        EXPECT_EQ(l->getConfig().sampleRate, 48000.0) << c.what;
        EXPECT_FALSE(l->isSuspended()) << c.what;
    }
}

TEST(OrganLayer, TonewheelA4On8FootIs440HzThroughTheLayer)
{
    auto l = makeLayer();
    eightFootOnly(*l);
    const auto x = render(*l, (int) kRate * 2, 256, midiOf({ { 0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } }));
    // Within the wheels' seeded detune of +-0.12 cent.
    EXPECT_NEAR(tavreltest::zeroCrossingHz(x, kRate, (std::size_t) (0.5 * kRate)), 440.0, 440.0 * 0.0001);
    EXPECT_EQ(statusOf(*l).activeVoices, 1);
}

TEST(OrganLayer, BlockOf8192RendersAsTwoSubBlocksWithALateEventInTheSecond)
{
    auto l = makeLayer();
    eightFootOnly(*l);
    juce::AudioBuffer<float> buf(2, 8192);
    ASSERT_TRUE(l->process(buf, midiOf({ { 5000, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } })));
    EXPECT_EQ(buf.getMagnitude(0, 0, 4096), 0.0f);
    EXPECT_EQ(buf.getMagnitude(0, 4096, 904), 0.0f); // dispatched at offset 904 of the second sub-block
    EXPECT_GT(buf.getMagnitude(0, 5000, 3192), 0.0f);
    EXPECT_EQ(statusOf(*l).renderedSamples, 8192u);
}

// Fault mended: a block longer than 8192 samples used to be refused, leaving
// the organ silent; it is now rendered in sub-blocks like any other.
TEST(OrganLayer, BlocksOfAnyLengthRender)
{
    for (int n : { 8193, 20000 })
    {
        auto l = makeLayer(0, 512);
        eightFootOnly(*l);
        juce::AudioBuffer<float> buf(2, n);
        ASSERT_TRUE(l->process(buf, midiOf({ { 0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } }))) << n;
        EXPECT_GT(tavreltest::rms(buf.getReadPointer(0), (std::size_t) n - 4800, (std::size_t) n), 0.01) << n;
        EXPECT_EQ(statusOf(*l).renderedSamples, (std::uint64_t) n);
    }
}

TEST(OrganLayer, AuxiliaryBufferRulesAndOverlappingCalls)
{
    auto l = makeLayer();
    juce::AudioBuffer<float> out(2, 256), aux(2, 256), shortAux(2, 100);
    aux.setSample(1, 7, 0.5f);
    EXPECT_TRUE(l->process(out, {}, &aux));
    EXPECT_EQ(aux.getMagnitude(0, 256), 0.0f); // family 0 leaves zeros in the aux buffer
    EXPECT_FALSE(l->process(out, {}, &out));
    EXPECT_FALSE(l->process(out, {}, &shortAux));
    EXPECT_EQ(out.getMagnitude(0, 256), 0.0f);
}

TEST(OrganLayer, QueueOrdersByOffsetAndPutsAllOffsLastAmongEquals)
{
    using K = OrganMidiEvent;
    struct Case { std::vector<std::pair<int, int>> in; std::vector<int> kinds; };
    // (kind, offset) pushed in this order -> kinds in queue order.
    const Case cases[] = {
        { { { K::allNotesOff, 10 }, { K::noteOn, 10 } }, { K::noteOn, K::allNotesOff } },
        { { { K::allSoundOff, 10 }, { K::noteOff, 10 }, { K::noteOn, 10 } }, { K::noteOff, K::noteOn, K::allSoundOff } },
        { { { K::noteOn, 20 }, { K::noteOff, 5 }, { K::allNotesOff, 5 } }, { K::noteOff, K::allNotesOff, K::noteOn } },
        { { { K::allNotesOff, 3 }, { K::allSoundOff, 3 } }, { K::allNotesOff, K::allSoundOff } },
    };
    for (const auto& c : cases)
    {
        OrganEventQueue q;
        OrganQueueCounters counters;
        for (auto [kind, offset] : c.in)
        {
            OrganMidiEvent e;
            e.kind = (std::uint8_t) kind;
            e.offset = (std::uint32_t) offset;
            ASSERT_TRUE(q.push(e, counters));
        }
        ASSERT_EQ(q.size(), c.kinds.size());
        for (std::size_t i = 0; i < q.size(); ++i)
            EXPECT_EQ(q.at(i).kind, c.kinds[i]) << "case with " << c.in.size() << " events, place " << i;
    }
    OrganEventQueue q;
    OrganQueueCounters counters;
    for (int i = 0; i < 1025; ++i)
        q.push(OrganMidiEvent {}, counters);
    EXPECT_EQ(counters.droppedEvents, 1u);
}

TEST(OrganLayer, NoteOnAndAllNotesOffAtOneOffsetEndSilent)
{
    auto l = makeLayer();
    render(*l, 4800, 480,
           midiOf({ { 10, juce::MidiMessage::allNotesOff(1) }, { 10, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } }));
    EXPECT_EQ(statusOf(*l).activeVoices, 0);
}

TEST(OrganLayer, Controller7AtOffset100GlidesOver12ms)
{
    // Two layers alike; one gets volume 64 at sample 100 of its second block.
    auto a = makeLayer(), b = makeLayer();
    const auto on = midiOf({ { 0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
    const auto ra = render(*a, 9600, 960, on), rb = render(*b, 9600, 960, on);
    ASSERT_EQ(ra, rb);
    juce::AudioBuffer<float> ba(2, 4800), bb(2, 4800);
    ASSERT_TRUE(a->process(ba, {}));
    ASSERT_TRUE(b->process(bb, midiOf({ { 100, juce::MidiMessage::controllerEvent(1, 7, 64) } })));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(ba.getSample(0, i), bb.getSample(0, i)) << i;
    const double coeff = 1.0 - std::exp(-1.0 / (kRate * 0.012)), target = 64.0 / 127.0;
    int checked = 0;
    for (int k = 0; k < 4700; ++k)
    {
        const float ref = ba.getSample(0, 100 + k);
        if (std::abs(ref) < 0.02f)
            continue;
        const double expected = target + (1.0 - target) * std::pow(1.0 - coeff, k + 1);
        ASSERT_NEAR(bb.getSample(0, 100 + k) / ref, expected, 2e-4) << k;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_NEAR(statusOf(*b).midiVolume, target, 1e-6);
}

TEST(OrganLayer, AttackReleaseAndLevelsAreStoredAsSpecified)
{
    TavrelOrganLayer l;
    struct Case { float a, r, wantA, wantR; };
    for (const auto& c : { Case { 0.003f, 0.55f, 0, 0 }, Case { 5, 20, 2000, 12000 }, Case { 0.0005f, 0.01f, 1, 50 },
                           Case { NAN, INFINITY, 0, 0 } })
    {
        l.setAttackRelease(c.a, c.r);
        EXPECT_FLOAT_EQ(l.getParameter(64), c.wantA) << c.a;
        EXPECT_FLOAT_EQ(l.getParameter(65), c.wantR) << c.r;
    }
    l.setMidiVolumeExpression(NAN, 2.0f);
    const auto s = statusOf(l);
    EXPECT_EQ(s.midiVolume, 0.0f);
    EXPECT_EQ(s.midiExpression, 1.0f);
}

TEST(OrganLayer, FamilySwitchOnlyWhileSuspendedAndItSilences)
{
    auto l = makeLayer();
    render(*l, 960, 480, midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } }));
    EXPECT_EQ(statusOf(*l).activeVoices, 1);
    EXPECT_FALSE(l->setFamily(2));
    l->setSuspended(true);
    EXPECT_TRUE(l->setFamily(1));
    EXPECT_EQ(l->getParameter(0), 1.0f);
    l->setSuspended(false);
    render(*l, 480, 480);
    EXPECT_EQ(statusOf(*l).activeVoices, 0);
}

TEST(OrganLayer, TransistorPlaysUpperManualOnlyAndKeepsSustainItself)
{
    auto l = makeLayer(1);
    // Channel 2 is the lower manual: ignored; its volume still counts.
    render(*l, 960, 480, midiOf({ { 0, juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100) }, { 0, juce::MidiMessage::controllerEvent(2, 7, 127) } }));
    EXPECT_EQ(statusOf(*l).ignoredEvents, 1u);
    EXPECT_EQ(statusOf(*l).activeVoices, 0);
    // Sustain down, note on, note off: the key sounds until sustain goes up at 200.
    render(*l, 480, 480, midiOf({ { 0, juce::MidiMessage::controllerEvent(1, 64, 127) }, { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) },
                                  { 10, juce::MidiMessage::noteOff(1, 60) } }));
    EXPECT_TRUE(l->getTransistorEngine().envelopeOf(60) > 0.0f);
    EXPECT_TRUE(l->getTransistorEngine().triggerCountOf(60) == 1u);
    render(*l, 48000, 480, midiOf({ { 200, juce::MidiMessage::controllerEvent(1, 64, 0) } }));
    EXPECT_EQ(statusOf(*l).activeVoices, 0);
}

// Fault mended: MIDI of a block refused while the layer was suspended (a save
// in progress) was dropped, so a note off arriving then left the key held.
TEST(OrganLayer, NoteOffDuringASuspendedBlockIsNotLost)
{
    for (int family : { 0, 1 })
    {
        auto l = makeLayer(family);
        render(*l, 960, 480, midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } }));
        ASSERT_EQ(statusOf(*l).activeVoices, 1) << family;
        l->setSuspended(true);
        juce::MemoryBlock saved;
        l->saveState(saved);
        juce::AudioBuffer<float> buf(2, 480);
        // A note on during the save is not played late; the note off is kept.
        EXPECT_FALSE(l->process(buf, midiOf({ { 100, juce::MidiMessage::noteOff(1, 60) }, { 200, juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90) } })));
        l->setSuspended(false);
        render(*l, 48000, 480);
        EXPECT_EQ(statusOf(*l).activeVoices, 0) << family;
    }
}

TEST(OrganLayer, StateRoundTripsIntoAnotherLayer)
{
    auto a = makeLayer();
    a->setParameter(6, 3);
    a->setParameter(44, 2);
    a->setParameter(64, 250);
    a->setFamilyTrim(2, 1.7f);
    a->setTransistorProfile(2);
    a->setTransistorTab(3, 0.11f);
    a->setTransistorVibrato(true, 0.3f);
    a->setPipeRankLevel(2, 10, 0.25f);
    a->setPipeCoupler(1, 0, true);
    a->setPipeTremulant(1, true, 0.6f, 7.0f);
    a->setPipeTemperament(3);
    HybridAutoMixSettings mix;
    mix.amount = 0.9f;
    mix.sidechainMask = 5;
    a->setHybridAutoMix(mix);
    a->setHybridEnvelopes({ 0.1f, 0.2f, 0.3f, 0.4f });
    a->setMidiVolumeExpression(0.5f, 0.5f);
    a->setSuspended(true);
    ASSERT_TRUE(a->setFamily(1));
    juce::MemoryBlock bytes;
    a->saveState(bytes);

    TavrelOrganLayer b; // not prepared: takes the configuration as it is
    b.setSuspended(true);
    ASSERT_TRUE(b.loadState(bytes));
    EXPECT_EQ(b.getFamily(), 1);
    EXPECT_EQ(b.getConfig().seed, a->getConfig().seed);
    for (int i = 0; i < kNumOrganParameters; ++i)
        EXPECT_EQ(b.getParameter(i), a->getParameter(i)) << i;
    EXPECT_FLOAT_EQ(b.getFamilyTrimGain(2), 1.7f);
    const auto& s = b.getEngineSettings();
    EXPECT_EQ(s.getTransistorProfile(), 2);
    EXPECT_FLOAT_EQ(s.getTransistorTab(3), 0.11f);
    EXPECT_TRUE(s.getTransistorVibratoEnabled());
    EXPECT_FLOAT_EQ(s.getPipeRankLevel(2, 10), 0.25f);
    EXPECT_TRUE(s.getPipeCoupler(1, 0));
    EXPECT_FLOAT_EQ(s.getPipeTremulantRate(1), 7.0f);
    EXPECT_EQ(s.getPipeTemperament(), 3);
    EXPECT_FLOAT_EQ(s.getHybridAutoMix().amount, 0.9f);
    EXPECT_EQ(s.getHybridAutoMix().sidechainMask, 5u);
    EXPECT_FLOAT_EQ(s.getHybridEnvelopes().masterProximity, 0.4f);
    EXPECT_EQ(statusOf(b).midiVolume, 1.0f); // MIDI levels are informative only

    // A prepared layer re-prepares with the restored family and stays suspended.
    auto c = makeLayer();
    c->setSuspended(true);
    ASSERT_TRUE(c->loadState(bytes));
    EXPECT_EQ(c->getFamily(), 1);
    EXPECT_TRUE(c->isSuspended());
    EXPECT_TRUE(statusOf(*c).prepared);
}

TEST(OrganLayer, StateReaderSchemasAndLimits)
{
    auto tree = [](int schema) {
        juce::ValueTree t("TavrelOrganLayerState");
        if (schema >= 0)
            t.setProperty("schema", schema, nullptr);
        return t;
    };
    TavrelOrganLayer l;
    l.setSuspended(true);
    EXPECT_FALSE(l.applyStateTree(tree(3)));
    EXPECT_FALSE(l.applyStateTree(tree(0)));
    EXPECT_FALSE(l.applyStateTree(juce::ValueTree("Other")));
    EXPECT_FALSE(l.loadState(nullptr, 0));

    // Schema 1 (also when "schema" is absent): one output gain for every family.
    for (int schema : { 1, -1 })
    {
        auto t = tree(schema);
        t.setProperty("outputGain", 1.5, nullptr);
        l.setParameter(64, 300);
        ASSERT_TRUE(l.applyStateTree(t));
        for (int f = 0; f < 4; ++f)
            EXPECT_FLOAT_EQ(l.getFamilyTrimGain(f), 1.5f);
        EXPECT_EQ(l.getParameter(64), 0.0f);
        EXPECT_EQ(l.getParameter(65), 0.0f);
    }

    auto t = tree(2);
    juce::ValueTree p("OrganParameters");
    p.setProperty("count", 10, nullptr);
    for (int i = 0; i < 66; ++i)
        p.setProperty(juce::Identifier("p" + juce::String(i)), i == 6 ? 2.0 : 0.0, nullptr);
    t.appendChild(p, nullptr);
    juce::ValueTree tr("Transistor");
    tr.setProperty("vibratoEnabled", true, nullptr);
    tr.setProperty("vibratoDepth", 0.55, nullptr);
    t.appendChild(tr, nullptr);
    juce::ValueTree pipe("Pipe");
    pipe.setProperty("temperament", 7, nullptr);
    pipe.setProperty("tremRate1", 0.0, nullptr);
    t.appendChild(pipe, nullptr);
    juce::ValueTree h("Hybrid");
    h.setProperty("sidechainMask", 16, nullptr);
    t.appendChild(h, nullptr);
    ASSERT_TRUE(l.applyStateTree(t));
    EXPECT_EQ(l.getParameter(6), 2.0f);
    EXPECT_EQ(l.getParameter(12), descriptor(12).defaultValue); // beyond count: default
    EXPECT_FALSE(l.getEngineSettings().getTransistorVibratoEnabled()); // no intent recorded, depth untouched
    EXPECT_EQ(l.getEngineSettings().getPipeTemperament(), 1);
    EXPECT_FLOAT_EQ(l.getEngineSettings().getPipeTremulantRate(1), 0.1f);
    EXPECT_EQ(l.getEngineSettings().getHybridAutoMix().sidechainMask, 15u);

    auto running = makeLayer();
    EXPECT_FALSE(running->applyStateTree(tree(2)));
}

// Vibrato on or off from a saved transistor registration: a recorded intent
// (version 1) is taken as it stands; without it (older saves) vibrato counts
// as on only when its depth was moved from 0.55.
TEST(OrganLayer, RestoredVibratoFollowsTheRecordedIntentOrAMovedDepth)
{
    const struct
    {
        bool pressed;
        double depth; // < 0: absent
        int intent;   // < 0: absent
        bool on;
    } cases[] = {
        { true, 0.55, -1, false }, { true, 0.55, 1, true },  { false, 0.55, 1, false }, { false, 0.3, -1, true },
        { true, 0.3, -1, true },   { false, 0.3, 1, false }, { true, 0.55, 2, false },  { false, 0.3, 2, true },
        { true, -1.0, -1, false }, { true, -1.0, 1, true },
    };
    for (const auto& c : cases)
    {
        TavrelOrganLayer l;
        l.setSuspended(true);
        l.setTransistorVibrato(!c.on, 0.9f); // what the restore must replace
        juce::ValueTree t("TavrelOrganLayerState");
        t.setProperty("schema", 2, nullptr);
        juce::ValueTree tr("Transistor");
        tr.setProperty("vibratoEnabled", c.pressed, nullptr);
        if (c.depth >= 0.0)
            tr.setProperty("vibratoDepth", c.depth, nullptr);
        if (c.intent >= 0)
            tr.setProperty("vibratoIntentVersion", c.intent, nullptr);
        t.appendChild(tr, nullptr);
        ASSERT_TRUE(l.applyStateTree(t));
        EXPECT_EQ(l.getEngineSettings().getTransistorVibratoEnabled(), c.on)
            << "pressed " << c.pressed << ", depth " << c.depth << ", intent " << c.intent;
        EXPECT_FLOAT_EQ(l.getEngineSettings().getTransistorVibratoDepth(), (float) (c.depth >= 0.0 ? c.depth : 0.55));
    }
}

// A tremulant rate that is not a number gives the division's own default
// rate (5.9, 5.5 and 4.8 Hz), not the rate set before nor another division's.
TEST(OrganLayer, ANaNTremulantRateGivesTheDivisionsDefaultRate)
{
    auto l = makeLayer(2);
    const float defaults[] = { 5.9f, 5.5f, 4.8f };
    for (int d = 0; d < 3; ++d)
    {
        l->setPipeTremulant(d, true, 0.5f, 9.0f);
        ASSERT_FLOAT_EQ(l->getEngineSettings().getPipeTremulantRate(d), 9.0f);
        l->setPipeTremulant(d, true, 0.5f, std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(l->getEngineSettings().getPipeTremulantRate(d), defaults[d]) << "division " << d;
        EXPECT_TRUE(l->getEngineSettings().getPipeTremulantEnabled(d));
    }
}

TEST(OrganLayer, ProcessDoesNotAllocate)
{
    for (int family : { 0, 1, 2, 3 })
    {
        auto l = makeLayer(family, 512);
        juce::AudioBuffer<float> out(2, 512), aux(2, 512);
        auto midi = midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) }, { 7, juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100) },
                             { 100, juce::MidiMessage::controllerEvent(1, 7, 90) }, { 300, juce::MidiMessage::controllerEvent(1, 64, 127) },
                             { 400, juce::MidiMessage::noteOff(1, 60) } });
        const juce::MidiBuffer none;
        l->setParameter(6, 5); // a parameter push on the audio thread too
        tavreltest::AllocationProbe probe;
        for (int b = 0; b < 20; ++b)
            l->process(out, b == 0 ? midi : none, &aux);
        EXPECT_EQ(probe.count(), 0) << family;
    }
}

// The values other threads write while the audio thread renders (ThreadSanitizer
// sees a data race if any of them is not atomic).
TEST(OrganLayer, SettersAndStatusFromOtherThreadsWhileRendering)
{
    for (int family : { 0, 2, 3 })
    {
        auto l = makeLayer(family, 256);
        std::atomic<bool> stop { false };
        std::thread audio([&] {
            juce::AudioBuffer<float> out(2, 256);
            auto midi = midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } });
            for (int b = 0; b < 400; ++b)
                l->process(out, b % 50 == 0 ? midi : juce::MidiBuffer {});
            stop = true;
        });
        std::thread controller([&] {
            int i = 0;
            while (!stop)
            {
                l->setParameter(6, (float) (i % 9));
                l->setMidiVolumeExpression(0.5f, (float) (i % 2));
                l->setFamilyTrim(0, 0.5f + (float) (i % 3) * 0.1f);
                l->setTransistorDrive(0.1f * (float) (i % 10));
                l->setAttackRelease(0.01f, 0.3f);
                l->setParameter(54, 0.1f * (float) (i % 10));
                l->setPipeRankLevel(0, i % 11, 0.5f);
                l->setPipeTremulant(1, i % 2 == 0, 0.4f, 6.0f);
                l->setHybridEnvelopes({ 0.1f * (float) (i % 10), 0.2f, 0.0f, 0.0f });
                TavrelOrganStatus s;
                l->getStatus(s);
                ++i;
            }
        });
        audio.join();
        controller.join();
        EXPECT_GT(statusOf(*l).renderedSamples, 0u) << family;
    }
}

// Every family through the layer: a key on the upper manual sounds, its release
// ends the sound, and the saved state brings the family and its settings back
// in another layer, which then plays the same key.
class OrganLayerFamily : public ::testing::TestWithParam<int>
{};

TEST_P(OrganLayerFamily, KeySoundsReleaseEndsAndStateRoundTrips)
{
    const int family = GetParam();
    auto a = makeLayer(family, 512);
    a->setParameter(6, 7);
    a->setParameter(54, 0.6f);
    a->setPipeRankLevel(0, 3, 0.4f);
    a->setPipeTemperament(2);
    a->setTransistorTab(2, 0.7f);
    HybridEnvelopeInputs env;
    env.padEnvelope = 0.3f;
    a->setHybridEnvelopes(env);
    const auto held = render(*a, 24000, 512, midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } }));
    const double heldRms = tavreltest::rms(held, 12000);
    EXPECT_GT(heldRms, 1e-3) << family;
    EXPECT_GE(statusOf(*a).activeVoices, 1) << family;

    const auto released = render(*a, 48000 * 8, 512, midiOf({ { 0, juce::MidiMessage::noteOff(1, 60) } }));
    EXPECT_EQ(statusOf(*a).activeVoices, 0) << family;
    // The worship layers fade over seconds (a 4.2 s release): 60 dB down after
    // 8 s; the other families are silent.
    EXPECT_LT(tavreltest::rms(released, released.size() - 4800), family == 3 ? heldRms * 1e-3 : 1e-5) << family;

    a->setSuspended(true);
    juce::MemoryBlock bytes;
    a->saveState(bytes);
    auto b = makeLayer((family + 1) % 4, 512);
    b->setSuspended(true);
    ASSERT_TRUE(b->loadState(bytes));
    EXPECT_EQ(b->getFamily(), family);
    EXPECT_TRUE(b->createStateTree().isEquivalentTo(a->createStateTree())) << family;
    b->setSuspended(false);
    const auto replay = render(*b, 24000, 512, midiOf({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) } }));
    EXPECT_GT(tavreltest::rms(replay, 12000), 1e-3) << family;
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, OrganLayerFamily, ::testing::Values(0, 1, 2, 3));

// Principal 8' of the great alone: A4 is 440 Hz at temperament 0 and 1.7 cents
// higher at temperament 1 (pitch class A of that temperament), read from the
// layer's output.
TEST(OrganLayer, PipeA4FollowsTheStoredTemperament)
{
    double hz[2] {};
    for (int t = 0; t < 2; ++t)
    {
        auto l = makeLayer(2, 256);
        for (int d = 0; d < 3; ++d)
            for (int r = 0; r < 11; ++r)
                l->setPipeRankLevel(d, r, d == 0 && r == 0 ? 1.0f : 0.0f);
        l->setPipeTemperament(t);
        render(*l, 4864, 256);
        const auto x = render(*l, (int) kRate * 3, 256, midiOf({ { 0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } }));
        hz[t] = tavreltest::zeroCrossingHz(x, kRate, (std::size_t) (0.5 * kRate));
    }
    EXPECT_NEAR(1200.0 * std::log2(hz[0] / 440.0), 0.0, 0.3) << hz[0];
    EXPECT_NEAR(1200.0 * std::log2(hz[1] / hz[0]), 1.7, 0.01);
}

// The worship layers play the upper and lower manuals; a pedal note sounds on
// the tonewheel core only and leaves the layers and their space send silent.
TEST(OrganLayer, PedalNotesNeverFeedTheWorshipLayers)
{
    auto l = makeLayer(3, 512);
    juce::AudioBuffer<float> out(2, 512), aux(2, 512);
    double main = 0.0, space = 0.0;
    for (int b = 0; b < 94; ++b)
    {
        ASSERT_TRUE(l->process(out, b == 0 ? midiOf({ { 0, juce::MidiMessage::noteOn(3, 36, (juce::uint8) 110) } }) : juce::MidiBuffer {}, &aux));
        main = std::max(main, (double) out.getMagnitude(0, 0, 512));
        space = std::max(space, (double) aux.getMagnitude(0, 0, 512));
    }
    const auto pedal = l->getHybridEngine().getStatus();
    EXPECT_EQ(pedal.coreSoundingKeys, 1u);
    EXPECT_EQ(pedal.layerHeldVoices, 0u);
    EXPECT_GT(main, 1e-3);
    EXPECT_EQ(space, 0.0);

    // The same key on the upper manual does reach them (an 850 ms attack).
    for (int b = 0; b < 188; ++b)
    {
        ASSERT_TRUE(l->process(out, b == 0 ? midiOf({ { 0, juce::MidiMessage::noteOn(1, 36, (juce::uint8) 110) } }) : juce::MidiBuffer {}, &aux));
        space = std::max(space, (double) aux.getMagnitude(0, 0, 512));
    }
    EXPECT_GT(l->getHybridEngine().getStatus().layerHeldVoices, 0u);
    EXPECT_GT(space, 1e-5);
}

// A saved state from a host or a session file whose counts lie, whose text is
// not UTF-8 or whose nesting runs deep: refused before the framework's reader
// trusts it (it would reserve two thousand million children, loop as often
// over an array or recurse without end), and the layer keeps its state.
TEST(OrganLayer, HostileSavedStatesAreRefusedWithoutCost)
{
    auto l = makeLayer(2);
    l->setSuspended(true);
    ASSERT_EQ(l->getFamily(), 2);
    const auto typeName = juce::String("TavrelOrganLayerState");
    const auto header = [&typeName](juce::MemoryBlock& b) {
        b.append(typeName.toRawUTF8(), typeName.getNumBytesAsUTF8() + 1);
        const unsigned char oneProperty[] = { 1, 1, 's', 'c', 'h', 'e', 'm', 'a', 0, 1, 5, 1, 1, 0, 0, 0 };
        b.append(oneProperty, sizeof(oneProperty));
    };
    juce::MemoryBlock manyChildren;
    header(manyChildren);
    const unsigned char count[] = { 4, 0xFF, 0xFF, 0xFF, 0x7F };
    manyChildren.append(count, sizeof(count));

    juce::MemoryBlock brokenName;
    header(brokenName);
    const unsigned char child[] = { 1, 1, 'a', 0xA9, 0xAF, 0xBE, 0, 0, 0 };
    brokenName.append(child, sizeof(child));

    juce::MemoryBlock deep;
    header(deep);
    const unsigned char one[] = { 1, 1 };
    deep.append(one, sizeof(one));
    // Built whole first: a block grown five bytes at a time copies itself each
    // time, which the thread checker makes last for ever.
    std::string levels;
    levels.reserve(200000 * 5);
    for (int i = 0; i < 200000; ++i)
        levels.append("L\0\0\1\1", 5);
    deep.append(levels.data(), levels.size());

    for (const auto* block : { &manyChildren, &brokenName, &deep })
    {
        EXPECT_FALSE(l->loadState(block->getData(), block->getSize()));
        EXPECT_EQ(l->getFamily(), 2);
    }
    juce::MemoryBlock saved;
    l->saveState(saved);
    TavrelOrganLayer other;
    other.setSuspended(true);
    EXPECT_TRUE(other.loadState(saved.getData(), saved.getSize()));
    EXPECT_EQ(other.getFamily(), 2);
}
