// A file of the libraries behind a share that stops answering, met at start
// and when the picker opens: a stage-keyboard bundle whose reads stall, and a
// SoundFont chosen for import whose copy stalls. The window keeps handling its
// messages, the picker lists every other sound meanwhile, and the held sound
// joins the open picker once its reads go on. The stall is the checked door's
// read hook (see ReadStall.h). Input: real clicks through the window's peer on
// the strip's button, the picker's row and its load button.
#include "EditorRig.h"
#include "StallPicker.h"
#include "ReadStall.h"

#include "../../engine/sources/NordSoundFiles.h"
#include "engine/sources/SoundFontChannelLoads.h"
#include "library/LibrarySandbox.h"
#include "library/SoundFontImport.h"
#include "library/ui/TimbrePickerHost.h"
#include "nord/memory/NordProgramMemory.h"
#include "tests/engine/hosted/TestPlugins.h"
#include "tests/library/ui/PickerRows.h"

namespace listingstall
{
using editortest::EditorWindow;
using stalltest::HookGuard;
using stalltest::ReadStall;
using stalltest::bankOn;
using stalltest::openPicker;
constexpr double rate = 48000.0;
constexpr int block = 480;
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

bool holding()
{
    return ReadStall::read([] { return ReadStall::holding >= 1 && !ReadStall::timedOut; });
}

bool heldOnMessageThread()
{
    return ReadStall::read([] { return ReadStall::heldOnMessageThread; });
}

// A message posted now is handled within two seconds while the read is still held.
void expectTheWindowAnswers(const char* when)
{
    auto answered = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([answered] { *answered = true; });
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return *answered; }, 2000)) << when;
    EXPECT_TRUE(holding()) << when << ": the message was handled only after the read ended";
    EXPECT_FALSE(heldOnMessageThread()) << when << ": the window waited on the file";
}

// Clicks the row of a sound in the open picker and its load button, as a player does.
void clickRowAndLoad(EditorWindow& w, TimbrePicker& picker, const juce::String& title)
{
    auto& e = *w.editor;
    const int row = pickertest::rowTitled(picker, title);
    ASSERT_GE(row, 0) << title.toStdString();
    auto& list = picker.getListBox();
    list.scrollToEnsureRowIsOnscreen(row);
    tavreltest::pumpFor(30);
    w.click(e.getLocalPoint(&list, list.getRowPosition(row, true).getCentre()));
    ASSERT_EQ(list.getSelectedRow(), row);
    w.click(w.centreOf(picker.getLoadButton()));
}

// Two bundles of one sample sound each in the stage-keyboard folder's Backup:
// "Lenta.ns4b" (Slow Pad), the one a test stalls, and "Outra.ns4b" (Warm Pad).
std::pair<juce::File, juce::File> slowAndOtherBundles()
{
    const auto folder = NordProgramMemory::nordFolder().getChildFile("Backup");
    const auto slow = folder.getChildFile("Lenta.ns4b"), other = folder.getChildFile("Outra.ns4b");
    nordsound::writeBundle(slow, { { "Samp Lib\\Slow Pad.nsmp4", nordsound::sampleBytes() } });
    nordsound::writeBundle(other, { { "Samp Lib\\Warm Pad.nsmp4", nordsound::sampleBytes() } });
    return { slow, other };
}

