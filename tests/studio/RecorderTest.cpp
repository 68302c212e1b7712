#include "studio/Recorder.h"

#include "MediaProbe.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tavrelstudio::AudioTap;
using tavrelstudio::Recorder;

namespace
{
AudioTap::Block block(double startMs, int n, double rate = 48000.0)
{
    AudioTap::Block b;
    b.startTimeMs = startMs;
    b.numSamples = n;
    b.sampleRate = rate;
    return b;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
}

// Plays the part of the audio callback and the 3-D view in real time: 10 ms of
// a sine into the program tap every 10 ms and a frame of the video's size every 33 ms.
class Feeder
{
public:
    Feeder(std::shared_ptr<tavrelstudio::VisualState> vs, std::shared_ptr<AudioTap> tap, float amplitude)
        : visual(std::move(vs)), program(std::move(tap)), level(amplitude)
    {}
    void runFor(double seconds, bool frames = true)
    {
        std::vector<float> l(480), r(480);
        const double begin = juce::Time::getMillisecondCounterHiRes();
        double nextFrame = begin;
        int64_t phase = 0;
        const int width = visual->frameWidth.load();
        juce::Image img(juce::Image::ARGB, width, width * 9 / 16, false);
        for (int tick = 0; juce::Time::getMillisecondCounterHiRes() < begin + seconds * 1000.0; ++tick)
        {
            for (int i = 0; i < 480; ++i, ++phase)
                l[(size_t) i] = r[(size_t) i] =
                    level * (float) std::sin(phase * 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0);
            const float* ch[] = { l.data(), r.data() };
            if (program != nullptr)
                program->push(ch, 2, 480);
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (frames && now >= nextFrame)
            {
                img.clear(img.getBounds(), juce::Colour::fromHSV((float) (tick % 100) / 100.0f, 1.0f, 1.0f, 1.0f));
                visual->pushFrame(img.createCopy(), now);
                nextFrame += 1000.0 / 30.0;
            }
            const double wake = begin + (tick + 1) * 10.0;
            const double wait = wake - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep((int) wait);
        }
    }

private:
    std::shared_ptr<tavrelstudio::VisualState> visual;
    std::shared_ptr<AudioTap> program;
    float level;
};

struct Rig
{
    Rig()
    {
        visual->frameWidth = 1280;
        program->deviceStarting(48000.0);
    }
    std::shared_ptr<tavrelstudio::VisualState> visual = tavrelstudio::makeVisualState();
    std::shared_ptr<AudioTap> program = tavrelstudio::makeAudioTap();
    std::shared_ptr<AudioTap> microphone = tavrelstudio::makeAudioTap();
};

} // namespace

TEST(Recorder, FramesInsideTakeTable)
{
    struct Case
    {
        double takeStart, limit, blockStart;
        int n;
        int first, last;
    };
    // 48 frames per millisecond.
    const Case cases[] = {
        { 1000.0, 0.0, 1000.0, 480, 0, 480 },     // whole block inside
        { 1005.0, 0.0, 1000.0, 480, 240, 480 },   // starts half way: frames before the start skipped
        { 1004.99, 0.0, 1000.0, 480, 240, 480 },  // ceil: the first frame at or after the start
        { 2000.0, 0.0, 1000.0, 480, 480, 480 },   // entirely before the take
        { 1000.0, 1005.0, 1000.0, 480, 0, 240 },  // stop half way: frames after it cut
        { 1000.0, 1005.01, 1000.0, 480, 0, 240 }, // floor
        { 1000.0, 999.0, 1000.0, 480, 0, 0 },     // stopped before the block
        { 1000.0, 1020.0, 1000.0, 480, 0, 480 },  // stop after the block's end
    };
    for (const auto& c : cases)
    {
        const auto r = Recorder::framesInsideTake(c.takeStart, c.limit, block(c.blockStart, c.n));
        EXPECT_EQ(r.first, c.first) << c.takeStart << " " << c.limit;
        EXPECT_EQ(r.last, c.last) << c.takeStart << " " << c.limit;
    }
}

