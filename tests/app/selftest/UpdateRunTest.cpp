// The updater in the real program, as a player uses it: the program starts
// while the update service publishes nothing, then the service publishes a
// newer signed version. The player opens the About panel from the wordmark,
// clicks "Verificar atualizações", accepts the update with real clicks; a
// wrong digest is refused in Portuguese and leaves nothing on disk; the
// corrected installer downloads with its progress window and is started with
// "/SILENT /RELAUNCH" (the "installer" here is a script that writes down its
// arguments), and the program then quits normally. Screenshots of each step
// go to the screenshot folder.
#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "shell/AboutPanel.h"
#include "support/LocalHttpsService.h"
#include "support/PolicySigning.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

using namespace programrun;
namespace signing = tavreltest::signing;

namespace
{
// The window of the process that is not its main window: an alert, the
// prompt or a progress window (empty when none shows).
juce::Rectangle<int> alertOf(pid_t pid)
{
    const auto main = desktopinput::windowBoundsOf(pid);
    juce::Rectangle<int> found;
    for (const auto& b : desktopinput::viewableWindowBoundsOf(pid))
        if (b != main && b.getWidth() * b.getHeight() < main.getWidth() * main.getHeight()
            && (found.isEmpty() || b.getWidth() * b.getHeight() < found.getWidth() * found.getHeight()))
            found = b;
    return found;
}

juce::Rectangle<int> waitForAlert(pid_t pid, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto b = alertOf(pid);
        if (!b.isEmpty())
            return b;
        desktopinput::pause(100);
    }
    return {};
}

bool waitForNoAlert(pid_t pid, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (alertOf(pid).isEmpty())
            return true;
        desktopinput::pause(100);
    }
    return false;
}

// The framework centres an alert's buttons in a row whose bottom lies at 95 %
// of its height; the first of two buttons covers the point 20 px left of the
// middle, a single one the middle itself.
juce::Point<int> firstButton(juce::Rectangle<int> alert, bool single)
{
    return { alert.getCentreX() - (single ? 0 : 20), alert.getY() + (int) (alert.getHeight() * 0.95) - 10 };
}

} // namespace

class UpdateRun : public ProgramRunInWindow
{
protected:
    // The program's update service and the authority it trusts: the test's own.
    static void pointAt(const tavreltest::LocalHttpsService& service)
    {
        ::setenv("TAVRELDAW_QA_UPDATE_HOST", service.authority().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName().toRawUTF8(), 1);
    }

    // The signed desktop policy announcing version 1.6.70 with this installer digest.
    void publish(tavreltest::LocalHttpsService& service, int serial, const juce::String& sha, juce::int64 bytes,
                 const juce::var& routeOptions = {})
    {
        const auto now = juce::Time::currentTimeMillis() / 1000;
        auto* o = new juce::DynamicObject();
        juce::var payload(o);
        o->setProperty("schema_version", 1);
        o->setProperty("product_id", "br.com.tavreldaw.desktop"); // this build's product identifier
        o->setProperty("policy_serial", serial);
        o->setProperty("revokes_policy_serial", 0);
        o->setProperty("mode", "normal");
        o->setProperty("latest_version_code", 10670);
        o->setProperty("latest_version_name", "1.6.70");
        o->setProperty("minimum_version_code", 10600);
        o->setProperty("issued_at", now - 60);
        o->setProperty("expires_at", now + 86400);
        o->setProperty("update_message", "Novos pads e correcoes para o culto de domingo.");
        o->setProperty("windows_installer_url", service.url("/downloads/TavrelDAW-Setup-1.6.70.exe"));
        o->setProperty("windows_installer_sha256", sha);
        o->setProperty("windows_installer_bytes", bytes);
        o->setProperty("channel", "estavel");
        o->setProperty("released", "2026-01-10");
        o->setProperty("notes", "https://tavreldaw.com.br/notas");
        service.serveText("/app/desktop/update-policy-v1.json",
                          signing::envelopeText(juce::JSON::toString(payload, true), "tavreldaw-update-2026-01",
                                                signing::developmentKey("tavreldaw-update-2026-01"), 1),
                          routeOptions);
    }
};

