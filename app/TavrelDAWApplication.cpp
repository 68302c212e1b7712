#include "app/TavrelDAWApplication.h"
#include "platform/LogLine.h"

#include "app/BootRecovery.h"
#include "app/StalledReadSwitch.h"
#include "app/PortugueseTexts.h"
#include "app/SettingsStartCheck.h"
#include "library/ui/UpdateGate.h"
#include "platform/CrashHandler.h"
#include "platform/PluginCallTrace.h"
#include "platform/FileReveal.h"
#include "platform/PowerThrottling.h"
#include "platform/ProcessClock.h"
#include "platform/JackQuitCloses.h"
#include "platform/QuitSteps.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
using tavrel::logging::logLine;

bool selfTestRequested()
{
    return juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST", {}).isNotEmpty();
}

constexpr const char* crashHeader = "CRASH: excecao nao tratada; pilha:";

// The end of the start's update-policy fetch, counted from the launch.
constexpr int kPolicyFetchEndsAfterLaunchMs = 6000;
static_assert(kPolicyFetchEndsAfterLaunchMs <= TavrelDAWDesktopUpdate::kPolicyFetchBudgetMs);
} // namespace

TavrelDAWApplication::~TavrelDAWApplication()
{
    // The standard-output logger lives until now; make sure nothing still points at it.
    if (juce::Logger::getCurrentLogger() == stdoutLogger.get())
        juce::Logger::setCurrentLogger(nullptr);
}

bool TavrelDAWApplication::moreThanOneInstanceAllowed()
{
    // Scanner workers run beside the application; a later normal launch does
    // not start: it asks the running copy to show its window instead.
    return getCommandLineParameters().contains("tavreldaw-plugin-scan");
}

void TavrelDAWApplication::initialise(const juce::String& commandLine)
{
    // No logger yet: these two lines reach only the debug output.
    logLine("TAVRELDAW_SHELL=computador");
    safeMode = commandLine.containsIgnoreCase("--tavreldaw-safe-mode");
    if (safeMode)
        logLine("SAFE_MODE: solicitado pela linha de comando");

    if (commandLine.contains("tavreldaw-plugin-scan"))
    {
        scannerMode = true;
        scannerWorker = std::make_unique<TavrelDAWPluginScan::PluginScannerSubprocess>();
        if (! scannerWorker->initialiseFromCommandLine(commandLine, TavrelDAWPluginScan::PluginScannerSubprocess::workerId))
            quit();
        return;
    }

    started = true;
    installLogger();
    installCrashHandler();
    stalledreadswitch::installFromEnvironment();
    // A self-test run drives the program on a test display: a file manager
    // started from it would outlive the run, so the request is only logged.
    if (selfTestRequested())
        tavrelplatform::setRevealHandler([](const juce::File& f) {
            logLine("REVEAL: " + f.getFullPathName());
        });
    // From here a logout, a shutdown, `kill`, Ctrl+C or a closed terminal run
    // the normal quit (the setup is saved, the flag removed) instead of ending
    // the process where it stands, which the next start would count as a crash.
    stopRequests = std::make_unique<StopRequestWatcher>([this](const char* signalName) {
        logLine("SHUTDOWN_REQUEST: sinal " + juce::String(signalName));
        systemRequestedQuit();
    });
    queuedWindowEvents = std::make_unique<tavrelplatform::QueuedWindowEvents>();
    // Later launches of this user reach this copy here (see handOverToRunningCopy).
    laterLaunches = std::make_unique<tavrelplatform::InstanceHandOver::Listener>([this] { showForLaterLaunch(); });
    if (!laterLaunches->isListening())
        logLine("INSTANCIA: outras aberturas nao poderao chamar esta janela socket="
                + laterLaunches->getSocket().getFullPathName().quoted());

    logLine("WINDOWS_QOS high_qos=" + juce::String(tavrelplatform::optOutOfPowerThrottling() ? "1" : "0"));

    const auto start = SettingsStartCheck::run(safeMode, juce::Time::getCurrentTime());
    safeMode = start.safeMode;
    startupNotices = start.notices;
    // From here a crash inside a plug-in's code leaves a note naming it for
    // the next start (the note of the previous run was read just now).
    tavrelplatform::PluginFaultRecord::arm(bootRecoveryPluginFaultFile());
    tavrelplatform::CrashHandler::setNote(&tavrelplatform::PluginFaultRecord::noteCrashFromSignal);

    confirmationTimer.startTimer(3000);
    juce::LookAndFeel::setDefaultLookAndFeel(&skin);
    installPortugueseFrameworkTexts();

    auto token = aliveToken;
    // Whatever the update server does, the main window is up within 9 s of
    // the launch: the fetch ends 6 s after it, which leaves the splash and the
    // main window's build three seconds (0.6 s on a quiet machine, 2.3 s on
    // two cores both kept busy by other work).
    const auto fetchEndsBy = tavrelplatform::processStartMs() + kPolicyFetchEndsAfterLaunchMs;
    TavrelDAWDesktopUpdate::runUpdateGate(
        [this, token](int installerStarted) {
            if (! token->load())
                return;
            if (installerStarted != 0)
                quit(); // the installer replaces and relaunches the application
            else
                showStartupWindow();
        },
        fetchEndsBy);
}