TEST(Recorder, TakeDurationTable)
{
    // Last frame 10 s after the start, stop at 12 s: 12 s.
    EXPECT_DOUBLE_EQ(Recorder::takeDuration(1000.0, 13000.0, 10.0, true), 12.0);
    // Stop 0.01 s after the last frame: last frame + one frame.
    EXPECT_DOUBLE_EQ(Recorder::takeDuration(1000.0, 11010.0, 10.0, true), 10.0 + 1.0 / 30.0);
    EXPECT_DOUBLE_EQ(Recorder::takeDuration(0.0, 0.0, 0.0, false), 0.0);
}

TEST(Recorder, StartRefusalsInOrder)
{
    tavreltest::TempDir dir;
    Rig rig;
    struct Case
    {
        bool withProgramTap, program, microphone;
        float programGain, microphoneGain;
        const char* text;
    };
    const Case cases[] = {
        { false, true, false, 1.0f, 1.0f, "A fonte de audio selecionada nao esta conectada." },
        // The missing source is reported before the missing volume.
        { false, true, true, 0.0f, 0.0f, "A fonte de audio selecionada nao esta conectada." },
        { true, true, true, 0.0f, 0.0f, "Selecione uma fonte de audio com volume antes de gravar." },
        { true, false, false, 1.0f, 1.0f, "Selecione uma fonte de audio com volume antes de gravar." },
    };
    for (const auto& c : cases)
    {
        Recorder recorder(rig.visual, c.withProgramTap ? rig.program : nullptr, rig.microphone);
        EXPECT_FALSE(recorder.start(dir / "take.mp4", c.program, c.microphone, c.programGain, c.microphoneGain));
        EXPECT_EQ(recorder.getErrorText(), c.text);
        EXPECT_FALSE(recorder.finished());
    }
    // No work folder was made for a refused take.
    EXPECT_EQ(dir.file().getNumberOfChildFiles(juce::File::findDirectories), 0);
}

TEST(Recorder, RecordsATakeIntoTheChosenFileBesideAnExistingOne)
{
    tavreltest::TempDir dir;
    Rig rig;
    (dir / "take.mp4").replaceWithText("an older take");
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(dir / "take.mp4", true, false, 1.0f, 0.0f));
    EXPECT_EQ(recorder.getOutputFile(), dir / "take (2).mp4");
    EXPECT_TRUE(recorder.getWorkFolder().getFileName().matchesWildcard(".tavreldaw-recording-*", false));
    EXPECT_EQ(recorder.getWorkFolder().getFileName().length(), 21 + 32);
    ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
    // A slow machine (or a sanitizer build) encodes fewer frames a second:
    // the take goes on until it holds a few, within a bound.
    Feeder feeder(rig.visual, rig.program, 0.5f);
    feeder.runFor(1.0);
    for (int more = 0; more < 20 && recorder.getFramesWritten() <= 5; ++more)
        feeder.runFor(1.0);
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
    EXPECT_EQ(recorder.getErrorText(), "");
    EXPECT_EQ(recorder.getNoticeText(), "");
    EXPECT_GT(recorder.getFramesWritten(), 5) << "dropped " << rig.visual->droppedFrames.load();
    EXPECT_EQ((dir / "take.mp4").loadFileAsString(), "an older take");
    EXPECT_FALSE(recorder.getWorkFolder().exists());

    const auto out = dir / "take (2).mp4";
    const auto probed = mediaprobe::probe(out);
    const auto v = mediaprobe::streamOfType(probed, "video");
    const auto a = mediaprobe::streamOfType(probed, "audio");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ((int) v["width"], 1280);
    EXPECT_EQ((int) v["height"], 720);
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    EXPECT_EQ(a["sample_rate"].toString(), "48000");
    EXPECT_NEAR(probed["format"]["duration"].toString().getDoubleValue(), recorder.elapsedSeconds(), 0.1);
    // Players and editors read the nominal rate the camera view draws at, not
    // the file's 100-ns clock: the stream's timing header names 30 frames a
    // second however the frames came. ffprobe's r_frame_rate is a guess from
    // the first frames' times (30000/1001 or 359/12 when they came a little
    // unevenly), so it is near 30 only when they came steadily (a sanitizer
    // build writes a few a second).
    EXPECT_DOUBLE_EQ(mediaprobe::nominalVideoRate(out), 30.0);
    EXPECT_NE(v["r_frame_rate"].toString(), "10000000/1");
    if (recorder.getFramesWritten() >= 27.0 * recorder.elapsedSeconds())
    {
        EXPECT_NEAR(mediaprobe::fractionValue(v["r_frame_rate"].toString()), 30.0, 0.6) << v["r_frame_rate"].toString();
    }
}

