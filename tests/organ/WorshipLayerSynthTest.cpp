// The worship layer synthesizer: voice counts, retrigger and stealing, seeded
// phases, the note limits, expression, mono folding, queue order and no
// allocation while rendering.
#include "organ/engine/WorshipLayerSynth.h"
#include "support/AllocationProbe.h"
#include "support/DspRobustness.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
std::unique_ptr<WorshipLayerSynth> makeSynth(std::uint8_t quality = 1, double sr = 48000, std::uint64_t seed = 0)
{
    auto s = std::make_unique<WorshipLayerSynth>();
    WorshipLayerSynthConfig c;
    c.sampleRate = sr;
    c.maximumBlock = 256;
    c.quality = quality;
    if (seed != 0)
        c.seed = seed;
    EXPECT_TRUE(s->prepare(c));
    return s;
}

struct Pairs
{
    std::vector<float> left, right, spaceLeft, spaceRight;
};

// Renders `samples` into zeroed buffers, 256 at a time; mono main or space
// when asked.
Pairs render(WorshipLayerSynth& s, std::size_t samples, bool monoMain = false, int spaceChannels = 2)
{
    Pairs p;
    p.left.assign(samples, 0.0f);
    p.right.assign(samples, 0.0f);
    p.spaceLeft.assign(samples, 0.0f);
    p.spaceRight.assign(samples, 0.0f);
    for (std::size_t done = 0; done < samples; done += 256)
    {
        const std::size_t n = std::min<std::size_t>(256, samples - done);
        HybridRenderBlock b;
        b.left = p.left.data() + done;
        b.right = monoMain ? nullptr : p.right.data() + done;
        b.spaceLeft = spaceChannels > 0 ? p.spaceLeft.data() + done : nullptr;
        b.spaceRight = spaceChannels > 1 ? p.spaceRight.data() + done : nullptr;
        b.numSamples = n;
        s.render(b);
    }
    return p;
}

// Only the pad layer plays.
void padOnly(WorshipLayerSynth& s)
{
    for (int k = 1; k < kNumWorshipLayers; ++k)
    {
        auto l = s.getLayerSettings(k);
        l.enabled = false;
        s.setLayerSettings(k, l);
    }
}
} // namespace

TEST(WorshipLayerSynth, PrepareAndVoiceCounts)
{
    WorshipLayerSynth unprepared;
    EXPECT_EQ(unprepared.getVoiceCount(), 0);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    unprepared.noteOn(60, 100, 0);
    unprepared.render({ l.data(), r.data(), nullptr, nullptr, 64 });
    for (float x : l)
        ASSERT_EQ(x, 0.0f);

    WorshipLayerSynth s;
    WorshipLayerSynthConfig c;
    c.sampleRate = 7999;
    EXPECT_FALSE(s.prepare(c));
    c.sampleRate = 48000;
    c.maximumBlock = 0;
    EXPECT_FALSE(s.prepare(c));
    c.maximumBlock = 64;
    for (auto [q, voices] : { std::pair { 0, 16 }, { 1, 32 }, { 2, 48 }, { 7, 32 } })
    {
        c.quality = (std::uint8_t) q;
        ASSERT_TRUE(s.prepare(c));
        EXPECT_EQ(s.getVoiceCount(), voices) << q;
    }
    // A layer above 6 is ignored and reads as the blank record.
    auto blank = s.getLayerSettings(7);
    EXPECT_EQ(blank.level, 0.0f);
    EXPECT_EQ(blank.releaseMs, 1600.0f);
    s.setLayerSettings(7, getFactoryLayer(0));
    EXPECT_EQ(s.getLayerSettings(7).level, 0.0f);
}

