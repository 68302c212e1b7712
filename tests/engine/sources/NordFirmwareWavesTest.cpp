// The reader of the synth's operating-system waves, fed with update images the
// tests build: a wave table laid out as the keyboard stores it, compressed by
// Debian's liblzo2 (its LZO1X-1 compressor, an implementation independent of
// the reader's decoder path), behind an image record inside .bin, .exe and
// .zip files; the file search, the reader thread and the synth voices that
// take the published waves instead of their stand-in.
#include "NordOsImages.h"
#include "NordSoundFiles.h"

#include "engine/session/NordFirmwareWaves.h"
#include "engine/session/NordFirmwareWavesReader.h"
#include "engine/session/NordOsUpdateImport.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"

#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

using namespace nordosimage;

namespace
{
struct CollectingLog : juce::Logger
{
    std::mutex lock;
    juce::StringArray lines;
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    CollectingLog() { juce::Logger::setCurrentLogger(this); }
    ~CollectingLog() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override
    {
        std::lock_guard<std::mutex> held(lock);
        lines.add(m);
    }
    bool has(const juce::String& text)
    {
        std::lock_guard<std::mutex> held(lock);
        for (const auto& l : lines)
            if (l.contains(text))
                return true;
        return false;
    }
};
} // namespace

// A run of seven valid entries is no table; eight are.
TEST(NordFirmwareWaves, TableNeedsEightEntries)
{
    auto waves = eightWaves();
    auto image = waveImage(waves);
    auto table = NordFirmwareWaves::parseWaveTable(image.data(), image.size());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->waves.size(), 8u);
    EXPECT_EQ(table->waves[0].name, "SawBright");
    EXPECT_EQ(table->waves[7].name, "Wave E");
    waves.pop_back();
    image = waveImage(waves);
    EXPECT_EQ(NordFirmwareWaves::parseWaveTable(image.data(), image.size()), nullptr);
    // A damaged entry splits the run.
    image = waveImage(eightWaves(), 3);
    EXPECT_EQ(NordFirmwareWaves::parseWaveTable(image.data(), image.size()), nullptr);
}

// Zones that share a first sample share their samples; a zone of length 3
// appends 4 samples and 12 guard samples, keeping its length 3.
TEST(NordFirmwareWaves, ZonesAreCopiedWithTheirGuards)
{
    auto waves = eightWaves();
    auto& w = waves[4];
    w.samples.clear();
    for (int k = 0; k < 2000; ++k)
        w.samples.push_back((std::int16_t)(k * 3 - 1000));
    for (int m = 0; m < 128; ++m)
        w.zones[(size_t) m] = { (std::uint32_t)(10 * m % 1500), 16u };
    w.zones[6] = w.zones[5] = { 700u, 20u };
    w.zones[5].second = 24u;
    w.zones[9] = { 1900u, 3u };
    w.header = -2;
    const auto image = waveImage(waves);
    const auto table = NordFirmwareWaves::parseWaveTable(image.data(), image.size());
    ASSERT_NE(table, nullptr);
    const auto& got = table->waves[4];
    EXPECT_EQ(got.octaveShift, -2);
    EXPECT_EQ(got.slots[5].start, got.slots[6].start);
    EXPECT_EQ(got.slots[5].length, 24u);
    EXPECT_EQ(got.slots[6].length, 20u);
    EXPECT_EQ(got.slots[9].length, 3u);
    // Zone 9: samples 1900..1903 (rounded up to even), then the 12 guard samples.
    const auto s9 = got.slots[9].start;
    EXPECT_EQ(got.slots[8].start, s9 + 4 + 12) << "zone 8 (walked next) follows zone 9's copy and guard";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(got.samples[s9 + (size_t) k], (std::int16_t)((1900 + k) * 3 - 1000));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(got.samples[s9 + 4 + (size_t) k], got.samples[s9 + (size_t) (k % 4)]);
    // Every zone is readable 8 samples past its end.
    for (const auto& slot : got.slots)
        EXPECT_LE((std::uint64_t) slot.start + slot.length + 8, got.samples.size());
}

