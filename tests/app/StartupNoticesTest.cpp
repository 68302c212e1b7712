#include "app/BootRecovery.h"
#include "app/StartupNotices.h"
#include "platform/AppSettings.h"
#include "LogCapture.h"
#include "QaFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace
{
using namespace tavreltest;

juce::Time at(int second)
{
    return juce::Time(2026, 2, 1, 19, 4, second, 0, true);
}

// Every line of the message that is a path names something on disk.
void expectEveryPathExists(const juce::String& message)
{
    juce::StringArray lines;
    lines.addLines(message);
    for (const auto& line : lines)
    {
        if (line.startsWithChar('/'))
        {
            EXPECT_TRUE(juce::File(line).exists()) << line;
        }
    }
}

struct NoticeCase
{
    const char* name;
    // Prepares the settings folder; recovery then runs once.
    std::function<void(const QaFolders&)> prepare;
    const char* title;
    std::vector<const char*> says;       // fragments the message holds
    int pathLines;                       // lines that name a file or folder
    const char* next;                    // the sentence that sends the user to the audio page
};

// Test names then carry the case's name instead of the record's raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class RecoveryNotices : public ::testing::TestWithParam<NoticeCase>
{
};

int countOf(const juce::String& text, const juce::String& fragment)
{
    int n = 0;
    for (int at = text.indexOf(fragment); at >= 0; at = text.indexOf(at + fragment.length(), fragment))
        ++n;
    return n;
}

void pendingSetup(bool withGood)
{
    store("audioSetup", "nova");
    if (withGood)
        store("audioSetupGood", "boa");
    storeValue("audioSetupPending", 1);
    writeBootRecoveryFlag(at(0));
}

void strikesBefore(int count)
{
    store("audioSetup", "atual");
    store("audioSetupGood", "boa");
    store("chain", "cadeia");
    writeBootRecoveryFlag(at(0));
    writeBootRecoveryStrikes(count);
}
} // namespace

// Each recovery outcome's notice tells what happened, names only files and
// folders that exist, and sends the user to the audio page to try the driver
// again or choose another.
TEST_P(RecoveryNotices, SayWhatHappenedAndPointToTheAudioPage)
{
    const auto& c = GetParam();
    QaFolders folders;
    LogCapture logs;
    c.prepare(folders);
    const auto outcome = BootRecovery::runAtStart(false, at(6));
    const auto notice = recoveryNotice(outcome, settingsFolder());

    EXPECT_EQ(notice.title, juce::String::fromUTF8(c.title));
    for (const auto* fragment : c.says)
        EXPECT_TRUE(notice.message.contains(juce::String::fromUTF8(fragment))) << fragment << "\n" << notice.message;
    // One pointer to the audio page, right after what happened (before any list
    // of copies).
    const auto next = juce::String::fromUTF8(c.next);
    EXPECT_EQ(countOf(notice.message, juce::String::fromUTF8("Configurações de áudio")), 1) << notice.message;
    EXPECT_TRUE(notice.message.contains(next)) << notice.message;
    const int firstPath = notice.message.indexOf("\n/");
    if (c.pathLines > 0)
    {
        EXPECT_LT(notice.message.indexOf(next), firstPath) << notice.message;
    }

    expectEveryPathExists(notice.message);
    juce::StringArray lines;
    lines.addLines(notice.message);
    int paths = 0;
    for (const auto& line : lines)
        paths += line.startsWithChar('/') ? 1 : 0;
    EXPECT_EQ(paths, c.pathLines) << notice.message;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Outcomes, RecoveryNotices, ::testing::Values(
    NoticeCase { "PendingWithGood", [](const QaFolders&) { pendingSetup(true); },
                 "Abrimos com o seu áudio anterior",
                 { "O driver escolhido na última vez travou a abertura, então voltamos para a configuração que funcionava antes." }, 0,
                 "Se quiser tentar de novo, abra Configurações de áudio." },
    NoticeCase { "PendingWithoutGood", [](const QaFolders&) { pendingSetup(false); },
                 "Abrimos com o áudio padrão",
                 { "O driver escolhido na última vez travou a abertura e não tinha uma configuração anterior salva." }, 0,
                 "Escolha o driver em Configurações de áudio." },
    NoticeCase { "PendingNothingSaved", [](const QaFolders&) { storeValue("audioSetupPending", 1); writeBootRecoveryFlag(at(0)); },
                 "Abrimos com o áudio padrão", { "não tinha uma configuração anterior salva" }, 0,
                 "Escolha o driver em Configurações de áudio." },
    NoticeCase { "PendingCopyFailed", [](const QaFolders& f) {
                     pendingSetup(true);
                     blockBackupNames(f.folder(), "audioSetup", "20260301-190406");
                 },
                 "Abrimos em modo seguro", { "Não foi possível guardar uma cópia", "modo seguro" }, 1,
                 "Reescolha o driver em Configurações de áudio." },
    // The second crash in a row puts back the last good audio setup; the chain
    // may already be a quarantined copy from an earlier run, so the box makes
    // no claim about it.
    NoticeCase { "SecondCrash", [](const QaFolders&) { strikesBefore(1); },
                 "Abrimos com o seu áudio anterior",
                 { "voltamos para a configuração que funcionava antes." }, 0,
                 "Se quiser tentar de novo, abra Configurações de áudio." },
    NoticeCase { "ThirdCrash", [](const QaFolders&) { strikesBefore(2); },
                 "Abrimos em modo seguro",
                 { "A última abertura terminou de forma anormal, então o setup de áudio e a cadeia de plugins foram preservados em arquivos *.recovered-* e não foram restaurados." }, 0,
                 "Reescolha o driver em Configurações de áudio." },
    NoticeCase { "ThirdCrashChainNotCopied", [](const QaFolders& f) {
                     strikesBefore(2);
                     blockBackupNames(f.folder(), "chain", "20260301-190406");
                 },
                 "Abrimos em modo seguro",
                 { "preservados em arquivos *.recovered-*", "cópia da cadeia de plugins, que continua nas configurações" }, 0,
                 "Reescolha o driver em Configurações de áudio." }),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecoveryNotices, NothingToTellWithoutRecovery)
{
    QaFolders folders;
    LogCapture logs;
    const auto outcome = BootRecovery::runAtStart(false, at(6));
    EXPECT_TRUE(recoveryNotice(outcome, settingsFolder()).title.isEmpty());

    // A first strike is logged but not shown.
    const auto second = BootRecovery::runAtStart(false, at(7));
    EXPECT_TRUE(second.notice.isEmpty());
    EXPECT_TRUE(recoveryNotice(second, settingsFolder()).title.isEmpty());
}

