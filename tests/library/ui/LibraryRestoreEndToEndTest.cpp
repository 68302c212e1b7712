// End to end: the library scan finds the generated library, a sound picked in the
// picker is saved in the engine's state, a new engine (a restart) restores the
// setup, the scan's list (now from the index file) brings the parked sound back, and
// a note played on the channel reaches the audio tap at the sample's pitch.
#include "PickerRig.h"

#include "studio/AudioTap.h"

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

// Renders `seconds` of the engine with a note of key 69 held on MIDI channel 1 and
// pushes every block into the tap, as the device callback does.
void playInto(TimbresProcessor& engine, tavrelstudio::AudioTap& tap, double seconds)
{
    juce::AudioBuffer<float> block(2, 256);
    for (int b = 0; b < (int) (seconds * kRate / 256); ++b)
    {
        block.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
        engine.processBlock(block, midi);
        tap.push(block.getArrayOfReadPointers(), 2, 256);
    }
}

// The left channel the tap holds, read back through its fifo.
std::vector<float> drain(tavrelstudio::AudioTap& tap)
{
    std::vector<float> out;
    for (;;)
    {
        int s1, n1, s2, n2;
        tap.fifo.prepareToRead(1, s1, n1, s2, n2);
        if (n1 + n2 == 0)
            break;
        const auto& b = tap.blocks[(size_t) (n1 > 0 ? s1 : s2)];
        out.insert(out.end(), b.left, b.left + b.numSamples);
        tap.fifo.finishedRead(1);
    }
    return out;
}

double pitch(const std::vector<float>& x)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = (size_t) (0.1 * kRate) + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (double) (last - first);
}
} // namespace

TEST(LibraryRestoreEndToEnd, PickedSoundComesBackAfterARestartAndPlays)
{
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(pickertest::makeLibrary(box));
    librarytest::LogLines log;

    juce::MemoryBlock saved;
    {
        TimbresProcessor engine;
        ASSERT_TRUE(pickertest::listArrived(engine, 3));
        juce::Component parent;
        parent.setSize(1320, 860);
        TimbrePickerHost host(engine, parent);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.entriesCurrent(); }, 10000));
        host.openTimbrePicker(6);
        auto* picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        picker->getSearchBox().setText("concert", true);
        tavreltest::pumpFor(50); // the text editor reports the change asynchronously
        ASSERT_EQ(picker->getModel().soundRowCount(), 1);
        picker->getLoadButton().triggerClick();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getChannelSoundName(6) == "Concert Grand"; }, 10000));
        engine.getStateInformation(saved);
    }
    // The scan ran on the library pool, never on this (the message) thread.
    {
        std::lock_guard<std::mutex> l(log.lock);
        const int at = log.lines.indexOf("BIBLIOTECA: indice atualizado (3 timbres)");
        ASSERT_GE(at, 0) << log.lines.joinIntoString("\n");
        EXPECT_NE(log.threads[at], juce::MessageManager::getInstance()->getCurrentMessageThread());
    }

    TimbresProcessor restarted;
    restarted.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(pickertest::listArrived(restarted, 3));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return restarted.getChannelSoundName(6) == "Concert Grand"; }, 10000));
    EXPECT_EQ(log.count("BIBLIOTECA: indice rapido carregado (3 timbres, 3 samples)"), 1);

    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        *restarted.channelParameters(c).on = c == 6;
    restarted.prepareToPlay(kRate, 256);
    auto tap = tavrelstudio::makeAudioTap();
    tap->deviceStarting(kRate);
    tap->recording = true;
    playInto(restarted, *tap, 0.5);
    restarted.releaseResources();
    const auto heard = drain(*tap);
    ASSERT_GT(heard.size(), (size_t) (0.4 * kRate));
    EXPECT_NEAR(pitch(heard), 440.0, 440.0 * 0.01);
}