// Two bundles in the stage-keyboard folder; the first one's reads stall from
// the start. The window comes and answers, the picker opened meanwhile lists
// the second bundle's sound, and the first one's joins it once its reads go on;
// it loads from its own bundle.
TEST(LibraryListingStall, AStalledBundleDelaysItsOwnEntryNotTheWindow)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    const auto folder = NordProgramMemory::nordFolder().getChildFile("Backup");
    // The stalled bundle is read first (the list reads bundles in path order).
    const auto bundles = slowAndOtherBundles();
    const auto &slow = bundles.first, &other = bundles.second;
    ASSERT_TRUE(slow.existsAsFile() && other.existsAsFile());

    HookGuard guard;
    ReadStall::stall(slow.getFileName());
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000))
            << "the bundle was not read at start, or the window waited for it";
        // The window answers while the reading still waits on the file (it
        // gives a file NordPickerSource::fileWaitMs before going on without it).
        auto stillReading = std::make_shared<int>(-1);
        juce::MessageManager::callAsync([stillReading, &e] { *stillReading = e.picker().getNordSounds().reading(); });
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return *stillReading >= 0; }, 2000));
        EXPECT_EQ(*stillReading, 1) << "the files were read before the window answered";
        expectTheWindowAnswers("at start");

        openPicker(window, 2);
        auto* picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        expectTheWindowAnswers("with the picker open");
        // The other bundle's sound is listed while the first one's reads are held.
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return pickertest::rowTitled(*picker, "Warm Pad") >= 0; }, 6000));
        EXPECT_TRUE(holding()) << "the other sounds came only after the stalled read ended";
        EXPECT_EQ(pickertest::rowTitled(*picker, "Slow Pad"), -1);

        // Its reads go on: its sound joins the open picker.
        ReadStall::release();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return pickertest::rowTitled(*picker, "Slow Pad") >= 0; }, 10000));
        EXPECT_FALSE(heldOnMessageThread());
        EXPECT_GE(pickertest::rowTitled(*picker, "Warm Pad"), 0);
        ASSERT_EQ(e.picker().getOpenPicker(), picker);

        clickRowAndLoad(window, *picker, "Slow Pad");
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().getOpenPicker() == nullptr; }, 5000));
        // The chosen file is read through off the window before it loads.
        EXPECT_TRUE(tavreltest::pumpUntil(
            [&] { return engine.channelSources().getChannelSoundPath(2) == slow.getFullPathName(); }, 5000));
        EXPECT_EQ(engine.channelSources().getChannelNordSubpath(2), "Samp Lib/Slow Pad.nsmp4");

        // A bundle copied in now whose reading never ends while the window
        // goes: the window's end does not wait for it.
        const auto late = folder.getChildFile("Nova.ns4b");
        ASSERT_TRUE(nordsound::writeBundle(late, { { "Samp Lib\\Late Pad.nsmp4", nordsound::sampleBytes() } }));
        ReadStall::stall(late.getFileName());
        e.rebuildTimbreList();
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000));
    }
    EXPECT_TRUE(holding()) << "the window's end waited for the stalled read";
    EXPECT_FALSE(heldOnMessageThread());
    engine.releaseResources();
}

// The loudest sample of C4 played for half a second on the engine's channels.
float peakOfMiddleC(TimbresProcessor& engine)
{
    float peak = 0.0f;
    for (const auto v : nordsound::play(engine, 60, 0.5, block))
        peak = std::max(peak, std::abs(v));
    return peak;
}

