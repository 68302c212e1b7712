// A SoundFont chosen in the picker whose file stalls, as a bank on a network
// share that stops answering does: the window keeps handling its messages while
// the read waits, the channel keeps playing its old bank and the status line
// says "Carregando timbre...", a later choice wins over the stalled one, and an
// engine going away while the read still waits does not wait for it. The stall
// is the checked door's read hook holding the reading thread until the test lets
// it go (or 8 s pass, which only the message-thread read of the old code reaches).
// Input: real clicks through the window's peer on the strip's chooser, the
// picker's row and its load button.
#include "EditorRig.h"
#include "StallPicker.h"
#include "ReadStall.h"

#include "engine/sources/SoundFontChannelLoads.h"
#include "library/LibrarySandbox.h"
#include "library/SoundFontImport.h"
#include "library/ui/TimbrePickerHost.h"
#include "platform/OutsideBytesFile.h"
#include "tests/engine/hosted/TestPlugins.h"
#include "tests/library/ui/PickerRows.h"


namespace sf2stall
{
using editortest::EditorWindow;
using stalltest::HookGuard;
using stalltest::ReadStall;
using stalltest::bankOn;
using stalltest::openPicker;
constexpr double rate = 48000.0;
constexpr int block = 480;
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

double bankLevel(TimbresProcessor& engine, int channel)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(channel + 1, 60, (juce::uint8) 100), 0);
    const auto out = hostedtest::render(engine, midi, 0.3, rate, block);
    return hostedtest::rms(out, 0, (int) (0.05 * rate), out.getNumSamples());
}

// Opens the channel's picker and clicks the row of the bank and the load
// button, as a player does.
void chooseBank(EditorWindow& w, int channel, const juce::String& title)
{
    auto& e = *w.editor;
    openPicker(w, channel);
    auto* picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(e.picker().getOpenChannel(), channel);
    const int row = pickertest::rowTitled(*picker, title);
    ASSERT_GE(row, 0) << title.toStdString();
    auto& list = picker->getListBox();
    list.scrollToEnsureRowIsOnscreen(row);
    tavreltest::pumpFor(30);
    w.click(e.getLocalPoint(&list, list.getRowPosition(row, true).getCentre()));
    ASSERT_EQ(list.getSelectedRow(), row);
    w.click(w.centreOf(picker->getLoadButton()));
}

// Runs the message loop until every message posted before this call was handled.
bool queueDrained()
{
    auto done = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([done] { *done = true; });
    return tavreltest::pumpUntil([done] { return *done; }, 5000);
}


