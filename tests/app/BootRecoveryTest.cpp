#include "app/BootRecovery.h"
#include "plugins/PluginFaultReasons.h"
#include "platform/AppSettings.h"
#include "LogCapture.h"
#include "QaFolders.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace
{
using tavreltest::FileSizeLimitZero;
using tavreltest::QaFolders;
using tavreltest::readValue;
using tavreltest::store;
using tavreltest::storedText;
using tavreltest::storeValue;

juce::String strikes()
{
    const auto f = bootRecoveryStrikesFile();
    return f.existsAsFile() ? f.loadFileAsString() : juce::String("-");
}

juce::Time runTime(int run)
{
    return juce::Time(2026, 2, 1, 19, 4, 5 + run, 120, true);
}

enum class End { killed, clean };

// One run of the program: the start (with what recovery must decide), what
// happens while it runs, and how it ends.
struct Run
{
    // Expected at this start.
    bool recovery;            // the flag file was found
    const char* notice;       // "" none
    bool safeMode;
    const char* strikesAfter; // "-" absent
    const char* logLine;      // a fragment of a RECOVERY line, or nullptr
    // While it runs.
    bool storesNewSetup = false; // a new device setup stored, not yet confirmed
    bool healthy = false;        // the device opened ("audioSetupHealthy" 1)
    bool confirmTick = false;    // the confirmation timer's second tick ran
    End end = End::killed;
};

struct Sequence
{
    const char* name;
    bool commandLineSafeMode;
    bool withGoodSetup;
    std::vector<Run> runs;
    // After the last start.
    const char* audioSetupAtEnd; // id of "audioSetup", "" absent
    bool chainAtEnd;
    int backupFiles;
};

class BootRecoverySequences : public ::testing::TestWithParam<Sequence>
{
};
} // namespace

