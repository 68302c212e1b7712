// A zone whose sample is longer than its preloaded head plays on from the sample
// streamer: a real WAV file written here, the head in memory, the rest streamed.
#include "VoiceHarness.h"

#include "engine/SampleStreamer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace voicetest;

namespace
{
juce::File writeSineWav(double hz, double rate, int frames)
{
    auto file = juce::File::createTempFile(".wav");
    juce::AudioBuffer<float> b(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 24, {}, 0));
    w->writeFromAudioSampleBuffer(b, 0, frames);
    return file;
}
} // namespace

TEST(StreamedVoice, PlaysPastItsHeadFromTheStreamer)
{
    const double rate = 48000.0, fileRate = 44100.0;
    const int frames = (int) (fileRate * 4.0), head = (int) fileRate; // 4 s file, 1 s head
    const auto file = writeSineWav(441.0, fileRate, frames);

    auto zone = std::make_unique<Zone>();
    zone->buffer.setSize(2, head);
    {
        juce::AudioFormatManager fm;
        fm.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> r(fm.createReaderFor(file));
        ASSERT_NE(r, nullptr);
        r->read(&zone->buffer, 0, head, 0, true, true);
    }
    zone->sampleRate = fileRate;
    zone->rootKey = 69;
    zone->length = frames;
    zone->streamed = true;
    zone->source = std::make_shared<SampleStreamer::Source>();
    zone->source->file = file;
    zone->source->length = frames;
    zone->source->channelCount = 2;

    SampleStreamer streamer;
    streamer.restart(VoiceAllocator::kNumVoices);
    VoiceHarness h(rate, 256);
    h.va->streamer = &streamer;
    h.va->inputs[0].release = 0.05f;
    h.addZone(0, std::move(zone));
    h.noteOn(0, 81); // an octave up: the sample runs out after 2 s
    auto* slot = streamer.slot(0);
    std::vector<float> left;
    for (int b = 0; b < (int) (rate * 2.2 / 256); ++b)
    {
        const auto& out = h.render();
        left.insert(left.end(), out.getReadPointer(0), out.getReadPointer(0) + 256);
        // Give the streamer thread time to serve what the voice asked for.
        for (int i = 0; i < 500 && slot->request.load() != -1; ++i)
            juce::Thread::sleep(1);
    }
    EXPECT_EQ(h.va->streamMisses.load(), 0u);
    // Pitch in the head, across the hand-over and in the streamed part.
    for (double from : { 0.1, 0.4, 1.2 })
    {
        std::vector<float> part(left.begin() + (long) (from * rate), left.begin() + (long) ((from + 0.4) * rate));
        EXPECT_NEAR(zeroCrossingHz(part, rate), 882.0, 1.0) << from;
        float peak = 0.0f;
        for (float x : part)
            peak = std::max(peak, std::abs(x));
        EXPECT_NEAR(peak, 0.5f * 0.6309573f, 0.01f) << from;
    }
    // The voice ended with its sample, and its slot is idle again.
    EXPECT_EQ(h.va->numActiveVoices(), 0);
    EXPECT_EQ(slot->source.load(), nullptr);
    streamer.stop();
    file.deleteFile();
}