// A stage-keyboard file chosen in the picker whose reads stall (it was listed
// while it answered): the window answers, the channel keeps playing its old
// sound, and after NordPickerSource::loadWaitMs the channel says which file
// did not answer and still plays the old sound. Once the file answers again,
// choosing it loads it.
TEST(LibraryListingStall, AChosenFileThatStallsKeepsTheOldSoundAndTheWindow)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    const auto bundles = slowAndOtherBundles();
    const auto &slow = bundles.first, &other = bundles.second;
    ASSERT_TRUE(slow.existsAsFile() && other.existsAsFile());

    HookGuard guard;
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        EXPECT_EQ(peakOfMiddleC(engine), 0.0f) << "the engine sounds before any sound is chosen";

        openPicker(window, 2);
        auto* picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return pickertest::rowTitled(*picker, "Slow Pad") >= 0
                                                       && pickertest::rowTitled(*picker, "Warm Pad") >= 0; },
                                          10000));
        clickRowAndLoad(window, *picker, "Warm Pad");
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return engine.channelSources().getChannelSoundPath(2) == other.getFullPathName(); }, 5000));
        const float before = peakOfMiddleC(engine);
        ASSERT_GT(before, 0.001f) << "the old sound is not heard";

        ReadStall::stall(slow.getFileName());
        openPicker(window, 2);
        picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        clickRowAndLoad(window, *picker, "Slow Pad");
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000))
            << "the chosen file was not read";
        expectTheWindowAnswers("while the chosen file does not answer");
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(2), other.getFullPathName());
        EXPECT_GT(peakOfMiddleC(engine), 0.5f * before) << "the old sound stopped while the new one was read";

        // Given up: the channel says which file did not answer and keeps its sound.
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return engine.channelSources().getLoadFailureText(2).isNotEmpty(); },
            NordPickerSource::loadWaitMs + 2000));
        EXPECT_TRUE(holding()) << "the file answered before it was given up";
        const auto failure = engine.channelSources().getLoadFailureText(2);
        EXPECT_TRUE(failure.contains("Lenta.ns4b")) << failure;
        EXPECT_TRUE(failure.contains(juce::String::fromUTF8("n\xc3\xa3o respondeu"))) << failure;
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(2), other.getFullPathName());
        EXPECT_GT(peakOfMiddleC(engine), 0.5f * before) << "the old sound stopped when the file was given up";
        EXPECT_FALSE(heldOnMessageThread());

        // The file answers again: choosing it loads it.
        ReadStall::release();
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding == 0; }); }, 5000));
        openPicker(window, 2);
        picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        clickRowAndLoad(window, *picker, "Slow Pad");
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return engine.channelSources().getChannelSoundPath(2) == slow.getFullPathName(); }, 5000));
        EXPECT_EQ(engine.channelSources().getChannelNordSubpath(2), "Samp Lib/Slow Pad.nsmp4");
        EXPECT_GT(peakOfMiddleC(engine), 0.001f);
        EXPECT_FALSE(ReadStall::read([] { return ReadStall::timedOut; }));
    }
    engine.releaseResources();
}

// A SoundFont chosen for import whose reads stall (the chooser's result is
// handed over as its completion would): the window answers, the open picker
// keeps every other sound and the channel its old one, and when the copy goes
// on the bank joins the picker and loads on the channel.
TEST(LibraryListingStall, AStalledImportCopyDelaysItsOwnEntryNotTheWindow)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    const auto folder = SoundFontImport::soundFontFolder();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(folder.getChildFile("Antes.sf2")));
    const auto chosen = box.root.getChildFile("share/Grande.sf2");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(chosen));

    HookGuard guard;
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().soundChoices().soundFontFiles.size() == 1; }, 10000));

        openPicker(window, 1);
        auto* picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        clickRowAndLoad(window, *picker, "Antes");
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(engine, 1) == "Antes.sf2"; }, 10000));

        openPicker(window, 1);
        picker = e.picker().getOpenPicker();
        ASSERT_NE(picker, nullptr);
        ReadStall::stall(chosen.getFileName());
        e.picker().importSoundFont(1, chosen);
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000))
            << "the copy did not start, or the window waited for it";
        expectTheWindowAnswers("during the copy");
        EXPECT_GE(pickertest::rowTitled(*picker, "Antes"), 0);
        EXPECT_EQ(pickertest::rowTitled(*picker, "Grande"), -1);
        EXPECT_EQ(bankOn(engine, 1), "Antes.sf2");
        EXPECT_FALSE(folder.getChildFile("Grande.sf2").exists());

        ReadStall::release();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(engine, 1) == "Grande.sf2"; }, 10000));
        EXPECT_EQ(folder.getChildFile("Grande.sf2").getSize(), timGm.getSize());
        EXPECT_FALSE(folder.getChildFile("Grande.sf2.importando").exists());
        ASSERT_EQ(e.picker().getOpenPicker(), picker);
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return pickertest::rowTitled(*picker, "Grande") >= 0; }, 10000));
    }
    engine.releaseResources();
}
} // namespace listingstall
