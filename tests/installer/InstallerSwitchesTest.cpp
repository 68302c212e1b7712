/*
 * Checks two text rules with tables: how command-line arguments become the installer's switches,
 * and how a program path is quoted for a desktop entry. Each table is a parameterised suite, so a
 * row runs as a test of its own and a failing one does not hide the others. The two suites share
 * no state and need no files or environment set up first.
 */
#include "installer/InstallerSwitches.h"
#include "platform/SetupSystem.h"

#include <gtest/gtest.h>

namespace
{
using tavreldaw::installer::parseInstallerSwitches;

// Rows are filled by position: the arguments, then silent, relaunch and uninstall as expected.
struct SwitchCase
{
    std::vector<const char*> arguments;
    bool silent, relaunch, uninstall;
};

class InstallerSwitchTable : public ::testing::TestWithParam<SwitchCase>
{};

TEST_P(InstallerSwitchTable, EachSwitchIsOneWholeArgumentInAnyCase)
{
    const auto& c = GetParam();
    juce::StringArray arguments;
    for (const auto* a : c.arguments)
        arguments.add(a);
    const auto s = parseInstallerSwitches(arguments);
    // The joined text names the failing row. The single argument "/SILENT /RELAUNCH" prints just
    // like the two separate ones.
    EXPECT_EQ(s.silent, c.silent) << arguments.joinIntoString(" ");
    EXPECT_EQ(s.relaunch, c.relaunch) << arguments.joinIntoString(" ");
    EXPECT_EQ(s.uninstall, c.uninstall) << arguments.joinIntoString(" ");
}

// In the last row "/silent/" is refused while "/RELAUNCH" beside it still counts: an argument that
// is no switch does not stop the reading of the others.
INSTANTIATE_TEST_SUITE_P(Arguments, InstallerSwitchTable,
                         ::testing::Values(SwitchCase { {}, false, false, false },
                                           // What the updater passes.
                                           SwitchCase { { "/SILENT", "/RELAUNCH" }, true, true, false },
                                           SwitchCase { { "/silent" }, true, false, false },
                                           SwitchCase { { "/Uninstall", "/sIlEnT" }, true, false, true },
                                           SwitchCase { { "/UNINSTALL", "/RELAUNCH" }, false, true, true },
                                           // Paths that hold a switch's text are paths, not switches.
                                           SwitchCase { { "/home/ana/silent/TavrelDAW-Setup" }, false, false, false },
                                           SwitchCase { { "/tmp/Relaunch/x", "/data/uninstall" }, false, false, false },
                                           SwitchCase { { "C:/Users/x/SILENT" }, false, false, false },
                                           // Nor are longer words, two switches in one argument, or other spellings.
                                           SwitchCase { { "/SILENTLY" }, false, false, false },
                                           SwitchCase { { "/SILENT /RELAUNCH" }, false, false, false },
                                           SwitchCase { { "--silent", "-uninstall", "SILENT" }, false, false, false },
                                           SwitchCase { { "/silent/", "/RELAUNCH" }, false, true, false }));

// Both texts are C++ literals, so a backslash in the real text is written twice here.
struct ExecCase
{
    const char* path;
    const char* quoted;
};

class DesktopEntryExecTable : public ::testing::TestWithParam<ExecCase>
{};

// Worked from the desktop entry rules: inside the quotes ", `, $ and \ take a
// backslash, then the key value's escaping doubles each backslash; a percent
// sign is doubled.
TEST_P(DesktopEntryExecTable, QuotesTheProgramPath)
{
    // The surrounding quotes are part of the result, even for a path that has nothing to escape.
    EXPECT_EQ(tavrelplatform::setup::quoteExecArgument(GetParam().path), juce::String(GetParam().quoted));
}

// Traced for a path with one backslash: the quoting makes it two, the key value's escaping makes
// it four, and the literal shows eight. A $ becomes \$ and then \\$, two backslashes in the real
// text. Blanks stay as they are, since the quotes cover them.
INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopEntryExecTable,
    ::testing::Values(ExecCase { "/home/a/TavrelDAW", "\"/home/a/TavrelDAW\"" },
                      ExecCase { "/home/a b/T", "\"/home/a b/T\"" }, ExecCase { "/x/$HOME/T", "\"/x/\\\\$HOME/T\"" },
                      ExecCase { "/x/a\"b", "\"/x/a\\\\\"b\"" }, ExecCase { "/x/a`b", "\"/x/a\\\\`b\"" },
                      ExecCase { "/x/a\\b", "\"/x/a\\\\\\\\b\"" }, ExecCase { "/x/100%/T", "\"/x/100%%/T\"" }));
} // namespace
