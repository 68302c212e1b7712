#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "support/JackMidiDevice.h"
#include "support/SharedLibraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <X11/keysym.h>

using namespace programrun;

namespace
{
using desktopinput::pause;
using desktopinput::screenshotFolder;

// Where the studio window opens in a user area, worked from its rule: at most
// 1280 x 800, 16 and 40 pixels smaller than the area, centred below the title bar.
juce::Rectangle<int> expectedStudioBounds(juce::Rectangle<int> area)
{
    const int w = std::min(std::max(area.getWidth() - 16, 0), 1280);
    const int h = std::min(std::max(area.getHeight() - 40, 0), 800);
    return { area.getX() + (area.getWidth() - 16 - w) / 2 + 8, area.getY() + (area.getHeight() - 40 - h) / 2 + 32, w,
             h };
}

// The panel's design scale in a content of w x h.
float studioScale(int w, int h)
{
    return juce::jlimit(0.5f, 1.0f, std::min((float) h / 780.0f, (float) w / 1060.0f));
}
} // namespace

class StudioRun : public ProgramRun
{
protected:
    // Opens the studio from the main window's live-camera button and returns
    // its window's bounds (empty when it did not appear where its rule puts it).
    juce::Rectangle<int> openStudio(RunningProgram& program)
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        EXPECT_TRUE(l.valid) << program.output();
        const auto r = mainlayout::compute(l.input);
        EXPECT_TRUE(r.navShown[(size_t) mainlayout::navStudio]);
        desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navStudio]));
        EXPECT_TRUE(program.waitForLine("NAV: TavrelCam", 10000)) << program.output();
        EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("TavrelDAW \xc2\xb7 TavrelCam"), 10000))
            << program.windowTitles().joinIntoString(" | ");
        const auto expected = expectedStudioBounds(desktopinput::screenBounds());
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            for (const auto& b : desktopinput::viewableWindowBoundsOf(program.processId()))
                if (b.getWidth() == expected.getWidth() && b.getHeight() == expected.getHeight())
                    return b;
            pause(250);
        }
        return {};
    }

    void SetUp() override
    {
        ProgramRun::SetUp();
        ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRELDAW_QA_WINDOW");
        ProgramRun::TearDown();
    }
};