// Waves that break the rules are dropped, not the table: a header outside
// -4..0, an empty name, a zone longer than 16384 or past the samples.
TEST(NordFirmwareWaves, BadWavesAreDropped)
{
    auto waves = eightWaves();
    waves[1].header = 1;
    waves[2].name = "";
    waves[3].zones[50].second = 16385;
    waves[4].zones[70] = { 250u, 16u };
    const auto image = waveImage(waves);
    const auto table = NordFirmwareWaves::parseWaveTable(image.data(), image.size());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->waves.size(), 4u);
    EXPECT_EQ(table->waves[1].name, "Wave C");
}

// The decoder is exact about the declared size: a stream that ends one byte
// short fails, as do an empty input and a declared size the stream overruns.
TEST(NordFirmwareWaves, DecompressionIsExact)
{
    const auto image = waveImage(eightWaves());
    const auto compressed = lzoCompress(image);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(Lzo1xDecompressor::decompress(compressed.data(), compressed.size(), out, image.size()));
    EXPECT_EQ(out, image);
    EXPECT_FALSE(Lzo1xDecompressor::decompress(compressed.data(), compressed.size(), out, image.size() + 1));
    EXPECT_FALSE(Lzo1xDecompressor::decompress(compressed.data(), compressed.size(), out, image.size() - 1));
    EXPECT_FALSE(Lzo1xDecompressor::decompress(compressed.data(), compressed.size() - 1, out, image.size()));
    EXPECT_FALSE(Lzo1xDecompressor::decompress(compressed.data(), 0, out, image.size()));
}

// The image search skips records whose sizes do not fit or whose image does
// not decompress and goes on to the next byte.
TEST(NordFirmwareWaves, ScanSkipsBadRecordsAndFindsTheGoodOne)
{
    const auto image = waveImage(eightWaves());
    const auto compressed = lzoCompress(image);
    Bytes file;
    for (const auto& bad :
         { imageRecord(compressed, 0, (std::uint32_t) compressed.size()),
           imageRecord(compressed, 0x4000001, (std::uint32_t) compressed.size()),
           imageRecord(compressed, (std::uint32_t) image.size(), (std::uint32_t) compressed.size() - 1),
           imageRecord(compressed, (std::uint32_t) image.size(), 0x7FFFFFFF) })
    {
        EXPECT_EQ(NordFirmwareWaves::scanImage(bad.data(), bad.size()), nullptr);
        file.insert(file.end(), bad.begin(), bad.end());
    }
    const auto good = imageRecord(compressed, (std::uint32_t) image.size(), (std::uint32_t) compressed.size());
    file.insert(file.end(), good.begin(), good.end());
    const auto table = NordFirmwareWaves::scanImage(file.data(), file.size());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->waves.size(), 8u);
    EXPECT_EQ(NordFirmwareWaves::scanImage(file.data(), 111), nullptr);
    // A damaged table inside a good record: nothing.
    const auto damaged = updateBytes(waveImage(eightWaves(), 0));
    EXPECT_EQ(NordFirmwareWaves::scanImage(damaged.data(), damaged.size()), nullptr);
}

