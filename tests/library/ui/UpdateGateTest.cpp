// The update gate on screen (Xvfb), against the local HTTPS service: the
// completion is called once, the prompt offers or requires the update, the
// download starts the installer as a child process, and failures and cancels
// end with "no installer started", leaving nothing runnable behind.
#include "library/ui/UpdateGate.h"

#include "library/ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "platform/UpdateInstaller.h"
#include "support/MessagePump.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

using namespace TavrelDAWDesktopUpdate;
using servicetest::object;
using tavreltest::LocalHttpsService;
namespace signing = tavreltest::signing;

namespace
{
const juce::String policyPath = "/app/desktop/update-policy-v1.json";

// The modal alert on screen (the prompt, a progress window or a failure), if any.
juce::AlertWindow* shownAlert()
{
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

juce::AlertWindow* waitForAlert(const juce::String& title, int timeoutMs = 15000)
{
    juce::AlertWindow* found = nullptr;
    tavreltest::pumpUntil(
        [&] {
            found = shownAlert();
            return found != nullptr && found->getName() == title;
        },
        timeoutMs);
    return found != nullptr && found->getName() == title ? found : nullptr;
}

// The message, as the alert's accessible label carries it ("<title>. <message>").
juce::String messageOf(juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label->getText().fromFirstOccurrenceOf(alert.getName() + ". ", false, false);
    return {};
}

struct GateRun
{
    int calls = 0, result = -1;
    void start()
    {
        runUpdateGate([this](int r) {
            ++calls;
            result = r;
        });
    }
    bool waitForEnd(int timeoutMs = 20000)
    {
        return tavreltest::pumpUntil([this] { return calls > 0 && !isGateRunning(); }, timeoutMs);
    }
};

struct GateRig : servicetest::ServiceSandbox
{
    juce::MemoryBlock installer;
    juce::File record = root.getChildFile("installer-argv.txt");

    GateRig()
    {
        // The "installer": a script that writes down the arguments it was started with.
        const auto script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName()
                            + "'\n" + juce::String::repeatedString("# relleno\n", 3000);
        installer = juce::MemoryBlock(script.toRawUTF8(), script.getNumBytesAsUTF8());
        service.serve("/downloads/TavrelDAW-Setup.exe", installer);
    }

    juce::String digest() const
    {
        return juce::SHA256(installer.getData(), installer.getSize()).toHexString().toLowerCase();
    }

    void publish(int latest, int minimum, const juce::String& sha, const juce::var& installerRoute = {})
    {
        const auto now = servicetest::nowSeconds();
        static int serial = 0;
        const auto payload = object({ "schema_version",
                                      1,
                                      "product_id",
                                      TavrelDAWServices::endpoints::productId(),
                                      "policy_serial",
                                      ++serial,
                                      "revokes_policy_serial",
                                      0,
                                      "mode",
                                      "normal",
                                      "latest_version_code",
                                      latest,
                                      "latest_version_name",
                                      "1.6.70",
                                      "minimum_version_code",
                                      minimum,
                                      "issued_at",
                                      now - 60,
                                      "expires_at",
                                      now + 86400,
                                      "update_message",
                                      "Correcoes para o culto",
                                      "windows_installer_url",
                                      service.url("/downloads/TavrelDAW-Setup.exe"),
                                      "windows_installer_sha256",
                                      sha,
                                      "windows_installer_bytes",
                                      (juce::int64) installer.getSize(),
                                      "channel",
                                      "estavel",
                                      "released",
                                      "2026-01-10",
                                      "notes",
                                      "https://tavreldaw.com.br/notas" });
        service.serveText(policyPath, signing::envelopeText(servicetest::json(payload), servicetest::kKeyId,
                                                            servicetest::signingKey(), 1));
        if (installerRoute.isObject())
            service.serve("/downloads/TavrelDAW-Setup.exe", installer, installerRoute);
    }

    juce::File downloaded() const
    {
        return tavrelplatform::installerDownloadFolder().getChildFile(tavrelplatform::installerFileName());
    }
};

bool usable()
{
    return tavreltest::ensureDisplay() && signing::haveDevelopmentKeys();
}
} // namespace

// Nothing to ask: the gate ends with 0, once, with a log line and no window left.
TEST(UpdateGate, NoServiceEndsQuietly)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    servicetest::Sandbox sandbox;
    tavreltest::ClosedPort refusing;
    ASSERT_GT(refusing.port(), 0);
    tavreltest::ScopedEnv host("TAVRELDAW_QA_UPDATE_HOST", refusing.authority());
    servicetest::LogLines log;
    GateRun run, second;
    run.start();
    EXPECT_TRUE(isGateRunning());
    ASSERT_NE(shownAlert(), nullptr); // the progress window
    EXPECT_EQ(shownAlert()->getName(), "TavrelDAW");
    second.start(); // a gate is running: answered at once
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.result, 0);
    ASSERT_TRUE(run.waitForEnd());
    tavreltest::pumpFor(100);
    EXPECT_EQ(run.calls, 1);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(log.find("[update] "), "[update] indisponivel: Sem resposta do servidor de atualizacao");
}