namespace
{
constexpr const char* kTakeFolderEnv = "TAVREL_TEST_KILLED_TAKE_FOLDER";
constexpr const char* kRecordingMark = "\n@@recording@@\n";

// Reads the child's output (the test framework's text and ours) until the mark
// or the end of the output.
bool readUntilMark(int fd)
{
    std::string seen;
    char c = 0;
    while (::read(fd, &c, 1) == 1)
    {
        seen += c;
        if (seen.find(kRecordingMark) != std::string::npos)
            return true;
    }
    return false;
}
}

// The child half of the kill test: records a take into the folder the parent
// names, says so on its standard output once a few seconds of frames are
// written, and goes on recording until it is killed.
TEST(RecorderChild, RecordsUntilKilled)
{
    const char* folder = std::getenv(kTakeFolderEnv);
    if (folder == nullptr)
        GTEST_SKIP() << "run by RecorderKill as a child process";
    Rig rig;
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(juce::File(folder).getChildFile("take.mp4"), true, false, 1.0f, 0.0f));
    ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
    Feeder feeder(rig.visual, rig.program, 0.5f);
    bool told = false;
    for (int second = 0; second < 120; ++second)
    {
        feeder.runFor(1.0);
        if (!told && recorder.getFramesWritten() >= 75)
            told = ::write(STDOUT_FILENO, kRecordingMark, std::strlen(kRecordingMark)) > 0;
    }
}

// A real process killed with SIGKILL in the middle of a take: the video
// written so far is still a file that players read, up to its last whole
// second, with its nominal rate.
TEST(RecorderKill, AKilledTakeKeepsAReadableVideo)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv request(kTakeFolderEnv, dir.file().getFullPathName());
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    auto child = tavreltest::spawnPiped({ self.toStdString(), "--gtest_filter=RecorderChild.RecordsUntilKilled" });
    ASSERT_GT(child.pid, 0);
    const bool recording = readUntilMark(child.out);
    ::kill(child.pid, SIGKILL);
    const int status = tavreltest::reapPiped(child);
    ASSERT_TRUE(recording) << "the child never wrote its frames";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";

    const auto folders = dir.file().findChildFiles(juce::File::findDirectories, false, ".tavreldaw-recording-*");
    ASSERT_EQ(folders.size(), 1);
    const auto video = folders[0].getChildFile("video.mov");
    ASSERT_TRUE(video.existsAsFile());
    const auto probed = mediaprobe::probe(video);
    const auto v = mediaprobe::streamOfType(probed, "video");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    // The timing header names 30 frames a second; ffprobe's guess from the
    // frames' times lands near it when they came steadily (a sanitizer build
    // on a busy machine gives the child a dozen a second).
    EXPECT_DOUBLE_EQ(mediaprobe::nominalVideoRate(video), 30.0);
    // 75 frames went to the writer; every whole second before the last one is on disk.
    const int frames = mediaprobe::countVideoFrames(video);
    const double duration = probed["format"]["duration"].toString().getDoubleValue();
    EXPECT_GE(frames, 30) << video.getSize() << " bytes";
    EXPECT_GE(duration, 0.9);
    if (frames >= 27.0 * duration)
    {
        EXPECT_NEAR(mediaprobe::fractionValue(v["r_frame_rate"].toString()), 30.0, 0.6) << v["r_frame_rate"].toString();
    }
}

