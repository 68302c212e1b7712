#pragma once

#include "library/services/DesktopPolicy.h"
#include "library/services/HttpsJson.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The desktop update gate: in a small progress window it fetches and checks
// the signed desktop update policy, asks the player when an update with an
// installer applies (a mandatory one is not optional), downloads and checks
// the installer in a second progress window and starts it. It runs at launch,
// before the rest of start-up, and again when the player asks for it from the
// About panel. No network or policy failure stops it: every failure ends the
// gate with "no installer started" and a line in the log; only the prompt and
// the download's failures appear on screen.
// Thread: message thread, apart from the two jobs' run() on their threads.
namespace TavrelDAWDesktopUpdate
{
// Starts a gate. completion is called exactly once, on the message thread,
// with 1 when the new installer has been started (it replaces and relaunches
// the application) and 0 in every other case, also at once when a gate is
// already running. fetchEndsByMs, when above 0, is a point on the
// high-resolution millisecond counter by which the policy fetch ends even when
// its budget would run on: the launch counts the budget from the program's own
// start, so that its window is up within 9 s of the launch whatever the server
// does (the second left covers loading the program and showing the window).
void runUpdateGate(std::function<void(int)> completion, double fetchEndsByMs = 0.0);
// A gate is running (the fetch, the prompt, the download or a failure alert).
bool isGateRunning();

class UpdateGate
{
public:
    explicit UpdateGate(std::function<void(int)> completion, double fetchEndsByMs = 0.0);
    ~UpdateGate();

    // The policy fetch in a progress window without bar or cancel button.
    class FetchJob : public juce::ThreadWithProgressWindow
    {
    public:
        explicit FetchJob(UpdateGate& gate);
        ~FetchJob() override;
        void run() override;
        void threadComplete(bool userPressedCancel) override;
        static int fetchPolicy(DesktopUpdatePolicy& policy, juce::String& error);

    private:
        UpdateGate& gate;
    };

    // The installer download, with a progress bar and a cancel button; the
    // cancel reaches the open connection at once. A mandatory update has one
    // too: on a network that crawls the player must still reach the program
    // (the next start asks again).
    class DownloadJob : public juce::ThreadWithProgressWindow, private juce::Thread::Listener
    {
    public:
        explicit DownloadJob(UpdateGate& gate);
        ~DownloadJob() override;
        void run() override;
        void threadComplete(bool userPressedCancel) override;
        void finish(bool cancelled);
        static bool downloadInstaller(const DesktopUpdatePolicy& policy, juce::File& installerFile, juce::String& error,
                                      const std::function<void(double)>& progress,
                                      const std::function<bool()>& shouldStop,
                                      TavrelDAWServices::HttpsCancelState* cancel);

    private:
        void exitSignalSent() override;
        juce::String downloadingText() const;

        UpdateGate& gate;
        TavrelDAWServices::HttpsCancelState cancelState;
    };

    static bool parseSignedPolicy(const juce::String& text, DesktopUpdatePolicy& policy, juce::String& error);

    void start();
    void askToUpdate();
    void complete(bool installerStarted);
    void startDownload();
    void showFailureThenComplete(const juce::String& title, const juce::String& message, bool flag);

    // Read by the tests.
    int getFetchDecision() const noexcept { return fetchDecision; }
    const DesktopUpdatePolicy& getPolicy() const noexcept { return policy; }
    const juce::String& getError() const noexcept { return error; }

private:
    void fetchFinished();

    std::function<void(int)> completion;
    std::unique_ptr<FetchJob> fetchJob;
    std::unique_ptr<DownloadJob> downloadJob;
    DesktopUpdatePolicy policy;
    juce::String error;
    int fetchDecision = noPolicy;
    double fetchEndsBy = 0.0;
    juce::File installerFile;
    bool mandatory = false;
    bool installerReady = false;

    JUCE_DECLARE_NON_COPYABLE(UpdateGate)
};
} // namespace TavrelDAWDesktopUpdate