// The launch's gate gets a point by which its fetch ends: a service that
// takes the connection and never answers holds it until then, not for the
// whole budget; the gate ends quietly as without a service.
TEST(UpdateGate, TheLaunchFetchEndsByItsPointWhateverTheService)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    servicetest::Sandbox sandbox;
    tavreltest::SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    tavreltest::ScopedEnv host("TAVRELDAW_QA_UPDATE_HOST", silent.authority());
    servicetest::LogLines log;
    int calls = 0, result = -1;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    runUpdateGate(
        [&](int r) {
            ++calls;
            result = r;
        },
        started + 1500);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return calls > 0 && !isGateRunning(); }, 20000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_GE(took, 1400.0);
    EXPECT_LT(took, 1500.0 + 1500.0) << "not the 8 s budget";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.find("[update] "), "[update] indisponivel: Sem resposta do servidor de atualizacao");
}

TEST(UpdateGate, OptionalUpdateLaterOrNow)
{
    if (!usable())
        GTEST_SKIP() << "no display or built with the maker's keys";
    GateRig rig;
    ASSERT_TRUE(rig.service.isRunning());
    rig.publish(10670, 10600, rig.digest());

    GateRun later;
    later.start();
    auto* prompt = waitForAlert(juce::String::fromUTF8("Atualização disponível"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getNumButtons(), 2);
    EXPECT_EQ(messageOf(*prompt), juce::String::fromUTF8("Versão instalada: 10668\nNova versão: 1.6.70\n\n"
                                                         "Correcoes para o culto\n\nDeseja atualizar agora?"));
    prompt->triggerButtonClick("Depois");
    ASSERT_TRUE(later.waitForEnd());
    EXPECT_EQ(later.result, 0);
    EXPECT_FALSE(rig.service.requestPaths().contains("/downloads/TavrelDAW-Setup.exe"));

    GateRun now;
    now.start();
    prompt = waitForAlert(juce::String::fromUTF8("Atualização disponível"));
    ASSERT_NE(prompt, nullptr);
    prompt->triggerButtonClick("Atualizar agora");
    ASSERT_TRUE(now.waitForEnd());
    EXPECT_EQ(now.calls, 1);
    EXPECT_EQ(now.result, 1);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.record.existsAsFile(); }, 10000));
    tavreltest::pumpUntil([&] { return rig.record.loadFileAsString().contains("RELAUNCH"); }, 5000);
    EXPECT_EQ(rig.record.loadFileAsString(), "/SILENT\n/RELAUNCH\n");
    EXPECT_EQ(readUpdateState().lastInstalledSha256, rig.digest());
    EXPECT_TRUE(rig.downloaded().existsAsFile()); // the installer runs from it
}

