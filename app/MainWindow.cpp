/*
 * Builds the main window around a scaled holder and fits it to the primary display. The
 * constructor first gives the window a provisional size and shows it; placeOnDisplay then computes
 * the final bounds with MainWindowGeometry and logs the result. Closing is left to the callback
 * given by the owner.
 */
#include "app/MainWindow.h"

#include "app/SplashWindow.h"
#include "app/audio/AudioPageParts.h"

MainWindow::ScaledHolder::ScaledHolder(bool safeMode, OperationCounter* counter)
    : mainComponent(safeMode, counter)
{
    mainComponent.setAudioPageLink(makeAudioPageLink());
    setContent(mainComponent);
    // The fallback size serves a main component that has not sized itself.
    setSize(mainComponent.getWidth() > 0 ? mainComponent.getWidth() : 1280,
            mainComponent.getHeight() > 0 ? mainComponent.getHeight() : 720);
}

MainWindow::MainWindow(const juce::String& title, bool safeMode, OperationCounter* counter, std::function<void()> close)
    : juce::DocumentWindow(title, juce::Colour(0xff0a0a0d),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                               | juce::DocumentWindow::closeButton),
      onClose(std::move(close))
{
    setUsingNativeTitleBar(false);
    setTitleBarHeight(30);
    setTitleBarTextCentred(false);
    setIcon(SplashWindow::createLogo(64));

    // The window owns and deletes the holder. The true argument sizes the window to it, which the
    // centring below relies on.
    setContentOwned(new ScaledHolder(safeMode, counter), true);

    setResizable(true, true);
    setResizeLimits(760, 480, 32000, 32000);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);

    placeOnDisplay();
}

void MainWindow::placeOnDisplay()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
    {
        setFullScreen(true);
        return;
    }

    const auto work = MainWindowGeometry::wholePixelWorkArea(display->userArea.toDouble());
    // Stays zero when the peer is missing or reports no border; the client then takes the whole
    // work area.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto border = peer->getFrameSizeIfPresent())
            frame = *border;

    const auto qa = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_WINDOW", {});
    const auto g = MainWindowGeometry::compute(work, frame, qa);

    // These limits replace the constructor's before the constrainer checks the bounds, so a small
    // display is not forced up to 760 x 480.
    setResizeLimits(g.minimumWidth, g.minimumHeight, 32000, 32000);
    setBounds(g.client);
    if (auto* constrainer = getConstrainer())
        constrainer->setBoundsForComponent(this, g.client, false, false, false, false);

    // Uses the size the window has after placement, not the one requested.
    const auto line = MainWindowGeometry::logLine(frame, getWidth(), getHeight(), work);
    juce::Logger::writeToLog(line);
    if (g.qaTitle)
        setName(getName() + " [QA " + line.fromFirstOccurrenceOf("WINDOW: ", false, false) + "]");
}

MainComponent* MainWindow::getMainComponent()
{
    if (auto* holder = dynamic_cast<ScaledHolder*>(getContentComponent()))
        return &holder->getMainComponent();
    // Callers must be ready for null, which means that the content is not a ScaledHolder.
    return nullptr;
}

void MainWindow::closeButtonPressed()
{
    juce::Logger::writeToLog("SHUTDOWN_REQUEST: MainWindow::closeButtonPressed");
    if (onClose)
        onClose();
}
