/*
 * Draws and lays out the parts that surround the engine editor, and turns clicks on them into
 * callbacks. The bar and the card hold function members that their owner fills in; while one is
 * empty, its click does nothing. State flows the other way through setMapState, which stores what
 * resized and paint then read. The shield lies over its target component, finds tagged controls
 * beneath the mouse by walking up the parent chain, and asks onPick whether a click counts.
 */
#include "vst3/PluginShell.h"

#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace TavrelDAWPluginShell
{
namespace
{
constexpr juce::uint32 barFill = 0xff14141a, lineColour = 0xff22222b, textOn = 0xffff8a98, textOff = 0xfff5f3f4;
constexpr juce::uint32 quietText = 0xffa3a1ad, accent = 0xffff5a6e, red = 0xffd92b40, darkFill = 0xff0a0a0d;

void styleButton(juce::TextButton& b, juce::uint32 offColour)
{
    b.setMouseClickGrabsKeyboardFocus(false);
    b.setWantsKeyboardFocus(false);
    b.setColour(juce::TextButton::textColourOnId, juce::Colour(textOn));
    b.setColour(juce::TextButton::textColourOffId, juce::Colour(offColour));
}

// Takes `n` (at most what is left) pixels from the left of a running span.
int take(int& x, int& w, int n)
{
    // With x = 16 and w = 100, asking for 164 returns 16 and leaves x = 116, w = 0. A negative n
    // takes nothing, so the span can't grow back.
    const int t = juce::jlimit(0, juce::jmax(0, w), n);
    const int start = x;
    x += t;
    w -= t;
    return start;
}

// The three identifiers are matched by text against the properties on the target's components, so
// their spelling must stay equal to the one used for tagging.
const juce::Identifier& selfHandledId()
{
    static const juce::Identifier id("tavreldawMidiLearnSelfHandled");
    return id;
}
const juce::Identifier& parameterIndexId()
{
    static const juce::Identifier id("tavreldawMidiLearnParameterIndex");
    return id;
}
const juce::Identifier& actionKindId()
{
    static const juce::Identifier id("tavreldawMidiLearnActionKind");
    return id;
}
} // namespace

//==============================================================================
TopBar::TopBar()
{
    for (auto* b : { &mesa, &stage, &map })
        styleButton(*b, textOff);
    styleButton(clear, quietText);
    mesa.setToggleState(true, juce::dontSendNotification);
    mesa.setInterceptsMouseClicks(false, false);
    stage.setTooltip("O painel do Nord Stage 4 em tela cheia");
    map.setTooltip(
        juce::String::fromUTF8("Ligue, clique num controle (Mesa ou Stage) e mexa no controle do seu teclado"));
    clear.setTooltip(juce::String::fromUTF8("Apaga todos os controles mapeados neste plugin (só neste projeto)"));
    stage.onClick = [this] {
        if (onStage)
            onStage();
    };
    map.onClick = [this] {
        if (onMapToggle)
            onMapToggle();
    };
    clear.onClick = [this] {
        if (onClearMap)
            onClearMap();
    };
    for (auto* b : { &mesa, &stage, &map, &clear })
        addAndMakeVisible(*b);
    clear.setVisible(false);
}

// The editor's timer calls this ten times a second, so unchanged input returns before any layout
// or repaint.
void TopBar::setMapState(bool on, int newCount, const juce::String& text)
{
    if (on == learnOn && newCount == count && text == status)
        return;
    learnOn = on;
    count = newCount;
    status = text;
    map.setButtonText(
        on ? juce::String("Concluir mapa")
           : (newCount < 1 ? juce::String("Mapear MIDI") : "Mapear MIDI (" + juce::String(newCount) + ")"));
    map.setToggleState(on, juce::dontSendNotification);
    // Visibility must be set before resized(), which reads it to decide whether to reserve room.
    // That call is explicit because the bar's own size hasn't changed.
    clear.setVisible(on && newCount > 0);
    resized();
    repaint();
}

// Fills the bar from both ends: brand and view buttons from the left, map and clear buttons from
// the right, status text in what remains. Widths are capped by the space left, so in a narrow bar
// the later items shrink to zero instead of overlapping.
void TopBar::resized()
{
    const int h = getHeight();
    const int by = (h - 32) / 2;
    const int m = (learnOn || count > 0) ? 150 : 128;
    const bool clearShown = clear.isVisible();
    int x = 16, w = juce::jmax(0, getWidth() - 32);
    brandArea = {};
    separatorX = 0;
    // The brand shows if at least 60 px would remain for the status. At width 622 with m = 150:
    // 590 inside the margins, less 190 for brand and gaps, 190 for the view buttons and 150 for
    // the map button, leaves 60. The larger limit adds 122 for the clear button and its gap.
    if (getWidth() >= (clearShown ? 594 : 472) + m)
    {
        // The width is read before take() runs, because take() lowers w.
        const int bw = juce::jmin(w, 164);
        brandArea = { take(x, w, bw), 0, bw, h };
        take(x, w, 10);
        separatorX = x;
        take(x, w, 16);
    }
    {
        const int mw = juce::jmin(w, 84);
        mesa.setBounds(take(x, w, mw), by, mw, 32);
        take(x, w, 6);
        const int sw = juce::jmin(w, 84);
        stage.setBounds(take(x, w, sw), by, sw, 32);
        take(x, w, 16);
    }
    int right = x + w;
    const int mapW = juce::jmin(w, m);
    map.setBounds(right - mapW, by, mapW, 32);
    right -= mapW;
    w -= mapW;
    if (clearShown)
    {
        const int gap = juce::jmin(w, 6);
        right -= gap;
        w -= gap;
        const int cw = juce::jmin(w, 116);
        clear.setBounds(right - cw, by, cw, 32);
        right -= cw;
        w -= cw;
    }
    const int statusW = juce::jmax(0, right - x);
    statusArea = { x, 0, statusW - juce::jmin(statusW, 16), h };
}

void TopBar::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(barFill));
    g.setColour(juce::Colour(lineColour));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
    if (!brandArea.isEmpty())
    {
        // The brand mark at half its header size, then the name with "DAW" in the accent.
        const auto& mark = TavrelDAWArtwork::brandSource();
        auto area = brandArea.toFloat();
        const float logo = juce::jmin(area.getHeight() - 16.0f, 64.0f * 0.5f);
        if (mark.isValid() && logo > 0.0f)
            g.drawImage(mark, { area.getX(), area.getCentreY() - logo / 2.0f, logo, logo },
                        juce::RectanglePlacement::centred);
        auto words = area.withTrimmedLeft(logo + 8.0f);
        const auto f = TavrelLiveSkin::font(2, 28.0f * 0.5f * 1.4f);
        g.setFont(f);
        const float w1 = f.getStringWidthFloat("TAVREL");
        g.setColour(juce::Colours::white);
        g.drawText("TAVREL", words.withWidth(w1 + 2.0f), juce::Justification::centredLeft);
        g.setColour(juce::Colour(accent));
        g.drawText("DAW", words.withTrimmedLeft(w1), juce::Justification::centredLeft);
        g.setColour(juce::Colour(lineColour));
        g.fillRect(separatorX, 14, 1, juce::jmax(0, getHeight() - 28));
    }
    if (status.isNotEmpty())
    {
        g.setFont(TavrelLiveSkin::font(1, 14.0f));
        g.setColour(juce::Colour(learnOn ? accent : quietText));
        g.drawFittedText(status, statusArea, juce::Justification::centredLeft, 1, 0.9f);
    }
}

