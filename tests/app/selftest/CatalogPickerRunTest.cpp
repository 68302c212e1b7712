// The timbre picker's catalog rows and its SoundFont import in the real
// program, as a player meets them: real clicks and keys through the X server,
// the catalog on the local HTTPS service, a keyboard on JACK and the sound
// read at the program's output.
// - The main library lives in data folder / "Libraries" / "Library": a timbre
//   of that library clicked in the picker installs where the library scan
//   finds it, is listed as a sound, loads from the picker and plays.
// - A timbre whose archive holds an entry outside its folder is refused; a
//   picker opened again offers it no more ("Timbre recusado") and a click on
//   it starts nothing.
// - "Importar arquivo .sf2..." with the bank typed into the file chooser: the
//   open picker's header names the bank, as a picker opened afresh on the
//   channel does.
#include "DesktopInput.h"
#include "JackKeyboardRun.h"
#include "OutputLines.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "library/ServiceSandbox.h"
#include "support/SignalMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

using namespace programrun;

namespace catalogpickerrun
{
using desktopinput::pause;
using outputlines::field;
using outputlines::lastLine;

constexpr double kRate = 48000.0; // the test's JACK server
constexpr double kChoirHz = 392.0; // the catalog timbre's sample, rooted at C3

// A sine as 16-bit mono WAV bytes.
juce::MemoryBlock sineWav(double seconds, double hz)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream(block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream, kRate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, (int) (kRate * seconds));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(0, i, 0.4f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return block;
}

// The single-timbre catalog of the main library on the local service: one
// stored ZIP per timbre, its one WAV under the entry name given.
struct TimbreCatalog
{
    tavreltest::LocalHttpsService& service;
    juce::Array<juce::var> instruments;

    void add(const juce::String& id, const juce::String& label, const juce::String& entryName)
    {
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(sineWav(2.0, kChoirHz), true), 0, entryName,
                         juce::Time(2026, 0, 1, 0, 0));
        juce::MemoryOutputStream zip;
        builder.writeToStream(zip, nullptr);
        service.serve("/app/android/timbres/" + id + ".zip", zip.getMemoryBlock(),
                      servicetest::object({ "ranges", true }));
        instruments.add(servicetest::object(
            { "id", id, "name", label, "raw_label", label, "category", "PADS", "download_url",
              "https://" + service.authority() + "/app/android/timbres/" + id + ".zip", "sha256",
              juce::SHA256(zip.getData(), zip.getDataSize()).toHexString().toLowerCase(), "download_bytes",
              (juce::int64) zip.getDataSize(), "file_count", 1, "included", true, "ready", true }));
    }
    void publish()
    {
        service.serveText("/app/android/timbres/timbre-catalog-v1.json",
                          juce::JSON::toString(servicetest::object({ "library_id", "tavrel-live", "library_name",
                                                                     "Tavrel Live", "instruments", instruments })));
    }
};

// A point on the title of a list row (rows of 56 pixels; a search shows no headings).
juce::Point<int> pickerRowOnScreen(const juce::String& output, int row)
{
    const auto line = lastLine(output, "PICKER_LAYOUT: ");
    const auto list = outputlines::rect(field(line, "lista"));
    EXPECT_FALSE(list.isEmpty()) << line;
    return outputlines::onScreen(output, outputlines::originOf(line),
                                 juce::Point<int>(list.getX() + 120, list.getY() + 28 + 56 * row));
}

// The screen rectangle of the picker's header line (title, channel and
// current sound), its left half: the count of sounds at its right end
// changes with the list.
juce::Rectangle<int> pickerHeaderOnScreen(const juce::String& output)
{
    const auto line = lastLine(output, "PICKER_LAYOUT: ");
    const auto panel = outputlines::rect(field(line, "painel"));
    EXPECT_FALSE(panel.isEmpty()) << line;
    const auto topLeft = outputlines::onScreen(output, outputlines::originOf(line), panel.getPosition());
    return { topLeft.x + 22, topLeft.y + 14, panel.getWidth() / 2 - 22, 36 };
}