void TavrelDAWApplication::showForLaterLaunch()
{
    juce::TopLevelWindow* window = nullptr;
    const char* which = "";
    if (mainWindow != nullptr)
        window = mainWindow.get(), which = "principal";
    else if (splash != nullptr)
        window = splash.get(), which = "de abertura";
    else if (startupWindow != nullptr)
        window = startupWindow.get(), which = "inicial";
    if (window == nullptr)
    {
        logLine("INSTANCIA: outra abertura pediu a janela; nenhuma janela aberta ainda");
        return;
    }
    if (auto* peer = window->getPeer(); peer != nullptr && peer->isMinimised())
        peer->setMinimised(false);
    window->toFront(true);
    logLine("INSTANCIA: outra abertura pediu a janela; janela " + juce::String(which) + " trazida para a frente");
}

void TavrelDAWApplication::handOverToRunningCopy()
{
    using tavrelplatform::InstanceHandOver::Answer;
    const auto answer = tavrelplatform::InstanceHandOver::requestShow(5000);
    const char* text = nullptr;
    switch (answer)
    {
        case Answer::shown: text = "TavrelDAW já está aberto: a janela dele foi trazida para a frente.\n"; break;
        case Answer::noAnswer:
            text = "TavrelDAW já está aberto, mas não respondeu ao pedido de mostrar a janela.\n";
            break;
        case Answer::noInstance:
            text = "TavrelDAW já está aberto nesta máquina (talvez por outro usuário) e não pôde ser chamado.\n";
            break;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    setApplicationReturnValue(answer == Answer::shown ? 0 : 1);
}

void TavrelDAWApplication::installLogger()
{
    if (selfTestRequested())
    {
        stdoutLogger = std::make_unique<StdoutLogger>();
        juce::Logger::setCurrentLogger(stdoutLogger.get());
        return;
    }
    fileLogger.reset(juce::FileLogger::createDefaultAppLogger("TavrelDAW", "TavrelDAW.log",
                                                              "TavrelDAW " + getApplicationVersion() + " iniciado",
                                                              512 * 1024));
    const auto logFile = fileLogger->getLogFile();
    if (juce::FileOutputStream(logFile).openedOk())
    {
        juce::Logger::setCurrentLogger(fileLogger.get());
        return;
    }
    // A folder that cannot be written: the program still runs, and its log
    // goes where it can be read.
    fileLogger.reset();
    stdoutLogger = std::make_unique<StdoutLogger>();
    juce::Logger::setCurrentLogger(stdoutLogger.get());
    logLine("LOG: nao foi possivel gravar o log em \"" + logFile.getFullPathName() + "\"; registrando na saida padrao");
}

void TavrelDAWApplication::installCrashHandler()
{
    // The stack goes through a descriptor opened now, while the process is
    // healthy: the handler itself only writes (see platform/CrashHandler.h).
    if (stdoutLogger != nullptr)
        tavrelplatform::CrashHandler::install(STDOUT_FILENO, crashHeader);
    else if (fileLogger != nullptr)
        tavrelplatform::CrashHandler::installForFile(fileLogger->getLogFile().getFullPathName().toRawUTF8(), crashHeader);
}

void TavrelDAWApplication::ConfirmacaoAudioTimer::timerCallback()
{
    stopTimer();
    if (! firstTickDone)
    {
        firstTickDone = true;
        owner.showRecoveryNotice();
        startTimer(300000);
        return;
    }
    BootRecovery::confirmHealthyStart();
}

void TavrelDAWApplication::showRecoveryNotice()
{
    const auto notices = startupNotices;
    startupNotices.clear();
    for (const auto& notice : notices)
    {
        logLine("AVISO: " + notice.title + " - " + notice.message.replaceCharacters("\n", " "));
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, notice.title, notice.message, "Entendi",
                                               nullptr, nullptr);
    }
}

