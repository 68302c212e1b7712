#include "app/BootRecovery.h"
#include "app/SettingsStartCheck.h"
#include "platform/AppSettings.h"
#include "LogCapture.h"
#include "QaFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace tavreltest;

// Binary bytes: a PNG signature, zeros, text and a byte that is no UTF-8.
std::string garbageBytes()
{
    static const char bytes[] = "\x89PNG\r\n\x1a\n\0\0lixo\xff";
    return std::string(bytes, sizeof(bytes) - 1);
}

juce::File settingsFile()
{
    return settingsFileOptions().getDefaultFile();
}

// The framework deletes a file replaced with no data: an empty one is created.
void writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData(bytes.data(), bytes.size()));
    ASSERT_TRUE(file.existsAsFile());
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// A settings file as the framework writes it, holding the keys given.
std::string wellFormedSettings()
{
    TempDir scratch;
    const auto file = scratch / "s.settings";
    {
        juce::PropertiesFile settings(file, {});
        juce::XmlElement chain("CHAIN");
        chain.setAttribute("inputEnabled", 0);
        settings.setValue("chain", &chain);
        settings.setValue("bufferSize", 256);
    }
    return file.loadFileAsString().toStdString();
}

// A settings file whose chain value nests 30,000 elements (about 90 KB):
// the framework's recursive parser would overflow the stack reading it.
std::string deeplyNestedSettings()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"chain\">";
    for (int i = 0; i < 30000; ++i)
        text += "<a>";
    return text;
}

struct Damage
{
    const char* name;
    std::string bytes;
};

class UnreadableSettings : public ::testing::TestWithParam<Damage>
{
};
} // namespace