TEST(WorshipLayerSynth, SilenceInSilenceOutAndDeterminism)
{
    auto quiet = makeSynth();
    const auto none = render(*quiet, 4800);
    for (std::size_t i = 0; i < none.left.size(); ++i)
        ASSERT_TRUE(none.left[i] == 0.0f && none.right[i] == 0.0f && none.spaceLeft[i] == 0.0f && none.spaceRight[i] == 0.0f);

    auto a = makeSynth(1, 48000, 1234), b = makeSynth(1, 48000, 1234), other = makeSynth(1, 48000, 4321);
    for (auto* s : { a.get(), b.get(), other.get() })
    {
        s->setIntensity(0.8f);
        s->noteOn(60, 100, 0);
        s->noteOn(64, 90, 17);
        s->noteOff(60, 3000);
    }
    const auto ra = render(*a, 9600), rb = render(*b, 9600), ro = render(*other, 9600);
    EXPECT_EQ(ra.left, rb.left);
    EXPECT_EQ(ra.spaceRight, rb.spaceRight);
    EXPECT_NE(ra.left, ro.left);
    EXPECT_GT(tavreltest::rms(ra.left), 1e-3);
    EXPECT_GT(tavreltest::rms(ra.spaceLeft), 1e-4);
}

TEST(WorshipLayerSynth, RetriggerKeepsTheVoiceAndSameNoteLaterGetsNewPhases)
{
    // Retrigger: a second note-on of a sounding note keeps its voice running.
    auto a = makeSynth(), b = makeSynth();
    a->noteOn(60, 100, 0);
    b->noteOn(60, 100, 0);
    render(*a, 2000);
    render(*b, 2000);
    a->noteOn(60, 40, 0); // retrigger
    const auto ra = render(*a, 512);
    const auto rb = render(*b, 512);
    EXPECT_EQ(a->getStatus().heldVoices, 1u);
    // Velocity sensitivity lowers the retriggered voice a little, but its
    // phases continued: the waveform stays aligned with the untouched twin.
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < 512; ++i)
    {
        dot += (double) ra.left[i] * rb.left[i];
        na += (double) ra.left[i] * ra.left[i];
        nb += (double) rb.left[i] * rb.left[i];
    }
    EXPECT_GT(dot / std::sqrt(na * nb), 0.99);

    // A second voice of the same note started later draws other phases and pan:
    // released and restarted, it no longer matches a twin that kept its phase
    // history from a first note-on only.
    auto c = makeSynth(), d = makeSynth();
    c->noteOn(60, 100, 0);
    d->noteOn(60, 100, 0);
    c->noteOff(60, 0);
    d->noteOff(60, 0);
    render(*c, 48000 * 5); // the voice ends
    render(*d, 48000 * 5);
    EXPECT_EQ(c->getStatus().heldVoices + c->getStatus().releasingVoices, 0u);
    auto fresh = makeSynth();
    c->noteOn(60, 100, 0);
    fresh->noteOn(60, 100, 0);
    const auto rc = render(*c, 4800), rf = render(*fresh, 4800);
    EXPECT_NE(rc.left, rf.left);
}

TEST(WorshipLayerSynth, StealsTheQuietestReleasingVoiceFirst)
{
    auto s = makeSynth(1);
    for (int n = 0; n < 32; ++n)
        s->noteOn(40 + n, 100, 0);
    render(*s, 4800);
    ASSERT_EQ(s->getStatus().heldVoices, 32u);
    s->noteOff(50, 0);
    render(*s, 256);
    ASSERT_EQ(s->getStatus().releasingVoices, 1u);
    s->noteOn(100, 100, 0);
    render(*s, 256);
    const auto st = s->getStatus();
    EXPECT_EQ(st.stolenVoices, 1u);
    EXPECT_EQ(st.heldVoices, 32u); // the releasing voice went, every held one stayed
    EXPECT_EQ(st.releasingVoices, 0u);

    // All held: the 33rd note steals a held voice.
    s->noteOn(101, 100, 0);
    render(*s, 256);
    EXPECT_EQ(s->getStatus().stolenVoices, 2u);
    EXPECT_EQ(s->getStatus().heldVoices, 32u);
}

TEST(WorshipLayerSynth, NotesAboveTheLimitOccupyAVoiceSilently)
{
    // At 8000 Hz the limit is 3600 Hz: note 106 (3729 Hz) is above it.
    auto s = makeSynth(1, 8000);
    s->noteOn(106, 100, 0);
    const auto r = render(*s, 2000);
    EXPECT_EQ(s->getStatus().heldVoices, 1u);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        ASSERT_TRUE(r.left[i] == 0.0f && r.right[i] == 0.0f && r.spaceLeft[i] == 0.0f);
    // Note 105 (3520 Hz) is within it and sounds.
    s->noteOn(105, 100, 0);
    EXPECT_GT(tavreltest::rms(render(*s, 2000).left), 0.0);
}

