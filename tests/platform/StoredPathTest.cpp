// Paths the program stored in its own files or got from the environment: a
// full path ("/...") stands as written; any other text, one beginning with "~"
// included, is a name below the program's folder or is refused, never a file
// in the home folder. HOME points at a scratch folder, so a text that the
// framework would read as the home folder would land there and be seen.
#include "platform/AppSettings.h"
#include "platform/OutsidePath.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
struct HomeSandbox
{
    tavreltest::TempDir temp;
    juce::File home = temp / "home";
    tavreltest::ScopedEnv homeVariable { "HOME", home.getFullPathName() };

    HomeSandbox() { home.getChildFile(".config").createDirectory(); }

    bool inHome(const juce::File& f) const { return f == home || f.isAChildOf(home); }
};
} // namespace

TEST(StoredPath, ATildeTextIsANameBelowTheFolderNeverTheHomeFolder)
{
    HomeSandbox box;
    const auto folder = box.temp / "Nord";
    const auto base = folder.getFullPathName();
    struct Case { const char* text; juce::String expected; };
    const Case cases[] = {
        { "~/Programa.ns4p", base + "/~/Programa.ns4p" },
        { "~", base + "/~" },
        { "~root/x", base + "/~root/x" },
        { "Banco A/Hino.ns4p", base + "/Banco A/Hino.ns4p" },
        { "/media/pendrive/Culto.ns4b", "/media/pendrive/Culto.ns4b" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        const auto f = tavrel::paths::storedPath(folder, c.text);
        EXPECT_EQ(f.getFullPathName(), c.expected) << c.text;
        EXPECT_FALSE(box.inHome(f)) << c.text;
    }
    for (const auto* text : { "~", "~/x", "~root/x", "x", "" })
        EXPECT_FALSE(tavrel::paths::isFullPath(text)) << text;
    EXPECT_TRUE(tavrel::paths::isFullPath("/x"));
}

TEST(StoredPath, ASettingsFolderFromTheEnvironmentIsAFullPathOrNone)
{
    HomeSandbox box;
    struct Case { const char* value; bool used; };
    const Case cases[] = {
        { "~/qa", false },
        { "~", false },
        { "~root/qa", false },
        { "qa", false },
        { "/tmp/tavrel-qa", true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isAbsoluteSettingsPath(c.value), c.used) << c.value;
        tavreltest::ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", c.value);
        tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", c.value);
        // Refused, the folders are the usual ones below the configuration folder.
        const auto expected = c.used ? juce::File(c.value) : box.home.getChildFile(".config/TavrelDAW");
        EXPECT_EQ(settingsFolder(), expected) << c.value;
        EXPECT_EQ(getAppDataFolder(), expected) << c.value;
    }
}