// The live-camera button of the main window opens the studio window where its
// rule puts it; its mode buttons switch the preview to the 3-D keyboard, which
// renders through OpenGL on the display; the program ends cleanly with the
// studio open.
TEST_F(StudioRun, OpensFromTheMainWindowAndShowsTheKeyboard)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    RunningProgram program(dir / "studio.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
    pause(2500);

    // The window where its rule puts it on this screen.
    const auto expected = expectedStudioBounds(desktopinput::screenBounds());
    const auto studio = openStudio(program);
    ASSERT_FALSE(studio.isEmpty()) << expected.toString();
    EXPECT_EQ(studio, expected);
    pause(1500);
    EXPECT_TRUE(desktopinput::saveScreenshot(screenshotFolder().getChildFile("tavrelcam-mesa.png")));

    // "Webcam + teclado 3D" at (218, 144, 220, 32) of the panel's design space.
    const float s = studioScale(studio.getWidth(), studio.getHeight());
    const auto toScreen = [&](float x, float y) {
        return juce::Point<int>(studio.getX() + juce::roundToInt(x * s), studio.getY() + juce::roundToInt(y * s));
    };
    desktopinput::click(toScreen(218.0f + 110.0f, 144.0f + 16.0f));
    desktopinput::moveTo(toScreen(600.0f, 40.0f)); // off the buttons, so none shows its hover colour
    pause(2000);
    const auto screen = desktopinput::screenshot();
    ASSERT_TRUE(screen.isValid());
    EXPECT_TRUE(desktopinput::savePng(screen, screenshotFolder().getChildFile("tavrelcam-teclado.png")));
    // The button shows toggled (dark red), the other one not.
    EXPECT_EQ(screen.getPixelAt(toScreen(224.0f, 160.0f).x, toScreen(224.0f, 160.0f).y), juce::Colour(0xff2a1219));
    EXPECT_EQ(screen.getPixelAt(toScreen(46.0f, 160.0f).x, toScreen(46.0f, 160.0f).y), juce::Colour(0xff1c1c24));

    // The preview (16:9 in the card) shows the ivory keys in its keyboard band:
    // the frame's (42, 548)..(1238, 702) of 1280 x 720.
    const int pw = (int) std::lround(studio.getWidth() / s), ph = (int) std::lround(studio.getHeight() / s);
    const int a = ph < 351 ? 0 : std::max(ph - 374, 0);
    const int b = pw - 384 > 360 ? pw - 408 : 336;
    const int width = std::min((int) std::lround(a * 16.0 / 9.0), b);
    const int height = (int) std::lround(width * 9.0 / 16.0);
    const juce::Rectangle<float> preview((float) ((b - width) / 2 + 36), (float) ((a - height) / 2 + 198),
                                         (float) width, (float) height);
    int ivory = 0;
    const float k = preview.getWidth() / 1280.0f;
    for (float fy = 560.0f; fy < 700.0f; fy += 4.0f)
        for (float fx = 100.0f; fx < 1180.0f; fx += 8.0f)
        {
            const auto p = toScreen(preview.getX() + fx * k, preview.getY() + fy * k);
            const auto c = screen.getPixelAt(p.x, p.y);
            ivory += c.getBrightness() > 0.7f && c.getSaturation() < 0.3f ? 1 : 0;
        }
    EXPECT_GT(ivory, 200);

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

namespace
{
// A short song as a standard MIDI file: a C major chord, then an arpeggio
// over two seconds at 120 beats per minute (960 ticks a beat).
juce::File writeSong(const juce::File& file)
{
    juce::MidiMessageSequence track;
    const auto at = [](double beats) { return beats * 960.0; };
    for (int n : { 48, 60, 64, 67 })
    {
        track.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100), at(0.0));
        track.addEvent(juce::MidiMessage::noteOff(1, n), at(1.5));
    }
    int beat = 0;
    for (int n : { 60, 64, 67, 72 })
    {
        track.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8) 100), at(2.0 + 0.5 * beat));
        track.addEvent(juce::MidiMessage::noteOff(1, n), at(2.0 + 0.5 * beat + 0.45));
        ++beat;
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(track);
    file.deleteFile();
    juce::FileOutputStream out(file);
    midi.writeTo(out);
    return file;
}

// Plays a MIDI file's events in real time (120 bpm) on a controller port.
void playSong(const juce::File& file, tavreltest::JackMidiDevice& keyboard, int port)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(in));
    midi.convertTimestampTicksToSeconds();
    const auto* track = midi.getTrack(0);
    ASSERT_NE(track, nullptr);
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    for (const auto* e : *track)
    {
        const auto& m = e->message;
        if (!m.isNoteOnOrOff())
            continue;
        while (juce::Time::getMillisecondCounterHiRes() - t0 < m.getTimeStamp() * 1000.0)
            pause(2);
        keyboard.play(port, m.getRawData()[0], m.getRawData()[1], m.getRawData()[2]);
    }
}

juce::String run(const juce::StringArray& command)
{
    juce::ChildProcess p;
    if (!p.start(command))
        return {};
    auto text = p.readAllProcessOutput();
    p.waitForProcessToFinish(30000);
    return text;
}
} // namespace