TEST_P(BootRecoverySequences, KillAndRestart)
{
    const auto& seq = GetParam();
    QaFolders folders;
    tavreltest::LogCapture logs;

    store("audioSetup", "atual");
    store("chain", "cadeia");
    if (seq.withGoodSetup)
        store("audioSetupGood", "boa");

    int runIndex = 0;
    for (const auto& run : seq.runs)
    {
        SCOPED_TRACE(juce::String(seq.name) + " run " + juce::String(runIndex + 1));
        logs.clear();
        const auto outcome = BootRecovery::runAtStart(seq.commandLineSafeMode, runTime(runIndex));

        EXPECT_EQ(logs.count("RECOVERY: fechamento anterior terminou de forma anormal"), run.recovery ? 1 : 0);
        EXPECT_EQ(outcome.notice, juce::String(run.notice));
        EXPECT_EQ(outcome.safeMode, run.safeMode);
        EXPECT_EQ(strikes(), juce::String(run.strikesAfter));
        if (run.logLine != nullptr)
        {
            EXPECT_EQ(logs.count(run.logLine), 1) << logs.getLines().joinIntoString("\n");
        }
        EXPECT_EQ(logs.count("RECOVERY: iniciando em MODO SEGURO"), run.recovery && run.safeMode ? 1 : 0);

        // The flag file exists while the program runs and holds one time stamp.
        const auto flag = bootRecoveryFlagFile().loadFileAsString();
        EXPECT_TRUE(flag.startsWith("2026-03-01T19:04:")) << flag;
        EXPECT_FALSE(flag.containsAnyOf("\r\n"));

        if (run.storesNewSetup)
        {
            store("audioSetup", "nova");
            storeValue("audioSetupPending", 1);
        }
        storeValue("audioSetupHealthy", run.healthy ? juce::var(1) : juce::var(juce::String()));
        if (run.confirmTick)
            BootRecovery::confirmHealthyStart();
        if (run.end == End::clean)
        {
            BootRecovery::recordCleanShutdown();
            EXPECT_FALSE(bootRecoveryFlagFile().exists());
            EXPECT_FALSE(bootRecoveryStrikesFile().exists());
        }
        ++runIndex;
    }

    EXPECT_EQ(storedText("audioSetup"), juce::String(seq.audioSetupAtEnd));
    EXPECT_EQ(readValue("chain").isNotEmpty(), seq.chainAtEnd);
    EXPECT_EQ(settingsFolder().findChildFiles(juce::File::findFiles, false, "*.recovered-*.xml").size(), seq.backupFiles);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, BootRecoverySequences, ::testing::Values(
    // No pending setup: first strike, second strike (good copied over), third
    // strike quarantines both values and turns safe mode on.
    Sequence { "tres-quedas", false, true, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", "RECOVERY: fechamento anormal (1/2); abrindo com a configuracao salva, sem quarentena." },
        Run { true, "restaurada", false, "2", "RECOVERY: segunda queda seguida; ultima configuracao boa copiada por cima do audioSetup (sem backup do anterior); cadeia mantida" },
        Run { true, "quarentena", true, "-", "RECOVERY: quedas seguidas e nenhuma configuracao boa abriu; audioSetup/chain anteriores preservados em audioSetup.recovered-20260301-190408.xml, chain.recovered-20260301-190408.xml" },
    }, "", false, 2 },
    // Second strike without a good setup keeps the current one.
    Sequence { "segunda-sem-boa", false, false, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr },
        Run { true, "", false, "2", "RECOVERY: segunda queda seguida; sem configuracao boa salva, abrindo com a atual; cadeia mantida" },
    }, "atual", true, 0 },
    // A new setup killed before it was confirmed rolls back to the good one;
    // the strike file is left as it is.
    Sequence { "pendente-com-boa", false, true, {
        Run { false, "", false, "-", nullptr, true },
        Run { true, "restaurada", false, "-", "RECOVERY: setup de audio pendente descartado; ultima configuracao boa restaurada (backup em audioSetup.recovered-20260301-190406.xml)" },
    }, "boa", true, 1 },
    Sequence { "pendente-sem-boa", false, false, {
        Run { false, "", false, "-", nullptr, true },
        Run { true, "descartada", false, "-", "RECOVERY: abrindo com o audio padrao e a Mesa salva (modo seguro desligado)" },
    }, "", true, 1 },
    // A pending setup after one strike: rollback, strike count unchanged.
    Sequence { "pendente-apos-queda", false, true, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr, true },
        Run { true, "restaurada", false, "1", "RECOVERY: abrindo normalmente com a ultima configuracao boa (modo seguro desligado)" },
    }, "boa", true, 1 },
    // A start whose device opened clears the strikes at the second tick.
    Sequence { "saudavel-zera", false, true, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr, false, true, true },
        Run { true, "", false, "1", "RECOVERY: fechamento anormal (1/2)" },
    }, "atual", true, 0 },
    // The second tick without a healthy device keeps the strikes.
    Sequence { "nao-saudavel-mantem", false, true, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr, false, false, true },
        Run { true, "restaurada", false, "2", nullptr },
    }, "boa", true, 0 },
    // A clean quit in between starts the count again.
    Sequence { "saida-limpa", false, true, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr, false, false, false, End::clean },
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", "RECOVERY: fechamento anormal (1/2)" },
    }, "atual", true, 0 },
    // Safe mode from the command line stays on through recovery.
    Sequence { "modo-seguro-pedido", true, true, {
        Run { false, "", true, "-", nullptr },
        Run { true, "", true, "1", "RECOVERY: iniciando em MODO SEGURO" },
        Run { true, "restaurada", true, "2", nullptr },
    }, "boa", true, 0 },
    // After the quarantine the next crash is a first strike again.
    Sequence { "apos-quarentena", false, false, {
        Run { false, "", false, "-", nullptr },
        Run { true, "", false, "1", nullptr },
        Run { true, "", false, "2", nullptr },
        Run { true, "quarentena", true, "-", nullptr },
        Run { true, "", false, "1", "RECOVERY: fechamento anormal (1/2)" },
    }, "", false, 2 }
));
// clang-format on