namespace
{
// Amplitude of the component at hz in x[from..), by one Hann-windowed DFT bin
// (the window keeps a strong neighbour from leaking into a silent bin).
double amplitudeAt(const std::vector<float>& x, std::size_t from, double hz, double rate)
{
    const double length = (double) (x.size() - from);
    double re = 0, im = 0;
    for (std::size_t i = from; i < x.size(); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double) (i - from) / length);
        const double w = 2.0 * M_PI * hz * (double) i / rate;
        re += window * x[i] * std::cos(w);
        im += window * x[i] * std::sin(w);
    }
    return 4.0 * std::sqrt(re * re + im * im) / length;
}
} // namespace

TEST(WorshipLayerSynth, HarmonicsDropOutAboveTheLimit)
{
    // At 32000 Hz the limit is 14400 Hz. One layer alone, all keys: the
    // octave layer's h2 goes from note 118 (2f = 14917 Hz) and the shimmer
    // layer's h3 from note 111 (3f = 14934 Hz).
    struct Case
    {
        int layer, note, harmonic;
        bool present;
    };
    for (const Case c : { Case { worshipOctave, 117, 2, true }, Case { worshipOctave, 118, 2, false },
                          Case { worshipShimmer, 110, 3, true }, Case { worshipShimmer, 111, 3, false } })
    {
        auto s = makeSynth(1, 32000);
        for (int k = 0; k < kNumWorshipLayers; ++k)
        {
            auto l = s->getLayerSettings(k);
            l.enabled = k == c.layer;
            l.lowKey = 0;
            l.highKey = 127;
            s->setLayerSettings(k, l);
        }
        s->setIntensity(1.0f);
        s->noteOn(c.note, 127, 0);
        const auto r = render(*s, 16000);
        const double f = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
        // The right channel carries the main phase (the left one the detuned
        // second phase); its strongest partial is the yardstick.
        const double level = std::max(amplitudeAt(r.right, 8000, f, 32000), amplitudeAt(r.right, 8000, 2 * f, 32000));
        const double harmonic = amplitudeAt(r.right, 8000, c.harmonic * f, 32000);
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " note " << c.note << " level " << level
                                        << " harmonic " << harmonic);
        EXPECT_GT(level, 1e-4); // the voice sounds either way
        if (c.present)
            EXPECT_GT(harmonic, 0.05 * level);
        else
            EXPECT_LT(harmonic, 1e-3 * level);
    }
}

TEST(WorshipLayerSynth, ExpressionLowersThePadBySensitivity)
{
    // Pad alone, held until settled, with and without an expression of 0.5:
    // the pad's expression sensitivity 0.84 leaves 1 - 0.5 x 0.84 = 0.58.
    auto full = makeSynth(), half = makeSynth();
    for (auto* s : { full.get(), half.get() })
    {
        padOnly(*s);
        s->setIntensity(0.0f);
        s->noteOn(60, 127, 0);
    }
    EXPECT_FALSE(half->setExpression(std::numeric_limits<float>::quiet_NaN(), 0));
    EXPECT_TRUE(half->setExpression(0.5f, 0));
    const auto rf = render(*full, 48000 * 3), rh = render(*half, 48000 * 3);
    const std::size_t from = 48000 * 2;
    EXPECT_NEAR(tavreltest::rms(rh.left, from) / tavreltest::rms(rf.left, from), 0.58, 0.002);
}

TEST(WorshipLayerSynth, MonoOutputsFoldTheClippedPair)
{
    auto stereo = makeSynth(), mono = makeSynth();
    for (auto* s : { stereo.get(), mono.get() })
    {
        s->setIntensity(1.0f);
        for (int n : { 48, 55, 60, 64, 67 })
            s->noteOn(n, 110, 0);
    }
    const auto rs = render(*stereo, 9600);
    const auto rm = render(*mono, 9600, true, 1);
    for (std::size_t i = 0; i < rs.left.size(); i += 7)
    {
        ASSERT_NEAR(rm.left[i], worshipSoftClip((rs.left[i] + rs.right[i]) * 0.70710677f, 0.48f, 0.68f), 1e-6) << i;
        ASSERT_NEAR(rm.spaceLeft[i], worshipSoftClip((rs.spaceLeft[i] + rs.spaceRight[i]) * 0.70710677f, 0.34f, 0.5f), 1e-6) << i;
    }
    for (float x : rm.right)
        ASSERT_EQ(x, 0.0f); // untouched
    EXPECT_GT(tavreltest::rms(rm.left), 1e-3);

    // Without space pointers the sends are discarded and the main pair is the same.
    auto noSpace = makeSynth();
    noSpace->setIntensity(1.0f);
    for (int n : { 48, 55, 60, 64, 67 })
        noSpace->noteOn(n, 110, 0);
    const auto rn = render(*noSpace, 9600, false, 0);
    EXPECT_EQ(rn.left, rs.left);
}

