// The stage-keyboard rows of the sample-pad list, built from real ZIP bundles and
// files on disk; program contents come from a table (the formats library that
// parses programs is replaced by a lookup of which synth layer is on).
#include "pads/ui/NordPadRows.h"
#include "pads/ui/SamplePadEditorPanel.h"
#include "nord/engine/NsmpTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// A bundle of named entries, each holding its own name as bytes.
juce::File writeBundle(const juce::File& file, const juce::StringArray& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
    {
        auto* in = new juce::MemoryInputStream(juce::MemoryBlock(e.toRawUTF8(), e.getNumBytesAsUTF8()), true);
        builder.addEntry(in, 0, e, juce::Time::getCurrentTime());
    }
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(builder.writeToStream(out, nullptr));
    return file;
}

// The standard table, with programs read from `firstLayer` (entry or file name
// to the first active synth layer; -1 = synth section off).
NordPadFormats formatsWithPrograms(std::map<juce::String, int> firstLayer)
{
    auto f = NordPadFormats::standard();
    auto program = [firstLayer](const juce::String& name) {
        NordPadFormats::Program p;
        p.read = true;
        if (auto it = firstLayer.find(name); it != firstLayer.end() && it->second >= 0)
            p.synthLayerActive[it->second] = true;
        return p;
    };
    f.readProgramFile = [program](const juce::File& file) { return program(file.getFileName()); };
    f.parseProgram = [program](const juce::MemoryBlock& data, const juce::String&) { return program(data.toString()); };
    return f;
}

juce::String rowsText(const nordpadrows::Rows& rows)
{
    juce::StringArray lines;
    for (size_t i = 0; i < rows.entries.size(); ++i)
        lines.add(rows.entries[i].name + "|" + rows.entries[i].pack + "|" + rows.descriptions[(int) i]);
    return lines.joinIntoString("\n");
}
} // namespace

TEST(NordPadRows, BundlesProgramsAndFilesGiveTheirRows)
{
    tavreltest::TempDir dir;
    const auto two = writeBundle(dir / "Two.ns4b", { "Samples/Warm.nsmp3", "Samples/Air.nsmp4", "Programs/Song.ns4p" });
    const auto prog = writeBundle(dir / "Prog.ns4b", { "Song A.ns4p", "Song B.ns4p" });
    const auto none = writeBundle(dir / "Empty.zip", { "readme.txt" });
    const auto single = dir / "Cloud Pad.nsmp3";
    single.replaceWithText("x");
    const auto formats = formatsWithPrograms({ { "Song A.ns4p", -1 }, { "Song B.ns4p", 1 } });

    const auto rows = nordpadrows::rowsOfFiles(formats, { two, prog, none, single, single });
    EXPECT_EQ(rowsText(rows), "Warm|Nord Bundle (Two.ns4b)|Samples/Warm.nsmp3\n"
                              "Air|Nord Bundle (Two.ns4b)|Samples/Air.nsmp4\n"
                              "Prog.ns4b|Nord Bundle (Prog.ns4b)|Song B.ns4p#SYNTH=1\n"
                              "Cloud Pad|Nord Sample / Synth|");
    for (const auto& e : rows.entries)
        EXPECT_EQ(e.category, "PADS");
    EXPECT_EQ(rows.entries[0].files[0], two.getFullPathName());
}

struct DescribeCase
{
    const char* file;
    juce::StringArray bundleEntries; // empty: a plain file
    std::map<juce::String, int> layers;
    const char* expected;
};