TEST(BootRecovery, StrikeFileContentsAreReadLeniently)
{
    struct Case { const char* content; const char* after; const char* notice; };
    const Case cases[] = {
        { "7", "-", "quarentena" },   // third or later
        { "42", "-", "quarentena" },  // clamped to 9
        { "abc", "1", "" },           // no number: 0
        { "-4", "1", "" },            // negative: 0
        { " 1 ", "2", "" },           // trimmed
        { "0", "1", "" },
    };
    for (const auto& c : cases)
    {
        QaFolders folders;
        tavreltest::LogCapture logs;
        writeBootRecoveryFlag(runTime(0));
        bootRecoveryStrikesFile().replaceWithText(c.content, false, false, nullptr);
        const auto outcome = BootRecovery::runAtStart(false, runTime(1));
        EXPECT_EQ(strikes(), juce::String(c.after)) << c.content;
        EXPECT_EQ(outcome.notice, juce::String(c.notice)) << c.content;
    }
}

TEST(BootRecovery, QuarantineKeepsTheKeyUnlessTheBackupReadsBack)
{
    QaFolders folders;
    tavreltest::LogCapture logs;
    store("audioSetup", "atual");
    store("chain", "cadeia");
    const juce::String stamp = "20260201-190405";

    juce::PropertiesFile settings(settingsFileOptions());
    {
        // The disk refuses every write (file size limit 0): the value stays.
        FileSizeLimitZero full;
        EXPECT_FALSE(quarantineSettingsValue(settings, "audioSetup", stamp));
    }
    EXPECT_TRUE(settings.containsKey("audioSetup"));
    EXPECT_EQ(logs.count("valor mantido"), 1);
    EXPECT_EQ(settingsFolder().findChildFiles(juce::File::findFiles, false, "audioSetup.recovered-*").size(), 0);

    // A folder of that name is no backup: a numbered name is used.
    const auto folder = folders / ("audioSetup.recovered-" + stamp + ".xml");
    ASSERT_TRUE(folder.getChildFile("x").create());
    EXPECT_TRUE(quarantineSettingsValue(settings, "audioSetup", stamp));
    EXPECT_FALSE(settings.containsKey("audioSetup"));
    EXPECT_TRUE(folder.getChildFile("x").existsAsFile());
    EXPECT_TRUE((folders / ("audioSetup.recovered-" + stamp + "-2.xml")).existsAsFile());

    // Somebody else's file with that name is kept; a numbered copy is made.
    const auto other = folders / ("chain.recovered-" + stamp + ".xml");
    ASSERT_TRUE(other.replaceWithText("<OUTRO/>"));
    EXPECT_TRUE(quarantineSettingsValue(settings, "chain", stamp));
    EXPECT_FALSE(settings.containsKey("chain"));
    EXPECT_EQ(other.loadFileAsString(), "<OUTRO/>");
    const auto numbered = juce::parseXML(folders / ("chain.recovered-" + stamp + "-2.xml"));
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->getStringAttribute("id"), "cadeia");

    // The same content already saved under that name counts as the backup.
    store("chain", "cadeia");
    juce::PropertiesFile again(settingsFileOptions());
    EXPECT_TRUE(quarantineSettingsValue(again, "chain", stamp));
    EXPECT_FALSE(again.containsKey("chain"));

    // A value that is not XML is left alone.
    again.setValue("chain", "isto nao e xml");
    EXPECT_FALSE(quarantineSettingsValue(again, "chain", stamp));
    EXPECT_EQ(again.getValue("chain"), "isto nao e xml");
}