// A wrong digest: the player is told in Portuguese, nothing runnable is left,
// the update state keeps its previous digest.
TEST(UpdateGate, WrongDigestIsShownAndLeavesNothing)
{
    if (!usable())
        GTEST_SKIP() << "no display or built with the maker's keys";
    GateRig rig;
    ASSERT_TRUE(rig.service.isRunning());
    rig.publish(10670, 10600, juce::String::repeatedString("0", 64));
    servicetest::LogLines log;
    GateRun run;
    run.start();
    auto* prompt = waitForAlert(juce::String::fromUTF8("Atualização disponível"));
    ASSERT_NE(prompt, nullptr);
    prompt->triggerButtonClick("Atualizar agora");
    auto* failure = waitForAlert(juce::String::fromUTF8("Não foi possível atualizar"));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(messageOf(*failure),
              juce::String::fromUTF8("SHA-256 do instalador nao confere\n\nO TavrelDAW vai abrir na versão atual e "
                                     "tentará de novo depois."));
    EXPECT_FALSE(rig.downloaded().exists());
    EXPECT_EQ(run.calls, 0); // not before the alert is closed
    failure->triggerButtonClick("OK");
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(log.find("[update] falha"), "[update] falha: SHA-256 do instalador nao confere");
    EXPECT_TRUE(readUpdateState().lastInstalledSha256.isEmpty());
    EXPECT_FALSE(rig.record.exists());
}

// Mandatory: one button on the prompt, and a cancel on the download all the
// same (on a network that crawls the player must still reach the program);
// a download cancelled halfway, mandatory or optional, ends silently without
// its partial file.
TEST(UpdateGate, MandatoryPromptHasOneButtonAndEveryDownloadCancelsSilently)
{
    if (!usable())
        GTEST_SKIP() << "no display or built with the maker's keys";
    GateRig rig;
    ASSERT_TRUE(rig.service.isRunning());
    const auto slow = LocalHttpsService::options({ "chunk", 3000, "chunk_delay_ms", 200 });
    rig.publish(10700, 10690, rig.digest(), slow);

    GateRun mandatory;
    mandatory.start();
    auto* prompt = waitForAlert(juce::String::fromUTF8("Atualização obrigatória"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getNumButtons(), 1);
    EXPECT_TRUE(messageOf(*prompt).endsWith(
        juce::String::fromUTF8("Esta atualização é obrigatória para continuar usando o TavrelDAW.")));
    prompt->triggerButtonClick("Atualizar agora");
    auto* progress = waitForAlert("TavrelDAW");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->getNumButtons(), 1);
    ASSERT_TRUE(mandatory.waitForEnd(30000));
    EXPECT_EQ(mandatory.result, 1);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.record.loadFileAsString().contains("RELAUNCH"); }, 10000));

    // A download cancelled halfway, with the prompt of this title: the gate
    // ends with 0, silently, and the partial file is gone.
    const auto cancelHalfway = [&rig](const char* promptTitle) {
        servicetest::LogLines log;
        GateRun run;
        run.start();
        auto* asked = waitForAlert(juce::String::fromUTF8(promptTitle));
        ASSERT_NE(asked, nullptr);
        asked->triggerButtonClick("Atualizar agora");
        auto* window = waitForAlert("TavrelDAW");
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->getNumButtons(), 1);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.downloaded().getSize() > 3000; }, 10000));
        window->triggerButtonClick("Cancelar");
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(shownAlert(), nullptr);
        EXPECT_FALSE(rig.downloaded().exists());
        EXPECT_FALSE(rig.record.exists());
        EXPECT_TRUE(log.find("[update] falha").isEmpty());
    };

    // The same mandatory update again, cancelled: the program opens as it is.
    rig.record.deleteFile();
    writeUpdateState({});
    rig.publish(10700, 10690, rig.digest(), slow);
    cancelHalfway("Atualização obrigatória");

    rig.publish(10670, 10600, rig.digest(), slow);
    cancelHalfway("Atualização disponível");
}
