/*
 * Prepares an isolated environment for runs of the real program, and waits for, reads and judges
 * what such a run leaves behind. SetUp exports the test's own folders and a refusing service
 * address through environment variables, so it has to finish before a program is started; TearDown
 * undoes the changes, since they apply to the whole test process. The waiting helpers poll text,
 * window titles or files against a deadline. A run normally ends with a close helper or a signal,
 * then a wait for exit, then expectCleanEnd, which reads the exit status, the output and the
 * settings folder.
 */
#include "ProgramRun.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

namespace programrun
{
int lineIndex(const juce::StringArray& lines, const juce::String& fragment)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(fragment))
            return i;
    return -1;
}

juce::StringArray linesOf(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    // Whitespace-only lines go too, so the last element is the last line with visible text, which
    // expectCleanEnd relies on.
    lines.removeEmptyStrings();
    return lines;
}

double processCpuSeconds(pid_t pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString().toStdString();
    // The process name sits in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last ')'. An unreadable file gives empty text and ends in the 0.0 below.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return 0.0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // The first field after the name is number 3, the state; 14 and 15 are user and system time in
    // clock ticks. With 100 ticks per second, 250 and 50 give 3.0 seconds.
    for (int i = 3; i <= 15 && rest >> field; ++i)
    {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return (double) (user + system) / (double) ::sysconf(_SC_CLK_TCK);
}

bool waitForFileText(const juce::File& file, const juce::String& fragment, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // The whole file is read again on each pass; one that does not exist yet reads as empty,
        // so waiting may begin before it is created.
        if (file.loadFileAsString().contains(fragment))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int occurrencesIn(const juce::String& text, const juce::String& fragment)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (int i = text.indexOf(fragment); i >= 0; i = text.indexOf(i + 1, fragment))
        ++n;
    return n;
}

bool waitForMoreOf(RunningProgram& program, const juce::String& fragment, int before, int timeoutMs)
{
    // `before` is a count taken ahead of the action under test: with 2 earlier occurrences this
    // waits for the third.
    return program.waitForCount(fragment, before + 1, timeoutMs);
}

void ProgramRunInWindow::SetUp()
{
    ProgramRun::SetUp();
    ::setenv("TAVRELDAW_QA_WINDOW", "1280x720", 1);
}

void ProgramRunInWindow::TearDown()
{
    ::unsetenv("TAVRELDAW_QA_WINDOW");
    ProgramRun::TearDown();
}

void ProgramRun::SetUp()
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    jack = std::make_unique<tavreltest::JackDummyServer>(48000, 128);
    TAVREL_SKIP_WITHOUT_JACK(*jack);
    ASSERT_TRUE(settingsDir.createDirectory());
    ASSERT_TRUE(dataDir.createDirectory());
    ::setenv("TAVRELDAW_SELFTEST", "1", 1);
    ::setenv("TAVRELDAW_QA_SETTINGS_DIR", settingsDir.getFullPathName().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_DATA_DIR", dataDir.getFullPathName().toRawUTF8(), 1);
    // A home of its own: the program allows one instance per user (a lock
    // under the home folder), and tests may run side by side.
    if (const char* home = std::getenv("HOME"))
        savedHome = home;
    ASSERT_TRUE(homeDir.createDirectory());
    ::setenv("HOME", homeDir.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE((dir / "tmp").createDirectory());
    // The installer an update run downloads goes to the temporary folder.
    tmpDir = std::make_unique<tavreltest::ScopedEnv>("TMPDIR", (dir / "tmp").getFullPathName());
    ASSERT_GT(noService.port(), 0);
    ::setenv("TAVRELDAW_QA_UPDATE_HOST", noService.authority().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_SERVICE_HOST", noService.authority().toRawUTF8(), 1);
    // Starts without TAVRELDAW_SELFTEST would otherwise stop at the first-run window.
    ASSERT_TRUE(starterChoiceMarker().getParentDirectory().createDirectory());
    ASSERT_TRUE(starterChoiceMarker().replaceWithText("1"));
}

juce::File ProgramRun::starterChoiceMarker() const
{
    return dataDir.getChildFile("Services").getChildFile("starter-choice-completed");
}

void ProgramRun::TearDown()
{
    // Includes variables that SetUp does not set but a single test may, so they cannot leak into
    // the next test; unsetting an absent one does nothing.
    for (const char* v :
         { "TAVRELDAW_SELFTEST", "TAVRELDAW_SELFTEST_QUIT_SECONDS", "TAVRELDAW_QA_SETTINGS_DIR",
           "TAVRELDAW_QA_DATA_DIR", "TAVRELDAW_QA_UPDATE_HOST", "TAVRELDAW_QA_SERVICE_HOST", "TAVRELDAW_QA_CA_FILE" })
        ::unsetenv(v);
    // Empty when SetUp ended at a failed assertion before reading HOME; HOME is then still
    // untouched.
    if (! savedHome.empty())
        ::setenv("HOME", savedHome.c_str(), 1);
    tmpDir.reset();
}

bool ProgramRun::recoveryFilesLeft() const
{
    return settingsDir.getChildFile("boot-recovery.flag").exists()
           || settingsDir.getChildFile("boot-recovery.strikes").exists();
}

juce::String ProgramRun::settingsValue(const juce::String& key) const
{
    const auto settings = juce::parseXML(settingsDir.getChildFile("TavrelDAW.settings"));
    if (settings == nullptr)
        return {};
    // A value is either a `val` attribute or a nested XML element. The nested form is returned as
    // one line of XML without a header, which a caller can parse again, as is done for the plug-in
    // list.
    for (auto* value : settings->getChildIterator())
        if (value->getStringAttribute("name") == key)
            return value->getFirstChildElement() != nullptr
                       ? value->getFirstChildElement()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                       : value->getStringAttribute("val");
    return {};
}

namespace
{
// The splash bears the program's name too and stays until the sounds are
// loaded, which on a loaded machine is well after the main window is up; a
// close request sent to it ends the start instead of pressing the main
// window's close button. Waits (a bounded time) until one window of that name
// is left.
void waitForTheSplashToGo(RunningProgram& program)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    auto named = [&] {
        int n = 0;
        for (const auto& title : program.windowTitles())
            n += title.startsWith("TavrelDAW") ? 1 : 0;
        return n;
    };
    // Running out of time is not reported here; the caller goes on to its close request either
    // way.
    while (named() > 1 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
} // namespace

void ProgramRun::closeWhenUp(RunningProgram& program)
{
    ASSERT_TRUE(program.waitForLine("WINDOW: outer=", 60000)) << program.output();
    // The splash wait is also satisfied by one window or none, so the pause gives the windows time
    // to appear before they are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    waitForTheSplashToGo(program);
    ASSERT_TRUE(program.closeMainWindow());
}

// `windows` counts window lines over the whole log, so 2 waits for the second start when two runs
// write to the same file.
void ProgramRun::closeWhenUpInFile(RunningProgram& program, const juce::File& log, int windows)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    auto count = [&] {
        juce::StringArray lines;
        lines.addLines(log.loadFileAsString());
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith("WINDOW: outer=") ? 1 : 0;
        return n;
    };
    while (count() < windows && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    waitForTheSplashToGo(program);
    ASSERT_TRUE(program.closeMainWindow());
}

void ProgramRun::expectCleanEnd(RunningProgram& program, const juce::String& output)
{
    // Call only after the program has been waited for. A death by signal fails here, as the exit
    // code on the next line has meaning only for a normal exit.
    EXPECT_TRUE(WIFEXITED(program.exitStatus())) << output;
    EXPECT_EQ(WEXITSTATUS(program.exitStatus()), 0) << output;
    const auto lines = linesOf(output);
    // Fatal, unlike the other checks, because the next one indexes the last line.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[lines.size() - 1], "TavrelDAW encerrado normalmente") << output;
    EXPECT_LT(lineIndex(lines, "CRASH:"), 0) << output;
    EXPECT_FALSE(recoveryFilesLeft());
}
} // namespace programrun