//==============================================================================
WelcomeCard::WelcomeCard()
{
    choose.setColour(juce::TextButton::buttonColourId, juce::Colour(red));
    choose.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    choose.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    openStage.setColour(juce::TextButton::textColourOffId, juce::Colour(textOff));
    for (auto* b : { &choose, &openStage })
    {
        b->setMouseClickGrabsKeyboardFocus(false);
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b);
    }
    choose.onClick = [this] {
        if (onChooseTimbre)
            onChooseTimbre();
    };
    openStage.onClick = [this] {
        if (onOpenStage)
            onOpenStage();
    };
}

// Centres the card and cuts its inside from the top and the bottom, leaving the body text the
// middle. For a 960 x 570 area the card is 540 x 300 and its content 476 x 244; mark, title,
// buttons and gaps take 150, so the body gets 94 px.
void WelcomeCard::resized()
{
    const int iw = juce::jmax(0, getWidth() - 32), ih = juce::jmax(0, getHeight() - 32);
    const bool narrow = iw < 440;
    const int cw = juce::jmin(iw, 540), ch = juce::jmin(ih, narrow ? 330 : 300);
    cardArea = { 16 + (iw - cw) / 2, 16 + (ih - ch) / 2, cw, ch };
    titleSize = narrow ? 24.0f : 28.0f;
    bodySize = narrow ? 14.0f : 15.0f;
    const int padX = narrow ? 20 : 32, padY = narrow ? 20 : 28;
    auto content = cardArea;
    content = { content.getX() + juce::jmin(padX, content.getWidth() / 2),
                content.getY() + juce::jmin(padY, content.getHeight() / 2),
                juce::jmax(0, content.getWidth() - 2 * padX), juce::jmax(0, content.getHeight() - 2 * padY) };
    auto rest = content;
    const int markH = juce::jmin(rest.getHeight(), narrow ? 34 : 40);
    markArea = { rest.getCentreX() - 40, rest.getY(), 80, markH };
    rest.removeFromTop(markH);
    rest.removeFromTop(juce::jmin(rest.getHeight(), 14));
    titleArea = rest.removeFromTop(juce::jmin(rest.getHeight(), juce::roundToInt(titleSize * 1.3f)));
    rest.removeFromTop(juce::jmin(rest.getHeight(), 6));
    // Stacked buttons need 40 + 8 + 40 = 88 px; side by side they need one row of 40.
    auto buttons = rest.removeFromBottom(juce::jmin(rest.getHeight(), narrow ? 88 : 40));
    rest.removeFromBottom(juce::jmin(rest.getHeight(), 14));
    bodyArea = rest;
    if (narrow)
    {
        choose.setBounds(buttons.removeFromTop(juce::jmin(buttons.getHeight(), 40)));
        buttons.removeFromTop(juce::jmin(buttons.getHeight(), 8));
        openStage.setBounds(buttons);
    }
    else
    {
        const int total = juce::jmin(content.getWidth(), 360);
        auto row = juce::Rectangle<int>(buttons.getCentreX() - total / 2, buttons.getCentreY() - 20, total, 40);
        // A 360 px row splits into 175 + 10 + 175. A row of 8 px or less makes this negative,
        // hence the jmax on its use.
        const int first = juce::jmin(total, (total - 10) / 2);
        choose.setBounds(row.removeFromLeft(juce::jmax(0, first)));
        row.removeFromLeft(juce::jmin(row.getWidth(), 10));
        openStage.setBounds(row);
    }
}