TEST(SoundFontLoadStall, TheWindowAnswersAndTheOldBankPlaysWhileTheReadStalls)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    const auto folder = SoundFontImport::soundFontFolder();
    ASSERT_TRUE(folder.createDirectory());
    for (auto name : { "Antes.sf2", "Lenta.sf2", "Depois.sf2" })
        ASSERT_TRUE(timGm.copyFileTo(folder.getChildFile(name)));

    HookGuard guard;
    auto engine = std::make_unique<TimbresProcessor>();
    hostedtest::dryEngine(*engine);
    engine->prepareToPlay(rate, block);
    {
        EditorWindow window(*engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().soundChoices().soundFontFiles.size() == 3; }, 10000));

        chooseBank(window, 1, "Antes");
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(*engine, 1) == "Antes.sf2"; }, 10000));
        const auto before = engine->getChannelSoundName(1);
        ASSERT_GT(bankLevel(*engine, 1), 0.005);

        // The chosen bank's reads stall. A message posted to the window is handled
        // while the read still waits.
        ReadStall::stall("Lenta.sf2");
        chooseBank(window, 1, "Lenta");
        // (The picker's reading of the folder stalls on the file's first bytes as well.)
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000))
            << "the read held the message thread until it gave up";
        EXPECT_TRUE(engine->soundFontLoads().isLoading(1));
        auto answered = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([answered] { *answered = true; });
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return *answered; }, 5000));
        EXPECT_TRUE(ReadStall::read([] { return ReadStall::holding >= 1 && !ReadStall::timedOut; }))
            << "the message was handled only after the read ended";

        // Meanwhile the channel plays its old bank and the status line says it loads.
        EXPECT_EQ(bankOn(*engine, 1), "Antes.sf2");
        EXPECT_EQ(engine->getChannelSoundName(1), before);
        EXPECT_GT(bankLevel(*engine, 1), 0.005);
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return e.getStatusLabel().getText() == "Carregando timbre..."; }, 5000))
            << e.getStatusLabel().getText();

        // A later choice wins: the stalled bank, once it arrives, is dropped.
        chooseBank(window, 1, "Depois");
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(*engine, 1) == "Depois.sf2"; }, 10000));
        ReadStall::release();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine->soundFontLoads().readsInFlight() == 0; }, 10000));
        ASSERT_TRUE(queueDrained());
        EXPECT_EQ(bankOn(*engine, 1), "Depois.sf2");
        EXPECT_GT(bankLevel(*engine, 1), 0.005);
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return e.getStatusLabel().getText() == "Pronto"; }, 5000))
            << e.getStatusLabel().getText();

        // The stalled bank chosen alone arrives once its read goes on.
        ReadStall::stall("Lenta.sf2");
        chooseBank(window, 1, "Lenta");
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000));
        EXPECT_EQ(bankOn(*engine, 1), "Depois.sf2");
        ReadStall::release();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(*engine, 1) == "Lenta.sf2"; }, 10000));
        EXPECT_GT(bankLevel(*engine, 1), 0.005);

        // A read that never ends while the engine goes: its end does not wait for it.
        ReadStall::stall("Antes.sf2");
        chooseBank(window, 2, "Antes");
        ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding >= 1; }); }, 5000));
    }
    engine->releaseResources();
    engine.reset();
    EXPECT_TRUE(ReadStall::read([] { return ReadStall::holding >= 1 && !ReadStall::timedOut; }))
        << "the engine's end waited for the stalled read";
}

// A bank copied into the SoundFont folder while the program runs is offered the
// next time the picker opens. The folder is read off the message thread: a
// file whose first bytes stall holds its own entry, not the window.
TEST(SoundFontLoadStall, ABankCopiedIntoTheFolderJoinsThePickerWhenItOpens)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    const auto folder = SoundFontImport::soundFontFolder();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(folder.getChildFile("Antes.sf2")));

    HookGuard guard;
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(1280, 720);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().soundChoices().soundFontFiles.size() == 1; }, 10000));

    // Copied while the program runs; its reads stall.
    ASSERT_TRUE(timGm.copyFileTo(folder.getChildFile("Nova.sf2")));
    ReadStall::stall("Nova.sf2");
    openPicker(window, 0);
    auto* picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([] { return ReadStall::read([] { return ReadStall::holding == 1; }); }, 5000))
        << "the folder was not read again when the picker opened, or the window waited for it";
    auto answered = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([answered] { *answered = true; });
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return *answered; }, 5000));
    EXPECT_TRUE(ReadStall::read([] { return ReadStall::holding == 1 && !ReadStall::timedOut; }));
    EXPECT_EQ(pickertest::rowTitled(*picker, "Nova"), -1);

    ReadStall::release();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return pickertest::rowTitled(*picker, "Nova") >= 0; }, 10000));
    const int row = pickertest::rowTitled(*picker, "Nova");
    auto& list = picker->getListBox();
    list.scrollToEnsureRowIsOnscreen(row);
    tavreltest::pumpFor(30);
    window.click(e.getLocalPoint(&list, list.getRowPosition(row, true).getCentre()));
    window.click(window.centreOf(picker->getLoadButton()));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return bankOn(engine, 0) == "Nova.sf2"; }, 10000));
    EXPECT_GT(bankLevel(engine, 0), 0.005);
    engine.releaseResources();
}
} // namespace sf2stall
