/*
 * Builds the editor page and switches its sample-pad editor on and off with the page's own
 * visibility. A resize runs computeLayout, places the children and stores the header and strip
 * rectangles that paint later fills. Changes from the sample editor and from the hidden synth
 * controls leave through the same onChange callback. Showing, hiding and reparenting lead to
 * updateSamplePage, which sets the active flag that refreshEngineState tests before it refreshes
 * anything.
 */
#include "pads/ui/PadEditorPanel.h"

#include "pads/PadSynthProcessor.h"
#include "pads/ui/PadEditorStyles.h"
#include "pads/ui/PadSynthBindings.h"
#include "pads/ui/SamplePadEditorPanel.h"

PadEditorPanel::PadEditorPanel(PadSynthProcessor& s) : synth(s)
{
    padWindowButton.setButtonText(juce::String::fromUTF8("Pad contínuo"));
    closeButton.setTooltip("Fechar o PAD EDITOR");
    padWindowButton.setTooltip(juce::String::fromUTF8("Abrir o Pad Contínuo de loops por tom"));
    for (auto* b : { &closeButton, &padWindowButton, &samplePageButton })
    {
        padeditorstyle::styleHeaderButton(*b);
        addAndMakeVisible(*b);
    }
    samplePageButton.setClickingTogglesState(true);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    padWindowButton.onClick = [this] {
        if (onOpenPadWindow)
            onOpenPadWindow();
    };
    samplePageButton.onClick = [this] {
        page = 1;
        updatePageButtons();
        resized();
        updateSamplePage();
        repaint();
    };

    samplePads = std::make_unique<SamplePadEditorPanel>();
    addAndMakeVisible(*samplePads);
    samplePads->onChange = [this] {
        if (onChange)
            onChange();
    };
    bindings = std::make_unique<PadSynthBindings>(synth, [this] {
        if (onChange)
            onChange();
    });
    bindings->addHiddenTo(*this);
    // The broadcaster keeps a bare pointer to this panel, so the destructor has to take it off the
    // list again.
    synth.addChangeListener(this);
    page = 1;
    updatePageButtons();
    resized();
    updateSamplePage();
    repaint();
}

PadEditorPanel::~PadEditorPanel()
{
    stopTimer();
    synth.removeChangeListener(this);
    // Dropped in the body, while the panel and its other children are still whole, because the
    // hidden controls were added to this component.
    bindings.reset();
}

void PadEditorPanel::updatePageButtons()
{
    // A click toggles the button by itself, so clicking the page already chosen would switch it
    // off. It is put back on here, without a notification.
    samplePageButton.setToggleState(true, juce::dontSendNotification);
    samplePageButton.setVisible(true);
    padWindowButton.setVisible(true);
}

bool PadEditorPanel::isSamplePageActive() const
{
    return samplePads->isActive();
}

void PadEditorPanel::updateSamplePage()
{
    if (samplePads != nullptr)
        samplePads->setActive(isShowing() && page == 1);
    stopTimer();
}

void PadEditorPanel::refreshSamplePage()
{
    samplePads->refreshChannelList();
    samplePads->refreshPadList(true, false);
    samplePads->rebindAttachments();
    samplePads->repaint();
}

void PadEditorPanel::refreshEngineState()
{
    if (isSamplePageActive())
        refreshSamplePage();
}

void PadEditorPanel::visibilityChanged()
{
    updateSamplePage();
}

void PadEditorPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // The synth pad's own page would follow its programs here; the sample-pads
    // page does not show the synth pad.
}

