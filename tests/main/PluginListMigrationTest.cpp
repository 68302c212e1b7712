/*
 * Runs the plug-in list migration on a temporary folder and checks what it leaves there. The
 * migration tests prepare a settings file and, where needed, a UTF-16 or plain crash list, then
 * hand both to PluginListMigration::run with an empty KnownPluginList and quarantine array. The
 * result shows in four places that must agree: the returned counts, the list and array, the files
 * and settings keys on disk, and the logged totals. LogCapture has to exist before run is called,
 * because the totals are read from lines logged during that call.
 */
#include "main/PluginListMigration.h"

#include "LogCapture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
struct Settings
{
    explicit Settings(const juce::File& folder)
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = "settings";
        // An absolute folderName takes the place of the user's settings directory, so the file
        // stays in the test's own folder.
        o.folderName = folder.getFullPathName();
        file = std::make_unique<juce::PropertiesFile>(o);
    }
    std::unique_ptr<juce::PropertiesFile> file;
};

// UTF-16 little-endian with a byte-order mark and CR LF, written byte by byte.
juce::MemoryBlock utf16File(const juce::String& text)
{
    juce::MemoryBlock m;
    m.append("\xff\xfe", 2);
    for (auto c : text.replace("\n", "\r\n"))
    {
        // Low byte first: 'A' becomes 41 00. Each character gives exactly one 16-bit unit with no
        // surrogate pairs, so the text must stay below U+10000. It must also use bare LF, since CR
        // LF would turn into CR CR LF.
        const char bytes[2] = { (char) (c & 0xff), (char) ((c >> 8) & 0xff) };
        m.append(bytes, 2);
    }
    return m;
}
} // namespace

TEST(PluginListMigration, FirstRunWithNothingCompletesQuietly)
{
    tavreltest::TempDir dir;
    Settings s(dir.file());
    juce::KnownPluginList list;
    juce::StringArray quarantine;
    maintest::LogCapture log;
    const auto r = PluginListMigration::run(*s.file, list, quarantine, dir.file());
    EXPECT_TRUE(r.versionStepRan);
    EXPECT_EQ(s.file->getIntValue("pluginBlacklistSemanticsVersion"), 3);
    // The fallbacks here and in the next two checks differ from the expected values, so a key that
    // was never written fails the test.
    EXPECT_FALSE(s.file->getBoolValue("pluginBlacklistMigrationPending", true));
    EXPECT_TRUE(s.file->getBoolValue("pluginBlacklistMigrationBackupsReady", false));
    EXPECT_EQ(s.file->getValue("pluginBlacklistMigrationQuarantine", "x"), "");
    EXPECT_FALSE(dir.file().getChildFile("PluginsDesativados-v1-backup.txt").exists());
    EXPECT_TRUE(log.lines.isEmpty()) << log.all();

    // A second start changes nothing and logs nothing.
    const auto r2 = PluginListMigration::run(*s.file, list, quarantine, dir.file());
    EXPECT_FALSE(r2.versionStepRan);
    EXPECT_TRUE(log.lines.isEmpty()) << log.all();
}

