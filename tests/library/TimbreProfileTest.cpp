// The timbre profile file: value ranges, fall-backs, the revision rule and per-file
// corrections with a crossfaded sustain loop read from a generated WAV file.
#include "library/TimbreProfile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using tavrel::library::parseTimbreProfile;

namespace
{
// Runs the rules on JSON held in memory and keeps only the profile, so ranges can be checked
// without touching the disk.
TimbreProfile parse(const char* json)
{
    return parseTimbreProfile(juce::JSON::parse(json)).profile;
}

struct FakeSource
{
    std::int64_t startOffset = 0;
};

// FakeZone has no base class, so load and applyZoneLoop take it as a template argument and reach
// its members by name. The names here must match the ones those templates use. The defaults matter
// as well: root 60 and low key 0 are what a skipped correction has to leave behind.
struct FakeZone
{
    juce::AudioBuffer<float> buffer;
    juce::String name;
    TimbreProfile profile;
    double sampleRate = 48000.0;
    int rootKey = 60, lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    int loopStart = 0, loopEnd = 0, loopCrossfade = 0;
    bool loopEnabled = false, rootFromName = false, streamed = false;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    int length = 0;
};

void writeWav(const juce::File& file, int frames, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out(file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), rate, 1, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // Once created, the writer owns the stream, and without this release both would delete it. If
    // creation fails, the assertion above returns first and the unique_ptr still frees the stream.
    out.release();
    juce::AudioBuffer<float> b(1, frames);
    // The sine moves 0.01 radian a frame, so neighbouring samples differ and the loop checks
    // compare real content, not silence.
    for (int i = 0; i < frames; ++i)
        b.setSample(0, i, 0.5f * std::sin(0.01f * (float) i));
    writer->writeFromAudioSampleBuffer(b, 0, frames);
}
} // namespace

TEST(TimbreProfileFile, DefaultsAreUnset)
{
    TimbreProfile p;
    EXPECT_EQ(p.gain, 1.0f);
    EXPECT_EQ(p.detuneCents, 0.0f);
    EXPECT_TRUE(std::isnan(p.volume));
    // Unset is marked by a value the field cannot otherwise take. An octave may be negative, so -1
    // would not do and the largest int is used.
    EXPECT_EQ(p.octave, std::numeric_limits<int>::max());
    EXPECT_EQ(p.filterType, -1);
}