// A server that sends the update policy one byte every 2.5 s never lets the
// connection stall, yet the program opens as if there were no network: its
// first window after the check (the 460 x 400 splash) and then its main window
// are up within the 9 s the README promises, and the log says why no policy
// was taken.
TEST_F(UpdateRun, AServerThatTricklesThePolicyCannotHoldTheStart)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    tavreltest::LocalHttpsService service(dir / "service");
    ASSERT_TRUE(service.isRunning());
    pointAt(service);
    publish(service, 1, juce::String::repeatedString("0", 64), 1000,
            tavreltest::LocalHttpsService::options({ "chunk", 1, "chunk_delay_ms", 2500 }));

    RunningProgram program(dir / "run.txt");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(program.start());
    const auto splashShown = [&program] {
        for (const auto& b : desktopinput::viewableWindowBoundsOf(program.processId()))
            if (b.getWidth() == 460 && b.getHeight() == 400)
                return true;
        return false;
    };
    bool shown = false;
    while (!shown && !program.hasExited() && juce::Time::getMillisecondCounterHiRes() - started < 20000.0)
    {
        shown = splashShown();
        if (!shown)
            desktopinput::pause(20);
    }
    const auto opened = juce::Time::getMillisecondCounterHiRes() - started;
    std::cout << "splash up " << juce::roundToInt(opened) << " ms after the launch" << std::endl;
    ASSERT_TRUE(shown) << program.output();
    EXPECT_LT(opened, 9000.0) << program.output();
    EXPECT_TRUE(desktopinput::saveShot("update-trickle-abertura"));

    // The main window: larger than the splash, viewable on the display.
    const auto mainShown = [&program] {
        for (const auto& b : desktopinput::viewableWindowBoundsOf(program.processId()))
            if (b.getWidth() * b.getHeight() > 460 * 400)
                return true;
        return false;
    };
    bool mainUp = false;
    while (!mainUp && !program.hasExited() && juce::Time::getMillisecondCounterHiRes() - started < 30000.0)
    {
        mainUp = mainShown();
        if (!mainUp)
            desktopinput::pause(20);
    }
    const auto mainAt = juce::Time::getMillisecondCounterHiRes() - started;
    std::cout << "main window up " << juce::roundToInt(mainAt) << " ms after the launch" << std::endl;
    ASSERT_TRUE(mainUp) << program.output();
    EXPECT_LT(mainAt, 9000.0) << program.output();
    EXPECT_TRUE(program.output().contains("[update] indisponivel: Politica nao chegou dentro do prazo (")) << program.output();
    EXPECT_EQ(service.requestPaths(), juce::StringArray { "/app/desktop/update-policy-v1.json" });
    closeWhenUp(program);
    ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    expectCleanEnd(program, program.output());
}

