#include "engine/TimbresProcessor.h"
#include "studio/Mp4VideoWriter.h"
#include "studio/Recorder.h"

#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <sched.h>

// BM_EncodeFrame1080p: converting and encoding one 1920 × 1080 frame
//   (NV12 conversion plus H.264 Baseline), frames of moving picture content.
// BM_Recording1080p30WithEngine: a whole take in real time: frames offered at
//   30 per second, the engine playing ten organ voices on a paced audio thread
//   (256-frame blocks at 48 kHz) feeding the program tap, the recorder encoding
//   and then exporting. Counters: encode time per frame, frames dropped, the
//   engine's longest block against its budget.
// Take length: TAVREL_BENCH_RECORDING_SECONDS (default 4, the short run CI
// does); run by hand with TAVREL_BENCH_RECORDING_SECONDS=60 under
// `taskset -c 2,3` for the full minute on two cores.
namespace
{
constexpr int videoWidth = 1920;
constexpr int videoHeight = 1080;

// Pictures like the studio's: a keyboard-ish pattern of bars with a moving
// gradient and a moving inset, different in every frame of the cycle.
std::vector<juce::Image> makeFrames(int count)
{
    std::vector<juce::Image> frames;
    for (int i = 0; i < count; ++i)
    {
        juce::Image img(juce::Image::ARGB, videoWidth, videoHeight, false);
        juce::Graphics g(img);
        g.setGradientFill(juce::ColourGradient(juce::Colour::fromHSV(i / (float) count, 0.6f, 0.4f, 1.0f), 0, 0,
                                               juce::Colours::black, (float) videoWidth, (float) videoHeight, false));
        g.fillAll();
        for (int k = 0; k < 52; ++k)
        {
            g.setColour(((k + i) % 7 == 0) ? juce::Colours::orange : juce::Colours::white);
            g.fillRect((float) (k * videoWidth / 52) + 1.0f, 700.0f, (float) videoWidth / 52 - 2.0f, 360.0f);
        }
        g.setColour(juce::Colours::skyblue);
        g.fillEllipse((float) (i * 37 % (videoWidth - 400)), 120.0f + (float) (i * 11 % 300), 400.0f, 300.0f);
        g.setColour(juce::Colours::black);
        g.setFont(60.0f);
        g.drawText("Quadro " + juce::String(i), 40, 40, 800, 80, juce::Justification::left);
        frames.push_back(img);
    }
    return frames;
}

double recordingSeconds()
{
    if (const char* s = std::getenv("TAVREL_BENCH_RECORDING_SECONDS"); s != nullptr && std::atof(s) > 0.0)
        return std::atof(s);
    return 4.0;
}

void BM_EncodeFrame1080p(benchmark::State& state)
{
    const auto frames = makeFrames(30);
    const auto folder = juce::File::createTempFile("studio-bench");
    folder.createDirectory();
    auto writer = tavrelstudio::Mp4VideoWriter::create();
    if (auto r = writer->open(folder.getChildFile("video.mov"), videoWidth, videoHeight); r.failed())
    {
        state.SkipWithError(r.getErrorMessage().toRawUTF8());
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        writer->writeFrame(frames[(size_t) (i % 30)], i / 30.0);
        ++i;
    }
    writer->finish(i / 30.0 + 1.0 / 30.0);
    state.counters["encodeMsPerFrame"] = 1000.0 * writer->getEncodeSeconds() / std::max(1, i);
    folder.deleteRecursively();
}
BENCHMARK(BM_EncodeFrame1080p)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_Nv12Conversion1080p(benchmark::State& state)
{
    const auto frames = makeFrames(2);
    std::vector<uint8_t> nv12;
    int i = 0;
    for (auto _ : state)
        tavrelstudio::imageToNv12(frames[(size_t) (i++ % 2)], nv12);
}
BENCHMARK(BM_Nv12Conversion1080p)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Recording1080p30WithEngine(benchmark::State& state)
{
    const double seconds = recordingSeconds();
    const auto frames = makeFrames(30);
    const auto folder = juce::File::createTempFile("studio-bench");
    folder.createDirectory();

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    TimbresProcessor engine;
    engine.setRateAndBufferSizeDetails(rate, block);
    engine.prepareToPlay(rate, block);
    engine.loadOrganIntoChannel(0, 0, nullptr, true);

    for (auto _ : state)
    {
        auto visual = tavrelstudio::makeVisualState();
        visual->frameWidth = videoWidth;
        auto program = tavrelstudio::makeAudioTap();
        program->deviceStarting(rate);
        tavrelstudio::Recorder recorder(visual, program, nullptr);
        const auto destination = folder.getChildFile("take.mp4");
        destination.deleteFile();
        if (!recorder.start(destination, true, false, 1.0f, 0.0f))
        {
            state.SkipWithError(("the take did not start: " + recorder.getErrorText()).toRawUTF8());
            break;
        }
        while (!recorder.started())
            juce::Thread::sleep(1);

        // The engine on a paced thread, as the device callback: ten voices
        // held, each block rendered and copied into the program tap; the
        // block's time counts both, as in the program's callback.
        std::atomic<bool> playing { true };
        std::atomic<bool> realTime { false };
        std::atomic<double> slowest { 0.0 };
        std::atomic<int> overBudget { 0 }, blocks { 0 };
        const double budget = block / rate;
        std::thread audio([&] {
            // Real-time priority, as the audio device's own thread has (a JACK
            // server gives its clients' threads the same kind).
            sched_param param {};
            param.sched_priority = 70;
            realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            auto next = std::chrono::steady_clock::now();
            for (int b = 0; playing.load(); ++b)
            {
                midi.clear();
                if (b == 0)
                    for (int k = 0; k < 10; ++k)
                        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * k, (juce::uint8) 100), k);
                const auto start = std::chrono::steady_clock::now();
                {
                    const juce::ScopedLock lock(engine.getCallbackLock());
                    engine.processBlock(buffer, midi);
                }
                program->push(buffer.getArrayOfReadPointers(), 2, block);
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (took > slowest.load())
                    slowest.store(took);
                if (took > budget)
                    overBudget.fetch_add(1);
                blocks.fetch_add(1);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(budget));
                std::this_thread::sleep_until(next);
            }
        });

        const double begin = juce::Time::getMillisecondCounterHiRes();
        int offered = 0;
        for (;;)
        {
            const double due = begin + offered * 1000.0 / 30.0;
            if (due > begin + seconds * 1000.0)
                break;
            while (juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::sleep(1);
            visual->pushFrame(frames[(size_t) (offered % 30)], juce::Time::getMillisecondCounterHiRes());
            ++offered;
        }
        recorder.stop();
        const double stopAt = juce::Time::getMillisecondCounterHiRes();
        playing = false;
        audio.join();
        while (!recorder.finished())
            juce::Thread::sleep(5);
        const double finishing = juce::Time::getMillisecondCounterHiRes() - stopAt;
        if (recorder.getErrorText().isNotEmpty())
            state.SkipWithError(recorder.getErrorText().toRawUTF8());
        state.counters["takeSeconds"] = seconds;
        state.counters["framesOffered"] = offered;
        state.counters["framesWritten"] = recorder.getFramesWritten();
        state.counters["framesDropped"] = (double) visual->droppedFrames.load();
        state.counters["encodeMsPerFrame"] =
            1000.0 * recorder.getEncodeSeconds() / std::max(1, recorder.getFramesWritten());
        state.counters["finishAndExportMs"] = finishing;
        state.counters["blockBudgetUs"] = 1e6 * budget;
        state.counters["slowestBlockUs"] = 1e6 * slowest.load();
        state.counters["blocksOverBudget"] = overBudget.load();
        state.counters["blocks"] = blocks.load();
        state.counters["audioThreadRealTime"] = realTime.load() ? 1 : 0;
    }
    engine.releaseResources();
    folder.deleteRecursively();
}
BENCHMARK(BM_Recording1080p30WithEngine)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