void WelcomeCard::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(darkFill));
    const auto card = cardArea.toFloat();
    g.setColour(juce::Colour(barFill));
    g.fillRoundedRectangle(card, 14.0f);
    g.setColour(juce::Colour(lineColour));
    g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);

    // Five level bars as the mark.
    const float mh = (float) markArea.getHeight();
    const float b = mh * 0.16f, step = 1.9f * b;
    // Four steps plus the last bar's own width. At 40 px height a bar is 6.4 wide, a step 12.16
    // and the group 55.04, inside the 80 px mark area.
    const float groupW = 4.0f * step + b;
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };
    float x = (float) markArea.getCentreX() - groupW / 2.0f;
    g.setColour(juce::Colour(accent));
    for (const float h : heights)
    {
        const float bh = h * mh;
        g.fillRoundedRectangle(x, (float) markArea.getCentreY() - bh / 2.0f, b, bh, b * 0.5f);
        x += step;
    }

    g.setColour(juce::Colour(textOff));
    g.setFont(TavrelLiveSkin::font(3, titleSize, 0.01f));
    g.drawText("Comece pelo timbre", titleArea, juce::Justification::centred, true);
    g.setColour(juce::Colour(quietText));
    g.setFont(TavrelLiveSkin::font(0, bodySize));
    g.drawFittedText(
        juce::String::fromUTF8("Escolha um timbre para o canal 1 ou abra o Stage para tocar os programas do Nord. "
                               "Os canais e o Master aparecem assim que o primeiro timbre carregar."),
        bodyArea, juce::Justification::centredTop, 3, 0.95f);
}