TEST(Recorder, SilentSourcesGiveTheirNotice)
{
    struct Case
    {
        bool program, microphone;
        const char* notice;
    };
    const Case cases[] = {
        { true, false,
          "V\xc3\xad"
          "deo salvo, mas n\xc3\xa3o houve sinal da DAW. Confira o instrumento e o MIDI." },
        { false, true,
          "V\xc3\xad"
          "deo salvo, mas o microfone n\xc3\xa3o recebeu sinal. Confira a entrada selecionada." },
        // Both silent: the program's notice comes first.
        { true, true,
          "V\xc3\xad"
          "deo salvo, mas n\xc3\xa3o houve sinal da DAW. Confira o instrumento e o MIDI." },
    };
    for (const auto& c : cases)
    {
        tavreltest::TempDir dir;
        Rig rig;
        Recorder recorder(rig.visual, rig.program, rig.microphone);
        ASSERT_TRUE(recorder.start(dir / "take.mp4", c.program, c.microphone, 1.0f, 1.0f));
        ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
        // Silence into both taps (only the recorded ones queue it).
        std::thread microphone([&] { Feeder(rig.visual, rig.microphone, 0.0f).runFor(0.4, false); });
        Feeder(rig.visual, rig.program, 0.0f).runFor(0.4);
        microphone.join();
        recorder.stop();
        ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
        EXPECT_EQ(recorder.getErrorText(), "");
        EXPECT_EQ(recorder.getNoticeText(), juce::String::fromUTF8(c.notice));
        EXPECT_TRUE(recorder.getOutputFile().existsAsFile());
    }
}

// Checks after the take, each kept only when no earlier one applies.
TEST(Recorder, EndOfTakeErrorsInOrder)
{
    struct Case
    {
        bool feedProgram, feedFrames, recordMicrophone;
        const char* text;
    };
    const Case cases[] = {
        { false, false, false, "Nenhum audio chegou da DAW. Abra o Studio dentro do TavrelDAW." },
        { true, false, true, "Nenhum audio chegou do microfone." },
        { true, false, false, "Nenhum quadro foi recebido. Deixe a janela do Studio visivel durante a gravacao." },
    };
    for (const auto& c : cases)
    {
        tavreltest::TempDir dir;
        Rig rig;
        Recorder recorder(rig.visual, rig.program, rig.microphone);
        ASSERT_TRUE(recorder.start(dir / "take.mp4", true, c.recordMicrophone, 1.0f, 1.0f));
        ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
        Feeder(rig.visual, c.feedProgram ? rig.program : nullptr, 0.5f).runFor(0.3, c.feedFrames);
        recorder.stop();
        ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
        EXPECT_EQ(recorder.getErrorText(), c.text);
        // The partial files stay for the user; no MP4 is made.
        EXPECT_TRUE(recorder.getWorkFolder().isDirectory());
        EXPECT_TRUE((recorder.getWorkFolder().getChildFile("video.mov")).existsAsFile());
        EXPECT_FALSE(recorder.getOutputFile().exists());
    }
}

TEST(Recorder, DeviceChangeDuringTheTakeKeepsPartialFiles)
{
    tavreltest::TempDir dir;
    Rig rig;
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(dir / "take.mp4", true, false, 1.0f, 0.0f));
    ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
    Feeder(rig.visual, rig.program, 0.5f).runFor(0.3);
    // The device restarts: a new stream generation while recording.
    rig.program->deviceStarting(48000.0);
    Feeder(rig.visual, rig.program, 0.5f).runFor(0.2);
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
    EXPECT_EQ(recorder.getErrorText(),
              "O dispositivo de audio mudou durante a gravacao. Os arquivos parciais foram preservados.");
    EXPECT_TRUE(recorder.getWorkFolder().getChildFile("daw.wav").getSize() > 44);
}

TEST(Recorder, FullTapRingFailsTheTake)
{
    tavreltest::TempDir dir;
    Rig rig;
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(dir / "take.mp4", true, false, 1.0f, 0.0f));
    ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));
    Feeder(rig.visual, rig.program, 0.5f).runFor(0.2);
    rig.program->droppedBlocks += 1; // as the producer counts a block it could not queue
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
    EXPECT_EQ(recorder.getErrorText(), "Perda de audio durante a gravacao; arquivos parciais preservados.");
}