// A file that yields no waves says which check it failed: the furthest the
// search got, in the order of the checks, is named in the log line of the
// import (and of the reader thread), so a damaged update is told from a file
// of another kind.
TEST(NordFirmwareWaves, AFileWithoutWavesSaysWhichCheckItFailed)
{
    tavreltest::TempDir dir;
    const auto image = waveImage(eightWaves());
    const auto compressed = lzoCompress(image);
    auto rejected = eightWaves();
    for (auto& w : rejected)
        w.header = 1;
    auto seven = eightWaves();
    seven.pop_back();
    const Bytes noise(4096, 'x');
    const std::string readme = "Read me first";
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* why;
    };
    const Case cases[] = {
        { "no record", noise, "nenhum registro da imagem CODE" },
        { "declared size 0", imageRecord(compressed, 0, (std::uint32_t) compressed.size()),
          "registro da imagem CODE com tamanhos ou endereco invalidos" },
        { "image beyond the file", imageRecord(compressed, (std::uint32_t) image.size(), 0x7FFFFFFF),
          "registro da imagem CODE com tamanhos ou endereco invalidos" },
        { "stream one byte short",
          imageRecord(compressed, (std::uint32_t) image.size() + 1, (std::uint32_t) compressed.size()),
          "a descompressao LZO1X da imagem falhou" },
        { "seven entries", updateBytes(waveImage(seven)),
          "a imagem nao tem uma tabela de ondas (8 entradas validas seguidas)" },
        { "every wave refused", updateBytes(waveImage(rejected)), "nenhuma onda da tabela passou nas verificacoes" },
    };
    for (const auto& c : cases)
    {
        const auto file = dir / (juce::String("Nord Stage 4 OS ") + c.name + ".bin");
        ASSERT_TRUE(nordsound::write(file, c.bytes));
        juce::String why;
        EXPECT_EQ(NordFirmwareWaves::readUpdateFile(file, why), nullptr) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }

    const auto zip = dir / "Nord Stage 4 OS readme.zip";
    ASSERT_TRUE(nordsound::writeBundle(zip, { { "readme.txt", Bytes(readme.begin(), readme.end()) } }));
    juce::String why;
    EXPECT_EQ(NordFirmwareWaves::readUpdateFile(zip, why), nullptr);
    EXPECT_EQ(why, "nenhum registro da imagem CODE");
    EXPECT_EQ(NordFirmwareWaves::readUpdateFile(dir / "missing.bin", why), nullptr);
    EXPECT_EQ(why, "arquivo nao encontrado");
    const auto huge = dir / "Nord Stage 4 OS huge.bin";
    ASSERT_TRUE(huge.create().wasOk());
    ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), NordFirmwareWaves::kMaxUpdateFileBytes + 1), 0);
    EXPECT_EQ(NordFirmwareWaves::readUpdateFile(huge, why), nullptr);
    EXPECT_EQ(why, "arquivo acima de 96 MiB");

    // The import of such a file logs the reason.
    nordsound::IsolatedHome isolated;
    CollectingLog log;
    const auto damaged = dir / "Nord Stage 4 OS stream one byte short.bin";
    EXPECT_EQ(NordOsUpdateImport::install(damaged).waves, 0);
    EXPECT_TRUE(log.has("NORD-WAVES: 0 ondas lidas de " + damaged.getFullPathName()
                        + " (a descompressao LZO1X da imagem falhou)"));
}