// The picker's close button ("x", 40 px square 54 px left of the panel's
// right edge and 18 px below its top) on screen.
juce::Point<int> pickerCloseOnScreen(const juce::String& output)
{
    const auto line = lastLine(output, "PICKER_LAYOUT: ");
    const auto panel = outputlines::rect(field(line, "painel"));
    EXPECT_FALSE(panel.isEmpty()) << line;
    return outputlines::onScreen(output, outputlines::originOf(line),
                                 juce::Point<int>(panel.getRight() - 34, panel.getY() + 38));
}

int differingPixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}

// The windows of the process that are not among `before`.
std::vector<juce::Rectangle<int>> newWindows(pid_t pid, const std::vector<juce::Rectangle<int>>& before)
{
    std::vector<juce::Rectangle<int>> added;
    for (const auto& r : desktopinput::viewableWindowBoundsOf(pid))
        if (std::find(before.begin(), before.end(), r) == before.end())
            added.push_back(r);
    return added;
}

void shot(const char* name)
{
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(name)));
}
} // namespace catalogpickerrun

using namespace catalogpickerrun;

class CatalogPickerRun : public ProgramRunWithJackKeyboard
{
protected:
    CatalogPickerRun() : ProgramRunWithJackKeyboard("Teclado Catalogo") {}

    void SetUp() override
    {
        ProgramRunWithJackKeyboard::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        service = std::make_unique<tavreltest::LocalHttpsService>(dir / "service");
        ASSERT_TRUE(service->isRunning());
        ::setenv("TAVRELDAW_QA_SERVICE_HOST", service->authority().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_CA_FILE", service->caFile().getFullPathName().toRawUTF8(), 1);
        // The main library as a first installation leaves it, with one piano.
        const auto piano = sineWav(1.0, 220.0);
        const auto live = dataDir.getChildFile("Libraries/Library/Pianos/Casa Grand");
        ASSERT_TRUE(live.createDirectory());
        ASSERT_TRUE(live.getChildFile("Casa Grand-A3-V127-1.wav").replaceWithData(piano.getData(), piano.getSize()));
    }
    void TearDown() override
    {
        ProgramRunWithJackKeyboard::TearDown();
        service.reset();
    }

    // Starts the program; the library's piano, which a first start puts on
    // channel 1, has settled on its strip.
    void startWithPiano(RunningProgram& program, OutputListener& listener)
    {
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(program.waitForLine("BIBLIOTECA: timbre Casa Grand pronto", 20000)) << program.output();
        pause(1000);
    }

    // Channel 2's add button while it is empty (or its sound chooser once it
    // holds one), then the search typed: the picker lists what matches.
    void openPickerAndSearch(RunningProgram& program, bool channelEmpty, const juce::String& text)
    {
        const int before = outputlines::countOf(program.output(), "PICKER_LAYOUT: ");
        const auto at = outputlines::stripControlOnScreen(program.output(), 2, channelEmpty ? "add" : "chooser");
        ASSERT_NE(at, juce::Point<int>()) << lastLine(program.output(), "TIMBRES_LAYOUT: ") << "\n"
                                          << lastLine(program.output(), "TIMBRES_STRIPS:");
        ASSERT_TRUE(desktopinput::click(at));
        ASSERT_TRUE(outputlines::waitUntil(
            [&] { return outputlines::countOf(program.output(), "PICKER_LAYOUT: ") > before; }, 10000))
            << program.output();
        ASSERT_TRUE(lastLine(program.output(), "PICKER_LAYOUT: ").contains(" canal=2 "))
            << lastLine(program.output(), "PICKER_LAYOUT: ");
        pause(600);
        if (text.isNotEmpty())
            desktopinput::typeText(text);
        pause(600);
    }

    void quit(RunningProgram& program)
    {
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    }

    std::unique_ptr<tavreltest::LocalHttpsService> service;
};

TEST_F(CatalogPickerRun, ATimbreOfTheMainLibraryInstallsWhereTheScanFindsItAndPlays)
{
    TimbreCatalog catalog { *service };
    catalog.add("noite-coral", "Noite Coral", "Noite Coral/Noite Coral-C3-V127-1.wav");
    catalog.publish();

    RunningProgram program(dir / "install-run.txt");
    OutputListener listener;
    startWithPiano(program, listener);
    if (HasFatalFailure())
        return;
    openPickerAndSearch(program, true, "noite coral");
    if (HasFatalFailure())
        return;
    // The catalog comes as the picker opens: its row is then the only one.
    ASSERT_TRUE(program.waitForLine("TIMBRE-CATALOG: ", 20000)) << program.output();
    pause(800);
    shot("catalogo-timbre-oferecido.png");
    ASSERT_TRUE(desktopinput::click(pickerRowOnScreen(program.output(), 0)));
    ASSERT_TRUE(program.waitForLine("TIMBRE-DOWNLOAD: concluido id=timbre:noite-coral", 30000)) << program.output();
    // Installed inside the main library, which the scan lists.
    EXPECT_TRUE(dataDir.getChildFile("Libraries/Library/Imported/Noite Coral-C3-V127-1.wav").existsAsFile());
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return lastLine(program.output(), "PICKER_LIBRARY: ").contains("Noite Coral"); }, 30000))
        << "the installed timbre is listed nowhere: " << lastLine(program.output(), "PICKER_LIBRARY: ");
    pause(800);
    shot("catalogo-timbre-instalado.png");
    // Closed and opened again: the choir is a sound to load; Return loads it.
    ASSERT_TRUE(desktopinput::click(pickerCloseOnScreen(program.output())));
    pause(600);
    openPickerAndSearch(program, true, "noite coral");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(lastLine(program.output(), "PICKER_OFERTAS: ").contains("Noite Coral"))
        << "still offered for download: " << lastLine(program.output(), "PICKER_OFERTAS: ");
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::stripControlOnScreen(program.output(), 2, "chooser") != juce::Point<int>(); }, 20000))
        << program.output();
    pause(1000);

    // Middle C (the file names' "C3") on the keyboard: the choir's sample at
    // its own pitch leaves the program.
    listener.startCapture((int) (1.0 * kRate));
    keyboard->play(out, 0x90, 60, 110);
    const auto heard = listener.waitForCapture(8000);
    keyboard->play(out, 0x80, 60, 0);
    ASSERT_FALSE(heard.empty()) << "no capture";
    // Channel 1's piano (an A3 sine) answers the key too, far below the choir.
    const auto choir = tavreltest::toneAmplitude(heard, heard.size() / 4, heard.size(), kChoirHz, kRate);
    EXPECT_GT(choir, 3.0e-3) << "the installed timbre is silent\n" << program.output();
    EXPECT_NEAR(tavreltest::strongestHz(heard, kRate, heard.size() / 4, heard.size() / 2, 200.0, 800.0),
                kChoirHz, kChoirHz * 0.05);
    quit(program);
}