TEST_F(UpdateRun, CheckForUpdatesFromTheAboutPanelStartsTheSignedInstaller)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    tavreltest::LocalHttpsService service(dir / "service");
    ASSERT_TRUE(service.isRunning());
    pointAt(service);

    // The "installer": writes down its arguments; padded so the download takes a moment.
    const auto record = dir / "installer-argv.txt";
    const auto script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName()
                        + "'\n" + juce::String::repeatedString("# TavrelDAW-Setup 1.6.70\n", 8000);
    const juce::MemoryBlock installer(script.toRawUTF8(), script.getNumBytesAsUTF8());
    const auto digest = juce::SHA256(installer.getData(), installer.getSize()).toHexString().toLowerCase();
    service.serve("/downloads/TavrelDAW-Setup-1.6.70.exe", installer,
                  tavreltest::LocalHttpsService::options({ "chunk", 16384, "chunk_delay_ms", 120 }));
    const auto downloaded = (dir / "tmp").getChildFile("TavrelDAWUpdate/TavrelDAW-Setup");

    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    // Nothing published at start: the gate lets the program open, telling the player nothing.
    ASSERT_TRUE(program.waitForLine("[update] indisponivel: Servidor de atualizacao respondeu 404", 30000))
        << program.output();
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    desktopinput::pause(2500);
    EXPECT_TRUE(alertOf(program.processId()).isEmpty());
    EXPECT_TRUE(desktopinput::saveShot("update-1-janela"));

    // The maker publishes 1.6.70, first with a digest that does not match the file.
    publish(service, 1, juce::String::repeatedString("0", 64), (juce::int64) installer.getSize());

    const auto lay = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(lay.valid) << program.output();
    const auto r = lay.compute();
    ASSERT_TRUE(desktopinput::click(lay.centreOnScreen(r.brand)));
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveShot("update-2-sobre"));
    // Where the About panel places its button (the main component centres the panel in its content area).
    const juce::Rectangle<int> panel(0, 0, AboutPanel::defaultWidth, AboutPanel::defaultHeight);
    const float s = juce::jmin(juce::jmax(1, r.content.getWidth() - 8) / (float) panel.getWidth(),
                               juce::jmax(1, r.content.getHeight() - 8) / (float) panel.getHeight(), 1.0f);
    const int x = r.content.getX() + juce::jmax(2, (r.content.getWidth() - (int) (panel.getWidth() * s)) / 2);
    const int y = r.content.getY() + juce::jmax(2, (r.content.getHeight() - (int) (panel.getHeight() * s)) / 2);
    const auto button = AboutPanel::updateButtonBounds(panel).getCentre();
    const auto updateButton = lay.toScreen({ x + (int) (button.x * s), y + (int) (button.y * s) });

    const auto available = juce::String::fromUTF8("Atualização disponível");
    ASSERT_TRUE(desktopinput::click(updateButton));
    // The fetch window ("TavrelDAW") gives way to the prompt.
    ASSERT_TRUE(program.waitForWindowTitle(available, 20000)) << program.windowTitles().joinIntoString("|");
    desktopinput::pause(300);
    auto prompt = waitForAlert(program.processId());
    ASSERT_FALSE(prompt.isEmpty()) << program.output();
    EXPECT_TRUE(desktopinput::saveShot("update-3-pergunta"));
    ASSERT_TRUE(desktopinput::click(firstButton(prompt, false))); // "Atualizar agora"
    ASSERT_TRUE(program.waitForLine("[update] falha: SHA-256 do instalador nao confere", 30000)) << program.output();
    ASSERT_TRUE(program.waitForWindowTitle(juce::String::fromUTF8("Não foi possível atualizar"), 20000));
    desktopinput::pause(300);
    const auto failure = waitForAlert(program.processId());
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_TRUE(desktopinput::saveShot("update-4-falha"));
    EXPECT_FALSE(downloaded.exists());
    EXPECT_FALSE(record.exists());
    ASSERT_TRUE(desktopinput::click(firstButton(failure, true))); // "OK"
    ASSERT_TRUE(waitForNoAlert(program.processId()));
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveShot("update-5-sobre-sem-atualizacao"));

    // The corrected policy: the same check now downloads and starts the installer.
    publish(service, 2, digest, (juce::int64) installer.getSize());
    ASSERT_TRUE(desktopinput::click(updateButton));
    ASSERT_TRUE(program.waitForWindowTitle(available, 20000)) << program.windowTitles().joinIntoString("|");
    desktopinput::pause(300);
    prompt = waitForAlert(program.processId());
    ASSERT_FALSE(prompt.isEmpty()) << program.output();
    ASSERT_TRUE(desktopinput::click(firstButton(prompt, false)));
    // The download window, titled like the program, shows its progress for a
    // second or two (the service sends the file slowly).
    ASSERT_TRUE(program.waitForWindowTitle("TavrelDAW", 20000)) << program.windowTitles().joinIntoString("|");
    desktopinput::pause(500);
    EXPECT_FALSE(alertOf(program.processId()).isEmpty());
    EXPECT_TRUE(desktopinput::saveShot("update-6-baixando"));

    ASSERT_TRUE(waitForFileText(record, "/RELAUNCH", 30000)) << program.output();
    EXPECT_EQ(record.loadFileAsString(), "/SILENT\n/RELAUNCH\n");
    EXPECT_TRUE(program.output().contains(
        "[update] instalador sem assinatura do sistema (0x800b0100); aceito pelo SHA-256 da policy assinada"));
    // The installer replaces the program: it quits the normal way.
    ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    expectCleanEnd(program, program.output());
    EXPECT_TRUE(downloaded.existsAsFile()); // the installer runs from it
    const auto state = juce::JSON::parse(homeDir.getChildFile(".config/TavrelDAW/update-state.json"));
    EXPECT_EQ(state["last_installed_sha256"].toString(), digest);
    EXPECT_EQ((int) state["highest_policy_serial"], 2);
    EXPECT_TRUE(service.requestPaths().contains("/downloads/TavrelDAW-Setup-1.6.70.exe"));
    for (auto* name : { "1-janela", "2-sobre", "3-pergunta", "4-falha", "5-sobre-sem-atualizacao", "6-baixando" })
        EXPECT_GT(desktopinput::screenshotFolder().getChildFile(juce::String("update-") + name + ".png").getSize(),
                  1000)
            << name;
}