// Destroying a recorder whose export hangs returns after a bounded wait; the
// take ends on its own thread once the export returns, and keeps its partial
// files when the export fails.
TEST(Recorder, HungExportNeverFreezesTheOwner)
{
    tavreltest::TempDir dir;
    Rig rig;
    auto release = std::make_shared<juce::WaitableEvent>();
    auto exportEnded = std::make_shared<std::atomic<bool>>(false);
    auto recorder = std::make_unique<Recorder>(rig.visual, rig.program, rig.microphone);
    recorder->setExportFunction([release, exportEnded](const juce::File&,
                                                       const std::vector<tavrelstudio::RecordedTrack>&,
                                                       const juce::File&, double) {
        release->wait(-1);
        exportEnded->store(true);
        return juce::Result::fail("exportacao interrompida");
    });
    ASSERT_TRUE(recorder->start(dir / "take.mp4", true, false, 1.0f, 0.0f));
    const auto workFolder = recorder->getWorkFolder();
    ASSERT_TRUE(waitUntil([&] { return recorder->started(); }, 5000));
    Feeder(rig.visual, rig.program, 0.5f).runFor(0.2);
    const double before = juce::Time::getMillisecondCounterHiRes();
    recorder.reset();
    const double took = juce::Time::getMillisecondCounterHiRes() - before;
    release->signal();
    EXPECT_LT(took, Recorder::destructorWaitMs + 1500.0);
    EXPECT_GE(took, Recorder::destructorWaitMs - 50.0);
    ASSERT_TRUE(waitUntil([&] { return exportEnded->load(); }, 5000));
    EXPECT_TRUE(workFolder.getChildFile("video.mov").existsAsFile());
    EXPECT_TRUE(workFolder.getChildFile("daw.wav").existsAsFile());
    // A later recorder releases the abandoned take once its thread has ended.
    juce::Thread::sleep(100);
    Recorder next(rig.visual, rig.program, rig.microphone);
}

TEST(Recorder, OldWorkFoldersAreRemovedWithoutFollowingLinks)
{
    tavreltest::TempDir dir;
    tavreltest::TempDir outside;
    const auto now = juce::Time::getCurrentTime();
    const auto twoDaysAgo = now - juce::RelativeTime::days(2);
    const auto anHourAgo = now - juce::RelativeTime::hours(1);

    // Something of the user's that a link points to: must survive.
    const auto precious = outside / "precious";
    ASSERT_TRUE(precious.createDirectory().wasOk());
    precious.getChildFile("song.wav").replaceWithText("keep me");
    precious.setLastModificationTime(twoDaysAgo);

    struct Entry
    {
        const char* name;
        bool link;
        juce::Time modified;
        bool removed;
    };
    const Entry entries[] = {
        { ".tavreldaw-recording-00000000000000000000000000000001", false, twoDaysAgo, true },
        { ".tavreldaw-recording-00000000000000000000000000000002", false, anHourAgo, false },
        { ".tavreldaw-recording-00000000000000000000000000000003", true, twoDaysAgo, false },
        { "other-folder", false, twoDaysAgo, false },
    };
    for (const auto& e : entries)
    {
        const auto f = dir / e.name;
        if (e.link)
            ASSERT_TRUE(precious.createSymbolicLink(f, true));
        else
        {
            ASSERT_TRUE(f.createDirectory().wasOk());
            f.getChildFile("video.mov").replaceWithText("partial");
            // An old folder holding a link to the user's folder: the link goes, not what it points to.
            ASSERT_TRUE(precious.createSymbolicLink(f.getChildFile("link"), true));
            f.setLastModificationTime(e.modified);
        }
    }
    EXPECT_EQ(Recorder::removeOldWorkFolders(dir.file(), now), 1);
    for (const auto& e : entries)
        EXPECT_EQ((dir / e.name).exists(), !e.removed) << e.name;
    EXPECT_EQ(precious.getChildFile("song.wav").loadFileAsString(), "keep me");
}

// A stop that comes while the encoder is still being opened (it takes the
// thread milliseconds; the stop follows the start at once) cancels the take.
TEST(Recorder, StopBeforeTheTapsSwitchOnCancels)
{
    tavreltest::TempDir dir;
    Rig rig;
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(dir / "take.mp4", true, false, 1.0f, 0.0f));
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 10000));
    EXPECT_FALSE(recorder.started());
    EXPECT_EQ(recorder.getErrorText(), "Gravacao cancelada antes de iniciar.");
    EXPECT_FALSE(rig.program->recording.load());
    EXPECT_FALSE(recorder.getOutputFile().exists());
    EXPECT_DOUBLE_EQ(recorder.elapsedSeconds(), 0.0);
}