TEST_F(CatalogPickerRun, ATimbreWhoseArchiveIsRefusedIsNotOfferedAgain)
{
    TimbreCatalog catalog { *service };
    // Its one sample would land two folders above the library.
    catalog.add("coral-hostil", "Coral Hostil", "../../Coral Hostil-C3-V127-1.wav");
    catalog.publish();

    RunningProgram program(dir / "refused-run.txt");
    OutputListener listener;
    startWithPiano(program, listener);
    if (HasFatalFailure())
        return;
    openPickerAndSearch(program, true, "coral hostil");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program.waitForLine("TIMBRE-CATALOG: ", 20000)) << program.output();
    pause(800);
    ASSERT_TRUE(desktopinput::click(pickerRowOnScreen(program.output(), 0)));
    ASSERT_TRUE(program.waitForLine("TIMBRE-DOWNLOAD: falhou id=timbre:coral-hostil", 30000)) << program.output();
    // Its sample was written nowhere.
    EXPECT_TRUE(juce::File(dir.file())
                    .findChildFiles(juce::File::findFiles, true, "Coral Hostil-C3-V127-1.wav")
                    .isEmpty());
    pause(600);
    shot("catalogo-timbre-recusado.png");

    // Closed and opened again: the row says why and offers nothing.
    ASSERT_TRUE(desktopinput::click(pickerCloseOnScreen(program.output())));
    pause(600);
    openPickerAndSearch(program, true, "coral hostil");
    if (HasFatalFailure())
        return;
    // The catalog is asked for again as the picker opens; its row then says why.
    EXPECT_TRUE(outputlines::waitUntil(
        [&] { return lastLine(program.output(), "PICKER_OFERTAS: ").contains("Coral Hostil="); }, 20000));
    EXPECT_TRUE(lastLine(program.output(), "PICKER_OFERTAS: ").contains("Coral Hostil=Timbre recusado(x)"))
        << lastLine(program.output(), "PICKER_OFERTAS: ");
    shot("catalogo-timbre-recusado-de-novo.png");
    // A click on it starts no second download.
    ASSERT_TRUE(desktopinput::click(pickerRowOnScreen(program.output(), 0)));
    pause(2000);
    EXPECT_EQ(outputlines::countOf(program.output(), "TIMBRE-DOWNLOAD: iniciado id=timbre:coral-hostil"), 1)
        << program.output();
    ASSERT_TRUE(desktopinput::click(pickerCloseOnScreen(program.output())));
    pause(400);
    quit(program);
}

