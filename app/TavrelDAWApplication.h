#pragma once

#include "app/LoadGate.h"
#include "app/MainWindow.h"
#include "app/QuitFlow.h"
#include "app/QuitWatchdog.h"
#include "app/SplashWindow.h"
#include "app/StartupNotices.h"
#include "app/StartupWindow.h"
#include "app/StdoutLogger.h"
#include "app/StopRequestWatcher.h"
#include "library/services/BuildVersion.h"
#include "library/services/StartupCheckThread.h"
#include "platform/InstanceHandOver.h"
#include "platform/OperationCounter.h"
#include "platform/QueuedWindowEvents.h"
#include "plugins/PluginScannerSubprocess.h"
#include "ui/skin/NordLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The process's application object. It decides at launch between the normal
// application and the plug-in scanner worker; installs logging, the crash
// handler and the Portuguese texts of the framework's dialogs; runs boot
// recovery; sets the skin; runs the update gate and then shows the splash and
// the main window. It owns every top-level window, the loggers, the scanner
// worker and the count of operations in flight that the quit flow waits on.
// Thread: message thread only (the operation counter's drain callback may
// arrive from any thread; it only triggers the asynchronous update).
class TavrelDAWApplication : public juce::JUCEApplication,
                             private juce::AsyncUpdater,
                             private juce::Timer,
                             private QuitFlow::Host
{
public:
    // Shows the recovery notice 3 s after start and, 300 s later, clears the
    // strike file when the start proved healthy. Exactly two ticks per run.
    class ConfirmacaoAudioTimer : public juce::Timer
    {
    public:
        explicit ConfirmacaoAudioTimer(TavrelDAWApplication& app) : owner(app) {}
        void timerCallback() override;

    private:
        TavrelDAWApplication& owner;
        bool firstTickDone = false;
    };

    TavrelDAWApplication() = default;
    ~TavrelDAWApplication() override;

    const juce::String getApplicationName() override { return "TavrelDAW"; }
    const juce::String getApplicationVersion() override { return TAVRELDAW_VERSION_NAME; }
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void resumed() override;
    void memoryWarningReceived() override;

    // The main component inside the main window, or null.
    MainComponent* getMainComponent();
    bool isSafeMode() const noexcept { return safeMode; }

    void requestQuit();
    void launchMainWindow();
    void showStartupWindow();
    void startStartupCheck();
    void handleStartupCheckResult(const TavrelDAWServices::StartupCheck& result);
    void showRecoveryNotice();

private:
    // juce::AsyncUpdater, juce::Timer: the two halves of the quit wait.
    void handleAsyncUpdate() override;
    void timerCallback() override;

    // QuitFlow::Host
    void triggerQuitUpdate() override { triggerAsyncUpdate(); }
    void cancelQuitUpdate() override { cancelPendingUpdate(); }
    void startQuitPolling(int intervalMs) override { startTimer(intervalMs); }
    void stopQuitPolling() override { stopTimer(); }
    bool hasMainComponent() override { return getMainComponent() != nullptr; }
    void beginClosingMainComponent() override;
    bool isMainComponentIdle() override;
    void deleteMainWindow() override { dropMainWindow(); }
    void quitFramework() override { quit(); }

    // Deletes the main window, unless a thread is parked for good in a plug-in
    // that hung: it holds locks the window's audio teardown takes, so the
    // window is kept until the process ends.
    void dropMainWindow();
    void installLogger();
    void installCrashHandler();
    // A later launch of the same user asked for the window: the window the
    // start has reached comes to the front.
    void showForLaterLaunch();
    // This launch found a running copy (the framework's lock): asks it to
    // show its window and says on the error output what came of it.
    void handOverToRunningCopy();
    // A quit was asked for (pending, or already handed to the framework):
    // start-up builds no further window.
    bool quitUnderway() const;
    void showSplash();
    void createMainWindow();
    void stopNetworkChecks();

    // Members in declaration order; the destructor releases them in reverse
    // order, so the alive token goes first.
    juce::Array<StartupNotice> startupNotices; // shown by showRecoveryNotice
    ConfirmacaoAudioTimer confirmationTimer { *this };
    std::unique_ptr<juce::FileLogger> fileLogger;
    std::unique_ptr<StdoutLogger> stdoutLogger;
    // Ends a quit that stalls (armed at the request, disarmed at the end of shutdown).
    QuitWatchdog quitWatchdog;
    std::unique_ptr<TavrelDAWPluginScan::PluginScannerSubprocess> scannerWorker;
    std::unique_ptr<StopRequestWatcher> stopRequests;
    std::unique_ptr<tavrelplatform::InstanceHandOver::Listener> laterLaunches;
    std::unique_ptr<tavrelplatform::QueuedWindowEvents> queuedWindowEvents;
    NordLookAndFeel skin;
    OperationCounter operationCounter { static_cast<QuitFlow::Host*>(this), &QuitFlow::operationsDrained };
    QuitFlow quitFlow { *this, operationCounter }; // holds "quit pending"
    std::unique_ptr<StartupWindow> startupWindow;
    std::unique_ptr<SplashWindow> splash;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<LoadGate> loadGate;
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>>(true);
    // The running start-up check, if any (its result is dropped once aliveToken is cleared).
    TavrelDAWServices::StartupCheckSlot startupCheck;
    bool launching = false;
    bool safeMode = false;
    bool scannerMode = false;
    // initialise ran as the normal application. The framework also calls
    // shutdown for a later launch that found a running copy and never
    // initialised; that one must not touch the running one's files.
    bool started = false;
};
