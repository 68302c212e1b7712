#include "../../tests/nord/engine/NpnoTestWriter.h"
#include "../../tests/nord/engine/NsmpTestWriter.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4ProgramWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

// The stage-keyboard readers at the sizes a player meets:
// BM_ParseProgram: one Stage 4 program (24 blocks, about 850 bytes) decoded into
//   its record, as every program load does.
// BM_ParseAndPatchProgram: decode, edit the tempo and a drawbar, store it back
//   (the store writer decodes the stored bytes again and refreshes the CRC-32).
// BM_OpenBundle500Cold: a bundle of 500 programs opened from memory, walked
//   whole every time (directory, first bytes of each entry, meta.xml).
// BM_OpenBundle500File: the same bundle as a file through the summary cache
//   (the library scan's repeated listing: one lookup once it is cached).
// BM_ReadBundleEntry: one entry of that bundle read on demand.
// BM_DecodePianoStroke10s: a 10 s stereo stroke (434023 frames at the piano
//   voices' 43402.34375 Hz) decoded frame by frame as a voice does; the
//   "audio_s_per_s" counter is seconds of audio decoded per second, so it must
//   stay far above 1 for real time (each voice decodes one stroke).
// BM_LoadSampleFile/<generation>: a sample file holding one 10 s stereo
//   stream at 44.1 kHz loaded from memory (the whole stream decoded, as every
//   load does); "audio_s_per_s" is seconds of audio decoded per second.
// BM_ScanLibrary2000: a library folder of 2,000 files (1,000 pianos, 1,000
//   samples in 20 folders) scanned into a fresh index (first 48 bytes of each
//   file, the piano headers through their cache).
// BM_LoadPianoFile: the file holding that stroke loaded from memory (copied,
//   parsed, release powers measured).
using namespace tavreldaw::nord;

namespace
{
constexpr std::size_t kBlockLengths[] = { 36, 17, 2, 22, 1, 2, 22, 1, 52, 9, 9, 9, 52, 52, 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 };

std::vector<std::uint8_t> makeProgram(unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> b(48, 0);
    std::memcpy(b.data(), "CBIN", 4);
    b[4] = 1;
    std::memcpy(b.data() + 8, "ns4p", 4);
    b[46] = 0x01, b[47] = 0x39; // format 313
    for (auto n : kBlockLengths)
    {
        b.push_back((std::uint8_t) n);
        for (std::size_t i = 0; i < n; ++i)
            b.push_back((std::uint8_t) gen());
    }
    return b;
}

struct Bundle
{
    juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavrel-bench-nord-" + juce::String(juce::Random::getSystemRandom().nextInt64()) + ".ns4b");
    juce::MemoryBlock bytes;