// A file the framework cannot load is moved, bytes intact, to the first free
// numbered name before anything else opens the settings; the log names the
// copy and the user gets a notice naming it; the next save writes a fresh,
// readable file and leaves the copy alone.
TEST_P(UnreadableSettings, IsKeptAsANumberedCopyAndReported)
{
    QaFolders folders;
    LogCapture logs;
    const auto& bytes = GetParam().bytes;
    ASSERT_TRUE((folders / "TavrelDAW.settings.unreadable-1").replaceWithText("an earlier copy"));
    writeBytes(settingsFile(), bytes);

    const auto result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    const auto copy = folders / "TavrelDAW.settings.unreadable-2";
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_EQ(bytesOf(copy), juce::MemoryBlock(bytes.data(), bytes.size()));
    EXPECT_EQ((folders / "TavrelDAW.settings.unreadable-1").loadFileAsString(), "an earlier copy");
    EXPECT_EQ(logs.count("SETTINGS: arquivo de configuracoes ilegivel bytes=" + juce::String((int) bytes.size()) + " copia=\""
                         + copy.getFullPathName() + "\""),
              1)
        << logs.getLines().joinIntoString("\n");

    ASSERT_EQ(result.notices.size(), 1);
    EXPECT_EQ(result.notices[0].title, juce::String::fromUTF8("Configurações danificadas"));
    EXPECT_TRUE(result.notices[0].message.contains(copy.getFullPathName()));
    EXPECT_FALSE(result.safeMode);

    storeValue("bufferSize", 512);
    EXPECT_TRUE(juce::PropertiesFile(settingsFile(), {}).isValidFile());
    EXPECT_EQ(readValue("bufferSize"), "512");
    EXPECT_EQ(bytesOf(copy), juce::MemoryBlock(bytes.data(), bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Contents, UnreadableSettings,
                         ::testing::Values(Damage { "Empty", "" },
                                           Damage { "Truncated", wellFormedSettings().substr(0, 60) },
                                           Damage { "Garbage", garbageBytes() },
                                           Damage { "OtherXml", "<?xml version=\"1.0\"?>\n<OUTRA/>\n" },
                                           Damage { "NestedTooDeep", deeplyNestedSettings() }),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A readable file, or none, is left alone and tells nothing.
TEST(SettingsStartCheck, ReadableOrAbsentFileIsLeftAlone)
{
    QaFolders folders;
    LogCapture logs;
    EXPECT_EQ(SettingsStartCheck::keepUnreadableSettingsFile(), juce::File());

    const auto text = wellFormedSettings();
    writeBytes(settingsFile(), text);
    bool failed = false;
    EXPECT_EQ(SettingsStartCheck::keepUnreadableSettingsFile(&failed), juce::File());
    EXPECT_FALSE(failed);
    EXPECT_EQ(settingsFile().loadFileAsString().toStdString(), text);

    const auto result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    EXPECT_TRUE(result.notices.isEmpty());
    EXPECT_EQ(logs.count("SETTINGS:"), 0);
    EXPECT_EQ(folders.folder().findChildFiles(juce::File::findFiles, false, "*.unreadable-*").size(), 0);
}

// A save killed between writing the framework's temporary sibling and
// renaming it leaves that sibling for good: the next start removes it, and
// only it (another file's temporary sibling and the kept copies stay).
TEST(SettingsStartCheck, WhatAnInterruptedSaveLeftGoesAtTheNextStart)
{
    QaFolders folders;
    LogCapture logs;
    const auto text = wellFormedSettings();
    writeBytes(settingsFile(), text);
    // The names the framework's own temporary-file class gives, as a save uses it.
    const auto leftover = juce::TemporaryFile(settingsFile()).getFile();
    const auto secondLeftover = juce::TemporaryFile(settingsFile()).getFile();
    const auto othersLeftover = juce::TemporaryFile(folders / "Outro.settings").getFile();
    for (const auto& f : { leftover, secondLeftover, othersLeftover })
        writeBytes(f, text);
    ASSERT_TRUE((folders / "TavrelDAW.settings.unreadable-1").replaceWithText("an earlier copy"));

    const auto result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    EXPECT_FALSE(leftover.exists());
    EXPECT_FALSE(secondLeftover.exists());
    EXPECT_TRUE(othersLeftover.existsAsFile());
    EXPECT_TRUE((folders / "TavrelDAW.settings.unreadable-1").existsAsFile());
    EXPECT_EQ(settingsFile().loadFileAsString().toStdString(), text);
    EXPECT_TRUE(result.notices.isEmpty());
    EXPECT_EQ(logs.count("SETTINGS: 2 arquivo(s) temporario(s) de gravacoes interrompidas removido(s)"), 1)
        << logs.getLines().joinIntoString("\n");
}

// A settings folder that cannot be created (a plain file stands in its
// way): start-up goes on, logs the folder and tells the user.
TEST(SettingsStartCheck, UnwritableFolderIsReported)
{
    TempDir dir;
    ASSERT_TRUE((dir / "blocked").replaceWithText("a file, not a folder"));
    const auto folder = (dir / "blocked").getChildFile("TavrelDAW");
    ScopedEnv settings("TAVRELDAW_QA_SETTINGS_DIR", folder.getFullPathName());
    LogCapture logs;

    const auto result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    EXPECT_FALSE(bootRecoveryFlagFile().exists());
    EXPECT_EQ(logs.count("SETTINGS: pasta de configuracoes sem gravacao pasta=\"" + folder.getFullPathName() + "\""), 1)
        << logs.getLines().joinIntoString("\n");
    ASSERT_EQ(result.notices.size(), 1);
    EXPECT_EQ(result.notices[0].title, juce::String::fromUTF8("Configurações não serão salvas"));
    EXPECT_TRUE(result.notices[0].message.contains(folder.getFullPathName()));
}

// A folder named as the settings file: the folder itself takes writes, but no
// save can ever replace the folder, so the start says so as for a folder
// that takes none.
TEST(SettingsStartCheck, AFolderWhereTheSettingsFileGoesIsReported)
{
    QaFolders folders;
    ASSERT_TRUE(settingsFile().createDirectory());
    LogCapture logs;

    const auto result = SettingsStartCheck::run(false, juce::Time(2026, 2, 1, 19, 4, 5, 0, true));
    EXPECT_TRUE(settingsFile().isDirectory());
    EXPECT_EQ(logs.count("SETTINGS: uma pasta ocupa o lugar do arquivo de configuracoes arquivo=\""
                         + settingsFile().getFullPathName() + "\""),
              1)
        << logs.getLines().joinIntoString("\n");
    ASSERT_EQ(result.notices.size(), 1);
    EXPECT_EQ(result.notices[0].title, juce::String::fromUTF8("Configurações não serão salvas"));
    EXPECT_TRUE(result.notices[0].message.contains(settingsFile().getFullPathName()));
}