TEST(SettingsNotices, NameTheCopyAndTheFolder)
{
    QaFolders folders;
    const auto copy = folders / "TavrelDAW.settings.unreadable-1";
    ASSERT_TRUE(copy.replaceWithText("x"));
    const auto damaged = unreadableSettingsNotice(copy);
    EXPECT_EQ(damaged.title, juce::String::fromUTF8("Configurações danificadas"));
    EXPECT_TRUE(damaged.message.contains(copy.getFullPathName()));
    expectEveryPathExists(damaged.message);
    EXPECT_TRUE(unreadableSettingsNotice({}).message.contains(juce::String::fromUTF8("Não foi possível guardar uma cópia")));

    const auto unwritable = unwritableSettingsNotice(folders.folder());
    EXPECT_EQ(unwritable.title, juce::String::fromUTF8("Configurações não serão salvas"));
    EXPECT_TRUE(unwritable.message.contains(folders.folder().getFullPathName()));
}

// The plug-in that ended the previous run is named with what it was doing,
// and the player learns it was quarantined and where to find it.
TEST(RecoveryNotices, PluginEndNamesThePluginAndWhatItDid)
{
    struct Case
    {
        bool hang;
        tavrelplatform::PluginCall call;
        const char* title;
        const char* doing;
    };
    const Case cases[] = {
        { false, tavrelplatform::PluginCall::editorOpen, "Um plugin fechou o TavrelDAW",
          "fechou o TavrelDAW ao abrir a janela dele" },
        { false, tavrelplatform::PluginCall::process, "Um plugin fechou o TavrelDAW",
          "fechou o TavrelDAW enquanto processava o som" },
        { false, tavrelplatform::PluginCall::stateRestore, "Um plugin fechou o TavrelDAW",
          "fechou o TavrelDAW ao restaurar o estado salvo dele" },
        { false, tavrelplatform::PluginCall::none, "Um plugin fechou o TavrelDAW", "fechou o TavrelDAW durante o uso" },
        { true, tavrelplatform::PluginCall::process, "Um plugin travou o áudio",
          "travou o áudio enquanto processava o som" },
    };
    for (const auto& c : cases)
    {
        BootRecovery::Outcome outcome;
        tavrelplatform::PluginFaultRecord::Fault f;
        f.hang = c.hang;
        f.call = c.call;
        f.name = "TavrelTest Hang Process";
        f.fileOrIdentifier = "/p/TavrelTestHangProcess.vst3";
        outcome.pluginFault = f;
        const auto notice = recoveryNotice(outcome, juce::File("/tmp"));
        EXPECT_EQ(notice.title, juce::String::fromUTF8(c.title));
        EXPECT_TRUE(notice.message.startsWith(juce::String::fromUTF8("O plugin \"TavrelTest Hang Process\" ")
                                              + juce::String::fromUTF8(c.doing)))
            << notice.message;
        EXPECT_TRUE(notice.message.contains(juce::String::fromUTF8("colocado em quarentena"))) << notice.message;
        EXPECT_TRUE(notice.message.contains("\"Com erro\"")) << notice.message;
        EXPECT_TRUE(notice.message.contains("o resto da cadeia foi restaurado")) << notice.message;
    }
    // Without a name the bundle's name stands in.
    BootRecovery::Outcome unnamed;
    tavrelplatform::PluginFaultRecord::Fault f;
    f.fileOrIdentifier = "/p/Sem Nome.vst3";
    unnamed.pluginFault = f;
    EXPECT_TRUE(recoveryNotice(unnamed, {}).message.startsWith("O plugin \"Sem Nome\""));
}