    Bundle()
    {
        juce::ZipFile::Builder builder;
        juce::String meta = "<backup product_id=\"46\">";
        for (int i = 0; i < 500; ++i)
        {
            const auto program = makeProgram((unsigned) i);
            const auto path = "Programs/Bank " + juce::String::charToString((juce::juce_wchar) ('A' + i / 64)) + "/Program "
                              + juce::String(i) + ".ns4p";
            builder.addEntry(new juce::MemoryInputStream(program.data(), program.size(), true), 9, path, juce::Time());
            meta << "<file name=\"" << path << "\" crc=\"0x" << juce::String::toHexString(i) << "\"/>";
        }
        meta << "</backup>";
        builder.addEntry(new juce::MemoryInputStream(meta.toRawUTF8(), meta.getNumBytesAsUTF8(), true), 9, "meta.xml", juce::Time());
        juce::MemoryOutputStream out(bytes, false);
        builder.writeToStream(out, nullptr);
        out.flush();
        file.replaceWithData(bytes.getData(), bytes.getSize());
    }
    ~Bundle() { file.deleteFile(); }
};

Bundle& bundle()
{
    static Bundle b;
    return b;
}

void BM_ParseProgram(benchmark::State& state)
{
    const auto stored = makeProgram(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseStage4Container(stored.data(), stored.size(), "Program.ns4p"));
}
BENCHMARK(BM_ParseProgram);

void BM_ParseAndPatchProgram(benchmark::State& state)
{
    const auto stored = makeProgram(2);
    for (auto _ : state)
    {
        auto p = parseStage4Container(stored.data(), stored.size(), "Program.ns4p");
        p.tempo = p.tempo == 200 ? 201 : 200;
        p.organ.layers[0].drawbars[3] = 5;
        benchmark::DoNotOptimize(patchStage4ProgramRecord(p, stored));
    }
}
BENCHMARK(BM_ParseAndPatchProgram);

void BM_OpenBundle500Cold(benchmark::State& state)
{
    const auto& b = bundle();
    for (auto _ : state)
    {
        NordBundleArchive a;
        if (!a.openFromMemory(b.bytes.getData(), b.bytes.getSize(), "Bench.ns4b") || a.entries.size() != 500)
            state.SkipWithError("bundle did not open");
        benchmark::DoNotOptimize(a.entries.data());
    }
}
BENCHMARK(BM_OpenBundle500Cold)->Unit(benchmark::kMillisecond);

void BM_OpenBundle500File(benchmark::State& state)
{
    const auto& b = bundle();
    for (auto _ : state)
    {
        NordBundleArchive a;
        if (!a.open(b.file) || a.entries.size() != 500)
            state.SkipWithError("bundle did not open");
        benchmark::DoNotOptimize(a.entries.data());
    }
}
BENCHMARK(BM_OpenBundle500File)->Unit(benchmark::kMicrosecond);

void BM_ReadBundleEntry(benchmark::State& state)
{
    NordBundleArchive a;
    a.open(bundle().file);
    juce::MemoryBlock out;
    for (auto _ : state)
        if (!a.readEntry(a.entries[250].index, out))
            state.SkipWithError("entry not read");
}
BENCHMARK(BM_ReadBundleEntry)->Unit(benchmark::kMicrosecond);
} // namespace

constexpr double kPianoRate = 43402.34375;

const std::vector<std::uint8_t>& pianoFile()
{
    static const auto bytes = [] {
        nordtest::PianoFile f;
        nordtest::PianoStroke s;
        std::mt19937 gen(5);
        std::normal_distribution<double> noise(0.0, 30.0);
        const auto frames = (std::size_t) (kPianoRate * 10.0);
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < frames; ++i)
            {
                const double t = (double) i / kPianoRate;
                s.samples[c].push_back((std::int32_t) (20000.0 * std::exp(-0.4 * t) * std::sin(2.0 * M_PI * (220.0 + c) * t) + noise(gen)));
            }
        f.strokes.push_back(s);
        auto release = s;
        release.kind = 2;
        release.samples[0].resize(8000);
        release.samples[1].resize(8000);
        f.strokes.push_back(release);
        return f.bytes();
    }();
    return bytes;
}

void BM_DecodePianoStroke10s(benchmark::State& state)
{
    NpnoBank bank;
    bank.loadFromMemory(pianoFile().data(), pianoFile().size(), "Bench.npno");
    const auto& stroke = bank.strokes.at(0);
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        NpnoStrokeDecoder d;
        d.start(bank, stroke, false);
        float l = 0.0f, r = 0.0f, sum = 0.0f;
        while (d.nextFrameScaled(l, r))
            sum += l + r, ++frames;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter((double) frames / kPianoRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePianoStroke10s)->Unit(benchmark::kMillisecond);

void BM_LoadPianoFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        NpnoBank bank;
        benchmark::DoNotOptimize(bank.loadFromMemory(pianoFile().data(), pianoFile().size(), "Bench.npno"));
    }
}
BENCHMARK(BM_LoadPianoFile)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& sampleFile(int mode)
{
    static std::vector<std::uint8_t> files[3];
    auto& bytes = files[mode];
    if (bytes.empty())
    {
        std::mt19937 gen(9);
        std::normal_distribution<double> noise(0.0, 20.0);
        std::vector<std::vector<std::int32_t>> src(2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 441000; ++i)
                src[(size_t) c].push_back((std::int32_t) (12000.0 * std::sin(2.0 * M_PI * (330.0 + c) * i / 44100.0) + noise(gen)));
        std::vector<nordtest::StreamBlock> blocks;
        for (int left = 882000; left > 0; left -= 4096)
            blocks.push_back({ (std::uint32_t) std::min(left, 4096), 3, 16 });
        nordtest::StkChunk chunk;
        chunk.hint = 2;
        chunk.streamOffset = mode == 0 ? 60 : 96;
        nordtest::SampleFile f;
        f.generation = mode == 0 ? nordtest::SampleFile::Old : mode == 1 ? nordtest::SampleFile::Gen3 : nordtest::SampleFile::Gen4;
        f.version = mode == 0 ? 250 : mode == 1 ? 350 : 400;
        if (mode == 0)
            f.add("map", 10, nordtest::oldMap({ { 7, 127 } }));
        else
            f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 7 } }));
        f.add("stk", 11, chunk.data(nordtest::encodeStream(mode, src, blocks).bytes));
        bytes = f.bytes();
    }
    return bytes;
}