void TavrelDAWApplication::showStartupWindow()
{
    if (startupWindow != nullptr || mainWindow != nullptr)
        return;
    if (selfTestRequested())
    {
        logLine("SELFTEST: pulando a primeira configuracao");
        launchMainWindow();
        return;
    }
    startupWindow = std::make_unique<StartupWindow>(SplashWindow::createLogo(128));
    // Closing the startup window is a quit like closing the main window; the
    // panel's pending continue then finds the quit under way and builds nothing.
    startupWindow->onCloseRequest = [this] {
        logLine("SHUTDOWN_REQUEST: StartupWindow::userTriedToCloseWindow");
        systemRequestedQuit();
    };
    auto& panel = startupWindow->getPanel();
    panel.showChecking();
    panel.onContinue = [this] { launchMainWindow(); };
    startStartupCheck();
}

void TavrelDAWApplication::startStartupCheck()
{
    TavrelDAWServices::startStartupCheck(
        startupCheck, aliveToken,
        [this](const TavrelDAWServices::StartupCheck& result) { handleStartupCheckResult(result); });
}

void TavrelDAWApplication::handleStartupCheckResult(const TavrelDAWServices::StartupCheck& result)
{
    if (startupWindow == nullptr)
        return;
    auto& panel = startupWindow->getPanel();
    auto token = aliveToken;
    panel.onRetry = [this, token] {
        if (token->load())
            startStartupCheck();
    };
    const bool installed = result.librariesScanned && result.hasInstalledLibraries;
    if (installed || StartupPanel::starterChoiceMarker().existsAsFile())
    {
        panel.showReady();
        juce::Component::SafePointer<StartupPanel> safe(&panel);
        juce::Timer::callAfterDelay(350, [safe] {
            if (safe != nullptr && safe->onContinue)
                safe->onContinue();
        });
        return;
    }
    panel.showFirstRunChoice(StartupPanel::pickStarterPack(result.manifest.libraries), result.catalogLive);
}

bool TavrelDAWApplication::quitUnderway() const
{
    if (quitFlow.isQuitPending())
        return true;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->hasStopMessageBeenSent();
}

void TavrelDAWApplication::launchMainWindow()
{
    if (mainWindow != nullptr && mainWindow->getMainComponent() != nullptr)
        return;
    if (launching || quitUnderway())
        return;
    launching = true;

    auto token = aliveToken;
    juce::MessageManager::callAsync([this, token] {
        if (token->load())
            showSplash();
    });
}

void TavrelDAWApplication::showSplash()
{
    if (quitUnderway())
        return;
    splash = std::make_unique<SplashWindow>();
    startupWindow.reset(); // the splash takes its place
    // Closing the splash is a quit like closing the main window.
    splash->onCloseRequest = [this] {
        logLine("SHUTDOWN_REQUEST: SplashWindow::userTriedToCloseWindow");
        systemRequestedQuit();
    };
    auto token = aliveToken;
    juce::Timer::callAfterDelay(100, [this, token] {
        if (token->load())
            createMainWindow();
    });
}

void TavrelDAWApplication::createMainWindow()
{
    // A quit asked for while the splash was up ends the start here: no main
    // component is built only to be torn down again.
    if (quitUnderway())
        return;
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), safeMode, &operationCounter,
                                              [this] { systemRequestedQuit(); });

    auto token = aliveToken;
    if (splash != nullptr && mainWindow->getMainComponent() != nullptr)
    {
        // The gate reads the main component only through this safe pointer,
        // which turns null when a quit deletes the main window under the splash.
        juce::Component::SafePointer<MainComponent> main(mainWindow->getMainComponent());
        auto query = [main]() -> std::optional<LoadingReport> {
            if (main == nullptr)
                return std::nullopt;
            return LoadingReport { main->getAudioHost().isLoading(), main->getAudioHost().getLoadingProgress(), main->getAudioHost().getLoadingStatusText() };
        };
        loadGate = std::make_unique<LoadGate>(splash.get(), query, [this, token] {
            if (token->load())
                splash.reset();
        });
        loadGate->start();
    }
    else
    {
        juce::Timer::callAfterDelay(900, [this, token] {
            if (token->load())
                splash.reset();
        });
    }
}