//==============================================================================
LearnShield::LearnShield(juce::Component& t) : target(t)
{
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// Searches inside the target alone, so the shield lying on top doesn't find itself. The result can
// be the target itself, which both callers treat as the end of their walk.
juce::Component* LearnShield::componentUnder(juce::Point<int> position) const
{
    const auto inTarget = target.getLocalPoint(this, position);
    return target.getComponentAt(inTarget);
}

// Returning false lets the mouse through to the control below. Controls tagged as self-handled,
// and whatever is nested in them, thus get their own clicks while the shield is up.
bool LearnShield::hitTest(int x, int y)
{
    for (auto* c = componentUnder({ x, y }); c != nullptr && c != &target; c = c->getParentComponent())
        if (c->getProperties().contains(selfHandledId()))
            return false;
    return true;
}

// Returns the nearest tagged component going upwards, so a click on an untagged child still picks
// the tagged control around it. Either tag is enough here; whether the control can be mapped is
// left to onPick.
juce::Component* LearnShield::findLearnableAt(juce::Point<int> position) const
{
    for (auto* c = componentUnder(position); c != nullptr && c != &target; c = c->getParentComponent())
        if (c->getProperties().contains(parameterIndexId()) || c->getProperties().contains(actionKindId()))
            return c;
    return nullptr;
}

void LearnShield::clearHighlights()
{
    hovered = nullptr;
    picked = nullptr;
    repaint();
}

void LearnShield::mouseMove(const juce::MouseEvent& e)
{
    auto* c = findLearnableAt(e.getPosition());
    // Moving within one control causes no repaint. The safe pointer turns null if that control is
    // deleted, so the comparison doesn't use a dead component.
    if (c != hovered.getComponent())
    {
        hovered = c;
        repaint();
    }
}

void LearnShield::mouseExit(const juce::MouseEvent&)
{
    hovered = nullptr;
    repaint();
}

void LearnShield::mouseDown(const juce::MouseEvent& e)
{
    // onPick runs first because its handler may clear the highlights while refreshing; the red
    // outline is set afterwards and survives. A refused pick sets none.
    if (auto* c = findLearnableAt(e.getPosition()))
        if (onPick && onPick(*c))
        {
            picked = c;
            repaint();
        }
}

void LearnShield::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.18f));
    auto outline = [&](juce::Component* c, juce::Colour colour, float thickness) {
        if (c == nullptr)
            return;
        // A control's bounds are relative to its own parent, which can sit at any depth, so they
        // are converted to shield coordinates before being widened by 2 px.
        const auto r = getLocalArea(c->getParentComponent(), c->getBounds()).expanded(2).toFloat();
        g.setColour(colour);
        g.drawRoundedRectangle(r, 6.0f, thickness);
    };
    outline(hovered.getComponent(), juce::Colour(textOff).withAlpha(0.55f), 1.5f);
    // Drawn last so red stays visible when the picked control is also hovered.
    outline(picked.getComponent(), juce::Colour(red), 2.5f);
}
} // namespace TavrelDAWPluginShell
