#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "plugins/ui/PluginManagerWindow.h"
#include "support/PluginIdentities.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <map>
#include <thread>

using namespace programrun;

// The real program scans plug-ins as a user starts it: the first opening of
// "Plugins" with an empty list scans the VST3 folders (the system's
// zam-plugins and, in the user's ~/.vst3, test bundles of which some crash,
// abort, end the process or hang when prepared) through worker processes.
namespace
{
const char* const faultyNames[] = { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit" };

// Status of each "plugin" record of the scan reports in a folder, by bundle file name.
std::map<juce::String, juce::StringArray> reportStatuses(const juce::File& folder)
{
    std::map<juce::String, juce::StringArray> out;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "PluginScan-*.jsonl"))
    {
        juce::StringArray lines;
        f.readLines(lines);
        for (const auto& line : lines)
            if (auto v = juce::JSON::parse(line); v.getProperty("recordType", {}) == "plugin")
                out[juce::File(v["path"].toString()).getFileName()].add(v["status"].toString() + "/"
                                                                         + v["errorCode"].toString());
    }
    return out;
}
} // namespace

class PluginScanRun : public ProgramRunInWindow
{
protected:
    void startAndOpenPlugins(RunningProgram& program)
    {
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
        ASSERT_TRUE(program.waitForLine("console=1", 20000)) << program.output();
        desktopinput::pause(2500);
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid);
        desktopinput::click(l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPlugins]));
        ASSERT_TRUE(program.waitForLine("NAV: Plugins", 5000)) << program.output();
        desktopinput::pause(500);
    }

    // The list the program keeps in its settings.
    std::unique_ptr<juce::KnownPluginList> savedList() const
    {
        auto list = std::make_unique<juce::KnownPluginList>();
        if (auto xml = juce::parseXML(settingsValue("pluginList")))
            list->recreateFromXml(*xml);
        return list;
    }

    bool waitForVerificationChange(const juce::String& before, int timeoutMs) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 250)
        {
            const auto now = settingsValue("tavreldawPluginLastVerification");
            if (now.isNotEmpty() && now != before)
                return true;
            desktopinput::pause(250);
        }
        return false;
    }

    juce::File vst3Home() const { return homeDir.getChildFile(".vst3"); }
};

TEST_F(PluginScanRun, ScansThroughWorkersQuarantinesCrashesAndKeepsThemAfterRestart)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File good(TAVREL_TEST_VST3_DIR), faulty(TAVREL_TEST_VST3_FAULTY_DIR);
    ASSERT_TRUE(vst3Home().createDirectory());
    for (auto* name : { "TavrelTestSynth", "TavrelTestPlate" })
        ASSERT_TRUE(good.getChildFile(juce::String(name) + ".vst3").copyDirectoryTo(vst3Home().getChildFile(juce::String(name) + ".vst3")));
    for (auto* name : { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit", "TavrelTestHang" })
        ASSERT_TRUE(faulty.getChildFile(juce::String(name) + ".vst3").copyDirectoryTo(vst3Home().getChildFile(juce::String(name) + ".vst3")));

    // What the format finds in this process, bundle by bundle, for the good ones.
    juce::Array<juce::PluginDescription> expected;
    {
        juce::VST3PluginFormat vst3;
        auto bundles = juce::File("/usr/lib/vst3").findChildFiles(juce::File::findDirectories, false, "*.vst3");
        for (auto* name : { "TavrelTestSynth", "TavrelTestPlate" })
            bundles.add(vst3Home().getChildFile(juce::String(name) + ".vst3"));
        for (const auto& b : bundles)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            vst3.findAllTypesForFile(found, b.getFullPathName());
            for (auto* d : found)
                expected.add(*d);
        }
    }
    tavreltest::ScopedEnv timeout("TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS", "10000");
    tavreltest::ScopedEnv firstReports("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports-1").getFullPathName());
    {
        RunningProgram program(dir / "run-1.txt");
        startAndOpenPlugins(program);
        ASSERT_TRUE(program.waitForLine("PLUGIN_SCAN enumeration_completed format=VST3", 60000)) << program.output();
        desktopinput::pause(1500);
        EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-scan-running.png")));
        ASSERT_TRUE(waitForVerificationChange({}, 300000)) << program.output();
        desktopinput::pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-scan-done.png")));
        EXPECT_FALSE(program.hasExited());
        program.sendSignal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    }
    auto list = savedList();
    EXPECT_EQ(tavreltest::pluginIdentities(list->getTypes()), tavreltest::pluginIdentities(expected));
    for (auto* name : faultyNames)
        EXPECT_TRUE(list->getBlacklistedFiles().contains(vst3Home().getChildFile(juce::String(name) + ".vst3").getFullPathName()))
            << name << " " << list->getBlacklistedFiles().joinIntoString("|");
    // Each crash has its report line with the call the plug-in died in.
    auto first = reportStatuses(dir / "reports-1");
    for (auto* name : faultyNames)
        EXPECT_TRUE(first[juce::String(name) + ".vst3"].contains("crash/0")) << name << " "
                                                                             << first[juce::String(name) + ".vst3"].joinIntoString(",");
    EXPECT_TRUE(first["TavrelTestHang.vst3"].contains("timeout/timeout_10000ms"))
        << first["TavrelTestHang.vst3"].joinIntoString(",");
    EXPECT_TRUE(first["ZamComp.vst3"].contains("loaded_success/0")) << first["ZamComp.vst3"].joinIntoString(",");

    // Restart: "Escanear plugins" again; the quarantined bundles are not handed to a worker.
    tavreltest::ScopedEnv secondReports("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports-2").getFullPathName());
    const auto verified = settingsValue("tavreldawPluginLastVerification");
    {
        RunningProgram program(dir / "run-2.txt");
        startAndOpenPlugins(program);
        // The manager window is centred on the screen; its scan button is the
        // footer's rightmost (172 wide inside a 22 margin, 12 below the 64-pixel footer's top, 40 high).
        const auto screen = desktopinput::screenBounds();
        const auto window = PluginManagerWindow::sizeFor(screen);
        desktopinput::click({ window.getRight() - 22 - 86, window.getBottom() - 64 + 12 + 20 });
        ASSERT_TRUE(program.waitForLine("PLUGIN_SCAN enumeration_completed format=VST3", 60000)) << program.output();
        ASSERT_TRUE(waitForVerificationChange(verified, 120000)) << program.output();
        program.sendSignal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    }
    auto second = reportStatuses(dir / "reports-2");
    for (auto* name : faultyNames)
        EXPECT_EQ(second.count(juce::String(name) + ".vst3"), 0u) << name;
    EXPECT_EQ(second.count("ZamComp.vst3"), 0u); // already in the list
    EXPECT_EQ(second.count("TavrelTestHang.vst3"), 1u); // a time-out is retried, not quarantined
    EXPECT_EQ(tavreltest::pluginIdentities(savedList()->getTypes()), tavreltest::pluginIdentities(expected));
}
