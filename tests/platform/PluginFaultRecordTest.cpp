#include "platform/CrashHandler.h"
#include "platform/PluginFaultRecord.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

// The note a plug-in that ended the program leaves for the next start:
// written from the crash handler of a real crashing process, read back
// strictly.
using tavrelplatform::PluginCall;
using tavrelplatform::PluginFaultRecord;

namespace
{
int runCrashChild(const juce::StringArray& arguments)
{
    std::vector<std::string> argv { TAVREL_CRASH_CHILD };
    for (const auto& a : arguments)
        argv.push_back(a.toStdString());
    auto child = tavreltest::spawnPiped(argv);
    return child.pid > 0 ? tavreltest::reapPiped(child) : -1;
}
} // namespace

// A crash inside a plug-in's module (here a module of the test's own) while
// its editor opens leaves a note naming the plug-in and the call; the
// process still dies by its signal, and its stack still reaches the log.
TEST(PluginFaultRecord, CrashInAPluginModuleIsNotedWithItsCall)
{
    tavreltest::TempDir dir;
    const auto log = dir / "TavrelDAW.log";
    const auto note = dir / "boot-recovery.plugin-fault";
    const auto status = runCrashChild({ log.getFullPathName(), "module", TAVREL_CRASH_MODULE, note.getFullPathName() });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto fault = PluginFaultRecord::read(note);
    ASSERT_TRUE(fault.has_value()) << note.loadFileAsString();
    EXPECT_FALSE(fault->hang);
    EXPECT_EQ(fault->call, PluginCall::editorOpen);
    EXPECT_EQ(fault->signal, SIGSEGV);
    EXPECT_EQ(fault->name, "Modulo de Teste");
    EXPECT_EQ(fault->fileOrIdentifier, juce::String(TAVREL_CRASH_MODULE));
    EXPECT_TRUE(log.loadFileAsString().contains("CRASH: excecao nao tratada; pilha:"));
}

// A crash while a plug-in's instance is made (its factory, initialise or
// first state synchronisation), before the program knows the instance or the
// module's addresses: the creation's own scope names the plug-in and the call.
TEST(PluginFaultRecord, CrashWhileAnInstanceIsMadeIsNotedWithTheCreation)
{
    tavreltest::TempDir dir;
    const auto note = dir / "boot-recovery.plugin-fault";
    const auto status =
        runCrashChild({ (dir / "c.log").getFullPathName(), "create", TAVREL_CRASH_MODULE, note.getFullPathName() });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto fault = PluginFaultRecord::read(note);
    ASSERT_TRUE(fault.has_value()) << note.loadFileAsString();
    EXPECT_FALSE(fault->hang);
    EXPECT_EQ(fault->call, PluginCall::create);
    EXPECT_EQ(fault->name, "Modulo de Teste");
    EXPECT_EQ(fault->fileOrIdentifier, juce::String(TAVREL_CRASH_MODULE));
}

// A crash in the program's own code, even during a call into a plug-in,
// is the program's: no note, and an older one (a hang noted earlier in the
// run) is removed so the next start counts this end.
TEST(PluginFaultRecord, CrashOutsidePluginModulesRemovesTheNote)
{
    tavreltest::TempDir dir;
    const auto note = dir / "boot-recovery.plugin-fault";
    PluginFaultRecord::Fault older;
    older.hang = true;
    older.name = "Antigo";
    older.fileOrIdentifier = "/x/Antigo.vst3";
    ASSERT_TRUE(note.replaceWithText(PluginFaultRecord::format(older)));
    const auto status =
        runCrashChild({ (dir / "l.log").getFullPathName(), "host", TAVREL_CRASH_MODULE, note.getFullPathName() });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(note.exists());
}

TEST(PluginFaultRecord, FormatAndParseAgree)
{
    for (const auto call : { PluginCall::none, PluginCall::process, PluginCall::editorOpen, PluginCall::stateRestore,
                             PluginCall::parameterChange, PluginCall::create })
        for (const bool hang : { false, true })
        {
            PluginFaultRecord::Fault f;
            f.hang = hang;
            f.call = call;
            f.signal = hang ? 0 : 11;
            f.name = juce::String::fromUTF8("Órgão \"B3\"\nlinha");
            f.fileOrIdentifier = "/usr/lib/vst3/Órgão.vst3";
            const auto text = PluginFaultRecord::format(f);
            const auto back = PluginFaultRecord::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
            ASSERT_TRUE(back.has_value()) << text;
            EXPECT_EQ(back->hang, hang);
            EXPECT_EQ(back->call, call);
            EXPECT_EQ(back->signal, f.signal);
            EXPECT_EQ(back->name, juce::String::fromUTF8("Órgão \"B3\" linha")); // one line
            EXPECT_EQ(back->fileOrIdentifier, f.fileOrIdentifier);
        }
}

struct BadNote
{
    const char* what;
    std::string bytes;
};

class PluginFaultRecordRefuses : public ::testing::TestWithParam<BadNote>
{};

// What is not a whole note of ours reads as no note at all.
TEST_P(PluginFaultRecordRefuses, Table)
{
    const auto& bytes = GetParam().bytes;
    EXPECT_FALSE(PluginFaultRecord::parse(bytes.data(), bytes.size()).has_value()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Notes, PluginFaultRecordRefuses,
    ::testing::Values(BadNote { "empty", "" }, BadNote { "no header", "kind=crash\nid=/a\nend\n" },
                      BadNote { "other version", "TAVREL_PLUGIN_FAULT 2\nkind=crash\nid=/a\nend\n" },
                      BadNote { "cut before end", "TAVREL_PLUGIN_FAULT 1\nkind=crash\nid=/a\n" },
                      BadNote { "unknown kind", "TAVREL_PLUGIN_FAULT 1\nkind=sleep\nid=/a\nend\n" },
                      BadNote { "no kind", "TAVREL_PLUGIN_FAULT 1\nid=/a\nend\n" },
                      BadNote { "no id", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nname=x\nend\n" },
                      BadNote { "line without =", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/a\nlixo\nend\n" },
                      BadNote { "text after end", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/a\nend\nmais\n" },
                      BadNote { "invalid UTF-8", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/\xff\xfe\nend\n" },
                      // Sequences the framework's own check lets through: a
                      // surrogate half and an overlong slash.
                      BadNote { "surrogate", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/a\xed\xa0\x80\nend\n" },
                      BadNote { "overlong", "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/a\xc0\xaf\nend\n" },
                      BadNote { "zero byte", std::string("TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/a\0b\nend\n", 40) },
                      BadNote { "too long",
                                "TAVREL_PLUGIN_FAULT 1\nkind=hang\nid=/" + std::string(9000, 'a') + "\nend\n" }),
    [](const auto& info) {
        juce::String n(info.param.what);
        return n.replaceCharacters(" -=", "___").retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString();
    });

// A file larger than the cap is not read at all.
TEST(PluginFaultRecord, FileOverTheCapIsNotRead)
{
    tavreltest::TempDir dir;
    const auto note = dir / "n";
    PluginFaultRecord::Fault f;
    f.fileOrIdentifier = "/a.vst3";
    ASSERT_TRUE(note.replaceWithText(PluginFaultRecord::format(f) + juce::String::repeatedString("\n", 9000)));
    EXPECT_FALSE(PluginFaultRecord::read(note).has_value());
    EXPECT_FALSE(PluginFaultRecord::read(dir / "missing").has_value());
}
