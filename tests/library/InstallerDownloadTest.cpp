// The installer download: size and digest checks that leave nothing behind
// when they fail, our own file name in a private folder, redirects checked
// again, cancel, the signature judgement on this platform, and the start of a
// real child process with the installer's arguments.
#include "library/services/InstallerDownload.h"

#include "ServiceSandbox.h"
#include "library/services/HttpsJson.h"
#include "platform/UpdateInstaller.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace TavrelDAWDesktopUpdate;
using tavreltest::LocalHttpsService;

namespace
{
// Drives the installer download from a local HTTPS service into a sandboxed temporary folder, then
// judges and starts installer files. A test serves a body from this pattern, lets policyFor derive
// the matching size and digest, and spoils one thing when it wants a failure. Bytes depend on the
// position and on the 256-byte block: index 0 gives 0 and index 256 gives 1, so neighbouring
// blocks differ and a misplaced one changes the digest. The service and sandbox must outlive each
// download, since both address and target folder come from them.
juce::MemoryBlock installerBytes(size_t size)
{
    juce::MemoryBlock b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = (char) ((i * 31) ^ (i >> 8));
    return b;
}

// Lower-case hex, the form in which the policies built here carry the digest.
juce::String shaOf(const juce::MemoryBlock& b)
{
    return juce::SHA256(b.getData(), b.getSize()).toHexString().toLowerCase();
}

// A negative announced size means the body's real size; zero or more replaces it, which lets a
// case announce 99999 for 100000 bytes. The digest is still that of the real body, so size and
// digest can be made wrong separately.
DesktopUpdatePolicy policyFor(const juce::String& url, const juce::MemoryBlock& body, juce::int64 announced = -1)
{
    DesktopUpdatePolicy p;
    p.valid = true;
    p.latestVersionName = "1.6.70";
    p.installerUrl = url;
    p.installerSha256 = shaOf(body);
    p.installerBytes = announced >= 0 ? announced : (juce::int64) body.getSize();
    return p;
}

// lstat looks at a link itself, not at its target. A missing file gives -1, whose bits are all
// set, so the "& 0111 equals 0" checks below also fail when there is no file.
int modeOf(const juce::File& f)
{
    // The struct keyword is needed because stat is also the name of a function.
    struct ::stat st
    {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
}
} // namespace

TEST(InstallerDownload, GoodDownloadStaysPlainDataInAPrivateFolder)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(300000);
    s.service.serve("/downloads/TavrelDAW-Setup-1.6.70.exe", body);
    // Made by someone else first, open to everybody: it is closed again.
    const auto folder = tavrelplatform::installerDownloadFolder();
    ASSERT_TRUE(folder.createDirectory());
    ::chmod(folder.getFullPathName().toRawUTF8(), 0777);

    juce::File file;
    juce::String error;
    std::vector<double> fractions;
    ASSERT_TRUE(downloadInstaller(policyFor(s.service.url("/downloads/TavrelDAW-Setup-1.6.70.exe"), body), file, error,
                                  [&](double f) { fractions.push_back(f); }, {}))
        << error;
    // Folder and file name are fixed by the platform code; the name in the address plays no part.
    EXPECT_EQ(file, s.root.getChildFile("tmp/TavrelDAWUpdate").getChildFile(tavrelplatform::installerFileName()));
    juce::MemoryBlock written;
    file.loadFileAsData(written);
    EXPECT_EQ(written, body);
    // The folder was opened to 0777 above, so 0700 shows that the download tightens an existing
    // folder and not just one it creates.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(file) & 0111, 0); // not runnable until it is started
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // Progress may repeat a value but must not go back, and the last call reports exactly 1.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

// The last segment of the address is never the file name: ".." would climb
// out of the folder.
TEST(InstallerDownload, FileNameIsOurOwn)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(1000);
    // The address /dl/.. reduces to / once its dot segments are resolved, so the body must be
    // served there for the first round.
    s.service.serve("/", body);
    // Here the slashes are escaped, so the segment stays whole and would climb two folders if it
    // were decoded into a file name.
    s.service.serve("/dl/..%2F..%2Fevil", body);
    juce::File file;
    juce::String error;
    for (const auto& path : { juce::String("/dl/.."), juce::String("/dl/..%2F..%2Fevil") })
    {
        ASSERT_TRUE(downloadInstaller(policyFor(s.service.url(path), body), file, error, {}, {})) << path << error;
        EXPECT_EQ(file.getParentDirectory(), tavrelplatform::installerDownloadFolder()) << path;
        EXPECT_EQ(file.getFileName(), tavrelplatform::installerFileName()) << path;
    }
    // The search is not recursive: the single entry is the download folder, and a file that had
    // climbed out would add a second one.
    EXPECT_EQ(s.root.getChildFile("tmp").findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);
}

