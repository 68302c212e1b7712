/*
 * Shows the organ's state from the sink and lets the user move between six pages, with the public
 * class forwarding nearly everything to an inner Impl. A timer tick ends in Impl::refresh, which
 * takes one state from the sink and hands it to the header and all six pages, so hidden pages stay
 * current too. showPage chooses either the live page, which sits directly in Impl, or one of five
 * pages shown through a single shared viewport. Resizing runs through Impl::resized, which
 * computes the layout that painting, page sizing and getLayout then read.
 */
#include "organ/ui/TavrelOrganEditor.h"

#include "organ/ui/CharacterEditingPage.h"
#include "organ/ui/DrawbarsEditingPage.h"
#include "organ/ui/HeaderComponent.h"
#include "organ/ui/LivePageComponent.h"
#include "organ/ui/PresetsEditingPage.h"
#include "organ/ui/RotaryEditingPage.h"
#include "organ/ui/TavrelOrganLookAndFeel.h"
#include "organ/ui/WorshipEditingPage.h"
#include "ui/skin/ScrollMotionWatch.h"

#include <array>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// The position in both tables is the page number used by nav, showPage and scrollingPage, so a
// reordered entry would label the wrong page.
const char* const kFullNames[6] = { "LIVE", "DRAWBARS", "CHARACTER", "ROTARY", "WORSHIP", "PRESETS" };
const char* const kShortNames[6] = { "LIVE", "BARS", "TONE", "ROTOR", "WORSHIP", "PRESETS" };

// Height of scrolling page p at width w over a viewport h high.
int pageContentHeight(int p, int w, int h, int mode)
{
    // Each case is a minimum height that the viewport can exceed: page 2 at width 800 needs 900,
    // so a 500 high viewport scrolls and a 1000 high one is filled. Page 1 ignores the width in
    // mode 1 and needs 650.
    switch (p)
    {
        case 1: return mode == 1 ? juce::jmax(h, 650) : juce::jmax(h, w < 600 ? 830 : 720);
        case 2: return w < 600 ? juce::jmax(h, 1120) : juce::jmax(h, w < 900 ? 900 : 720);
        case 3: return w < 600 ? juce::jmax(h, 980) : juce::jmax(h, w < 900 ? 820 : 700);
        case 4: return w < 600 ? juce::jmax(h, 1050) : juce::jmax(h, w < 900 ? 860 : 720);
        case 5: return juce::jmax(h, w < 600 ? 940 : 760);
        default: return h;
    }
}
} // namespace

class TavrelOrganEditor::Impl : public juce::Component
{
public:
    Impl(TavrelOrganEditor& o, TavrelOrganParameterSink& s)
        : owner(o), sink(s), header(s), live(s), drawbars(s), character(s), rotary(s), worship(s), presets(s)
    {
        setLookAndFeel(&lookAndFeel);
        header.onOpenPresets = [this] { showPage(5); };
        addAndMakeVisible(header);
        for (int i = 0; i < 6; ++i)
        {
            auto& b = nav[(size_t) i];
            b.setButtonText(kFullNames[i]);
            b.setTitle(juce::String::fromUTF8("Página ") + kFullNames[i]);
            b.setDescription(juce::String::fromUTF8("Abrir a página ") + kFullNames[i]);
            b.setTooltip(juce::String("Abrir ") + kFullNames[i]);
            b.setWantsKeyboardFocus(true);
            b.onClick = [this, i] { showPage(i); };
            addAndMakeVisible(b);
        }
        addAndMakeVisible(live);
        viewport.setScrollBarsShown(true, false);
        viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
        viewport.setWantsKeyboardFocus(false);
        viewport.setTitle("Scrollable advanced organ page");
        addChildComponent(viewport);
        scrollWatch.attach(viewport);
        status.setJustificationType(juce::Justification::centredLeft);
        status.setFont(juce::Font(9.5f, juce::Font::bold).withExtraKerningFactor(0.13f));
        status.setColour(juce::Label::textColourId, juce::Colour(palette::green).withAlpha(0.85f));
        status.setTitle("Seamless switching status");
        status.setDescription("Organ engine is ready");
        status.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(status);
        setTitle("Tavrel Organ Engine");
        setDescription("TavrelDAW organ performance and editing interface");
        // showPage runs the first layout while the bounds are still empty, and refresh then fills
        // the controls; the real size arrives later through the editor's resized.
        showPage(0);
        refresh();
    }

    ~Impl() override
    {
        // The pages are declared after the viewport and so are destroyed before it; detaching the
        // viewed one first keeps the viewport from holding a page that is gone.
        viewport.setViewedComponent(nullptr, false);
        setLookAndFeel(nullptr);
    }

    juce::Component* scrollingPage(int p)
    {
        switch (p)
        {
            case 1: return &drawbars;
            case 2: return &character;
            case 3: return &rotary;
            case 4: return &worship;
            case 5: return &presets;
            default: return nullptr;
        }
    }