TEST(WorshipLayerSynth, QueueOrderAndLateEvents)
{
    // Equal offsets in arrival order: on then off at the same sample leaves
    // nothing (the voice never rose), off then on leaves the note held.
    auto s = makeSynth();
    s->noteOn(60, 100, 10);
    s->noteOff(60, 10);
    s->noteOff(62, 10);
    s->noteOn(62, 100, 10);
    s->noteOn(64, 100, 10);
    render(*s, 256);
    EXPECT_EQ(s->getStatus().heldVoices, 2u);
    EXPECT_EQ(s->getStatus().releasingVoices, 0u);

    // An event beyond the block waits, its offset lowered by the block length.
    auto late = makeSynth();
    late->noteOn(60, 100, 300);
    render(*late, 256);
    EXPECT_EQ(late->getStatus().pendingEvents, 1u);
    EXPECT_EQ(late->getStatus().heldVoices, 0u);
    std::vector<float> a(256, 0.0f), b(256, 0.0f);
    late->render({ a.data(), nullptr, nullptr, nullptr, 256 });
    // The twin renders an empty first block too, so both are at sample 256.
    std::vector<float> skip(256, 0.0f);
    auto twin = makeSynth();
    twin->render({ skip.data(), nullptr, nullptr, nullptr, 256 });
    twin->noteOn(60, 100, 44);
    twin->render({ b.data(), nullptr, nullptr, nullptr, 256 });
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[43], 0.0f);
    EXPECT_NE(a[60], 0.0f);

    // Refusals: out-of-range notes are not counted, a full queue is.
    auto q = makeSynth();
    EXPECT_FALSE(q->noteOn(128, 100, 0));
    EXPECT_FALSE(q->noteOn(60, 128, 0));
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(q->noteOn(60, 100, 1000));
    EXPECT_FALSE(q->allNotesOff(0));
    std::vector<float> x(256, 0.0f);
    q->render({ x.data(), nullptr, nullptr, nullptr, 256 });
    EXPECT_EQ(q->getStatus().droppedEvents, 1u);
}

TEST(WorshipLayerSynth, AddsFiniteBoundedSoundToAnyBuffer)
{
    // A non-finite sample already in a buffer counts as 0; the synthesizer's
    // own share stays below its clippers (0.68 main, 0.5 space).
    auto s = makeSynth();
    s->setIntensity(1.0f);
    for (int n = 30; n < 100; n += 2)
        s->noteOn(n, 127, 0);
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) {
        s->render({ b.getWritePointer(0), b.getWritePointer(1), b.getWritePointer(2), b.getWritePointer(3),
                    (std::uint64_t) b.getNumSamples() });
    }, 4, 256, 1.0e5f + 0.68f);
    EXPECT_GT(s->getStatus().mainPeak, 0.1f);
    EXPECT_LE(s->getStatus().mainPeak, 0.68f);
    EXPECT_LE(s->getStatus().spacePeak, 0.5f);
}

TEST(WorshipLayerSynth, RenderDoesNotAllocate)
{
    auto s = makeSynth(2);
    std::vector<float> l(256), r(256), sl(256), sr(256);
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 100; ++block)
    {
        if (block % 10 == 0)
            for (int n = 0; n < 10; ++n)
                s->noteOn(48 + n * 3 + block / 10, 100, (std::uint32_t) (n * 11));
        if (block % 10 == 5)
            s->allNotesOff(3);
        s->render({ l.data(), r.data(), sl.data(), sr.data(), 256 });
    }
    EXPECT_EQ(probe.count(), 0);
}