namespace
{
// One download that must fail, with the exact text it must report. wrongDigest swaps the policy's
// digest for that of another body and leaves the size right, so the transfer completes and only
// the digest check is left to refuse it.
struct FailureCase
{
    const char* name;
    juce::String path;     // served path
    juce::var options;     // route options
    juce::int64 announced; // -1: the body's size
    bool wrongDigest;
    juce::String error;
};
} // namespace

TEST(InstallerDownload, FailedChecksLeaveNothingBehind)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(100000);
    s.service.serve("/setup.exe", body);
    // The whole body is sent with status 404, so its size matches; the expected text shows that
    // this case ends at the digest check.
    s.service.serve("/error-page", body, LocalHttpsService::options({ "status", 404 }));
    // Same server and port under another host text. The file could be fetched there, so only the
    // host rule stops it.
    s.service.route("/elsewhere", LocalHttpsService::options(
                                      { "status", 302, "location",
                                        "https://127.0.0.1:" + juce::String(s.service.port()) + "/setup.exe" }));
    // hop1 leads to hop2, hop2 to hop3, and hop3 to the real file. The answer of hop3 is the third
    // redirect, so the chain ends one step before a download that would succeed.
    s.service.route("/hop1", LocalHttpsService::options({ "status", 302, "location", s.service.url("/hop2") }));
    s.service.route("/hop2", LocalHttpsService::options({ "status", 302, "location", s.service.url("/hop3") }));
    s.service.route("/hop3", LocalHttpsService::options({ "status", 302, "location", s.service.url("/setup.exe") }));
    const FailureCase cases[] = {
        { "one byte more than announced", "/setup.exe", {}, 99999, false, "Instalador maior do que o anunciado" },
        { "fewer bytes than announced",
          "/setup.exe",
          {},
          100001,
          false,
          "Instalador incompleto: 100000 de 100001 bytes" },
        { "an error page of the right size", "/error-page", {}, -1, true, "SHA-256 do instalador nao confere" },
        { "another digest", "/setup.exe", {}, -1, true, "SHA-256 do instalador nao confere" },
        { "a redirect to another host is not followed",
          "/elsewhere",
          {},
          -1,
          false,
          "URL do instalador recusada: o servidor redirecionou para um endereco nao permitido" },
        { "a third redirect is not followed", "/hop1", {}, -1, false,
          "URL do instalador recusada: redirecionamentos demais" },
    };
    for (const auto& c : cases)
    {
        auto policy = policyFor(s.service.url(c.path), body, c.announced);
        // The pattern one byte longer has a different digest, while the announced size stays that
        // of the served body.
        if (c.wrongDigest)
            policy.installerSha256 = shaOf(installerBytes(100000 + 1));
        // Fresh for each case, so no path or text from the case before can satisfy the checks.
        juce::File file;
        juce::String error;
        EXPECT_FALSE(downloadInstaller(policy, file, error, {}, {})) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(file.exists()) << c.name;
        // Looks at the whole folder, so a partial file left under another name is caught as well.
        EXPECT_TRUE(tavrelplatform::installerDownloadFolder().findChildFiles(juce::File::findFiles, false).isEmpty())
            << c.name;
    }

    juce::File file;
    juce::String error;
    auto noInstaller = policyFor(s.service.url("/setup.exe"), body);
    // Size zero stands for a policy that offers no installer; the address and digest are still
    // valid, so the size alone decides.
    noInstaller.installerBytes = 0;
    EXPECT_FALSE(downloadInstaller(noInstaller, file, error, {}, {}));
    EXPECT_EQ(error, "Politica sem instalador para esta plataforma");
    EXPECT_FALSE(downloadInstaller(policyFor("https://elsewhere.example/setup.exe", body), file, error, {}, {}));
    EXPECT_EQ(error, "URL do instalador recusada");
    tavreltest::ClosedPort refusing;
    ASSERT_GT(refusing.port(), 0);
    // Makes the closed port the permitted host. Without this the address would be refused by the
    // host rule and the connection failure would not be reached.
    tavreltest::ScopedEnv closed("TAVRELDAW_QA_UPDATE_HOST", refusing.authority());
    EXPECT_FALSE(
        downloadInstaller(policyFor("https://" + refusing.authority() + "/setup.exe", body), file, error, {}, {}));
    EXPECT_EQ(error, "Nao foi possivel baixar o instalador");
}

