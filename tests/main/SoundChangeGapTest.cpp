// Changing one channel's sound while another plays must not cost the playing
// channel a block: an organ put on channel 2 from its strip's chooser and the
// channel emptied again, each change followed by the setup's save, while a
// pedalled chord holds on channel 1. The program plays on a JACK dummy server
// with 128-frame blocks (a real device thread); sound is measured at the
// studio audio tap, block by block, against the chord's steady level. The tap
// is recorded on a thread of its own: the load and the save hold the message
// thread, and on a busy machine a recording drained there overflowed the
// tap's ring and spliced the blocks on either side of the loss together, so a
// gap inside the lost blocks could not be heard. A recording with any loss
// fails instead. The
// playing sound is a General MIDI organ from the Debian SoundFont package: it
// holds its level for as long as the keys are down.
#include "DeviceTapRender.h"
#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "main/MainComponent.h"
#include "studio/AudioTap.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soundchangegap
{
const juce::File organFont("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr int blockFrames = 128;

void send(MainComponent& mc, const juce::MidiMessage& m) { maintest::sendMidiNow(mc.getAudioHost(), m); }

// Runs the message thread for `ms` while the tap's recorder goes on.
void play(int ms)
{
    for (int t = 0; t < ms; t += 5)
        tavreltest::pumpFor(5);
}

double blockRms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < from + blockFrames; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt(sum / blockFrames);
}

// What the chord lost from `from` on: blocks of exact digital silence,
// stretches of at least 8 samples under 1e-5 (a held chord crosses zero but
// never rests there: a block cut short leaves one), and blocks under a third of
// the quietest block of the steady chord (its three notes beat, so single
// blocks vary by more than 6 dB, but never by 10).
struct Dips
{
    int silentBlocks = 0, silentStretches = 0, lowBlocks = 0;
    size_t firstAt = 0;
    int count() const { return silentBlocks + silentStretches + lowBlocks; }
};

Dips dipsAfter(const std::vector<float>& x, size_t from, double quietest)
{
    Dips d;
    auto note = [&d](int& counter, size_t at) {
        if (d.count() == 0)
            d.firstAt = at;
        ++counter;
    };
    for (size_t b = from; b + blockFrames <= x.size(); b += blockFrames)
    {
        const double level = blockRms(x, b);
        if (level == 0.0)
            note(d.silentBlocks, b);
        else if (level < quietest / 3.0)
            note(d.lowBlocks, b);
    }
    size_t run = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        run = std::abs(x[i]) < 1.0e-5f ? run + 1 : 0;
        if (run == 8)
            note(d.silentStretches, i);
    }
    return d;
}

// What the files under `folder` hold, names and bytes together: a save changes it.
juce::MemoryBlock contentsOf(const juce::File& folder)
{
    auto files = folder.findChildFiles(juce::File::findFiles, true);
    files.sort();
    juce::MemoryBlock all;
    for (const auto& f : files)
    {
        all.append(f.getFullPathName().toRawUTF8(), f.getFullPathName().getNumBytesAsUTF8());
        juce::MemoryBlock bytes;
        if (f.loadFileAsData(bytes))
            all.append(bytes.getData(), bytes.getSize());
    }
    return all;
}

} // namespace soundchangegap

namespace gap = soundchangegap;

TEST(SoundChangeGap, AChordPlaysOnWhileAnotherChannelsOrganComesAndGoes)
{
    if (!gap::organFont.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    tavreltest::JackDummyServer jack(48000, gap::blockFrames);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MainComponent mc(false, nullptr);
    mc.setSize(1280, 720);
    auto* device = mc.getAudioHost().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isPlaying());
    ASSERT_EQ(device->getCurrentBufferSizeSamples(), gap::blockFrames);
    auto* engine = mc.findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, gap::organFont, 19, true)); // Church Organ
    // The console, whose strips hold the channels' choosers.
    mc.getPageHost().showSlotPage(0);
    TimbresEditor* editor = nullptr;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return (editor = tavreltest::findComponent<TimbresEditor>(mc)) != nullptr; }, 3000));

    maintest::TapRecorder recorder(mc.getAudioHost());
    gap::play(400);
    for (int key : { 60, 64, 67 })
        gap::send(mc, juce::MidiMessage::noteOn(1, key, (juce::uint8) 100));
    gap::send(mc, juce::MidiMessage::controllerEvent(1, 64, 127));
    gap::play(800);

    // An organ on channel 2, as its chooser loads it; the save follows within
    // a few seconds. The change counts from the first sample rendered after
    // this point.
    const size_t changeAt = recorder.positionNow();
    const int xrunsBefore = device->getXRunCount();
    const auto beforeLoad = gap::contentsOf(dir.file());
    editor->applyPickerChoice(1, StripActions::organBaseId);
    ASSERT_TRUE(engine->isChannelOrgan(1));
    gap::play(3000);
    const auto afterLoad = gap::contentsOf(dir.file());
    EXPECT_TRUE(afterLoad != beforeLoad) << "the setup was not saved after the load";
    // The channel emptied again, and saved again.
    editor->applyPickerChoice(1, StripActions::emptyId);
    EXPECT_FALSE(engine->isChannelOrgan(1));
    gap::play(3000);
    EXPECT_TRUE(gap::contentsOf(dir.file()) != afterLoad) << "the setup was not saved after the channel was emptied";

    const auto samples = recorder.samples();
    EXPECT_EQ(recorder.losses(), 0) << "the recording lost blocks: a gap in them would go unheard";
    ASSERT_GT(changeAt, (size_t) 24000);
    ASSERT_GT(samples.size(), changeAt + 48000) << "the recording stopped";
    // The quietest block of the chord over its last half second before the change.
    double quietest = 1.0;
    for (size_t b = changeAt - 24000; b + gap::blockFrames <= changeAt; b += gap::blockFrames)
        quietest = std::min(quietest, gap::blockRms(samples, b));
    ASSERT_GT(quietest, 1.0e-3) << "the chord never sounded";

    const auto dips = gap::dipsAfter(samples, changeAt, quietest);
    // Cycles the server missed are reported, not checked: a loaded machine
    // misses some whatever the program does, and the tap hears the program.
    std::printf("quietest block of the chord %.4f; after the changes, over %.1f s: %d silent blocks of %d frames, "
                "%d silent stretches, %d low blocks; %d cycles missed\n",
                quietest, (double) (samples.size() - changeAt) / 48000.0, dips.silentBlocks, gap::blockFrames,
                dips.silentStretches, dips.lowBlocks, device->getXRunCount() - xrunsBefore);
    RecordProperty("silent_blocks", dips.silentBlocks);
    RecordProperty("silent_stretches", dips.silentStretches);
    RecordProperty("low_blocks", dips.lowBlocks);
    EXPECT_EQ(dips.count(), 0) << "the first " << (double) (dips.firstAt - changeAt) / 48.0
                               << " ms after the organ's load";

    gap::send(mc, juce::MidiMessage::controllerEvent(1, 64, 0));
    for (int key : { 60, 64, 67 })
        gap::send(mc, juce::MidiMessage::noteOff(1, key));
    gap::play(300);
}