TEST(TimbreProfileFile, ValuesAndRanges)
{
    // A gain flagged appliedToPcm is not taken: 2.0 gives 1.0 with the flag and 2.0 without it. An
    // out-of-range 17 falls back to the default and is not clamped.
    EXPECT_EQ(parse(R"({"globalGain":{"linear":2.0,"appliedToPcm":true}})").gain, 1.0f);
    EXPECT_EQ(parse(R"({"globalGain":{"linear":2.0}})").gain, 2.0f);
    EXPECT_EQ(parse(R"({"globalGain":{"linear":17}})").gain, 1.0f);
    // Values above 1 are read on a scale of ten, so 5 becomes 0.5, while 1 already means full and
    // is not cut to 0.1. Past the scale, 11 leaves the field unset.
    EXPECT_FLOAT_EQ(parse(R"({"nord_program":{"filterResonance":5}})").filterResonance, 0.5f);
    EXPECT_FLOAT_EQ(parse(R"({"nord_program":{"filterResonance":1}})").filterResonance, 1.0f);
    EXPECT_TRUE(std::isnan(parse(R"({"nord_program":{"filterResonance":11}})").filterResonance));
    EXPECT_EQ(parse(R"({"tone":{"rotaryMode":" Fast "}})").rotaryMode, 2);
    EXPECT_EQ(parse(R"({"tone":{"rotaryMode":3}})").rotaryMode, -1);
    EXPECT_EQ(parse(R"({"tone":{"octave":-4}})").octave, -4);
    // A fraction is refused here, not rounded; filterDrive below does round, from 2.5 to 3.
    EXPECT_EQ(parse(R"({"tone":{"octave":1.5}})").octave, std::numeric_limits<int>::max());
    EXPECT_EQ(parse(R"({"tone":{"attackSeconds":"0.1"}})").attackSeconds != parse("{}").attackSeconds, true);
    // Naming a filter type switches the filter on and raises the revision to 3, though the file
    // states neither. An explicit filterEnabled false wins over that and still keeps the type.
    auto lphp = parse(R"({"nord_program":{"filterType":"lp+hp"}})");
    EXPECT_EQ(lphp.filterType, 3);
    EXPECT_EQ(lphp.filterEnabled, 1);
    EXPECT_EQ(lphp.profileRevision, 3);
    auto off = parse(R"({"nord_program":{"filterType":"lp+hp","filterEnabled":false}})");
    EXPECT_EQ(off.filterType, 3);
    EXPECT_EQ(off.filterEnabled, 0);
    EXPECT_EQ(parse(R"({"nord_program":{"filterKeyTrack":"2/3"}})").filterKeyTrack, 2);
    EXPECT_EQ(parse(R"({"nord_program":{"filterKeyTrack":7}})").filterKeyTrack, 3);
    EXPECT_EQ(parse(R"({"nord_program":{"filterDrive":2.5}})").filterDrive, 3);
    EXPECT_FLOAT_EQ(parse(R"({"nord_program":{"filterEnvelopeAmount":-5}})").filterEnvAmount, -0.5f);
    // 0.1 ms would be 0.0001 s; the result is held at a floor of 0.0005 s.
    EXPECT_FLOAT_EQ(parse(R"({"nord_program":{"filterAttackMs":0.1}})").filterAttackSeconds, 0.0005f);
    auto eq = parse(R"({"nord_program":{"eqMidHz":1000,"ampEqEnabled":false}})");
    EXPECT_EQ(eq.ampEqMidHz, 1000.0f);
    EXPECT_EQ(eq.ampEqEnabled, 0);
    // A revision written in the file stands, even beside program fields.
    EXPECT_EQ(parse(R"({"tone":{"profileRevision":7},"nord_program":{"bright":true}})").profileRevision, 7);
}

TEST(TimbreProfileFile, FallBacksDoNotRaiseTheRevision)
{
    // The nord_program amplifier values fill tone fields left unset, converted on the way: 20 ms
    // to 0.02 s, 5 to 0.5, 2 to 0.2. Below, a tone value that is present wins over them.
    auto a = parse(R"({"nord_program":{"ampAttackMs":20,"reverbAmount":5,"compressorAmount":2}})");
    EXPECT_FLOAT_EQ(a.attackSeconds, 0.02f);
    EXPECT_FLOAT_EQ(a.reverbSend, 0.5f);
    EXPECT_FLOAT_EQ(a.compressor, 0.2f);
    EXPECT_EQ(a.profileRevision, 0);
    auto b = parse(R"({"tone":{"attackSeconds":0.5},"nord_program":{"ampAttackMs":20}})");
    EXPECT_FLOAT_EQ(b.attackSeconds, 0.5f);
}

TEST(TimbreProfileFile, FileSizeAndShape)
{
    // TemporaryFile only supplies a unique path. The folder made there has to be emptied by hand
    // at the end, since deleting a single file does not remove a folder with contents.
    juce::TemporaryFile dir;
    dir.getFile().createDirectory();
    const auto folder = dir.getFile();
    EXPECT_FALSE(tavrel::library::readTimbreProfileFile(folder).present);
    folder.getChildFile("tavreldaw-timbre.json").replaceWithText("");
    EXPECT_FALSE(tavrel::library::readTimbreProfileFile(folder).present);
    folder.getChildFile("tavreldaw-timbre.json").replaceWithText("[1,2]");
    EXPECT_FALSE(tavrel::library::readTimbreProfileFile(folder).present);
    folder.getChildFile("tavreldaw-timbre.json").replaceWithText(R"({"globalDetune":{"cents":-25}})");
    auto read = tavrel::library::readTimbreProfileFile(folder);
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.profile.detuneCents, -25.0f);
    folder.deleteRecursively();
}

