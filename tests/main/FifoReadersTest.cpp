// Readers the audio host and its players use, each given a FIFO where its file
// belongs (the settings folder's legacy crash list, a stem, a pad's sample, a
// timbre's sample): each comes back at once and takes nothing from it. The
// watchdog fails a row that waits (and opens the other end so the test ends).
#include "engine/sources/SampleSetBuilder.h"
#include "main/PluginListMigration.h"
#include "main/detail/GaplessMp3Reader.h"
#include "pads/PadWavReader.h"
#include "support/FifoReader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct HostReader
{
    const char* name;
    const char* fifoName;
    std::function<bool(const juce::File& fifo)> read; // true when it took something
};

const HostReader hostReaders[] = {
    { "LegacyCrashList", "PluginsComProblema.txt",
      [](const juce::File& f) {
          juce::PropertiesFile::Options o;
          o.applicationName = "TavrelDAW";
          o.filenameSuffix = "settings";
          o.folderName = f.getParentDirectory().getFullPathName();
          juce::PropertiesFile settings(o);
          juce::KnownPluginList list;
          juce::StringArray quarantine;
          const auto r = PluginListMigration::run(settings, list, quarantine, f.getParentDirectory());
          return r.legacyCount > 0;
      } },
    { "Stem", "faixa.mp3",
      [](const juce::File& f) {
          juce::AudioFormatManager formats;
          formats.registerBasicFormats();
          return GaplessMp3Reader::open(formats, f) != nullptr;
      } },
    { "PadSample", "pad_D.wav",
      [](const juce::File& f) {
          juce::AudioFormatManager formats;
          formats.registerBasicFormats();
          return readPadWav(f, formats).result == PadWavRead::Result::loaded;
      } },
    { "TimbreSample", "Flauta C4.wav",
      [](const juce::File& f) {
          juce::AudioFormatManager formats;
          formats.registerBasicFormats();
          return SampleSetBuilder::buildZone(f, formats) != nullptr;
      } },
};

class HostFifo : public ::testing::TestWithParam<HostReader>
{};

TEST_P(HostFifo, AFifoIsRefusedAtOnce)
{
    const auto& reader = GetParam();
    tavreltest::TempDir dir;
    const auto fifo = dir / reader.fifoName;
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    bool gave = true;
    EXPECT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] { gave = reader.read(fifo); }))
        << reader.name << " waited on the FIFO";
    EXPECT_FALSE(gave) << reader.name << " took something from a FIFO";
}

INSTANTIATE_TEST_SUITE_P(Readers, HostFifo, ::testing::ValuesIn(hostReaders),
                         [](const ::testing::TestParamInfo<HostReader>& info) { return std::string(info.param.name); });
} // namespace
