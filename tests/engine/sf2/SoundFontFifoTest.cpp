// A FIFO named like a SoundFont (chosen in the picker, or lying in the
// SoundFont folder): the loader, the import and the synthesizer's own file
// load come back at once, and the player reads why in Portuguese. A plain open
// of the FIFO would hold the window until something wrote to it; the watchdog
// fails the test instead (and opens the other end so it ends).
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sf2/SoundFontImport.h"
#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontSynth.h"
#include "support/FifoReader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavrelsf2;

TEST(SoundFontFifo, TheLoaderTheImportAndTheSynthRefuseAFifoAtOnce)
{
    tavreltest::TempDir dir;
    const auto fifo = dir / "banco.sf2";
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    const auto folder = dir / "SoundFonts";

    SoundFontLoadError error = SoundFontLoadError::none, synthError = SoundFontLoadError::none;
    std::unique_ptr<SoundFontInstance> instance;
    SoundFontImportResult imported;
    std::unique_ptr<SoundFontSynth> synth;
    ASSERT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] {
        instance = SoundFontInstance::loadFromFile(fifo, 48000.0, 64, &error);
        imported = importSoundFontFile(fifo, folder);
        synth = SoundFontSynth::loadFile(fifo.getFullPathName().toRawUTF8(), &synthError);
    }));
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(error, SoundFontLoadError::notRegularFile);
    EXPECT_EQ(describeSoundFontLoadError(error),
              juce::String::fromUTF8(
                  "O arquivo não é um arquivo comum (é um pipe, um dispositivo ou um socket) e foi recusado."));
    EXPECT_FALSE(imported.copied);
    EXPECT_EQ(imported.errorText,
              juce::String::fromUTF8("O SoundFont escolhido não é um arquivo comum e foi recusado: ")
                  + fifo.getFullPathName());
    EXPECT_FALSE(folder.getChildFile("banco.sf2").exists());
    EXPECT_FALSE(folder.getChildFile("banco.sf2.importando").exists());
    EXPECT_EQ(synth, nullptr);
}