TEST(TimbreProfileFile, ZoneCorrectionsAndLoop)
{
    juce::TemporaryFile dir;
    const auto folder = dir.getFile();
    folder.createDirectory();
    const auto a = folder.getChildFile("Pad-C3.wav"), b = folder.getChildFile("Pad-C4.wav");
    writeWav(a, 4 * 48000, 48000.0);
    writeWav(b, 48000, 48000.0);
    // The first name differs from the file on disk in letter case and must still match. The second
    // has its low key, 60, above its high key, 59, which makes the element invalid.
    folder.getChildFile("tavreldaw-timbre.json").replaceWithText(R"({
      "tone": {"volumeLinear": 0.8},
      "zones": [
        {"file": "pad-c3.WAV", "keyLo": 10, "keyHi": 70, "root": 61, "velLo": 5, "velHi": 100,
         "sourceLoop": {"playback": true, "sourceLoops": true, "startFrame": 48000, "endFrame": 148000}},
        {"file": "Pad-C4.wav", "keyLo": 60, "keyHi": 59, "root": 30}
      ]})");
    std::vector<std::unique_ptr<FakeZone>> zones;
    for (auto& f : { a, b })
    {
        auto z = std::make_unique<FakeZone>();
        z->name = f.getFileName();
        // Only the first 36000 frames are in memory, as for a streamed zone. The loop ends at
        // 148000, so applying it has to read the whole file from disk, which the checks on
        // streamed and on the buffer size confirm.
        z->buffer.setSize(1, 36000);
        z->buffer.clear();
        z->length = f == a ? 4 * 48000 : 48000;
        z->streamed = true;
        zones.push_back(std::move(z));
    }
    TimbreProfile::load(zones, { a, b });
    auto& za = *zones[0];
    EXPECT_FLOAT_EQ(za.profile.volume, 0.8f);
    // The tone section reaches each zone, also the one whose own element is refused.
    EXPECT_FLOAT_EQ(zones[1]->profile.volume, 0.8f);
    EXPECT_EQ(za.lowKey, 10);
    EXPECT_EQ(za.highKey, 70);
    EXPECT_EQ(za.rootKey, 61);
    EXPECT_TRUE(za.rootFromName);
    EXPECT_EQ(za.lowVelocity, 5);
    EXPECT_EQ(za.highVelocity, 100);
    ASSERT_TRUE(za.loopEnabled);
    EXPECT_EQ(za.loopStart, 48000);
    EXPECT_EQ(za.loopEnd, 148000);
    // 96 frames are 2 ms at 48000 Hz.
    EXPECT_EQ(za.loopCrossfade, 96);
    EXPECT_FALSE(za.streamed);
    EXPECT_EQ(za.buffer.getNumSamples(), 4 * 48000);
    // Guard frames repeat the loop start.
    EXPECT_EQ(za.buffer.getSample(0, 148000), za.buffer.getSample(0, 48000));
    EXPECT_EQ(za.buffer.getSample(0, 148001), za.buffer.getSample(0, 48001));
    // The inverted element is skipped entirely (its root too).
    EXPECT_EQ(zones[1]->rootKey, 60);
    EXPECT_EQ(zones[1]->lowKey, 0);

    // A loop of at most 256 frames is refused.
    FakeZone short1;
    short1.buffer.setSize(1, 48000);
    short1.length = 48000;
    // 1256 - 1000 is exactly 256 frames, the longest loop still refused.
    EXPECT_FALSE(tavrel::library::applyZoneLoop(short1, b, 1000, 1256));
    // A 40-second sample never gets a loop.
    const auto longFile = folder.getChildFile("Long.wav");
    writeWav(longFile, 40 * 48000, 48000.0);
    FakeZone longZone;
    longZone.buffer.setSize(1, 36000);
    longZone.length = 40 * 48000;
    longZone.streamed = true;
    // The four-second file accepted these same positions, so the length of the sample alone
    // decides. The refusal must also leave the zone streamed.
    EXPECT_FALSE(tavrel::library::applyZoneLoop(longZone, longFile, 48000, 148000));
    EXPECT_TRUE(longZone.streamed);
    folder.deleteRecursively();
}