// An unconfirmed setup whose copy cannot be written is never replaced: it
// stays, still pending, the start opens in safe mode (default audio) and the
// outcome says so.
TEST(BootRecovery, PendingSetupIsNeverReplacedWithoutItsCopy)
{
    QaFolders folders;
    tavreltest::LogCapture logs;
    store("audioSetup", "nova");
    store("audioSetupGood", "boa");
    store("chain", "cadeia");
    storeValue("audioSetupPending", 1);
    writeBootRecoveryFlag(runTime(0));
    ASSERT_TRUE(tavreltest::blockBackupNames(folders.folder(), "audioSetup", "20260301-190406"));

    const auto outcome = BootRecovery::runAtStart(false, runTime(1));
    EXPECT_EQ(outcome.notice, "mantida");
    EXPECT_TRUE(outcome.safeMode);
    EXPECT_TRUE(outcome.backups.isEmpty());
    EXPECT_EQ(outcome.keptKeys, juce::StringArray("audioSetup"));
    EXPECT_EQ(storedText("audioSetup"), "nova");
    EXPECT_EQ(readValue("audioSetupPending"), "1");
    EXPECT_EQ(storedText("chain"), "cadeia");
    EXPECT_EQ(logs.count("RECOVERY: setup de audio pendente mantido sem alteracao"), 1) << logs.getLines().joinIntoString("\n");
    EXPECT_EQ(logs.count("ultima configuracao boa restaurada"), 0);
    EXPECT_EQ(logs.count("RECOVERY: iniciando em MODO SEGURO"), 1);
}

// The log and the outcome name the copy actually written: a numbered one when
// the plain name holds somebody else's file, none when nothing was saved.
TEST(BootRecovery, LogsTheBackupFileActuallyUsed)
{
    {
        QaFolders folders;
        tavreltest::LogCapture logs;
        store("audioSetup", "nova");
        store("audioSetupGood", "boa");
        storeValue("audioSetupPending", 1);
        writeBootRecoveryFlag(runTime(0));
        ASSERT_TRUE((folders / "audioSetup.recovered-20260301-190406.xml").replaceWithText("<OUTRO/>"));

        const auto outcome = BootRecovery::runAtStart(false, runTime(1));
        EXPECT_EQ(outcome.notice, "restaurada");
        EXPECT_EQ(logs.count("ultima configuracao boa restaurada (backup em audioSetup.recovered-20260301-190406-2.xml)"), 1)
            << logs.getLines().joinIntoString("\n");
        ASSERT_EQ(outcome.backups.size(), 1);
        EXPECT_EQ(outcome.backups[0], folders / "audioSetup.recovered-20260301-190406-2.xml");
        EXPECT_EQ(juce::parseXML(outcome.backups[0])->getStringAttribute("id"), "nova");
        EXPECT_EQ(storedText("audioSetup"), "boa");
    }
    {
        // Nothing saved under "audioSetup": no copy, and the log does not name one.
        QaFolders folders;
        tavreltest::LogCapture logs;
        storeValue("audioSetupPending", 1);
        writeBootRecoveryFlag(runTime(0));
        const auto outcome = BootRecovery::runAtStart(false, runTime(1));
        EXPECT_EQ(outcome.notice, "descartada");
        EXPECT_TRUE(outcome.backups.isEmpty());
        EXPECT_EQ(logs.count("(sem backup: nenhum setup salvo)"), 1) << logs.getLines().joinIntoString("\n");
        EXPECT_EQ(logs.count(".recovered-"), 0);
    }
    {
        // Third strike: the names written, the one that could not be written kept.
        QaFolders folders;
        tavreltest::LogCapture logs;
        store("audioSetup", "atual");
        store("chain", "cadeia");
        writeBootRecoveryFlag(runTime(0));
        writeBootRecoveryStrikes(2);
        ASSERT_TRUE((folders / "audioSetup.recovered-20260301-190406.xml").replaceWithText("<OUTRO/>"));
        ASSERT_TRUE(tavreltest::blockBackupNames(folders.folder(), "chain", "20260301-190406"));
        const auto outcome = BootRecovery::runAtStart(false, runTime(1));
        EXPECT_EQ(outcome.notice, "quarentena");
        EXPECT_EQ(logs.count("preservados em audioSetup.recovered-20260301-190406-2.xml; sem copia, mantidos nas configuracoes: chain"), 1)
            << logs.getLines().joinIntoString("\n");
        EXPECT_EQ(outcome.keptKeys, juce::StringArray("chain"));
        EXPECT_EQ(storedText("chain"), "cadeia");
        EXPECT_EQ(storedText("audioSetup"), "");
    }
}