// A whole take in the running program: the studio opened from the main
// window, the record button clicked, the save dialog confirmed with Return,
// a MIDI file played on a JACK controller into the program's own sound, the
// take stopped with the same button; the final file is an H.264 Baseline
// video with a 48 kHz stereo AAC track of the take's length, with sound.
TEST_F(StudioRun, RecordsATakeWithTheProgramsSound)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!juce::File("/usr/bin/ffprobe").existsAsFile())
        GTEST_SKIP() << "no ffprobe";
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int out = keyboard.addOutput("out");
    const auto song = writeSong(dir / "song.mid");
    const auto videos = homeDir.getChildFile("Videos");
    ASSERT_TRUE(videos.createDirectory());

    // A General MIDI piano from Debian's SoundFont on channel 1, and a user
    // who chose 720p earlier (the encoder keeps up on a busy test machine).
    const juce::File bank("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!bank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb.sf2";
    auto layer = std::make_unique<juce::XmlElement>("LAYER");
    layer->setAttribute("index", 0);
    layer->setAttribute("soundFont", 1);
    layer->setAttribute("sfPath", bank.getFullPathName());
    layer->setAttribute("sfPreset", 0);
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(std::move(layer));
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), options);
        settings.setValue("liveCam.quality", 2);
        ASSERT_TRUE(settings.save());
    }
    RunningProgram program(dir / "take.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    pause(2500);

    const auto studio = openStudio(program);
    ASSERT_FALSE(studio.isEmpty());
    const float s = studioScale(studio.getWidth(), studio.getHeight());
    const float designHeight = (float) studio.getHeight() / s;
    const auto toScreen = [&](float x, float y) {
        return juce::Point<int>(studio.getX() + juce::roundToInt(x * s), studio.getY() + juce::roundToInt(y * s));
    };
    const auto recordButton = toScreen(24.0f + 105.0f, designHeight - 77.0f + 24.0f);
    pause(1500); // the panel sees the program's audio callbacks and enables the button

    // Record: the save dialog, confirmed with its default name in the videos folder.
    desktopinput::click(recordButton);
    ASSERT_TRUE(program.waitForWindowTitle("Salvar video TavrelDAW", 10000))
        << program.windowTitles().joinIntoString(" | ");
    pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(screenshotFolder().getChildFile("tavrelcam-salvar.png")));
    desktopinput::pressKey(XK_Return);

    // The take starts when its work folder exists.
    juce::File work;
    for (int i = 0; i < 100 && work == juce::File(); ++i)
    {
        const auto found = videos.findChildFiles(juce::File::findDirectories, false, ".tavreldaw-recording-*");
        if (!found.isEmpty())
            work = found[0];
        else
            pause(100);
    }
    ASSERT_NE(work, juce::File()) << program.output();
    const double started = juce::Time::getMillisecondCounterHiRes();
    pause(500);
    playSong(song, keyboard, out);
    pause(700);
    EXPECT_TRUE(desktopinput::saveScreenshot(screenshotFolder().getChildFile("tavrelcam-gravando.png")));
    desktopinput::click(recordButton); // "Parar e salvar"
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // The final file beside the work folder, once the export has finished and the folder is gone.
    juce::File video;
    for (int i = 0; i < 600 && (video == juce::File() || work.exists()); ++i)
    {
        const auto found = videos.findChildFiles(juce::File::findFiles, false, "TavrelDAW-*.mp4");
        if (!found.isEmpty())
            video = found[0];
        pause(100);
    }
    EXPECT_TRUE(desktopinput::saveScreenshot(screenshotFolder().getChildFile("tavrelcam-salvo.png")));
    ASSERT_NE(video, juce::File()) << "work folder: " << work.findChildFiles(juce::File::findFiles, false).size()
                                   << " files; see tavrelcam-salvo.png";
    EXPECT_FALSE(work.exists());

    const auto probe = run({ "ffprobe", "-v", "error", "-show_entries",
                             "stream=codec_type,codec_name,profile,sample_rate,channels,width,height", "-show_entries",
                             "format=duration", "-of", "default=noprint_wrappers=1", video.getFullPathName() });
    EXPECT_TRUE(probe.contains("codec_name=h264")) << probe;
    EXPECT_TRUE(probe.contains("profile=Constrained Baseline") || probe.contains("profile=Baseline")) << probe;
    EXPECT_TRUE(probe.contains("width=1280") && probe.contains("height=720")) << probe; // the 720p choice
    EXPECT_TRUE(probe.contains("codec_name=aac")) << probe;
    EXPECT_TRUE(probe.contains("sample_rate=48000")) << probe;
    EXPECT_TRUE(probe.contains("channels=2")) << probe;
    const auto durationLine =
        probe.fromFirstOccurrenceOf("duration=", false, false).upToFirstOccurrenceOf("\n", false, false);
    const double duration = durationLine.getDoubleValue();
    EXPECT_NEAR(duration, seconds, 1.0) << probe;

    // Where each stream ends on the file's time line, as ffprobe reads the
    // file's own tables: the audio is cut where the picture ends (within the
    // audio's own rounding; an AAC block is 21 ms).
    const auto ends = run({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_type,start_time,duration", "-of",
                            "csv=p=0", video.getFullPathName() });
    double videoEnd = -1.0, audioEnd = -1.0;
    for (const auto& line : juce::StringArray::fromLines(ends))
    {
        juce::StringArray f;
        f.addTokens(line, ",", {});
        if (f.size() < 3)
            continue;
        const double end = f[1].getDoubleValue() + f[2].getDoubleValue();
        if (f[0] == "video")
            videoEnd = end;
        else if (f[0] == "audio")
            audioEnd = end;
    }
    ASSERT_GT(videoEnd, 0.0) << ends;
    ASSERT_GT(audioEnd, 0.0) << ends;
    std::cout << "studio take: video ends at " << videoEnd << " s, audio at " << audioEnd << " s\n" << ends;
    EXPECT_LE(audioEnd, videoEnd + 0.002) << ends;
    EXPECT_GE(audioEnd, videoEnd - 0.025) << ends;

    // The program's sound is in the audio track.
    const auto levels = run({ "ffmpeg", "-v", "info", "-nostats", "-i", video.getFullPathName(), "-vn", "-af",
                              "volumedetect", "-f", "null", "-" });
    const auto maxVolume = levels.fromFirstOccurrenceOf("max_volume:", false, false).trim().getDoubleValue();
    EXPECT_TRUE(levels.contains("max_volume:")) << levels;
    EXPECT_GT(maxVolume, -40.0) << levels;

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// A system without FFmpeg's libraries (their files read as empty in the
// program's own mount namespace): the program starts and plays, the studio
// opens from the main window, and only recording is refused: the record button
// stays disabled (a click opens no save dialog and starts no take) while the
// panel's other buttons still answer. None of the libraries is mapped.
TEST_F(StudioRun, WithoutTheMediaLibrariesOnlyRecordingIsRefused)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    juce::StringArray files;
    for (const auto* name : { "libavutil.so.57", "libswscale.so.6", "libavcodec.so.59", "libavformat.so.59" })
    {
        const auto file = tavreltest::sharedLibraryFile(name);
        ASSERT_TRUE(file.existsAsFile()) << name << " is not installed here";
        files.add(file.getFullPathName());
    }
    const auto videos = homeDir.getChildFile("Videos");
    ASSERT_TRUE(videos.createDirectory());
    RunningProgram program(dir / "sem-ffmpeg.txt");
    ASSERT_TRUE(program.startWithFilesHidden(files));
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    pause(2500);

    const auto studio = openStudio(program);
    ASSERT_FALSE(studio.isEmpty()) << program.output();
    const float s = studioScale(studio.getWidth(), studio.getHeight());
    const float designHeight = (float) studio.getHeight() / s;
    const auto toScreen = [&](float x, float y) {
        return juce::Point<int>(studio.getX() + juce::roundToInt(x * s), studio.getY() + juce::roundToInt(y * s));
    };
    pause(1500); // long enough for the panel to enable a button that could record (see the take above)
    EXPECT_TRUE(desktopinput::saveScreenshot(screenshotFolder().getChildFile("tavrelcam-sem-ffmpeg.png")));

    desktopinput::click(toScreen(24.0f + 105.0f, designHeight - 77.0f + 24.0f)); // record
    // "Webcam + teclado 3D" after it: once it shows toggled, both clicks were handled.
    desktopinput::click(toScreen(218.0f + 110.0f, 144.0f + 16.0f));
    desktopinput::moveTo(toScreen(600.0f, 40.0f));
    const auto toggled = toScreen(224.0f, 160.0f);
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i)
    {
        const auto screen = desktopinput::screenshot();
        answered = screen.isValid() && screen.getPixelAt(toggled.x, toggled.y) == juce::Colour(0xff2a1219);
        if (!answered)
            pause(100);
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(program.windowTitles().contains("Salvar video TavrelDAW"))
        << program.windowTitles().joinIntoString(" | ");
    EXPECT_EQ(videos.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE(program.hasExited());

    const auto maps = juce::File("/proc/" + juce::String(program.processId()) + "/maps").loadFileAsString();
    EXPECT_TRUE(maps.contains("libc.so.6")) << "maps not readable";
    for (const auto* prefix : { "libavutil", "libavcodec", "libavformat", "libswscale" })
        EXPECT_FALSE(maps.contains(prefix)) << prefix;

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