// A link in place of the folder is refused, not followed.
TEST(InstallerDownload, FolderThatIsALinkIsRefused)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(1000);
    s.service.serve("/setup.exe", body);
    const auto elsewhere = s.root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    // The link takes the place of the download folder, so the folder must not have been created
    // before this. Its target exists, so writing through it would work if links were followed.
    ASSERT_TRUE(elsewhere.createSymbolicLink(tavrelplatform::installerDownloadFolder(), false));
    juce::File file;
    juce::String error;
    EXPECT_FALSE(downloadInstaller(policyFor(s.service.url("/setup.exe"), body), file, error, {}, {}));
    EXPECT_EQ(error, "Sem permissao para gravar o instalador temporario");
    EXPECT_TRUE(elsewhere.findChildFiles(juce::File::findFiles, false).isEmpty());
}

// A cancel while the server trickles the file: the copy stops, the partial
// file goes; a cancel through the open connection returns at once.
TEST(InstallerDownload, CancelDeletesThePartialFile)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(200000);
    // 200000 bytes in chunks of 20000 are 10 chunks, 300 ms apart: long enough for a cancel to
    // land in the middle.
    s.service.serve("/slow.exe", body, LocalHttpsService::options({ "chunk", 20000, "chunk_delay_ms", 300 }));
    const auto policy = policyFor(s.service.url("/slow.exe"), body);

    std::atomic<int> chunks { 0 };
    juce::File file;
    juce::String error;
    // The first progress call raises the count and the cancel question then answers yes, so the
    // stop comes after some data has arrived.
    EXPECT_FALSE(downloadInstaller(
        policy, file, error, [&](double) { ++chunks; }, [&] { return chunks.load() >= 1; }));
    EXPECT_EQ(error, "Cancelado");
    EXPECT_FALSE(file.exists());

    TavrelDAWServices::HttpsCancelState cancel;
    std::atomic<bool> stop { false };
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        // Set before the connection is cancelled, so that when the blocked read ends the cancel
        // question already answers yes and the result is a cancel, not a network failure.
        stop = true;
        cancel.cancel();
    });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    double askedAt = 0;
    EXPECT_FALSE(downloadInstaller(
        policy, file, error, {}, [&] { return stop.load(); }, &cancel));
    const auto ended = juce::Time::getMillisecondCounterHiRes();
    // Only EXPECT checks stand between the start of the thread and this join: an early return
    // would destroy a joinable thread and end the process.
    canceller.join();
    // An estimate from the main thread's clock: the request comes 450 ms after the thread starts.
    askedAt = started + 450;
    EXPECT_EQ(error, "Cancelado");
    EXPECT_FALSE(file.exists());
    EXPECT_LT(ended - askedAt, 250.0); // not the 300 ms to the next chunk
}