// Program and microphone in one take: each WAV track sits on the take's time
// line where its first block fell, and their peaks (0.98 each) make the export
// mix both at half gain. The program plays on the left only and the
// microphone on the right only, so ffmpeg's decoding shows each track apart.
TEST(Recorder, ProgramAndMicrophoneKeepTheirOffsetsAndShareTheHeadroom)
{
    tavreltest::TempDir dir;
    Rig rig;
    rig.microphone->deviceStarting(48000.0);
    Recorder recorder(rig.visual, rig.program, rig.microphone);
    ASSERT_TRUE(recorder.start(dir / "take.mp4", true, true, 1.0f, 1.0f));
    ASSERT_TRUE(waitUntil([&] { return recorder.started(); }, 5000));

    std::vector<float> sine(480), silence(480, 0.0f);
    const int width = rig.visual->frameWidth.load();
    juce::Image img(juce::Image::ARGB, width, width * 9 / 16, false);
    img.clear(img.getBounds(), juce::Colours::darkblue);
    const double begin = juce::Time::getMillisecondCounterHiRes();
    double programFirst = 0.0, microphoneFirst = 0.0, nextFrame = begin;
    int64_t phase = 0;
    for (int tick = 0; tick < 120; ++tick)
    {
        for (int i = 0; i < 480; ++i, ++phase)
            sine[(size_t) i] =
                0.98f * (float) std::sin(phase * 2.0 * juce::MathConstants<double>::pi * 500.0 / 48000.0);
        const float* left[] = { sine.data(), silence.data() };
        const float* right[] = { silence.data(), sine.data() };
        if (programFirst == 0.0)
            programFirst = juce::Time::getMillisecondCounterHiRes();
        rig.program->push(left, 2, 480);
        if (tick >= 50)
        {
            if (microphoneFirst == 0.0)
                microphoneFirst = juce::Time::getMillisecondCounterHiRes();
            rig.microphone->push(right, 2, 480);
        }
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now >= nextFrame)
        {
            rig.visual->pushFrame(img, now);
            nextFrame += 1000.0 / 30.0;
        }
        const double wait = begin + (tick + 1) * 10.0 - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0)
            juce::Thread::sleep((int) wait);
    }
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(); }, 30000));
    ASSERT_EQ(recorder.getErrorText(), "");

    const auto pcm = mediaprobe::decodeAudio(recorder.getOutputFile(), dir / "decoded.f32");
    ASSERT_GT(pcm.size(), (size_t) 48000 * 2);
    const auto onset = [&](int channel) {
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            if (std::abs(pcm[2 * i + (size_t) channel]) > 0.1f)
                return (double) i / 48000.0;
        return -1.0;
    };
    const double programOnset = onset(0), microphoneOnset = onset(1);
    ASSERT_GE(programOnset, 0.0);
    ASSERT_GE(microphoneOnset, 0.0);
    // The tap stamps each stream at its first callback; the gap between the
    // tracks is the gap between those callbacks (within a few milliseconds of
    // the coder's spreading).
    EXPECT_NEAR(microphoneOnset - programOnset, (microphoneFirst - programFirst) / 1000.0, 0.006);
    // Both at half gain: while both play, each side is a sine of amplitude
    // 0.49 (RMS 0.49 / sqrt 2), away from the edges where the coder rings.
    const auto rmsOf = [&](int channel, double from, double to) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = (size_t) (from * 48000); i < std::min(pcm.size() / 2, (size_t) (to * 48000)); ++i, ++n)
            sum += pcm[2 * i + (size_t) channel] * pcm[2 * i + (size_t) channel];
        return n > 0 ? std::sqrt(sum / (double) n) : 0.0;
    };
    const double expected = 0.49 / std::sqrt(2.0);
    EXPECT_NEAR(rmsOf(0, microphoneOnset + 0.05, microphoneOnset + 0.45), expected, expected * 0.05);
    EXPECT_NEAR(rmsOf(1, microphoneOnset + 0.05, microphoneOnset + 0.45), expected, expected * 0.05);
}