TEST_F(CatalogPickerRun, TheOpenPickersHeaderNamesTheSoundFontAnImportLoaded)
{
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    // The bank in a folder of the player's own, under the documents folder
    // where the file chooser opens.
    ASSERT_TRUE(homeDir.getChildFile("Documents/bancos").createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(homeDir.getChildFile("Documents/bancos/banco-gm.sf2")));
    TimbreCatalog catalog { *service };
    catalog.publish();

    RunningProgram program(dir / "import-run.txt");
    OutputListener listener;
    startWithPiano(program, listener);
    if (HasFatalFailure())
        return;
    openPickerAndSearch(program, true, "importar arquivo .sf2");
    if (HasFatalFailure())
        return;
    const auto header = pickerHeaderOnScreen(program.output());
    const auto emptyHeader = desktopinput::screenshot().getClippedImage(header);
    // The import's row, then the bank's path typed into the framework's file
    // chooser (its name box stands 5 px above the 46 px row of its buttons).
    auto before = desktopinput::viewableWindowBoundsOf(program.processId());
    ASSERT_TRUE(desktopinput::doubleClick(pickerRowOnScreen(program.output(), 0)));
    pause(1200);
    const auto chooser = newWindows(program.processId(), before);
    ASSERT_EQ(chooser.size(), 1u) << "no file chooser\n" << program.output();
    desktopinput::click({ chooser[0].getCentreX(), chooser[0].getBottom() - 62 });
    pause(300);
    desktopinput::typeText("bancos/banco-gm.sf2");
    shot("importar-sf2-arquivo.png");
    desktopinput::pressKey(XK_Return); // into the folder, the file chosen
    pause(400);
    desktopinput::pressKey(XK_Return); // opened
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::stripControlOnScreen(program.output(), 2, "open") != juce::Point<int>(); }, 20000))
        << program.output();
    EXPECT_TRUE(dataDir.getChildFile("SoundFonts/banco-gm.sf2").existsAsFile());
    pause(1000);
    // The picker is still open over the console.
    ASSERT_TRUE(newWindows(program.processId(), before).empty()) << "the file chooser stayed open";
    const auto afterImport = desktopinput::screenshot().getClippedImage(header);
    shot("importar-sf2-seletor-aberto.png");
    EXPECT_GT(differingPixels(emptyHeader, afterImport), 50) << "the header still reads \"Canal vazio\"";

    // A picker opened afresh on the channel names the bank it holds: the open
    // one read the same.
    ASSERT_TRUE(desktopinput::click(pickerCloseOnScreen(program.output())));
    pause(600);
    shot("importar-sf2-fechado.png");
    openPickerAndSearch(program, false, "");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(pickerHeaderOnScreen(program.output()), header);
    const auto fresh = desktopinput::screenshot().getClippedImage(header);
    shot("importar-sf2-seletor-reaberto.png");
    EXPECT_GT(differingPixels(emptyHeader, fresh), 50) << "a fresh picker reads \"Canal vazio\"";
    EXPECT_EQ(differingPixels(fresh, afterImport), 0) << "the open picker's header is not the channel's sound";
    ASSERT_TRUE(desktopinput::click(pickerCloseOnScreen(program.output())));
    pause(400);
    quit(program);
}