    void refresh()
    {
        state = sink.getState();
        header.update(state);
        live.update(state, &owner);
        drawbars.refresh(state, &owner);
        character.refresh(state, &owner);
        rotary.refresh(state, &owner);
        worship.refresh(state, &owner);
        presets.update(state, sink.getPresets());
        juce::String text;
        juce::Colour colour;
        if (state.seamlessSwitching)
        {
            text = "  SEAMLESS  " + juce::String((int) std::lround(state.switchProgress * 100.0f)) + "%  "
                   + state.statusText;
            colour = juce::Colour(palette::gold);
        }
        else
        {
            text = "  ENGINE READY  -  " + state.statusText;
            colour = juce::Colour(palette::green).withAlpha(0.85f);
        }
        // Text and colour are written only when the text changes, which spares the label identical
        // updates on each tick. The colour still follows the state, because the two texts begin
        // differently and a switch between them always changes the text. A switchProgress of 0.42
        // reads as 42%.
        if (status.getText() != text)
        {
            status.setText(text, juce::dontSendNotification);
            status.setColour(juce::Label::textColourId, colour);
        }
        status.setDescription(state.statusText);
        repaint();
    }

    void showPage(int p)
    {
        if (p < 0 || p >= 6)
            return;
        page = p;
        for (int i = 0; i < 6; ++i)
            nav[(size_t) i].setToggleState(i == page, juce::dontSendNotification);
        if (page == 0)
        {
            // The false here and below keeps ownership with Impl: the pages are members, and the
            // viewport must not delete one when another takes its place.
            viewport.setViewedComponent(nullptr, false);
            viewport.setVisible(false);
            live.setVisible(true);
        }
        else
        {
            live.setVisible(false);
            viewport.setVisible(true);
            viewport.setViewedComponent(scrollingPage(page), false);
            viewport.setViewPosition(0, 0);
            sizeScrollingPage();
        }
        resized();
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::structureChanged);
    }

    void sizeScrollingPage()
    {
        if (auto* c = scrollingPage(page))
        {
            // The width follows the viewport, so pages scroll only vertically, and the height is
            // at least the visible height. For page 0 there is nothing to size.
            const int w = juce::jmax(1, viewport.getMaximumVisibleWidth());
            c->setSize(w, pageContentHeight(page, w, viewport.getMaximumVisibleHeight(), layout.mode));
        }
    }

    void resized() override
    {
        const auto before = layout.mode;
        layout = TavrelOrganEditorLayout::compute(getLocalBounds());
        // The header hears of a mode only when it changes; laidOut also lets the first layout
        // through, even if it matches the mode 3 that layout starts with.
        if (layout.mode != before || !laidOut)
            header.setLayoutMode(layout.mode);
        laidOut = true;
        header.setBounds(layout.header);
        const auto bar = layout.navigation;
        const int each = bar.getWidth() / 6;
        for (int i = 0; i < 6; ++i)
        {
            auto& b = nav[(size_t) i];
            // The last button takes what the division leaves over: a bar 1366 wide gives five
            // buttons of 227 and a last one of 231.
            b.setBounds(i == 5 ? bar.withTrimmedLeft(each * 5)
                               : juce::Rectangle<int>(bar.getX() + each * i, bar.getY(), each, bar.getHeight()));
            juce::String text = bar.getWidth() > 699 ? kFullNames[i] : kShortNames[i];
            if (i == 5 && bar.getWidth() <= 699 && getWidth() <= 340)
                text = "SETS";
            if (b.getButtonText() != text)
                b.setButtonText(text);
        }
        auto content = layout.content;
        // The status strip is cut from the bottom of the content, so neither the live page nor the
        // viewport runs under it; the cap keeps it within a very low content area.
        const int s = juce::jmin(layout.mode == 1 ? 36 : 42, content.getHeight());
        const auto strip = content.removeFromBottom(s);
        live.setLayoutMode(layout.mode);
        live.setBounds(content);
        viewport.setBounds(content);
        sizeScrollingPage();
        status.setBounds(layout.content.getX() + 6, strip.getY() + 3,
                         juce::jlimit(150, 300, layout.content.getWidth() - 12), juce::jmax(0, s - 6));
        status.toFront(false);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(palette::page));
        g.setColour(juce::Colour(palette::well));
        g.fillRect(layout.navigation);
        g.setColour(juce::Colour(palette::outline));
        // The line lies on the bar's edge that faces the content: its top when the bar is at the
        // bottom, otherwise its last pixel row.
        const int y = layout.navAtBottom ? layout.navigation.getY() : layout.navigation.getBottom() - 1;
        g.drawHorizontalLine(y, (float) layout.navigation.getX(), (float) layout.navigation.getRight());
    }

    void paintOverChildren(juce::Graphics& g) override
    {
        // The veil covers just layout.content, so the header and navigation bar stay readable
        // while the organ is off.
        if (state.powered)
            return;
        const auto c = layout.content;
        g.setColour(juce::Colour(palette::page).withAlpha(0.64f));
        g.fillRect(c);
        const auto card = juce::Rectangle<int>(juce::jmin(c.getWidth() - 24, 360), juce::jmin(c.getHeight() - 16, 74))
                              .withCentre(c.getCentre());
        g.setColour(juce::Colour(palette::well));
        g.fillRoundedRectangle(card.toFloat(), 14.0f);
        g.setColour(juce::Colour(palette::outline).withAlpha(0.86f));
        g.drawRoundedRectangle(card.toFloat().reduced(0.5f), 14.0f, 1.0f);
        g.setColour(juce::Colour(0xffff405c));
        g.setFont(juce::Font(12.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
        g.drawText(juce::String::fromUTF8("ÓRGÃO DESLIGADO"), card.reduced(10), juce::Justification::centred, true);
    }

    TavrelOrganEditor& owner;
    TavrelOrganParameterSink& sink;
    // Declared before the components that draw with it, so it is destroyed after them.
    TavrelOrganLookAndFeel lookAndFeel;
    TavrelOrganEditorLayout layout;
    bool laidOut = false;
    TavrelOrganEditorState state;
    HeaderComponent header;
    std::array<juce::TextButton, 6> nav;
    LivePageComponent live;
    juce::Viewport viewport;
    // Stamps the page's scrolls, which the controls' touch guard reads.
    ScrollMotionWatch scrollWatch;
    DrawbarsEditingPage drawbars;
    CharacterEditingPage character;
    RotaryEditingPage rotary;
    WorshipEditingPage worship;
    PresetsEditingPage presets;
    juce::Label status;
    int page = 0;
};

TavrelOrganEditor::TavrelOrganEditor(TavrelOrganParameterSink& sink)
{
    // impl has to exist before setSize, which leads to resized, and before the timer starts, as
    // both paths dereference it without a check.
    impl = std::make_unique<Impl>(*this, sink);
    addAndMakeVisible(*impl);
    setTitle("Tavrel Organ Engine");
    setDescription("Responsive TavrelDAW organ editor");
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    setSize(1366, 768);
    startTimer(100);
}

TavrelOrganEditor::~TavrelOrganEditor()
{
    // Stopped first so that no tick can reach an impl that is already gone.
    stopTimer();
    impl.reset();
}

void TavrelOrganEditor::timerCallback()
{
    impl->refresh();
}
void TavrelOrganEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::page));
}
void TavrelOrganEditor::resized()
{
    impl->setBounds(getLocalBounds());
}
void TavrelOrganEditor::setHeaderTrailingInset(int pixels)
{
    impl->header.setTrailingInset(pixels);
}
TavrelOrganEditorLayout TavrelOrganEditor::getLayout() const
{
    return impl->layout;
}
int TavrelOrganEditor::getCurrentPage() const
{
    return impl->page;
}
void TavrelOrganEditor::showPage(int page)
{
    impl->showPage(page);
}
LivePageLayout TavrelOrganEditor::getLivePageLayout() const
{
    return impl->live.getLayout();
}
juce::Rectangle<int> TavrelOrganEditor::getPageButtonBounds(int i) const
{
    // Impl fills the editor from its origin, so a button's bounds in Impl are valid in editor
    // coordinates as they stand.
    return i >= 0 && i < 6 ? impl->nav[(size_t) i].getBounds() : juce::Rectangle<int>();
}
juce::Rectangle<int> TavrelOrganEditor::getDrawbarBounds(int i) const
{
    const auto r = impl->live.getDrawbarBank().getDrawbarBounds(i);
    // Bounds are converted from the bank's coordinates to the editor's; the empty rectangle for an
    // index outside 0..8 is returned as it is, so callers can test it with isEmpty.
    return r.isEmpty() ? r : getLocalArea(&impl->live.getDrawbarBank(), r);
}
HeaderComponent& TavrelOrganEditor::getHeader()
{
    return impl->header;
}
LivePageComponent& TavrelOrganEditor::getLivePage()
{
    return impl->live;
}
PresetsEditingPage& TavrelOrganEditor::getPresetsPage()
{
    return impl->presets;
}
DrawbarsEditingPage& TavrelOrganEditor::getDrawbarsPage()
{
    return impl->drawbars;
}
CharacterEditingPage& TavrelOrganEditor::getCharacterPage()
{
    return impl->character;
}
RotaryEditingPage& TavrelOrganEditor::getRotaryPage()
{
    return impl->rotary;
}
WorshipEditingPage& TavrelOrganEditor::getWorshipPage()
{
    return impl->worship;
}
juce::TextButton& TavrelOrganEditor::getPageButton(int i)
{
    // Clamped, unlike getPageButtonBounds: index 9 yields the last button, since a reference must
    // refer to something.
    return impl->nav[(size_t) juce::jlimit(0, 5, i)];
}
juce::Label& TavrelOrganEditor::getStatusLabel()
{
    return impl->status;
}
juce::Viewport& TavrelOrganEditor::getViewport()
{
    return impl->viewport;
}
// Does the work of a timer tick at once, and also works while updates are stopped.
void TavrelOrganEditor::refreshNow()
{
    impl->refresh();
}
} // namespace tavreldaw::organ