// The three kinds of update file: the bytes as they are (.bin, .exe) and a
// ZIP archive whose first entry is a readme and second the image.
TEST(NordFirmwareWaves, UpdateFilesOfEveryKind)
{
    tavreltest::TempDir dir;
    const auto bytes = updateBytes(waveImage(eightWaves()));
    const auto bin = dir / "Nord Stage 4 OS v1.bin";
    const auto exe = dir / "Nord Stage 4 OS v1.exe";
    const auto zip = dir / "Nord Stage 4 OS v1.zip";
    ASSERT_TRUE(nordsound::write(bin, bytes));
    Bytes withMz { 'M', 'Z' };
    withMz.insert(withMz.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(nordsound::write(exe, withMz));
    const std::string readme = "Read me first";
    ASSERT_TRUE(nordsound::writeBundle(
        zip, { { "readme.txt", Bytes(readme.begin(), readme.end()) }, { "ns4_os.bin", bytes } }));
    for (const auto& f : { bin, exe, zip })
    {
        const auto table = NordFirmwareWaves::readUpdateFile(f);
        ASSERT_NE(table, nullptr) << f.getFileName();
        EXPECT_EQ(table->waves.size(), 8u);
        EXPECT_EQ(table->sourcePath, f.getFullPathName());
    }
    EXPECT_EQ(NordFirmwareWaves::readUpdateFile(dir / "missing.bin"), nullptr);
}

// The newest update file of the library folders and Downloads; the QA data
// folder keeps Downloads out.
TEST(NordFirmwareWaves, FindsTheNewestUpdateFile)
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv("HOME", home.file().getFullPathName());
    const auto downloads = home / "Downloads";
    const auto a = downloads.getChildFile("Nord Stage 4 OS A.zip");
    const auto b = downloads.getChildFile("Nord").getChildFile("Nord Stage 4 OS B.bin");
    const auto txt = downloads.getChildFile("Nord Stage 4 OS.txt");
    ASSERT_TRUE(nordsound::write(a, { 1 }));
    ASSERT_TRUE(nordsound::write(b, { 1 }));
    ASSERT_TRUE(nordsound::write(txt, { 1 }));
    const auto now = juce::Time::getCurrentTime();
    a.setLastModificationTime(now - juce::RelativeTime::hours(2));
    b.setLastModificationTime(now - juce::RelativeTime::hours(1));
    txt.setLastModificationTime(now);
    {
        tavreltest::ScopedEnv noQa("TAVRELDAW_QA_DATA_DIR", "");
        EXPECT_EQ(NordFirmwareWavesReader::findUpdateFile(), b.getFullPathName());
        a.setLastModificationTime(now + juce::RelativeTime::hours(1));
        EXPECT_EQ(NordFirmwareWavesReader::findUpdateFile(), a.getFullPathName());
    }
    tavreltest::ScopedEnv qa("TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName());
    EXPECT_EQ(NordFirmwareWavesReader::findUpdateFile(), juce::String());
    const auto inData = home.file().getChildFile("data/Nord/Nord Stage 4 OS C.bin");
    ASSERT_TRUE(nordsound::write(inData, { 1 }));
    EXPECT_EQ(NordFirmwareWavesReader::findUpdateFile(), inData.getFullPathName());
}

// Without an update file the synth keeps its stand-in, and the log says so.
TEST(NordFirmwareWaves, NoUpdateFileIsSaidOnce)
{
    nordsound::IsolatedHome isolated;
    CollectingLog log;
    const auto said = [&log] {
        int n = 0;
        for (const auto& l : log.lines)
            n += l.startsWith("NORD-WAVES: nenhum arquivo de sistema") ? 1 : 0;
        return n;
    };
    auto engine = std::make_unique<TimbresProcessor>();
    engine->nordLibrary().ensureNordFirmwareWaves({});
    // Once per process: an earlier test of this process may have said it.
    const int first = said();
    EXPECT_LE(first, 1);
    engine->nordLibrary().ensureNordFirmwareWaves({});
    auto second = std::make_unique<TimbresProcessor>();
    second->nordLibrary().ensureNordFirmwareWaves({});
    EXPECT_EQ(said(), first);
    EXPECT_EQ(NordSynth::lookupFirmwareWave(1, 6, 3), nullptr);
}

// The engine's first library need hands the update file to the process's
// reader thread, which logs what it read and publishes the waves once; a
// Super Saw Bright layer then plays the published "SawBright" (a sine here)
// instead of its seven-voice stand-in.
TEST(NordFirmwareWaves, PublishedWavesReachTheSynthVoices)
{
    nordsound::IsolatedHome isolated;
    CollectingLog log;
    const auto file = isolated.data().getChildFile("Nord/Nord Stage 4 OS 1.2.bin");
    ASSERT_TRUE(nordsound::write(file, updateBytes(waveImage(eightWaves()))));

    const auto render = [] { return renderSuperSawBright(48000); };
    const auto secondHarmonicShare = [](const std::vector<float>& x) {
        return nordosimage::secondHarmonicShare(x, 9600);
    };
    ASSERT_EQ(NordSynth::lookupFirmwareWave(1, 6, 3), nullptr) << "no waves before the reader ran";
    const double standIn = secondHarmonicShare(render());

    auto engine = std::make_unique<TimbresProcessor>();
    engine->nordLibrary().ensureNordFirmwareWaves({});
    ASSERT_TRUE(NordFirmwareWavesReader::shared()->waitUntilIdle(20000));
    EXPECT_TRUE(log.has("NORD-WAVES: 8 ondas lidas de " + file.getFullPathName()));
    const auto* published = NordSynth::lookupFirmwareWave(1, 6, 3);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->name, "SawBright");
    const double fromWaves = secondHarmonicShare(render());
    EXPECT_GT(standIn, 0.25) << "the stand-in is saw-like";
    EXPECT_LT(fromWaves, 0.1) << "the published wave is a sine";

    // A second engine finds the same file and does not read it again.
    auto second = std::make_unique<TimbresProcessor>();
    second->nordLibrary().ensureNordFirmwareWaves({});
    ASSERT_TRUE(NordFirmwareWavesReader::shared()->waitUntilIdle(20000));
    int reads = 0;
    for (const auto& l : log.lines)
        reads += l.startsWith("NORD-WAVES: 8 ondas") ? 1 : 0;
    EXPECT_EQ(reads, 1);
}