void TavrelDAWApplication::dropMainWindow()
{
    if (mainWindow != nullptr && tavrelplatform::plugincalls::abandonedCalls() > 0)
    {
        logLine("SHUTDOWN: uma thread presa num plugin segura o audio; a janela principal fica ate o fim do processo");
        mainWindow->setVisible(false);
        [[maybe_unused]] auto* kept = mainWindow.release();
        return;
    }
    mainWindow.reset();
}

MainComponent* TavrelDAWApplication::getMainComponent()
{
    return mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
}

void TavrelDAWApplication::beginClosingMainComponent()
{
    if (auto* main = getMainComponent())
        main->getAudioHost().beginClosing();
}

bool TavrelDAWApplication::isMainComponentIdle()
{
    auto* main = getMainComponent();
    return main == nullptr || main->getAudioHost().isIdle();
}

void TavrelDAWApplication::requestQuit()
{
    quitWatchdog.arm();
    quitFlow.requestQuit();
}

void TavrelDAWApplication::systemRequestedQuit()
{
    logLine("SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit");
    requestQuit();
}

void TavrelDAWApplication::handleAsyncUpdate()
{
    quitFlow.handleAsyncUpdate();
}

void TavrelDAWApplication::timerCallback()
{
    quitFlow.timerCallback();
}

void TavrelDAWApplication::resumed()
{
    if (auto* main = getMainComponent())
        main->getAudioHost().resetMidiTransport(false);
}

void TavrelDAWApplication::memoryWarningReceived()
{
    logLine("MEMORY_WARNING: liberando caches descartaveis");
    if (auto* main = getMainComponent())
        main->getAudioHost().stopTimbrePreview();
    juce::ImageCache::releaseUnusedImages();
}

void TavrelDAWApplication::stopNetworkChecks()
{
    // A check stuck in a connect is not worth holding the quit for: after
    // 2 s it is left to finish in the background.
    if (startupCheck == nullptr)
        return;
    startupCheck->cancel();
    if (startupCheck->isThreadRunning() && !startupCheck->waitForThreadToExit(2000))
        logLine("SHUTDOWN: uma verificacao de rede nao parou em 2 s; segue em segundo plano");
    TavrelDAWServices::stopStartupCheckThread(startupCheck);
}

void TavrelDAWApplication::shutdown()
{
    // Scanner worker, or a later launch that never initialised: nothing of
    // the application's own ran, so nothing is torn down or recorded. A later
    // launch hands over to the copy that runs.
    if (scannerMode)
        return;
    if (!started)
    {
        handOverToRunningCopy();
        return;
    }

    quitWatchdog.arm();
    tavrelplatform::quitsteps::begin("encerrando a aplicacao");
    BootRecovery::recordCleanShutdown(); // promotes a healthy setup, removes the recovery files

    aliveToken->store(false);
    stopRequests.reset();
    laterLaunches.reset();
    queuedWindowEvents.reset();
    cancelPendingUpdate();
    stopTimer();
    confirmationTimer.stopTimer();

    if (auto* main = getMainComponent())
    {
        operationCounter.beginClosing();
        main->getAudioHost().beginClosing();
        if (! operationCounter.isClosedAndDrained() || ! main->getAudioHost().isIdle())
        {
            logLine("SHUTDOWN: process-terminal surface retained because a plug-in frame is active");
            // Kept alive until the process ends rather than torn down under an active frame.
            [[maybe_unused]] auto* retained = mainWindow.release();
        }
        else
        {
            dropMainWindow();
            operationCounter.reopenIfDrained();
        }
    }
    else
    {
        dropMainWindow();
    }
    quitFlow.clearQuitPending();

    tavrelplatform::quitsteps::step("parando as verificacoes de rede");
    stopNetworkChecks();

    loadGate.reset();
    startupWindow.reset();
    splash.reset();

    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::ImageCache::setCacheTimeout(0);
    juce::ImageCache::releaseUnusedImages();

    logLine("TavrelDAW encerrado normalmente");
    quitWatchdog.disarm();

    // The crash handler stays: its descriptor outlives the logger, so a crash
    // in the last teardown steps is still written to the log.
    juce::Logger::setCurrentLogger(nullptr);
    fileLogger.reset();

    // A thread parked for good in a plug-in that hung holds locks the
    // framework's own teardown would wait on: the process ends here, with
    // everything of ours already saved and closed.
    // So does a JACK client's close left running at the quit's bound: it may
    // hold the JACK library's lock, which the library's own teardown at exit
    // may want.
    if (tavrelplatform::plugincalls::abandonedCalls() > 0 || tavrelplatform::jackquitcloses::leftRunning())
        std::_Exit(0);
}