TEST(PluginListMigration, LegacyCrashListIsDedupedBlacklistedAndBackedUp)
{
    tavreltest::TempDir dir;
    Settings s(dir.file());
    const auto legacy = dir.file().getChildFile("PluginsComProblema.txt");
    // Five lines that must come down to two entries: the second repeats the first in another case,
    // the third is empty and the fourth holds only blanks. The first spelling is the one kept.
    const auto content = utf16File("/p/Crash.vst3\n/P/CRASH.vst3\n\n   \n/p/Other.vst3");
    legacy.replaceWithData(content.getData(), content.getSize());
    juce::MemoryBlock legacyBefore;
    legacy.loadFileAsData(legacyBefore);
    juce::KnownPluginList list;
    juce::StringArray quarantine;
    maintest::LogCapture log;
    PluginListMigration::run(*s.file, list, quarantine, dir.file());

    EXPECT_EQ(list.getBlacklistedFiles(), (juce::StringArray { "/p/Crash.vst3", "/p/Other.vst3" }));
    const auto backup = dir.file().getChildFile("PluginsComProblema-crash-backup.txt");
    ASSERT_TRUE(backup.existsAsFile());
    EXPECT_EQ(PluginListMigration::splitLines(backup.loadFileAsString()),
              (juce::StringArray { "/p/Crash.vst3", "/p/Other.vst3" }));
    // UTF-16 with BOM and CR LF.
    juce::MemoryBlock raw;
    backup.loadFileAsData(raw);
    ASSERT_GE(raw.getSize(), 4u);
    EXPECT_EQ((unsigned char) raw[0], 0xff);
    EXPECT_EQ((unsigned char) raw[1], 0xfe);
    EXPECT_TRUE(raw.toString().isEmpty() || backup.loadFileAsString().contains("\r\n"));
    // Not rewritten: the system-unit filter removed nothing.
    juce::MemoryBlock after;
    legacy.loadFileAsData(after);
    EXPECT_EQ(after, legacyBefore);

    EXPECT_TRUE(log.contains("PLUGIN_SCAN startup_dead_man_quarantined count=2 read_ok=1")) << log.all();
    EXPECT_TRUE(log.contains("PLUGIN_SCAN legacy_blacklist_pending retry=2 legacy_dead_mans=2 policy_blacklist=0 "
                             "policy_dead_mans=0 role_migrations=0"))
        << log.all();
    // The two entries still wait for a retry, so the step is not finished: pending stays set and
    // the stored version stays below 3, although the backups are already marked ready.
    EXPECT_TRUE(s.file->getBoolValue("pluginBlacklistMigrationPending"));
    EXPECT_TRUE(s.file->getBoolValue("pluginBlacklistMigrationBackupsReady"));
    EXPECT_LT(s.file->getIntValue("pluginBlacklistSemanticsVersion"), 3);
    EXPECT_TRUE(dir.file().getChildFile("PluginsDesativados-v1-backup.txt").existsAsFile());
    EXPECT_EQ(quarantine, (juce::StringArray { "/p/Crash.vst3", "/p/Other.vst3" }));
}

TEST(PluginListMigration, SystemUnitsAndRolesAreCleaned)
{
    tavreltest::TempDir dir;
    Settings s(dir.file());
    juce::KnownPluginList seed;
    juce::PluginDescription d;
    d.name = "S";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/s.vst3";
    d.category = "Synth";
    seed.addType(d);
    seed.addToBlacklist("AudioUnit:Mixers/aumx,3dem,appl");
    s.file->setValue("pluginList", seed.createXml().get());
    // Version 3 is what a completed run stores. With it set beforehand, the role and system-unit
    // cleaning below is shown to work on settings that are already current.
    s.file->setValue("pluginBlacklistSemanticsVersion", 3);
    // One system unit and one ordinary path: the first must be dropped and the file rewritten with
    // the second alone.
    dir.file().getChildFile("PluginsComProblema.txt").replaceWithText("AudioUnit:Panners/aupn,sphr,appl\n/x.vst3\n");

    juce::KnownPluginList list;
    juce::StringArray quarantine;
    maintest::LogCapture log;
    const auto r = PluginListMigration::run(*s.file, list, quarantine, dir.file());
    EXPECT_EQ(r.roleMigrations, 1);
    EXPECT_EQ(r.systemUnitsRemoved, 1);
    EXPECT_EQ(r.legacyUnitsDropped, 1);
    EXPECT_TRUE(list.getTypes()[0].isInstrument);
    EXPECT_EQ(PluginListMigration::splitLines(dir.file().getChildFile("PluginsComProblema.txt").loadFileAsString()),
              juce::StringArray { "/x.vst3" });
    // Only /x.vst3 is left to count. With version 3 stored it appears under the two policy totals,
    // while the entries of the test above, which had no stored version, appeared under retry and
    // legacy_dead_mans.
    EXPECT_TRUE(log.contains("PLUGIN_SCAN legacy_blacklist_pending retry=0 legacy_dead_mans=0 policy_blacklist=1 "
                             "policy_dead_mans=1 role_migrations=1"))
        << log.all();
    // The saved list keeps the corrected role.
    juce::KnownPluginList reread;
    reread.recreateFromXml(*s.file->getXmlValue("pluginList"));
    EXPECT_TRUE(reread.getTypes()[0].isInstrument);
}

TEST(PluginListMigration, AnyLineEndIsAccepted)
{
    // CR LF must count as one break; taken as two it would put an empty entry between "a" and "b".
    EXPECT_EQ(PluginListMigration::splitLines("a\r\nb\rc\nd"), (juce::StringArray { "a", "b", "c", "d" }));
}