TEST(NordPadRows, DescriptionsNameTheEntryAndTheSynthLayer)
{
    tavreltest::TempDir dir;
    const DescribeCase cases[] = {
        { "Off.ns4p", {}, { { "Off.ns4p", -1 } }, "#SYNTH=0" }, // synth section off
        { "Third.ns4p", {}, { { "Third.ns4p", 2 } }, "#SYNTH=2" },
        { "Live.ns4l", {}, { { "Live.ns4l", 1 } }, "#SYNTH=1" },
        { "Samples.ns4b", { "a.ns4p", "b.nsmp", "c.nsmp3" }, {}, "b.nsmp" }, // first sample entry wins
        { "Progs.ns4b", { "a.ns4p", "b.ns4p" }, { { "b.ns4p", 2 } }, "b.ns4p#SYNTH=2" },
        { "Silent.ns4b", { "a.ns4p", "b.ns4p" }, {}, "a.ns4p#SYNTH=0" }, // no layer anywhere: the first program
        { "Text.zip", { "notes.txt" }, {}, "" },
        { "Pad.nsmp3", {}, {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto file = dir / c.file;
        if (c.bundleEntries.isEmpty())
            file.replaceWithText("x");
        else
            writeBundle(file, c.bundleEntries);
        EXPECT_EQ(nordpadrows::describeProgram(formatsWithPrograms(c.layers), file), c.expected);
    }
    // A bundle that cannot be opened describes nothing and gives no row.
    const auto broken = dir / "Broken.ns4b";
    broken.replaceWithText("PK\x03\x04 not a zip");
    EXPECT_EQ(nordpadrows::describeProgram(NordPadFormats::standard(), broken), "");
    EXPECT_TRUE(nordpadrows::rowsOfFiles(NordPadFormats::standard(), { broken }).entries.empty());
}

TEST(NordPadRows, ScanListsEachPathOnceAcrossFoldersAndSkipsSystemFolders)
{
    tavreltest::TempDir dir;
    const auto a = dir / "A", b = dir / "B";
    for (auto f :
         { a.getChildFile("Pads/Warm.nsmp3"), b.getChildFile("Warm.nsmp3"), a.getChildFile("node_modules/Hidden.nsmp3"),
           a.getChildFile("Pads/Song.wav"), a.getChildFile("x/y/z/w/Deep.nsmp3") })
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
    }
    auto formats = NordPadFormats::standard();
    // A folder listed twice, and the same file reached through both entries.
    formats.libraryDataFolders = [a, b] { return juce::Array<juce::File> { a, b, a }; };
    const auto rows = nordpadrows::scan(formats);
    juce::StringArray paths;
    for (const auto& e : rows.entries)
        paths.add(juce::File(e.files[0]).getRelativePathFrom(dir.file()));
    EXPECT_EQ(paths.joinIntoString(","), "A/Pads/Warm.nsmp3,B/Warm.nsmp3");
}

TEST(NordPadRows, EnvelopeHas160NormalisedBins)
{
    // A stereo square wave of amplitude 0.25 whose channels cancel in the second half.
    const int n = 16000;
    juce::AudioBuffer<float> audio(2, n);
    for (int i = 0; i < n; ++i)
    {
        const float v = ((i / 50) % 2 == 0) ? 0.25f : -0.25f;
        audio.setSample(0, i, v);
        audio.setSample(1, i, i < n / 2 ? v : -v);
    }
    const auto bins = nordpadrows::envelope(audio);
    ASSERT_EQ(bins.size(), 160u);
    EXPECT_FLOAT_EQ(bins[0].first, -1.0f);
    EXPECT_FLOAT_EQ(bins[0].second, 1.0f);
    EXPECT_FLOAT_EQ(bins[159].first, 0.0f);
    EXPECT_FLOAT_EQ(bins[159].second, 0.0f);
    // 16 frames or fewer give no envelope; silence stays at zero (no division blow-up).
    EXPECT_TRUE(nordpadrows::envelope(juce::AudioBuffer<float>(1, 16)).empty());
    juce::AudioBuffer<float> silent(1, 1000);
    silent.clear();
    for (const auto& [lo, hi] : nordpadrows::envelope(silent))
        EXPECT_TRUE(lo == 0.0f && hi == 0.0f);
    // A short sample: every bin covers at least one frame.
    juce::AudioBuffer<float> shortOne(1, 17);
    for (int i = 0; i < 17; ++i)
        shortOne.setSample(0, i, (float) i / 16.0f);
    const auto s = nordpadrows::envelope(shortOne);
    EXPECT_FLOAT_EQ(s[159].second, 1.0f);
}

TEST(NordPadRows, PreviewOfABundleRowAsksForTheNamedEntry)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tavreltest::TempDir dir;
    const auto bundle = writeBundle(dir / "Two.ns4b", { "Samples/Warm.nsmp3", "Programs/Song.ns4p" });
    struct Asked
    {
        int kind;
        juce::String entry;
    };
    std::vector<Asked> asked;
    auto& table = NordPadFormats::current();
    table.loadPreviewSample = [&](const juce::File&, int kind, const juce::String& entry,
                                  NordPadFormats::PreviewSample&) {
        asked.push_back({ kind, entry });
        return false;
    };
    {
        SamplePadEditorPanel::Waveform view;
        view.setSource(bundle, " Programs/Song.ns4p #SYNTH=1");
        view.setSource(bundle, " Programs/Song.ns4p #SYNTH=1"); // the same source again: nothing new
        EXPECT_TRUE(view.isNordSource());
        EXPECT_EQ(view.getTitle(), "Song");
        view.setSource(bundle, "Samples/Warm.nsmp3");
        EXPECT_EQ(view.getTitle(), "Warm");
        const auto wav = dir / "plain.wav";
        wav.replaceWithText("not audio");
        view.setSource(wav, {});
        EXPECT_FALSE(view.isNordSource());
        EXPECT_TRUE(view.hasThumbnailSource());
    }
    NordPadFormats::current() = NordPadFormats::standard();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, 11);
    EXPECT_EQ(asked[0].entry, "Programs/Song.ns4p");
    EXPECT_EQ(asked[1].entry, "Samples/Warm.nsmp3");
}