TEST(BootRecovery, CleanShutdownPromotesAHealthySetup)
{
    QaFolders folders;
    tavreltest::LogCapture logs;
    store("audioSetup", "atual");
    store("audioSetupGood", "velha");
    storeValue("audioSetupPending", 1);

    storeValue("audioSetupHealthy", 0);
    BootRecovery::recordCleanShutdown();
    EXPECT_EQ(storedText("audioSetupGood"), "velha");

    storeValue("audioSetupHealthy", 1);
    writeBootRecoveryFlag(runTime(0));
    writeBootRecoveryStrikes(2);
    BootRecovery::recordCleanShutdown();
    EXPECT_EQ(storedText("audioSetupGood"), "atual");
    EXPECT_EQ(readValue("audioSetupPending"), "");
    EXPECT_EQ(logs.count("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"), 1);
    EXPECT_FALSE(bootRecoveryFlagFile().exists());
    EXPECT_FALSE(bootRecoveryStrikesFile().exists());
}

// A clean shutdown whose settings write fails says so: the next start reads
// the file, where the old good setup still stands.
TEST(BootRecovery, CleanShutdownWhoseWriteFailsClaimsNoGoodSetup)
{
    QaFolders folders;
    tavreltest::LogCapture logs;
    store("audioSetup", "atual");
    store("audioSetupGood", "velha");
    storeValue("audioSetupHealthy", 1);
    {
        FileSizeLimitZero full; // the disk refuses every write
        BootRecovery::recordCleanShutdown();
    }
    EXPECT_EQ(logs.count("AUDIO_GOOD:"), 0) << logs.getLines().joinIntoString("\n");
    EXPECT_EQ(logs.count("AUDIO_GOOD failed: configuracao boa nao gravada file="), 1);
    EXPECT_EQ(storedText("audioSetupGood"), "velha");
}

TEST(BootRecovery, FlagTimeStampFormat)
{
    const auto text = isoTimeWithOffset(juce::Time(2026, 2, 1, 19, 4, 5, 120, true));
    // Local time with milliseconds and a +hh:mm / -hh:mm offset.
    EXPECT_TRUE(text.startsWith("2026-03-01T19:04:05.120")) << text;
    const auto offset = text.substring(23);
    ASSERT_EQ(offset.length(), 6) << text;
    EXPECT_TRUE(offset[0] == '+' || offset[0] == '-');
    EXPECT_EQ(offset[3], ':');
    EXPECT_EQ(recoveryStamp(juce::Time(2026, 2, 1, 19, 4, 5, 0, true)), "20260301-190405");
}