TEST(InstallerDownload, SignatureJudgementOnThisPlatform)
{
    servicetest::Sandbox s;
    const auto file = s.root.getChildFile("setup");
    file.replaceWithText("dados");
    // Must be listening before the check runs, since the accepted case is told apart by the line
    // it logs.
    servicetest::LogLines log;
    juce::String error;
    EXPECT_TRUE(verifyInstallerAuthenticode(file, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(log.find("[update] instalador"),
              "[update] instalador sem assinatura do sistema (0x800b0100); aceito pelo SHA-256 da policy assinada");
    // A missing file is refused, unlike an unsigned one, which passes with a log line.
    EXPECT_FALSE(verifyInstallerAuthenticode(s.root.getChildFile("missing"), error));
    EXPECT_EQ(error, "Instalador nao encontrado");
}

// The installer runs as a real child process with exactly its two arguments
// (no shell in between), and only a program can be started.
TEST(InstallerDownload, StartsTheInstallerWithItsArguments)
{
    servicetest::Sandbox s;
    const auto record = s.root.getChildFile("argv.txt");
    const auto installer = s.root.getChildFile("TavrelDAW-Setup");
    // The script writes each argument on a line of its own. The last parameter forces plain line
    // feeds: with a carriage return after /bin/sh the system would look for an interpreter of that
    // name and fail.
    installer.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                  + record.getFullPathName() + "'\n",
                              false, false, "\n");
    EXPECT_EQ(modeOf(installer) & 0111, 0);
    const pid_t pid = tavrelplatform::startInstaller(installer, installerArguments());
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waits for the child to end, so the record is complete before it is read, and reaps it.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(record.loadFileAsString(), "/SILENT\n/RELAUNCH\n");
    // The file had no run permission before; starting it grants that to the owner alone.
    EXPECT_EQ(modeOf(installer), 0700);

    const auto data = s.root.getChildFile("not-a-program");
    data.replaceWithText("just text\n");
    // Plain text without a #! line is no program for the system, and no shell steps in to
    // interpret it.
    EXPECT_EQ(startInstaller(data), "Nao foi possivel iniciar o instalador");
    EXPECT_EQ(startInstaller(s.root.getChildFile("missing")), "Instalador nao encontrado");
}

// A server that sends the installer a few bytes a second never stalls, but the
// download falls under its speed floor and fails with a clear text, leaving
// nothing behind; the same file at full speed downloads.
TEST(InstallerDownload, ATricklingServerFallsUnderTheSpeedFloor)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const auto body = installerBytes(400);
    // One byte every 50 ms is 20 bytes a second, a fifth of the floor set below, so 400 bytes
    // would take 20 s. Bytes keep coming, so a timeout on silence alone would not end it.
    s.service.serve("/trickle.exe", body, LocalHttpsService::options({ "chunk", 1, "chunk_delay_ms", 50 }));
    s.service.serve("/fast.exe", body);
    // The limits are narrowed to keep the test short, and the error text repeats them: 100 bytes/s
    // in 2 s.
    InstallerTransferLimits limits;
    limits.lowSpeedBytesPerSecond = 100;
    limits.lowSpeedWindowMs = 2000;

    juce::File file;
    juce::String error;
    std::atomic<double> reached { 0.0 };
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(downloadInstaller(policyFor(s.service.url("/trickle.exe"), body), file, error,
                                   [&](double f) { reached = f; }, {}, nullptr, limits));
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_EQ(error, "Download do instalador parado ou lento demais (menos de 100 bytes/s em 2 s)");
    EXPECT_GT(reached.load(), 0.0) << "bytes did arrive";
    // The 2 s window plus 1.5 s of slack for connecting and slow machines.
    EXPECT_LT(took, 2000.0 + 1500.0) << "not the 20 s the whole file takes";
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(tavrelplatform::installerDownloadFolder().findChildFiles(juce::File::findFiles, false).isEmpty());

    // The same limits apply, so the floor does not refuse a small file that arrives quickly.
    EXPECT_TRUE(downloadInstaller(policyFor(s.service.url("/fast.exe"), body), file, error, {}, {}, nullptr, limits))
        << error;
    EXPECT_TRUE(file.existsAsFile());
}
