#include "ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

using namespace programrun;

// Three runs in a row stopped by SIGTERM, SIGINT and SIGHUP (a logout or
// `kill`, Ctrl+C, a closed terminal): each runs the normal quit and ends with
// status 0 and the shutdown line, the chain is saved and no boot-recovery
// file is left. The fourth start therefore finds nothing to recover: no safe
// mode, nothing moved into a ".recovered-" file, the chain still in the
// settings.
TEST_F(ProgramRun, StopSignalsRunTheNormalQuit)
{
    const int signals[] = { SIGTERM, SIGINT, SIGHUP };
    const char* names[] = { "SIGTERM", "SIGINT", "SIGHUP" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        RunningProgram program(dir / ("run" + juce::String(i) + ".txt"));
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        program.sendSignal(signals[i]);
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        const auto output = program.output();
        expectCleanEnd(program, output);

        const auto lines = linesOf(output);
        const int request = lineIndex(lines, "SHUTDOWN_REQUEST: sinal " + juce::String(names[i]));
        EXPECT_GE(request, 0) << output;
        EXPECT_EQ(lineIndex(lines, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit"), request + 1) << output;
        EXPECT_TRUE(settingsValue("chain").startsWith("<CHAIN")) << settingsValue("chain");
    }

    RunningProgram fourth(dir / "run3.txt");
    ASSERT_TRUE(fourth.start());
    ASSERT_TRUE(fourth.waitForLine("WINDOW: outer=", 60000)) << fourth.output();
    const auto output = fourth.output();
    EXPECT_FALSE(output.contains("RECOVERY:")) << output;
    EXPECT_FALSE(output.contains("SAFE_MODE:")) << output;
    EXPECT_EQ(settingsDir.findChildFiles(juce::File::findFiles, false, "*.recovered-*").size(), 0);
    EXPECT_TRUE(settingsValue("chain").startsWith("<CHAIN"));
    fourth.sendSignal(SIGTERM);
    ASSERT_TRUE(fourth.waitForExit(30000)) << fourth.output();
    expectCleanEnd(fourth, fourth.output());
}

namespace
{
// Binary bytes: a PNG signature, zeros, text and a byte that is no UTF-8.
std::string garbageBytes()
{
    static const char bytes[] = "\x89PNG\r\n\x1a\n\0\0lixo\xff";
    return std::string(bytes, sizeof(bytes) - 1);
}

enum class Request
{
    close,
    sigterm,
    sigint,
    sighup
};

// One stop request at one moment of start-up.
struct StartupStop
{
    const char* name;
    Request request;
    // What is waited for before the request: a log line, or "" for the
    // splash (the first window titled "TavrelDAW" once the update check's own
    // small window of that title has gone; the framework's drop shadow
    // windows around it do not count).
    const char* after;
    int delayMs;
    // A fragment of the request line the program must log (a close request
    // reaches the splash and the main window alike while both are up, and
    // whichever comes first starts the quit).
    const char* requestLine;
};

class StartupStops : public ProgramRun, public ::testing::WithParamInterface<StartupStop>
{
};
} // namespace

// A single close request or stop signal at any moment of start-up ends the
// program with the normal shutdown: before any window, on the splash, as the
// main window appears, while the load gate still runs, and once it is up.
TEST_P(StartupStops, OneRequestEndsTheProgram)
{
    const auto& c = GetParam();
    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    if (juce::String(c.after).isEmpty())
    {
        // The update check ends before the splash is shown.
        ASSERT_TRUE(program.waitForLine("SELFTEST: pulando a primeira configuracao", 60000)) << program.output();
        ASSERT_TRUE(program.waitForWindowTitle("TavrelDAW", 60000)) << program.output();
    }
    else
        ASSERT_TRUE(program.waitForLine(c.after, 60000)) << program.output();
    if (c.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));

    switch (c.request)
    {
        case Request::close: ASSERT_TRUE(program.closeMainWindow()); break;
        case Request::sigterm: program.sendSignal(SIGTERM); break;
        case Request::sigint: program.sendSignal(SIGINT); break;
        case Request::sighup: program.sendSignal(SIGHUP); break;
    }

    ASSERT_TRUE(program.waitForExit(30000)) << "one request must end the program\n" << program.output();
    const auto output = program.output();
    expectCleanEnd(program, output);
    EXPECT_TRUE(output.contains(c.requestLine)) << output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Moments, StartupStops, ::testing::Values(
    StartupStop { "SigtermBeforeAnyWindow", Request::sigterm, "WINDOWS_QOS", 0, "SHUTDOWN_REQUEST: sinal SIGTERM" },
    StartupStop { "CloseOnTheSplash", Request::close, "", 0, "SHUTDOWN_REQUEST: SplashWindow::userTriedToCloseWindow" },
    StartupStop { "SigintOnTheSplash", Request::sigint, "", 0, "SHUTDOWN_REQUEST: sinal SIGINT" },
    StartupStop { "SighupOnTheSplash", Request::sighup, "", 0, "SHUTDOWN_REQUEST: sinal SIGHUP" },
    StartupStop { "CloseAsTheMainWindowAppears", Request::close, "WINDOW: outer=", 0, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit" },
    StartupStop { "CloseWhileTheLoadGateRuns", Request::close, "WINDOW: outer=", 400, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit" },
    StartupStop { "CloseOnceUp", Request::close, "WINDOW: outer=", 2500, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit" },
    StartupStop { "SigtermAsTheMainWindowAppears", Request::sigterm, "WINDOW: outer=", 0, "SHUTDOWN_REQUEST: sinal SIGTERM" }),
    [](const ::testing::TestParamInfo<StartupStop>& info) { return std::string(info.param.name); });
// clang-format on

namespace
{
struct DamagedSettings
{
    const char* name;
    std::string bytes;
};

// A settings file as the framework writes it, cut short in the middle.
std::string truncatedSettings()
{
    tavreltest::TempDir scratch;
    const auto file = scratch / "TavrelDAW.settings";
    {
        juce::PropertiesFile settings(file, {});
        juce::XmlElement chain("CHAIN");
        chain.setAttribute("inputEnabled", 0);
        chain.createNewChildElement("SLOT")->setAttribute("id", "internal:timbres");
        settings.setValue("chain", &chain);
        settings.setValue("launchkeyMappingEnabled", true);
        settings.setValue("bufferSize", 256);
        settings.saveIfNeeded();
    }
    const auto text = file.loadFileAsString().toStdString();
    return text.substr(0, text.size() / 2);
}

class DamagedSettingsRuns : public ProgramRun, public ::testing::WithParamInterface<DamagedSettings>
{
};
} // namespace

// A settings file the program cannot read is moved to a numbered copy with
// its bytes intact before anything writes the settings; the log names the
// copy, the user sees a notice, and the program runs and quits as usual,
// leaving a readable settings file beside the untouched copy.
TEST_P(DamagedSettingsRuns, DamagedFileIsKeptAndTheUserIsTold)
{
    const auto& c = GetParam();
    const auto settingsFile = settingsDir.getChildFile("TavrelDAW.settings");
    // (The framework deletes a file replaced with no data: an empty one is created.)
    ASSERT_TRUE(c.bytes.empty() ? settingsFile.create().wasOk() : settingsFile.replaceWithData(c.bytes.data(), c.bytes.size()));
    ASSERT_TRUE(settingsFile.existsAsFile());
    const auto copy = settingsDir.getChildFile("TavrelDAW.settings.unreadable-1");

    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("SETTINGS: arquivo de configuracoes ilegivel", 60000)) << program.output();
    EXPECT_TRUE(program.output().contains("copia=\"" + copy.getFullPathName() + "\"")) << program.output();
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Configurações danificadas"), 15000))
        << program.windowTitles().joinIntoString(" | ");

    juce::MemoryBlock kept;
    ASSERT_TRUE(copy.loadFileAsData(kept));
    EXPECT_EQ(kept, juce::MemoryBlock(c.bytes.data(), c.bytes.size()));

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());

    juce::MemoryBlock keptAfter;
    ASSERT_TRUE(copy.loadFileAsData(keptAfter));
    EXPECT_EQ(keptAfter, juce::MemoryBlock(c.bytes.data(), c.bytes.size()));
    EXPECT_TRUE(juce::PropertiesFile(settingsFile, {}).isValidFile());
    EXPECT_FALSE(settingsDir.getChildFile("TavrelDAW.settings.unreadable-2").exists());
}

INSTANTIATE_TEST_SUITE_P(Contents, DamagedSettingsRuns,
                         ::testing::Values(DamagedSettings { "Empty", "" },
                                           DamagedSettings { "Truncated", truncatedSettings() },
                                           DamagedSettings { "Garbage", garbageBytes() }),
                         [](const ::testing::TestParamInfo<DamagedSettings>& info) { return std::string(info.param.name); });

// Settings and log in a folder that cannot be created (a plain file stands
// where the configuration folder should be): the program still starts,
// plays and quits, logs to standard output, and tells the user that its
// settings will not be saved.
TEST_F(ProgramRun, UnwritableSettingsFolderStillRuns)
{
    ::unsetenv("TAVRELDAW_SELFTEST");
    ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
    ASSERT_TRUE(homeDir.getChildFile(".config").replaceWithText("not a folder"));

    RunningProgram program(dir / "stdout.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    const auto output = program.output();
    EXPECT_TRUE(output.contains("LOG: nao foi possivel gravar o log")) << output;
    EXPECT_TRUE(output.contains("SETTINGS: pasta de configuracoes sem gravacao pasta=\""
                                + homeDir.getChildFile(".config/TavrelDAW").getFullPathName() + "\""))
        << output;
    EXPECT_TRUE(output.contains("AUDIO_STARTUP")) << output;
    EXPECT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Configurações não serão salvas"), 15000))
        << program.windowTitles().joinIntoString(" | ");

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