PadEditorPanel::Layout PadEditorPanel::computeLayout(juce::Rectangle<int> bounds)
{
    Layout l;
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // Takes up to `want` from what is left of a run.
    auto take = [](int& rest, int want) {
        // A used-up run yields 0 rather than a negative width: with 30 left, asking for 42 gives
        // 30 and leaves 0.
        const int got = juce::jlimit(0, juce::jmax(0, rest), want);
        rest -= got;
        return got;
    };
    // The two page buttons share what is left of the run, each B = (run - 7) / 2
    // limited to minB..210, with 7 between them.
    auto placePageButtons = [&l, &take](int runX, int run, int top, int bh, int minB) {
        // A run of 372 gives both buttons 182. A run of 172 would give 82, which minB 120 raises:
        // the first button takes 120, the gap 7 and the second the remaining 45.
        const int b = juce::jlimit(minB, 210, (run - 7) / 2);
        const int samplesW = take(run, b);
        l.samplePage = { runX, top, samplesW, bh };
        take(run, 7);
        l.padWindow = { runX + samplesW + 7, top, take(run, b), bh };
    };
    l.compact = h < 420;
    if (l.compact)
    {
        // The header rectangle stays empty in the compact layout, and paint takes that as the sign
        // to skip the title.
        l.strip = { x, y, w, juce::jmin(h, 46) };
        const int top = l.strip.getY() + 4, bh = juce::jmax(l.strip.getHeight() - 8, 0);
        const int runX = x + 12;
        int run = juce::jmax(w - 24, 0);
        const int closeW = take(run, 42);
        // After the take, run is what remains to the left of the close button, so runX + run is
        // its left edge. At x 0 and width 400, the run of 376 drops to 334 and the button spans
        // 346 to 388.
        l.close = { runX + run, top, closeW, bh };
        take(run, 8);
        placePageButtons(runX, run, top, bh, 112);
        l.body = { x, l.strip.getBottom(), w, juce::jmax(0, h - l.strip.getHeight()) };
        return l;
    }
    l.header = { x, y, w, juce::jmin(h, 58) };
    const int closeW = juce::jmin(juce::jmax(w - 28, 0), 38);
    l.close = { x + w - 14 - closeW, l.header.getY() + 9, closeW, juce::jmax(l.header.getHeight() - 18, 0) };
    // Strip and body are both cut from this remainder, so the three heights add up to h: 600
    // splits into 58, 44 and 498.
    const int below = h - l.header.getHeight();
    l.strip = { x, l.header.getBottom(), w, juce::jmin(below, 44) };
    const int top = l.strip.getY() + 5, bh = juce::jmax(l.strip.getHeight() - 10, 0);
    placePageButtons(x + 14, juce::jmax(w - 28, 0), top, bh, 120);
    l.body = { x, l.strip.getBottom(), w, juce::jmax(0, below - l.strip.getHeight()) };
    return l;
}

void PadEditorPanel::resized()
{
    const auto l = computeLayout(getLocalBounds());
    headerArea = l.header;
    stripArea = l.strip;
    closeButton.setBounds(l.close);
    samplePageButton.setBounds(l.samplePage);
    padWindowButton.setBounds(l.padWindow);
    updatePageButtons();
    samplePads->setBounds(l.body);
    samplePads->setVisible(true);
    // The editor is raised first and the buttons after it, so the buttons stay on top wherever
    // they might overlap.
    samplePads->toFront(false);
    for (auto* b : { &closeButton, &samplePageButton, &padWindowButton })
        b->toFront(false);
}

void PadEditorPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xff0a0a0c));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff191920), 0.0f, 0.0f, juce::Colour(0xff0b0b0d), (float) w,
                                           (float) h, false));
    g.fillAll();
    if (!headerArea.isEmpty())
    {
        g.setColour(juce::Colour(0xff0a0a0d));
        g.fillRect(headerArea);
        g.setColour(juce::Colour(0xff2b2b36));
        g.fillRect(headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);
        const int hh = headerArea.getHeight();
        // A header 58 high gives the title 58 / 2 + 6 = 35; the subtitle starts 2 below that and
        // has the last 21.
        const int gTitle = juce::jmin(hh / 2 > 24 ? hh / 2 + 6 : 30, hh);
        const juce::Rectangle<int> title(headerArea.getX() + 16, headerArea.getY(),
                                         juce::jmin(headerArea.getWidth() - 32, 360), gTitle);
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(22.0f, juce::Font::bold));
        g.drawText("Pads de samples", title, juce::Justification::bottomLeft, true);
        const int subTop = headerArea.getY() + gTitle + 2;
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(juce::Font(13.0f));
        g.drawText(juce::String::fromUTF8("Biblioteca instalada · edição real do canal"),
                   juce::Rectangle<int>(title.getX(), subTop, title.getWidth(),
                                        juce::jmax(0, headerArea.getBottom() - subTop)),
                   juce::Justification::topLeft, true);
    }
    if (!stripArea.isEmpty())
    {
        g.setColour(juce::Colour(0xff0e0e12));
        g.fillRect(stripArea);
        g.setColour(juce::Colour(0xff2e2e3a));
        g.fillRect(stripArea.getX(), stripArea.getBottom() - 1, stripArea.getWidth(), 1);
    }
}
