// The installer file the build makes (`ninja tavreldaw_setup`), run as a user
// runs it, in a home of the test's own: the file the updater downloads too.
#include "installer/SetupFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using namespace tavreltest::setup;

// Whether the file holds exactly these bytes (said with the sizes, not the bytes).
::testing::AssertionResult sameBytes(const juce::File& file, const juce::File& expected)
{
    const auto got = fileBytes(file), want = fileBytes(expected);
    if (got == want && want.getSize() > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file.getFullPathName() << " (" << got.getSize() << " bytes) differs from "
                                         << expected.getFullPathName() << " (" << want.getSize() << " bytes)";
}

juce::StringArray lines(const juce::String& text)
{
    auto l = juce::StringArray::fromLines(text.trimEnd());
    l.removeEmptyStrings();
    return l;
}

// The build's installer copied to where a user downloads it (the build's own
// file is never run in place: the uninstall would remove it).
juce::File downloaded(const SetupUser& user)
{
    const juce::File built(TAVREL_SETUP_BUILT);
    const auto copy = user.root / "download/TavrelDAW-Setup";
    copy.getParentDirectory().createDirectory();
    if (!built.copyFileTo(copy))
        return {};
    ::chmod(copy.getFullPathName().toRawUTF8(), 0755);
    return copy;
}

// What the build put in the installer: the program, and the plug-in with its
// description when the build makes the plug-in.
void expectBuiltFilesInstalled(const SetupUser& user)
{
    EXPECT_TRUE(sameBytes(user.application(), juce::File(TAVRELDAW_BINARY)));
    const juce::String module(TAVREL_BUILT_MODULE);
    if (module.isNotEmpty())
    {
        EXPECT_TRUE(sameBytes(user.module(), juce::File(module)));
        EXPECT_TRUE(sameBytes(user.moduleDescription(), juce::File(TAVREL_BUILT_MODULE_DESCRIPTION)));
    }
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".new").exists());
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".old").exists());
    EXPECT_TRUE(user.menuEntry().existsAsFile());
    EXPECT_TRUE(user.desktopEntry().existsAsFile());
    EXPECT_TRUE(user.uninstallKey().existsAsFile());
}

void expectNothingLeft(const SetupUser& user)
{
    for (const auto& f : { user.installFolder(), user.bundle(), user.menuEntry(), user.desktopEntry(), user.uninstallKey() })
        EXPECT_FALSE(f.exists()) << f.getFullPathName();
}
} // namespace

TEST(BuiltSetup, InstallsIntoAnEmptyHomeAndItsUninstallerRemovesIt)
{
    SetupUser user;
    const auto setup = downloaded(user);
    ASSERT_TRUE(setup.existsAsFile()) << TAVREL_SETUP_BUILT;

    const auto r = user.run(setup, {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." });
    expectBuiltFilesInstalled(user);
    EXPECT_TRUE(sameBytes(user.uninstaller(), setup));

    // The uninstaller it left, answered as a user answers it.
    const auto u = user.run(user.uninstaller(), { "/UNINSTALL" }, "s\n");
    EXPECT_EQ(u.exitCode, 0) << u.output;
    EXPECT_EQ(lines(u.output), juce::StringArray { "Remover o TavrelDAW deste computador? [s/N] TavrelDAW removido." });
    expectNothingLeft(user);
}

TEST(BuiltSetup, UpdatesAnEarlierInstallSilentlyAndRemovesItSilently)
{
    SetupUser user;
    ASSERT_EQ(user.run(user.makeInstaller(fullPayload("1"), "earlier/TavrelDAW-Setup"), { "/SILENT" }).exitCode, 0);
    ASSERT_TRUE(user.application().existsAsFile());
    const auto setup = downloaded(user);
    ASSERT_TRUE(setup.existsAsFile()) << TAVREL_SETUP_BUILT;

    // As the updater starts it (without the relaunch: nothing is started here).
    const auto r = user.run(setup, { "/SILENT" });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    expectBuiltFilesInstalled(user);
    EXPECT_TRUE(sameBytes(user.uninstaller(), setup));

    const auto u = user.run(user.uninstaller(), { "/UNINSTALL", "/SILENT" });
    EXPECT_EQ(u.exitCode, 0) << u.output;
    EXPECT_EQ(u.output, "");
    expectNothingLeft(user);
}