void BM_LoadSampleFile(benchmark::State& state)
{
    const auto& bytes = sampleFile((int) state.range(0));
    double seconds = 0.0;
    for (auto _ : state)
    {
        NsmpBank bank;
        if (!bank.loadFromMemory(bytes.data(), bytes.size(), "Bench.nsmp"))
            state.SkipWithError("the sample file did not load");
        seconds += 10.0;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadSampleFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A hostile generation-4 sample file of about 19 MB: one chunk whose stream of
// one-bit blocks runs its whole length from every start the reader tries (the
// zero bodies read as empty headers from any later start) and ends short of
// the chunk's end, so no start is taken. The reader must refuse it for about
// the cost of reading its block headers, not of decoding it 144 times.
const std::vector<std::uint8_t>& hostileSampleFile()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> stream;
        for (int b = 0; b < 9200; ++b)
        {
            for (const std::uint8_t x : { 0, 0, 0x3F, 0xFE }) // 16382 one-bit residuals, order 0
                stream.push_back(x);
            stream.insert(stream.end(), 2048, 0);
        }
        for (const std::uint8_t x : { 0, 2, 0, 0 }) // order 8: the stream ends here
            stream.push_back(x);
        stream.insert(stream.end(), 64, 0x5A);
        nordtest::StkChunk chunk;
        chunk.hint = 2;
        nordtest::SampleFile f;
        f.generation = nordtest::SampleFile::Gen4;
        f.version = 400;
        f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 7 } }));
        f.add("stk", 11, chunk.data(stream));
        return f.bytes();
    }();
    return bytes;
}

void BM_RefuseHostileSampleFile(benchmark::State& state)
{
    const auto& bytes = hostileSampleFile();
    for (auto _ : state)
    {
        NsmpBank bank;
        if (bank.loadFromMemory(bytes.data(), bytes.size(), "Hostile.nsmp4"))
            state.SkipWithError("the hostile sample file loaded");
    }
    state.counters["file_MB"] = (double) bytes.size() / 1e6;
}
BENCHMARK(BM_RefuseHostileSampleFile)->Unit(benchmark::kMillisecond);

struct LibraryFolder
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("tavrel-bench-nord-lib-" + juce::String(juce::Random::getSystemRandom().nextInt64()));

    LibraryFolder()
    {
        nordtest::PianoFile piano;
        nordtest::PianoStroke s;
        s.samples[0].assign(200, 1);
        s.samples[1].assign(200, 2);
        piano.strokes.push_back(s);
        for (int i = 0; i < 1000; ++i)
        {
            auto f = piano;
            f.identifier = (std::uint32_t) (1000 + i);
            f.storedName = "Grand " + std::to_string(i);
            const auto b = f.bytes();
            const auto folder = dir.getChildFile("Pianos " + juce::String(i / 100));
            folder.createDirectory();
            folder.getChildFile("Grand " + juce::String(i) + ".npno").replaceWithData(b.data(), b.size());
            const auto& sample = sampleFile(2);
            const auto samples = dir.getChildFile("Samples " + juce::String(i / 100));
            samples.createDirectory();
            // Only the first bytes are read by a scan.
            samples.getChildFile("Pad " + juce::String(i) + ".nsmp4").replaceWithData(sample.data(), 4096);
        }
    }
    ~LibraryFolder() { dir.deleteRecursively(); }
};

void BM_ScanLibrary2000(benchmark::State& state)
{
    static LibraryFolder folder;
    for (auto _ : state)
    {
        NordLibraryResolver resolver;
        scanNordLibrary(resolver, folder.dir, 2);
        if (resolver.size() != 2000)
            state.SkipWithError("the scan did not index every file");
    }
}
BENCHMARK(BM_ScanLibrary2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
