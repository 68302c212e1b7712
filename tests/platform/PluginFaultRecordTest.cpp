#include "platform/CrashHandler.h"
#include "platform/PluginFaultRecord.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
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
    // Made like any file of the user's (rw-r--r-- under the umask), so the
    // next start, run by the same user, reads it.
    struct stat st {};
    ASSERT_EQ(::stat(note.getFullPathName().toRawUTF8(), &st), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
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

// The note's file is kept in a fixed buffer for the crash handler: a shorter
// path armed after a longer one is the whole path, an empty file disarms, and
// a hang is then noted nowhere (and says so).
TEST(PluginFaultRecord, ArmingNamesTheLastFileWholeAndAnEmptyFileDisarms)
{
    tavreltest::TempDir dir;
    PluginFaultRecord::arm(dir / "um-nome-bem-mais-comprido.plugin-fault");
    PluginFaultRecord::arm(dir / "b");
    EXPECT_EQ(PluginFaultRecord::armedFile(), dir / "b");
    EXPECT_TRUE(PluginFaultRecord::writeHang("Lento", "/x/Lento.vst3", PluginCall::process));
    const auto hang = PluginFaultRecord::read(dir / "b");
    ASSERT_TRUE(hang.has_value());
    EXPECT_TRUE(hang->hang);
    EXPECT_EQ(hang->fileOrIdentifier, "/x/Lento.vst3");

    PluginFaultRecord::arm(juce::File());
    EXPECT_EQ(PluginFaultRecord::armedFile(), juce::File());
    EXPECT_FALSE(PluginFaultRecord::writeHang("Lento", "/x/Lento.vst3", PluginCall::process));
    EXPECT_FALSE((dir / "um-nome-bem-mais-comprido.plugin-fault").exists());
}

// Called as the crash handler calls it, for an address in the program's own
// code with no plug-in call under way: no note, the old one removed, and the
// handler told so.
TEST(PluginFaultRecord, ACrashInTheProgramsOwnCodeAnswersThatNothingWasNoted)
{
    tavreltest::TempDir dir;
    const auto note = dir / "boot-recovery.plugin-fault";
    ASSERT_TRUE(note.replaceWithText("antiga"));
    PluginFaultRecord::arm(note);
    const void* ownCode = reinterpret_cast<const void*>(&PluginFaultRecord::format);
    EXPECT_FALSE(PluginFaultRecord::noteCrashFromSignal(SIGSEGV, ownCode, nullptr, 0));
    EXPECT_FALSE(note.exists());
    PluginFaultRecord::arm(juce::File());
}

// A note exactly at the cap is read; the signal is kept within 0..128.
TEST(PluginFaultRecord, ANoteAtTheCapIsReadAndTheSignalIsKeptInRange)
{
    const std::string head = "TAVREL_PLUGIN_FAULT 1\nkind=crash\nsignal=999\nid=/", tail = "\nend\n";
    const std::string atCap = head + std::string(PluginFaultRecord::maxBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(atCap.size(), PluginFaultRecord::maxBytes);
    const auto fault = PluginFaultRecord::parse(atCap.data(), atCap.size());
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->signal, 128);
    const std::string negative = "TAVREL_PLUGIN_FAULT 1\nkind=crash\nsignal=-5\nid=/a\nend\n";
    const auto low = PluginFaultRecord::parse(negative.data(), negative.size());
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->signal, 0);
}