TEST(AppSettings, QaFoldersAcceptOnlyAbsolutePaths)
{
    struct Case { const char* value; bool used; };
    const Case cases[] = {
        { "/tmp/tavrel-qa", true },
        { "   /tmp/tavrel-qa  ", true }, // trimmed
        { "relativo/pasta", false },
        { "", false },
        { "   ", false },
        { "C:\\Users\\x", false }, // a Windows drive path is no folder here
    };
    for (const auto& c : cases)
    {
        ::setenv("TAVRELDAW_QA_SETTINGS_DIR", c.value, 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", c.value, 1);
        EXPECT_EQ(settingsFolder() == juce::File("/tmp/tavrel-qa"), c.used) << c.value;
        EXPECT_EQ(getAppDataFolder() == juce::File("/tmp/tavrel-qa"), c.used) << c.value;
        EXPECT_EQ(juce::File(settingsFileOptions().getDefaultFile()).getParentDirectory() == juce::File("/tmp/tavrel-qa"), c.used);
    }
    ::unsetenv("TAVRELDAW_QA_SETTINGS_DIR");
    ::unsetenv("TAVRELDAW_QA_DATA_DIR");
    EXPECT_EQ(settingsFileOptions().getDefaultFile().getFileName(), "TavrelDAW.settings");
    EXPECT_TRUE(isAbsoluteSettingsPath("/home/x"));
    EXPECT_FALSE(isAbsoluteSettingsPath("home/x"));
}

// A run a plug-in ended (its note beside the flag) is that plug-in's doing:
// the next start names it, quarantines it (blacklisted, out of the known
// list, with its reason), keeps the audio setup, the chain and the strike
// count as they were, opens normally, and removes the note. Three such ends
// in a row never lead to safe mode. A note without the flag (a clean end
// after it) is only removed.
TEST(BootRecovery, PluginEndIsNamedQuarantinedAndCountsNoStrike)
{
    QaFolders folders;
    tavreltest::LogCapture logs;
    store("audioSetup", "atual");
    store("chain", "cadeia");
    storeValue("audioSetupPending", 1);
    {
        juce::KnownPluginList known;
        juce::PluginDescription d;
        d.name = "TavrelTest Crash Editor";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/p/TavrelTestCrashEditor.vst3";
        d.uniqueId = 7;
        known.addType(d);
        juce::PropertiesFile settings(settingsFileOptions());
        settings.setValue("pluginList", known.createXml().get());
    }
    writeBootRecoveryStrikes(1);

    tavrelplatform::PluginFaultRecord::Fault fault;
    fault.call = tavrelplatform::PluginCall::editorOpen;
    fault.signal = 11;
    fault.name = "TavrelTest Crash Editor";
    fault.fileOrIdentifier = "/p/TavrelTestCrashEditor.vst3";
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        ASSERT_TRUE(writeBootRecoveryFlag(runTime(run)));
        ASSERT_TRUE(bootRecoveryPluginFaultFile().replaceWithText(tavrelplatform::PluginFaultRecord::format(fault)));
        const auto outcome = BootRecovery::runAtStart(false, runTime(run + 1));
        ASSERT_TRUE(outcome.pluginFault.has_value());
        EXPECT_EQ(outcome.pluginFault->name, "TavrelTest Crash Editor");
        EXPECT_FALSE(outcome.safeMode);
        EXPECT_TRUE(outcome.notice.isEmpty());
        EXPECT_TRUE(outcome.backups.isEmpty());
        EXPECT_EQ(strikes(), "1");
        EXPECT_FALSE(bootRecoveryPluginFaultFile().exists());
        EXPECT_TRUE(bootRecoveryFlagFile().existsAsFile());
    }
    EXPECT_EQ(storedText("audioSetup"), "atual");
    EXPECT_EQ(storedText("chain"), "cadeia");
    EXPECT_EQ(readValue("audioSetupPending"), "1");
    EXPECT_EQ(logs.count("RECOVERY: o plugin \"TavrelTest Crash Editor\" fechou o programa call=editor"), 3);
    EXPECT_EQ(logs.count("MODO SEGURO"), 0);

    juce::PropertiesFile settings(settingsFileOptions());
    juce::KnownPluginList known;
    known.recreateFromXml(*settings.getXmlValue("pluginList"));
    EXPECT_EQ(known.getNumTypes(), 0);
    EXPECT_TRUE(known.getBlacklistedFiles().contains("/p/TavrelTestCrashEditor.vst3"));
    EXPECT_EQ(pluginfaults::reasonFor(settings, "/p/TavrelTestCrashEditor.vst3"),
              juce::String::fromUTF8("Fechou o TavrelDAW ao abrir a janela dele"));

    // A clean end removes a note; a start that finds one without the flag drops it.
    ASSERT_TRUE(bootRecoveryPluginFaultFile().replaceWithText(tavrelplatform::PluginFaultRecord::format(fault)));
    BootRecovery::recordCleanShutdown();
    EXPECT_FALSE(bootRecoveryPluginFaultFile().exists());
    ASSERT_TRUE(bootRecoveryPluginFaultFile().replaceWithText(tavrelplatform::PluginFaultRecord::format(fault)));
    const auto clean = BootRecovery::runAtStart(false, runTime(9));
    EXPECT_FALSE(clean.pluginFault.has_value());
    EXPECT_FALSE(bootRecoveryPluginFaultFile().exists());

    // A note that does not read as one is the program's own end as ever.
    storeValue("audioSetupPending", "");
    ASSERT_TRUE(bootRecoveryPluginFaultFile().replaceWithText("lixo"));
    const auto garbled = BootRecovery::runAtStart(false, runTime(10));
    EXPECT_FALSE(garbled.pluginFault.has_value());
    EXPECT_EQ(strikes(), "1");
}
