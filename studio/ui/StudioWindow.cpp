/*
 * Builds the top-level window around a scaled panel, places it on the owner's display and passes
 * the panel's recording state on to its own callback. A resize sets the scale first, then the
 * panel's layout size. A close request goes through the panel's finishRecordingThen, so deletion
 * waits for a running take.
 */
#include "studio/ui/StudioWindow.h"

namespace tavrelstudio
{
Window::ScaledPanel::ScaledPanel(std::unique_ptr<Panel> p) : panel(std::move(p))
{
    addAndMakeVisible(*panel);
    setSize(panel->getWidth(), panel->getHeight());
}

float Window::ScaledPanel::scaleFor(int width, int height) noexcept
{
    // The tighter dimension wins: 1060 x 585 gives 0.75.
    return juce::jlimit(0.5f, 1.0f, std::min((float) height / 780.0f, (float) width / 1060.0f));
}

void Window::ScaledPanel::resized()
{
    const float scale = scaleFor(getWidth(), getHeight());
    panel->setTransform(juce::AffineTransform::scale(scale));
    // Dividing by the scale makes the transformed panel fill the content: at 0.75, a height of 585
    // is laid out as 780.
    panel->setBounds(0, 0, juce::roundToInt((float) getWidth() / scale), juce::roundToInt((float) getHeight() / scale));
}

Window::Placement Window::placementFor(juce::Rectangle<int> area) noexcept
{
    Placement p;
    // The 16 and 40 pixels are kept free for the window frame and title bar. An area of 1920 x
    // 1040 at the origin gives 1280 x 800 at (320, 132).
    const int w = std::min(std::max(area.getWidth() - 16, 0), 1280);
    const int h = std::min(std::max(area.getHeight() - 40, 0), 800);
    // On a small display the minimum shrinks with the window, so it never exceeds the initial
    // size.
    p.minWidth = std::min(w, 1060);
    p.minHeight = std::min(h, 780);
    p.bounds = { area.getX() + (area.getWidth() - 16 - w) / 2 + 8, area.getY() + (area.getHeight() - 40 - h) / 2 + 32,
                 w, h };
    return p;
}

Window::Window(std::shared_ptr<PianoVisualState> pianoState, std::shared_ptr<AudioTap> programTap,
               juce::AudioDeviceManager* mainDeviceManager, juce::Component* ownerComponent,
               juce::PropertiesFile* settings)
    : juce::DocumentWindow(juce::String::fromUTF8("TavrelDAW \xc2\xb7 TavrelCam"), juce::Colour(0xff131318),
                           juce::DocumentWindow::allButtons, true),
      owner(ownerComponent)
{
    // 1.-2.
    setUsingNativeTitleBar(true);
    auto panel = std::make_unique<Panel>(std::move(pianoState), std::move(programTap), mainDeviceManager,
                                         ownerComponent, settings);
    setContentOwned(new ScaledPanel(std::move(panel)), true);

    // 3. The user area of the display that holds the owner.
    juce::Rectangle<int> area(0, 0, 1296, 848);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display =
        owner != nullptr ? displays.getDisplayForRect(owner->getScreenBounds()) : displays.getPrimaryDisplay();
    if (display != nullptr)
        area = display->userArea;

    // 4.-5.
    const auto p = placementFor(area);
    setResizable(true, false);
    setResizeLimits(p.minWidth, p.minHeight, 2560, 1600);
    setBounds(p.bounds);

    // 6.
    setVisible(true);
    // The window's callback is looked up at each change, so it may be set after construction.
    if (auto* panelPtr = getPanel())
        panelPtr->onRecordingStateChanged = [this](bool recording) {
            if (onRecordingStateChanged)
                onRecordingStateChanged(recording);
        };
}

Window::~Window()
{
    if (onClosed)
        onClosed();
    // The panel's callback captures this window, so the panel must go while the window's members
    // still exist.
    clearContentComponent();
}

Panel* Window::getPanel()
{
    auto* content = getContentComponent();
    if (auto* scaled = dynamic_cast<ScaledPanel*>(content))
        return &scaled->getPanel();
    return dynamic_cast<Panel*>(content);
}

void Window::closeButtonPressed()
{
    auto* panel = getPanel();
    if (panel == nullptr)
        return;
    // The window may be gone before the take finishes; the callback then does nothing.
    juce::Component::SafePointer<Window> safe(this);
    panel->finishRecordingThen([safe] {
        if (auto* w = safe.getComponent())
        {
            if (w->deleteWindow)
                w->deleteWindow(w);
            else
                delete w;
        }
    });
}
} // namespace tavrelstudio
