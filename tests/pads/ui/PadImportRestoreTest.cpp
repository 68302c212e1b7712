// A stage-keyboard pad the player imported from a folder of their own comes
// back after a restart: the import adds that folder to the stage-keyboard
// folders a saved pad is looked for in, so a new pad processor given the saved
// state loads the same file and sounds it at the sample's pitch.
#include "../../nord/engine/BundleTestWriter.h"
#include "../../nord/engine/NsmpTestWriter.h"
#include "EditorWindow.h"

#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"
#include "pads/PadLibrary.h"
#include "pads/PadProcessor.h"
#include "pads/ui/PadPanel.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

TEST(PadImportRestore, AnImportedPadFromElsewhereIsLoadedAgainFromTheSavedState)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    padtest::Sandbox box;
    nordtest::SineSampleSpec spec; // a looped 441 Hz sine rooted at A4
    spec.frames = 44100;
    spec.loopFrom = 22050;
    const auto file = box.dir.file().getChildFile("Transfers/Warm Pad.nsmp4");
    ASSERT_TRUE(nordtest::writeFileBytes(file, nordtest::sineSampleFile(spec)));
    ASSERT_FALSE(file.isAChildOf(NordProgramMemory::nordFolder()));

    juce::MemoryBlock state;
    {
        PadProcessor pad;
        PadPanel panel(&pad);
        int changed = 0;
        panel.onPadSourceChanged = [&changed] { ++changed; };
        ASSERT_TRUE(panel.completeNordPadImport(file));
        EXPECT_EQ(changed, 1) << "the chain is saved with the new pad";
        EXPECT_EQ(pad.getNordPadPath(), file.getFullPathName());
        pad.getStateInformation(state);
        EXPECT_FALSE(panel.completeNordPadImport(file.getSiblingFile("Gone.nsmp4")));
        EXPECT_EQ(changed, 1);
    }

    PadProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_TRUE(restored.isLoaded());
    EXPECT_EQ(restored.getNordPadPath(), file.getFullPathName());
    EXPECT_TRUE(restored.getPadName().isNotEmpty());

    // Key A plays note 57: the A4-rooted sine an octave down.
    restored.prepareToPlay(48000.0, 256);
    restored.setKey(9);
    restored.loadLetter(padlibrary::letterForKey(9));
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    while (left.size() < (std::size_t)(2.2 * 48000))
    {
        restored.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    }
    const auto at = (std::size_t)(1.7 * 48000);
    EXPECT_GT(tavreltest::rms(left, at, at + 9600), 1e-3);
    EXPECT_NEAR(tavreltest::strongestHz(left, 48000.0, at, 19200, 200.0, 240.0), 220.5, 0.4);
}

// The pad's folder often holds programs and backups of its own: importing the
// pad lets the pad come back from there, and leaves the folder out of the
// program memory's folders (its programs would join banks A to H).
TEST(PadImportRestore, AnImportedPadsFolderStaysOutOfTheProgramMemory)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    padtest::Sandbox box;
    nordtest::SineSampleSpec spec;
    spec.frames = 44100;
    spec.loopFrom = 22050;
    const auto folder = box.dir.file().getChildFile("Transfers");
    const auto file = folder.getChildFile("Warm Pad.nsmp4");
    ASSERT_TRUE(nordtest::writeFileBytes(file, nordtest::sineSampleFile(spec)));
    ASSERT_TRUE(nordtest::writeFileBytes(folder.getChildFile("Hino.ns4p"), { 'C', 'B', 'I', 'N' }));

    PadProcessor pad;
    PadPanel panel(&pad);
    ASSERT_TRUE(panel.completeNordPadImport(file));

    EXPECT_FALSE(NordProgramMemory::loadUserFolders().contains(folder.getFullPathName()));
    EXPECT_FALSE(nordSearchFolders().contains(folder));
    EXPECT_FALSE(NordProgramMemory::nordFolder().getChildFile(NordProgramMemory::userFoldersName).exists());
    EXPECT_EQ(padlibrary::resolveRestoredPadPath(file.getFullPathName()), file);
    // A file beside it that was never imported is not taken back from elsewhere.
    EXPECT_EQ(padlibrary::resolveRestoredPadPath(box.dir.file().getChildFile("Other/Pad.nsmp4").getFullPathName()),
              juce::File());
}

namespace
{
struct LogLines final : juce::Logger
{
    juce::StringArray lines;
    LogLines() { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
};

juce::AlertWindow* shownBox(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (w->getName() == title && w->isShowing())
                return w;
    return nullptr;
}
} // namespace

// A damaged pad file chosen in "Importar Pad Nord..." is refused with a box
// that names the file and says why, and a log line with the reader's detail;
// the pad that was loaded stays.
TEST(PadImportRestore, ADamagedPadFileIsRefusedWithItsReason)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    padtest::Sandbox box;
    nordtest::SineSampleSpec spec;
    spec.frames = 44100;
    spec.loopFrom = 22050;
    const auto good = nordtest::sineSampleFile(spec);
    const auto first = box.dir.file().getChildFile("Transfers/Warm Pad.nsmp4");
    ASSERT_TRUE(nordtest::writeFileBytes(first, good));

    std::vector<std::uint8_t> noise(4096);
    juce::Random(81).fillBitsRandomly(noise.data(), noise.size());
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };
    const Case cases[] = {
        { "Cortado.nsmp4", std::vector<std::uint8_t>(good.begin(), good.begin() + 96) },
        { "Ruido.nsmp4", noise },
    };

    PadProcessor pad;
    PadPanel panel(&pad);
    padtest::EditorWindow window(panel, 640, 470);
    ASSERT_TRUE(panel.completeNordPadImport(first));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = box.dir.file().getChildFile(juce::String("Transfers/") + c.name);
        ASSERT_TRUE(nordtest::writeFileBytes(file, c.bytes));
        LogLines log;
        EXPECT_FALSE(panel.completeNordPadImport(file));
        tavreltest::pumpUntil([] { return shownBox("Importar Pad Nord") != nullptr; }, 3000);
        auto* alert = shownBox("Importar Pad Nord");
        ASSERT_NE(alert, nullptr) << "the refusal is shown";
        juce::String shown;
        for (auto* child : alert->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                shown += label->getText();
        EXPECT_TRUE(shown.contains(juce::String::fromUTF8("N\xc3\xa3o consegui importar ") + c.name + ": o arquivo est"
                                   + juce::String::fromUTF8("\xc3\xa1 danificado")))
            << shown;
        EXPECT_TRUE(log.lines.joinIntoString("\n").contains("PAD_CONTINUO: pad Nord recusado: " + file.getFullPathName()))
            << log.lines.joinIntoString("\n");
        alert->exitModalState(0);
        tavreltest::pumpUntil([] { return shownBox("Importar Pad Nord") == nullptr; }, 3000);
        EXPECT_EQ(pad.getNordPadPath(), first.getFullPathName()) << "the pad loaded before stays";
    }
}