// The standard table reads real stage-keyboard programs: a bundle's program
// whose synth section plays layer C, and a program file playing layer B.
TEST(NordPadRows, RealProgramsNameTheirActiveSynthLayer)
{
    tavreltest::TempDir dir;
    auto program = [](int synthLayer) {
        nordtest::ProgramFile f;
        if (synthLayer >= 0)
            f.set(0, 278, 1, 1).set(14, 4 - synthLayer, 1, 1); // synth on in panel A, that layer on there
        return f.bytes();
    };
    const auto bundle = dir / "Songs.ns4b";
    {
        juce::ZipFile::Builder builder;
        const auto off = program(-1), third = program(2);
        builder.addEntry(new juce::MemoryInputStream(off.data(), off.size(), true), 0, "Progs/A.ns4p", juce::Time::getCurrentTime());
        builder.addEntry(new juce::MemoryInputStream(third.data(), third.size(), true), 0, "Progs/B.ns4p", juce::Time::getCurrentTime());
        juce::FileOutputStream out(bundle);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    const auto formats = NordPadFormats::standard();
    EXPECT_EQ(nordpadrows::describeProgram(formats, bundle), "Progs/B.ns4p#SYNTH=2");
    const auto solo = dir / "Solo.ns4p";
    const auto second = program(1);
    ASSERT_TRUE(solo.replaceWithData(second.data(), second.size()));
    EXPECT_EQ(nordpadrows::describeProgram(formats, solo), "#SYNTH=1");
    EXPECT_EQ(nordpadrows::fileKind(formats, solo), 5);
}

namespace
{
// A sine of whole periods as 16-bit-range integers (44.1 kHz).
std::vector<std::int32_t> padPreviewSine(int frames, double hz)
{
    std::vector<std::int32_t> v((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (std::int32_t) std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0));
    return v;
}

// A sample file of the newest generation whose zones (key low, key high) each
// play a mono sine of their own frequency.
std::vector<std::uint8_t> padPreviewSampleFile(const std::vector<std::pair<int, int>>& keys, const std::vector<double>& hz)
{
    nordtest::SampleFile f;
    f.add("hdr", 1, { 0, 'A', 'B', 0, 'G', 'r', 'a', 'n', 'd' });
    std::vector<nordtest::MapZone> zones;
    for (size_t i = 0; i < keys.size(); ++i)
        zones.push_back({ (std::uint8_t) keys[i].first, (std::uint8_t) keys[i].first, (std::uint8_t) keys[i].second, 0, 127,
                          (std::uint32_t) i + 1 });
    f.add("map", 21, nordtest::newestMap(zones));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        nordtest::StkChunk c;
        c.streamId = (std::uint32_t) i + 1;
        c.rootKey = (std::uint8_t) keys[i].first;
        c.m4 = 0xFFFFFF00u;
        f.add("stk", 11, c.data(nordtest::encodeStream(2, { padPreviewSine(4410, hz[i]) }, { { 4410, 2, 16 } }).bytes));
    }
    return f.bytes();
}

// Frequency by rising zero crossings of channel 0.
double padPreviewFrequency(const juce::AudioBuffer<float>& audio)
{
    int first = -1, last = -1, crossings = 0;
    const auto* x = audio.getReadPointer(0);
    for (int i = 1; i < audio.getNumSamples(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            first = first < 0 ? i : first;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? 44100.0 * (crossings - 1) / (last - first) : 0.0;
}
} // namespace

// Stage-keyboard sample files and a bundle's sample entries are previewed
// from their decoded samples: the zone that plays key 60 at velocity 100, else
// the middle zone; the sample set's name becomes the title. A program (its
// sample needs the program memory) gives no preview yet.
TEST(NordPadRows, SampleFilesAndBundleEntriesArePreviewedFromTheirDecodedZone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    tavreltest::TempDir dir;
    const auto formats = NordPadFormats::standard();
    const auto write = [&](const juce::String& name, const std::vector<std::uint8_t>& bytes) {
        const auto file = dir / name;
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        return file;
    };
    // Key 60 lies in the second zone (441 Hz); without a zone at 60 the middle of three (882 Hz).
    const auto atSixty = write("Soft.nsmp4", padPreviewSampleFile({ { 0, 40 }, { 41, 70 }, { 71, 127 } }, { 220.5, 441.0, 1764.0 }));
    const auto middle = write("Gap.nsmp4", padPreviewSampleFile({ { 0, 40 }, { 41, 50 }, { 80, 127 } }, { 220.5, 882.0, 1764.0 }));
    struct Case
    {
        juce::File file;
        juce::String entry;
        double hz;
    };
    const auto bundle = dir / "Pads.ns4b";
    {
        juce::ZipFile::Builder builder;
        builder.addFile(atSixty, 0, "Samples/Soft.nsmp4");
        builder.addFile(middle, 0, "Samples/Gap.nsmp4");
        juce::FileOutputStream out(bundle);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    const Case cases[] = { { atSixty, {}, 441.0 }, { middle, {}, 882.0 }, { bundle, "Samples/Soft.nsmp4", 441.0 },
                           { bundle, "Samples/Gap.nsmp4", 882.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.file.getFileName() + " " + c.entry).toStdString());
        const int kind = nordpadrows::fileKind(formats, c.file);
        NordPadFormats::PreviewSample sample;
        ASSERT_TRUE(formats.loadPreviewSample(c.file, kind, c.entry, sample));
        EXPECT_EQ(sample.name, "AB");
        EXPECT_EQ(sample.audio.getNumSamples(), 4410);
        EXPECT_NEAR(padPreviewFrequency(sample.audio), c.hz, 1.0);
    }
    NordPadFormats::PreviewSample none;
    EXPECT_FALSE(formats.loadPreviewSample(bundle, 11, "Programs/Song.ns4p", none));
    EXPECT_FALSE(formats.loadPreviewSample(dir / "missing.nsmp4", 4, {}, none));

    // The sample-pad page's waveform draws it: title and envelope of the zone.
    SamplePadEditorPanel::Waveform view;
    view.setSource(bundle, "Samples/Gap.nsmp4");
    EXPECT_TRUE(view.isNordSource());
    EXPECT_EQ(view.getTitle(), "AB");
    ASSERT_EQ(view.getEnvelope().size(), 160u);
    float lowest = 0.0f, highest = 0.0f;
    for (const auto& [lo, hi] : view.getEnvelope())
        lowest = std::min(lowest, lo), highest = std::max(highest, hi);
    EXPECT_FLOAT_EQ(highest, 1.0f) << "normalised to the largest magnitude";
    EXPECT_NEAR(lowest, -1.0f, 0.01f);
}
