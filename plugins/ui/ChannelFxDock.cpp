/*
 * Shows the four insert-effect slots of one channel as cards, with a searchable browser to fill
 * them and a sheet that stacks the same dock in rows. The dock stores no effects: it asks slotInfo
 * whenever it lays out, hit-tests or paints, and sends changes out through its callbacks.
 * updateLayout must run before slotRects or firstFree is used. A chosen row and a dropped row both
 * end in insertEffect, which finds the effect by its identifier. A timer compares a text of the
 * state with the last one seen and repaints when something changed elsewhere.
 */
#include "plugins/ui/ChannelFxDock.h"

#include "master/ui/detail/MeterShowing.h"

#include "plugins/ui/TapRelease.h"
#include "ui/skin/NordLookAndFeel.h"

namespace fxdock_detail
{
const juce::Colour ink(0xfff5f3f4), soft(0xffa3a1ad), dim(0xff7d7b88), faint(0xff8e8c99), card(0xff14141a),
    cardHover(0xff1c1c24), edge(0xff2b2b36), accent(0xffd92b40), addEdge(0xff4a4a58);
// Marks a drag as an effect from the browser. isInterestedInDragSource tests for it, and
// itemDropped cuts it off to get the identifier.
const char* const dragPrefix = "tavrelfx:";
// The index is the code effectCategoryOf returns, so the order here and the numbers there must
// change together. As a filter, 0 lets everything through.
const char* const categoryNames[] = { "Todos", "EQ", "Dinâmica", "Reverb", "Delay", "Modulação" };

juce::String utf8(const char* text)
{
    // juce::String's plain char constructor expects ASCII, so literals with accents, dots or
    // ellipses go through here.
    return juce::String::fromUTF8(text);
}

void drawDashedCard(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    juce::Path outline;
    outline.addRoundedRectangle(r, 12.0f);
    juce::Path dashed;
    const float dashes[] = { 5.0f, 4.0f };
    // createDashedStroke yields the outline of the dashes as a shape, which is why it is filled
    // below and not stroked.
    juce::PathStrokeType(1.4f).createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(colour);
    g.fillPath(dashed);
}

// Whole words only: "eq" must not match inside "sequencer".
bool anyEquals(const juce::StringArray& tokens, std::initializer_list<const char*> words)
{
    for (const auto& t : tokens)
        for (auto* w : words)
            if (t == w)
                return true;
    return false;
}

// Prefixes, for words with many endings: "compress" takes both "compressor" and "compression".
bool anyStarts(const juce::StringArray& tokens, std::initializer_list<const char*> words)
{
    for (const auto& t : tokens)
        for (auto* w : words)
            if (t.startsWith(w))
                return true;
    return false;
}
} // namespace fxdock_detail

using namespace fxdock_detail;

// Guesses a group from the words of the category and the name; the first group that matches wins,
// so the order of the tests matters. Category "Fx|EQ" with name "Pro Delay 2" gives fx, eq, pro,
// delay, 2, and answers 4, because delay is tested before EQ.
int effectCategoryOf(const juce::PluginDescription& d)
{
    juce::StringArray tokens;
    tokens.addTokens((d.category + " " + d.name).toLowerCase(), " |/-_.,()[]:", "");
    tokens.removeEmptyStrings();
    if (anyEquals(tokens, { "reverb", "verb", "hall", "plate", "shimmer", "room" }) || anyStarts(tokens, { "reverb" }))
        return 3;
    if (anyStarts(tokens, { "delay", "echo" }))
        return 4;
    if (anyEquals(tokens, { "eq", "equalizer", "equaliser", "filter" }) || anyStarts(tokens, { "equali" }))
        return 1;
    if (anyEquals(tokens, { "dynamics", "compressor", "limiter", "gate", "deesser", "expander", "transient" })
        || anyStarts(tokens, { "compress", "limit", "dynamic", "esser" }))
        return 2;
    if (anyEquals(tokens,
                  { "modulation", "chorus", "flanger", "phaser", "tremolo", "vibrato", "rotary", "leslie", "ensemble" })
        || anyStarts(tokens, { "chorus", "flang", "phas", "modulat" }))
        return 5;
    // No known word: such an effect shows up only under the first filter button.
    return 0;
}

// ---- dock ----

ChannelFxDock::ChannelFxDock()
{
    // The cards are painted and not child components, so the dock takes every click itself and
    // sorts it out in hitTestZone.
    setInterceptsMouseClicks(true, false);
}

ChannelFxDock::~ChannelFxDock()
{
    // The dock owns the browser, but the browser sits in the parent's child list, so it is taken
    // out of there before it is destroyed.
    stopTimer();
    if (browser != nullptr)
        if (auto* p = browser->getParentComponent())
            p->removeChildComponent(browser.get());
}

// Lets a second dock act on the same channel through the same callbacks. Layout, hover, drop
// target and browser are left out: each dock keeps its own.
void ChannelFxDock::copyCallbacksFrom(const ChannelFxDock& o)
{
    currentChannel = o.currentChannel;
    channelName = o.channelName;
    slotInfo = o.slotInfo;
    availableEffects = o.availableEffects;
    loadEffect = o.loadEffect;
    removeEffect = o.removeEffect;
    openEffect = o.openEffect;
    toggleEffectBypass = o.toggleEffectBypass;
    isLearnMode = o.isLearnMode;
    learnEffectBypass = o.learnEffectBypass;
}

void ChannelFxDock::setSheetMode(bool on)
{
    sheetMode = on;
    updateLayout();
    repaint();
}

// Without a channel or a callback the answer is a default info, so callers need no test of their
// own.
InsertSlotInfo ChannelFxDock::infoFor(int slot) const
{
    const int ch = channel();
    if (ch < 0 || !slotInfo)
        return {};
    return slotInfo(ch, slot);
}

bool ChannelFxDock::isBrowserVisible() const
{
    return browser != nullptr && browser->isVisible();
}

// Height less 32, held between 24 and 36: a dock 60 high gives 28. Painting and hit testing both
// use it, so the drawn button and its click area stay together.
int ChannelFxDock::powerSize() const
{
    return juce::jlimit(24, 36, getHeight() - 32);
}

void ChannelFxDock::updateLayout()
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (!sheetMode)
    {
        // With w=1048 and h=80: d=1000, the label column e=190, d becomes 810 and the label is 162
        // wide. Cards are 36+28=64 high and (810-16-30)/4=191 wide, starting at x=230, 431, 632
        // and 833. The last one ends at 1024, which leaves the same margin of 24 as on the left.
        int d = w > 48 ? w - 48 : 0;
        const int e = juce::jmin(d / 5, 190);
        d -= e;
        const int labelWidth = juce::jmin(d / 5, 190);
        int cardHeight = juce::jlimit(24, 36, h - 32) + 28;
        cardHeight = juce::jmax(24, juce::jmin(cardHeight, h - 16));
        labelRect = { x + 24 + (e - labelWidth) / 2, y + (h - cardHeight) / 2, labelWidth, cardHeight };
        const int gap = juce::jmin(d, 16);
        // The 30 is the three gaps of 10 between four cards; the floor of 40 keeps a card from
        // vanishing in a narrow dock.
        const int cardWidth = juce::jmax((d - gap - 30) / 4, 40);
        for (int i = 0; i < 4; ++i)
            slotRects[(size_t) i] = { x + 24 + e + gap + i * (cardWidth + 10), y + h / 2 - cardHeight / 2, cardWidth,
                                      cardHeight };
    }
    else
    {
        // The sheet has its own title, so the label is emptied. The 24 is three gaps of 8: a
        // height of 264 gives rows of 60.
        labelRect = {};
        const int cardHeight = juce::jlimit(36, 60, (h - 24) / 4);
        for (int i = 0; i < 4; ++i)
            slotRects[(size_t) i] = { x, y + i * (cardHeight + 8), w, cardHeight };
    }

    // The first gap, not the place after the last effect: with slots 0 and 2 filled, it is 1. It
    // stays -1 when all four are taken or no channel is chosen, and users of it must test for
    // that.
    firstFree = -1;
    const int ch = channel();
    if (ch >= 0 && slotInfo)
        for (int i = 0; i < 4; ++i)
            if (slotInfo(ch, i).name.isEmpty())
            {
                firstFree = i;
                break;
            }
}

// Answers a zone and a slot: 0 nothing, 1 power button, 2 the card itself, 3 the three dots, 4 the
// add card. It reads the rectangles of the last updateLayout, so callers that act on the answer
// lay out first.
std::pair<int, int> ChannelFxDock::hitTestZone(juce::Point<int> p) const
{
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        if (slotRects[(size_t) i].contains(p))
            slot = i;
    if (slot < 0)
        return { 0, -1 };
    const auto info = infoFor(slot);
    // Of the empty cards only the first free one reacts; the others answer zone 0, though still
    // with their slot.
    if (info.name.isEmpty())
        return { channel() >= 0 && slot == firstFree ? 4 : 0, slot };
    const auto r = slotRects[(size_t) slot];
    const int s = powerSize();
    const int top = r.getY() + r.getHeight() / 2 - s / 2;
    // Wider than the drawn circle, to make it easier to hit. For a card at x=230 with s=36 it
    // covers 236 to 279, while the circle runs from 240 to 275.
    if (p.x >= r.getX() + 6 && p.x < r.getX() + 6 + s + 8 && p.y >= top - 4 && p.y < top + s + 4)
        return { 1, slot };
    // The same 34-wide box that paintCard highlights behind the dots. Whatever is left of a filled
    // card opens the effect.
    if (p.x >= r.getRight() - 38 && p.x < r.getRight() - 4 && p.y >= top && p.y < top + s)
        return { 3, slot };
    return { 2, slot };
}

// Flattens all that the dock shows from outside into one text to compare. Channel 2 named "Voz"
// with a bypassed "Comp" in the first slot gives "2|Voz|Compb|||". Hover and drop marks are left
// out because their handlers repaint by themselves.
juce::String ChannelFxDock::stateSignature() const
{
    const int ch = channel();
    juce::String text(ch);
    if (channelName && ch >= 0)
        text << "|" << channelName(ch);
    for (int i = 0; i < 4; ++i)
    {
        const auto info = infoFor(i);
        text << "|" << info.name << (info.bypassed ? "b" : "") << (info.loading ? "l" : "");
    }
    return text;
}

// Storing the signature here keeps the next timer tick from treating the dock's own change as
// news.
void ChannelFxDock::afterAction()
{
    updateLayout();
    repaint();
    signature = stateSignature();
}

void ChannelFxDock::mouseMove(const juce::MouseEvent& e)
{
    const auto [zone, slot] = hitTestZone(e.getPosition());
    // Repaint only when the zone or slot changes, not for every pixel of movement.
    if (zone == hoverZone && slot == hoverSlot)
        return;
    hoverZone = zone;
    hoverSlot = slot;
    setMouseCursor(zone != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ChannelFxDock::mouseExit(const juce::MouseEvent&)
{
    hoverZone = 0;
    hoverSlot = -1;
    repaint();
}

void ChannelFxDock::mouseUp(const juce::MouseEvent& e)
{
    if (!isTapRelease(e))
        return;
    // The slots may have changed since the last layout, and the tap must be judged against what is
    // there now.
    updateLayout();
    const auto [zone, slot] = hitTestZone(e.getPosition());
    const int ch = channel();
    // In learn mode the power button hands its slot and screen area to learnEffectBypass instead
    // of switching the effect. The menu and the browser stay shut, but a tap on the card still
    // opens the effect.
    const bool learn = isLearnMode && isLearnMode();
    const auto r = slot >= 0 ? slotRects[(size_t) slot] : juce::Rectangle<int>();
    const int s = powerSize();
    const int top = r.getY() + r.getHeight() / 2 - s / 2;

    if (zone == 1 && ch >= 0)
    {
        if (!learn)
        {
            if (toggleEffectBypass)
                toggleEffectBypass(ch, slot);
        }
        else if (learnEffectBypass)
            learnEffectBypass(ch, slot, localAreaToGlobal(juce::Rectangle<int>(r.getX() + 10, top, s, s)));
    }
    else if (zone == 2 && ch >= 0)
    {
        if (openEffect)
            openEffect(ch, slot);
    }
    else if (zone == 3 && !learn && ch >= 0 && infoFor(slot).name.isNotEmpty())
        showSlotMenu(ch, slot, localAreaToGlobal(juce::Rectangle<int>(r.getRight() - 38, top, 34, s)));
    else if (zone == 4 && !learn)
        toggleBrowser();
    // Runs for every tap, even one that hit nothing, so the dock is up to date afterwards.
    afterAction();
}

void ChannelFxDock::showSlotMenu(int ch, int slot, juce::Rectangle<int> moreArea)
{
    const auto info = infoFor(slot);
    juce::PopupMenu menu;
    menu.addSectionHeader(info.name);
    menu.addItem(1, "Abrir");
    // The label names what the item will do, not the current state. It is greyed out while the
    // effect loads.
    menu.addItem(2, info.bypassed ? "Ligar" : "Desligar", !info.loading);
    menu.addSeparator();
    menu.addItem(3, "Tirar do canal");
    // The menu answers later, when the dock may be gone. The weak reference then reads null and
    // the choice is dropped.
    juce::WeakReference<ChannelFxDock> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(moreArea),
                       [weak, ch, slot](int result) {
                           auto* dock = weak.get();
                           if (dock == nullptr)
                               return;
                           // ch and slot are those from when the menu opened, so changing channel
                           // meanwhile does not redirect the action. A menu closed without a
                           // choice gives 0 and matches no branch.
                           if (result == 1 && dock->openEffect)
                               dock->openEffect(ch, slot);
                           else if (result == 2 && dock->toggleEffectBypass)
                               dock->toggleEffectBypass(ch, slot);
                           else if (result == 3 && dock->removeEffect)
                               dock->removeEffect(ch, slot);
                           dock->afterAction();
                       });
}

// Over a filled card the drop aims at that card; anywhere else, even over a later empty card, it
// goes to the first free slot. The answer is -1 when all are full and no card is hit.
int ChannelFxDock::dropSlotAt(juce::Point<int> position) const
{
    for (int i = 0; i < 4; ++i)
        if (slotRects[(size_t) i].contains(position) && infoFor(i).name.isNotEmpty())
            return i;
    return firstFree;
}

bool ChannelFxDock::isInterestedInDragSource(const SourceDetails& details)
{
    // Without a channel there is nowhere to load, so the drag is refused from the start and no
    // target lights up.
    return details.description.toString().startsWith(dragPrefix) && channel() >= 0;
}

void ChannelFxDock::itemDragEnter(const SourceDetails& details)
{
    itemDragMove(details);
}

void ChannelFxDock::itemDragMove(const SourceDetails& details)
{
    // Slots can fill or empty while the drag is under way, so the target is worked out afresh on
    // each move.
    updateLayout();
    const int target = dropSlotAt(details.localPosition.toInt());
    if (target != dropTarget)
    {
        dropTarget = target;
        repaint();
    }
}

void ChannelFxDock::itemDragExit(const SourceDetails&)
{
    dropTarget = -1;
    repaint();
}

void ChannelFxDock::itemDropped(const SourceDetails& details)
{
    updateLayout();
    const int slot = dropSlotAt(details.localPosition.toInt());
    dropTarget = -1;
    // With -1 the drop is ignored: insertEffect would read it as a wish for the first free slot.
    if (slot >= 0)
        insertEffect(details.description.toString().fromFirstOccurrenceOf(dragPrefix, false, false), slot);
    if (browser != nullptr)
        browser->setVisible(false);
    repaint();
}

// The one way in for both the browser and a drop. A negative slot means the first free one. The
// identifier is looked up in the current effect list, so an effect that has left the list since
// then loads nothing.
void ChannelFxDock::insertEffect(const juce::String& identifier, int slot)
{
    const int ch = channel();
    if (ch < 0 || !loadEffect || !availableEffects)
        return;
    updateLayout();
    if (slot < 0)
        slot = firstFree;
    if (slot < 0)
        return;
    for (const auto& d : availableEffects())
        if (d.createIdentifierString() == identifier)
        {
            loadEffect(ch, slot, d);
            break;
        }
    afterAction();
}

void ChannelFxDock::toggleBrowser()
{
    if (isBrowserVisible())
    {
        browser->setVisible(false);
        return;
    }
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    if (browser == nullptr)
    {
        // Made on first use and added to the dock's parent, so it can extend above the dock.
        // addChildComponent leaves it hidden until it has been filled and placed.
        browser = std::make_unique<Browser>(*this);
        parent->addChildComponent(*browser);
    }
    browser->refreshList();
    positionBrowser();
    browser->setVisible(true);
    browser->toFront(true);
    // Comes after setVisible and toFront because JUCE gives keyboard focus only to a component
    // that is showing.
    browser->getSearchField().grabKeyboardFocus();
    repaint();
}

void ChannelFxDock::positionBrowser()
{
    if (browser == nullptr)
        return;
    updateLayout();
    auto* parent = browser->getParentComponent();
    if (parent == nullptr)
        return;
    if (sheetMode)
    {
        // In the sheet the parent is the sheet itself, so the browser covers nearly all of it.
        browser->setBounds(parent->getLocalBounds().reduced(8));
        return;
    }
    // Dock and browser share a parent, so the dock's own position can be used directly for the
    // browser's bounds.
    const int dx = getX(), dy = getY(), dw = getWidth();
    const int width = juce::jlimit(360, 580, dw - 32);
    // The browser stands 8 above the dock: a dock at y=500 gives height 484 and top 8.
    const int height = juce::jlimit(220, 560, dy - 16);
    const int cardX = firstFree >= 0 ? slotRects[(size_t) firstFree].getX() : 0;
    // Opens 40 left of the free card, kept inside the dock's width. With dx=0, dw=1048, width=580
    // and a card at 431 it starts at 391; the right limit would be 460. The inner jmax keeps the
    // upper limit from falling below the lower one, which jlimit requires.
    const int left = juce::jlimit(dx + 8, juce::jmax(dx + 8, dx + dw - width - 8), cardX + dx - 40);
    browser->setBounds(left, dy - height - 8, width, height);
}

void ChannelFxDock::resized()
{
    updateLayout();
    if (isBrowserVisible())
        positionBrowser();
}

void ChannelFxDock::moved()
{
    // The browser is a sibling, not a child, so it does not follow the dock by itself.
    if (isBrowserVisible())
        positionBrowser();
}

void ChannelFxDock::visibilityChanged()
{
    // A hidden dock asks nothing (and wakes nobody).
    if (isVisible())
    {
        // Eight checks a second catch changes made elsewhere, since no callback here announces
        // them.
        startTimer(125);
        return;
    }
    stopTimer();
    // As a sibling the browser would stay on screen after the dock is gone from it.
    if (browser != nullptr)
        browser->setVisible(false);
}

void ChannelFxDock::timerCallback()
{
    if (!meterShowing::isShowing(*this))
        return;
    // The comparison asks the callbacks but draws nothing, so a quiet dock costs no repaint.
    const auto now = stateSignature();
    if (now == signature)
        return;
    signature = now;
    updateLayout();
    repaint();
    if (isBrowserVisible())
    {
        // Rows say which slot already holds an effect and the header names the next free one, so
        // an open browser has to follow the slots.
        browser->refreshList();
        browser->repaint();
    }
}

// Draws one of three cards: a filled slot, the first free slot with its add button, or a further
// empty slot. The positions of the power button and the dots must match the zones in hitTestZone.
void ChannelFxDock::paintCard(juce::Graphics& g, int slot, const InsertSlotInfo& info, int s)
{
    const auto r = slotRects[(size_t) slot];
    const auto rf = r.toFloat();
    if (info.name.isNotEmpty())
    {
        const bool hover = hoverSlot == slot && hoverZone == 2;
        g.setColour(hover ? cardHover : card);
        g.fillRoundedRectangle(rf, 12.0f);
        // Marks the effect that a drop would land on; the accent outline takes the place of the
        // normal edge.
        if (dropTarget == slot)
        {
            g.setColour(accent);
            g.drawRoundedRectangle(rf.reduced(0.8f), 12.0f, 1.6f);
        }
        else
        {
            g.setColour(edge);
            g.drawRoundedRectangle(rf.reduced(0.5f), 12.0f, 1.0f);
        }
        // Green means the effect is working now, so one still loading looks switched off even if
        // it is not bypassed.
        const bool active = !info.bypassed && !info.loading;
        const float diameter = (float) s - 1.0f;
        const juce::Rectangle<float> power((float) r.getX() + 10.0f, rf.getCentreY() - diameter / 2.0f, diameter,
                                           diameter);
        g.setColour(active ? juce::Colour(0xff0f1f17) : cardHover);
        g.fillEllipse(power);
        g.setColour(active ? juce::Colour(0xff1f5c3b) : edge);
        g.drawEllipse(power.reduced(0.5f), 1.0f);
        g.setColour(active ? juce::Colour(0xff3ddc84) : dim);
        NordLookAndFeel::drawIcon(g, "power", power.withSizeKeepingCentre(diameter * 0.46f, diameter * 0.46f), false);

        // The space between the power button and the dots. A card at x=230, 191 wide, with s=36
        // gives text from 286 to 381; jmax stops a narrow card from producing a negative width.
        auto text = juce::Rectangle<int>(r.getX() + s + 20, r.getY(),
                                         juce::jmax(0, r.getRight() - 40 - (r.getX() + s + 20)), r.getHeight());
        auto upper = text.removeFromTop(text.getHeight() / 2);
        g.setFont(juce::Font(15.0f, juce::Font::bold));
        g.setColour(info.bypassed ? dim : ink);
        // While loading, the upper line says so and the name moves to the lower line, so it is
        // never lost.
        g.drawFittedText(info.loading ? utf8("Carregando…") : info.name, upper, juce::Justification::bottomLeft, 1,
                         0.85f);
        g.setFont(juce::Font(12.0f));
        g.setColour(soft);
        const auto state = info.loading    ? info.name
                           : info.bypassed ? juce::String("desligado")
                                           : juce::String("clique para abrir");
        g.drawFittedText("Efeito " + juce::String(slot + 1) + utf8(" · ") + state, text, juce::Justification::topLeft,
                         1, 0.85f);

        const int top = r.getY() + r.getHeight() / 2 - s / 2;
        const juce::Rectangle<float> more((float) r.getRight() - 38.0f, (float) top, 34.0f, (float) s);
        if (hoverSlot == slot && hoverZone == 3)
        {
            g.setColour(juce::Colour(0xff23232c));
            g.fillRoundedRectangle(more, 6.0f);
        }
        g.setColour(soft);
        for (int k = -1; k <= 1; ++k)
            g.fillEllipse(more.getCentreX() - 1.7f, more.getCentreY() + (float) k * 6.5f - 1.7f, 3.4f, 3.4f);
        return;
    }

    if (slot == firstFree)
    {
        juce::String label = "Adicionar efeito";
        juce::Colour outline = addEdge;
        // A drop over the card outranks hover. The card also stays lit while the browser is open,
        // as the slot a choice will fill.
        if (dropTarget == slot)
        {
            g.setColour(accent.withAlpha(0.16f));
            g.fillRoundedRectangle(rf, 12.0f);
            outline = accent;
            label = "Solte aqui";
        }
        else if ((hoverSlot == slot && hoverZone == 4) || isBrowserVisible())
        {
            g.setColour(cardHover);
            g.fillRoundedRectangle(rf, 12.0f);
        }
        drawDashedCard(g, rf.reduced(0.7f), outline);
        const juce::Font font(15.0f, juce::Font::bold);
        // Circle, gap of 10 and text are measured as one group and centred together, so the longer
        // and the shorter label both sit in the middle.
        const float circle = (float) juce::jmin(r.getHeight() - 12, 32);
        const float textWidth = (float) font.getStringWidth(label);
        const float total = circle + 10.0f + textWidth;
        const float left = rf.getCentreX() - total / 2.0f;
        const juce::Rectangle<float> plus(left, rf.getCentreY() - circle / 2.0f, circle, circle);
        g.setColour(cardHover);
        g.fillEllipse(plus);
        g.setColour(ink);
        const float arm = circle * 0.22f;
        g.drawLine(plus.getCentreX() - arm, plus.getCentreY(), plus.getCentreX() + arm, plus.getCentreY(), 2.0f);
        g.drawLine(plus.getCentreX(), plus.getCentreY() - arm, plus.getCentreX(), plus.getCentreY() + arm, 2.0f);
        g.setFont(font);
        g.drawText(label, juce::Rectangle<float>(plus.getRight() + 10.0f, rf.getY(), textWidth + 4.0f, rf.getHeight()),
                   juce::Justification::centredLeft, false);
        return;
    }

    // Empty slots after the first free one: drawn fainter, as they do not react to clicks.
    drawDashedCard(g, rf.reduced(0.7f), edge);
    g.setFont(juce::Font(13.0f));
    g.setColour(faint);
    g.drawFittedText("Efeito " + juce::String(slot + 1) + utf8(" · vazio"), r, juce::Justification::centred, 1);
}

void ChannelFxDock::paint(juce::Graphics& g)
{
    const int ch = channel();
    if (!sheetMode)
    {
        // Only the docked form paints a background and a label; in the sheet, ChannelFxSheet has
        // already drawn the panel and the title behind it.
        g.fillAll(juce::Colour(0xff0f0f13));
        g.setColour(juce::Colour(0xff22222b));
        g.fillRect(0, 0, getWidth(), 1);
        if (!labelRect.isEmpty())
        {
            const int h = labelRect.getHeight();
            auto upper = labelRect.withHeight(juce::jmin(h, h / 2 - 1));
            if (ch >= 0)
            {
                g.setFont(juce::Font(9.6f, juce::Font::bold).withExtraKerningFactor(0.14f));
                g.setColour(faint);
                g.drawFittedText("EFEITOS DO CANAL " + juce::String(ch + 1), upper, juce::Justification::bottomLeft, 1,
                                 0.8f);
                const auto name = channelName ? channelName(ch) : juce::String();
                g.setFont(juce::Font(17.0f, juce::Font::bold));
                g.setColour(ink);
                g.drawFittedText(name.isNotEmpty() ? name : juce::String("Canal vazio"),
                                 labelRect.withTrimmedTop(upper.getHeight() + 5), juce::Justification::topLeft, 1,
                                 0.8f);
            }
            else
            {
                g.setFont(juce::Font(9.6f, juce::Font::bold).withExtraKerningFactor(0.14f));
                g.setColour(faint);
                g.drawFittedText("EFEITOS DO CANAL", upper, juce::Justification::bottomLeft, 1, 0.8f);
                g.setFont(juce::Font(13.5f));
                g.setColour(soft);
                g.drawFittedText("Clique num canal da Mesa", labelRect.withTrimmedTop(upper.getHeight() + 5),
                                 juce::Justification::topLeft, 1, 0.8f);
            }
        }
    }
    const int s = powerSize();
    for (int i = 0; i < 4; ++i)
        paintCard(g, i, infoFor(i), s);
}

// ---- browser ----

ChannelFxDock::Browser::Browser(ChannelFxDock& owner) : dock(owner)
{
    setWantsKeyboardFocus(true);
    search.setMultiLine(false);
    search.setFont(juce::Font(15.0f));
    // Leaves 40 at the left for the magnifier that paintOverChildren draws.
    search.setIndents(40, search.getTopIndent());
    search.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0d0d11));
    search.setColour(juce::TextEditor::outlineColourId, edge);
    search.setColour(juce::TextEditor::focusedOutlineColourId, accent.withAlpha(0.7f));
    search.setColour(juce::TextEditor::textColourId, ink);
    search.onTextChange = [this] { refreshList(); };
    search.onEscapeKey = [this] { setVisible(false); };
    addAndMakeVisible(search);

    for (int i = 0; i < 6; ++i)
    {
        auto b = std::make_unique<juce::TextButton>(utf8(categoryNames[i]));
        b->setClickingTogglesState(true);
        b->setRadioGroupId(20215);
        b->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff5a1420));
        b->setColour(juce::TextButton::textColourOnId, juce::Colour(0xffff8a98));
        b->setColour(juce::TextButton::textColourOffId, ink);
        b->getProperties().set("tavrelPlainText", true);
        b->onClick = [this, i] {
            // In a radio group the button being switched off can get a click callback too; only
            // the one that is now on may set the category.
            if (categories[(size_t) i]->getToggleState())
            {
                selectedCategory = i;
                refreshList();
            }
        };
        addAndMakeVisible(*b);
        categories[(size_t) i] = std::move(b);
    }
    // Silent, so no refresh runs during construction; toggleBrowser fills the list before showing
    // it.
    categories[0]->setToggleState(true, juce::dontSendNotification);

    list.setModel(this);
    list.setRowHeight(60);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list);
    scrollWatch.attach(*list.getViewport());

    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(closeButton);
}

ChannelFxDock::Browser::~Browser()
{
    // Both hold on to things that are about to go: scrollWatch to the list's viewport, the list to
    // this object as its model.
    scrollWatch.detach();
    list.setModel(nullptr);
}

void ChannelFxDock::Browser::selectCategory(int code)
{
    // The synchronous notification runs the button's onClick, so category and list are up to date
    // on return. Codes outside 0 to 5 are clamped to the nearest button.
    categories[(size_t) juce::jlimit(0, 5, code)]->setToggleState(true, juce::sendNotificationSync);
}

// Rebuilds the rows from the live effect list. An entry must pass both the search text and the
// category button; an empty search passes everything. Row numbers from before this call no longer
// mean the same effect.
void ChannelFxDock::Browser::refreshList()
{
    entries.clear();
    if (dock.availableEffects)
    {
        const auto needle = search.getText().trim();
        for (const auto& d : dock.availableEffects())
        {
            const bool textMatch = needle.isEmpty() || d.name.containsIgnoreCase(needle)
                                   || d.manufacturerName.containsIgnoreCase(needle)
                                   || d.category.containsIgnoreCase(needle);
            if (textMatch && (selectedCategory == 0 || selectedCategory == effectCategoryOf(d)))
                entries.add(d);
        }
        // Natural order puts "EQ 2" before "EQ 10". The stable sort keeps effects of equal name in
        // the order they were supplied.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const juce::PluginDescription& a, const juce::PluginDescription& b) {
                             return a.name.compareNatural(b.name, false) < 0;
                         });
    }
    // updateContent makes the list ask for its row count again; the repaint covers a refresh that
    // changes the entries but not their number.
    list.updateContent();
    list.repaint();
    repaint();
}

void ChannelFxDock::Browser::chooseRow(int row)
{
    if (row < 0 || row >= entries.size())
        return;
    const auto identifier = entries.getReference(row).createIdentifierString();
    setVisible(false);
    // -1 leaves the slot to insertEffect. With all four taken nothing is loaded, although the
    // browser has closed.
    dock.insertEffect(identifier, -1);
}

juce::Component* ChannelFxDock::Browser::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* r = dynamic_cast<Row*>(existing);
    if (r == nullptr)
    {
        // JUCE hands over the old row component to be reused or deleted, and the list owns
        // whatever is returned.
        delete existing;
        r = new Row(*this);
    }
    // A position past the end gets -1, which painting, dragging and choosing all ignore.
    r->setRow(row < entries.size() ? row : -1);
    return r;
}

bool ChannelFxDock::Browser::keyPressed(const juce::KeyPress& key)
{
    // Covers Escape when the focus is outside the search field, which has its own handler.
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible(false);
        return true;
    }
    return false;
}

void ChannelFxDock::Browser::resized()
{
    // Strips are cut from the top and the footer from the bottom; the list gets the rest. A
    // browser 560 high leaves 528 inside the margins and 326 for the list, or five full rows of
    // 60. Each jmin keeps a strip from taking more than is left.
    auto area = getLocalBounds().reduced(18, 16);
    header = area.removeFromTop(juce::jmin(48, area.getHeight()));
    auto h = header;
    closeButton.setBounds(h.removeFromRight(96).withSizeKeepingCentre(96, juce::jmin(40, h.getHeight())));
    // Kept without the close button, since paint writes the title into this rectangle.
    header = h.withTrimmedRight(12);
    area.removeFromTop(12);
    search.setBounds(area.removeFromTop(juce::jmin(44, area.getHeight())));
    area.removeFromTop(10);
    auto row = area.removeFromTop(juce::jmin(36, area.getHeight()));
    const juce::Font font(14.0f);
    for (auto& b : categories)
    {
        // Buttons are as wide as their text plus 28, capped by what remains of the row, so in a
        // narrow browser the last ones shrink.
        const int w = juce::jmin(font.getStringWidth(b->getButtonText()) + 28, row.getWidth());
        b->setBounds(row.removeFromLeft(w));
        row.removeFromLeft(6);
    }
    area.removeFromTop(10);
    footer = area.removeFromBottom(juce::jmin(38, area.getHeight()));
    area.removeFromBottom(4);
    list.setBounds(area);
}

void ChannelFxDock::Browser::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(card);
    g.fillRoundedRectangle(r, 14.0f);
    g.setColour(edge);
    g.drawRoundedRectangle(r, 14.0f, 1.0f);

    auto title = header;
    auto upper = title.removeFromTop(title.getHeight() / 2);
    g.setColour(ink);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawFittedText("Adicionar efeito", upper, juce::Justification::bottomLeft, 1);
    const int ch = dock.channel();
    if (ch >= 0)
    {
        juce::String sub = "Canal " + juce::String(ch + 1);
        const auto name = dock.channelName ? dock.channelName(ch) : juce::String();
        if (name.isNotEmpty())
            sub << utf8(" · ") << name;
        // Brings the dock's first free slot up to date, so the subtitle names the slot a choice
        // would really fill.
        dock.updateLayout();
        sub << utf8(" · ")
            << (dock.firstFreeSlot() >= 0
                    ? "entra como Efeito " + juce::String(dock.firstFreeSlot() + 1)
                    : utf8("as 4 vagas estão ocupadas: arraste em cima de um efeito para trocar"));
        g.setColour(soft);
        g.setFont(juce::Font(13.5f));
        g.drawFittedText(sub, title, juce::Justification::topLeft, 1, 0.8f);
    }

    juce::String hint;
    // The sheet has no dragging, so its hint speaks only of tapping. An empty list tells a filter
    // that matches nothing apart from a host with no effects at all.
    if (!entries.isEmpty())
        hint =
            dock.isSheetMode()
                ? utf8("Toque numa linha ou em Adicionar: entra na próxima vaga livre.")
                : utf8(
                    "Adicionar põe o efeito no fim. Para escolher a posição, segure os pontinhos e arraste até a faixa de efeitos.");
    else
        hint = dock.availableEffects && !dock.availableEffects().isEmpty()
                   ? utf8("Nenhum plugin com esse nome ou tipo.")
                   : utf8("Nenhum plugin de efeito: procure em Plugins, no trilho.");
    g.setColour(soft);
    g.setFont(juce::Font(12.5f));
    g.drawFittedText(hint, footer, juce::Justification::centredLeft, 2, 0.85f);
}

void ChannelFxDock::Browser::paintOverChildren(juce::Graphics& g)
{
    // Drawn over the children because the search field is one and would hide anything painted
    // beneath it.
    const auto f = search.getBounds().toFloat();
    const float cx = f.getX() + 20.0f, cy = f.getCentreY();
    g.setColour(soft);
    g.drawEllipse(cx - 7.0f, cy - 7.0f, 12.0f, 12.0f, 1.6f);
    g.drawLine(cx + 3.5f, cy + 3.5f, cx + 7.5f, cy + 7.5f, 1.8f);
    // A hand-drawn placeholder, starting at the same indent of 40 as the typed text. It also shows
    // while the empty field has the focus.
    if (search.getText().isEmpty())
    {
        g.setColour(dim);
        g.setFont(juce::Font(15.0f));
        g.drawText("Buscar plugin", search.getBounds().withTrimmedLeft(40), juce::Justification::centredLeft, false);
    }
}

// ---- browser row ----

ChannelFxDock::Browser::Row::Row(Browser& owner) : browser(owner)
{
    add.setColour(juce::TextButton::buttonColourId, cardHover);
    add.onClick = [this] {
        // A finger that lifts on the button at the end of a scroll must not add an effect.
        if (!isTouchScrollInProgress())
            browser.chooseRow(row);
    };
    addAndMakeVisible(add);
}

void ChannelFxDock::Browser::Row::setRow(int r)
{
    row = r;
    // The list reuses row components, so the same component may now stand for another effect.
    repaint();
}

// Scrolling is known either from the viewport's own drag or from a property set on the viewport. A
// missing property, or a row outside any viewport, means no scroll.
bool ChannelFxDock::Browser::Row::isTouchScrollInProgress() const
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr)
        return false;
    if (viewport->isCurrentlyScrollingOnDrag())
        return true;
    return (bool) viewport->getProperties().getWithDefault("tavreldawTouchBeganMoving", false);
}

void ChannelFxDock::Browser::Row::resized()
{
    // At most 100 wide, 12 from the right edge: a row of 544 puts the button at x=432.
    const int w = juce::jmin(getWidth(), 124) - 24;
    add.setBounds(getWidth() - 12 - w, 10, w, juce::jmax(0, getHeight() - 20));
}

void ChannelFxDock::Browser::Row::paint(juce::Graphics& g)
{
    const auto& entries = browser.getEntries();
    // The list may have shrunk since this row got its number.
    if (row < 0 || row >= entries.size())
        return;
    const auto& d = entries.getReference(row);
    const auto r = juce::Rectangle<float>(0.0f, 3.0f, (float) getWidth(), (float) getHeight() - 6.0f);
    g.setColour(isMouseOver(true) ? juce::Colour(0xff23232c) : cardHover);
    g.fillRoundedRectangle(r, 10.0f);
    // The grip dots appear only where dragging works; they lie inside the strip that mouseDown
    // accepts.
    if (!browser.getDock().isSheetMode())
    {
        g.setColour(dim);
        for (int col = 0; col < 2; ++col)
            for (int k = -1; k <= 1; ++k)
                g.fillEllipse(16.0f + (float) col * 6.0f, r.getCentreY() + (float) k * 6.0f - 1.6f, 3.2f, 3.2f);
    }

    auto text = juce::Rectangle<int>(42, 0, juce::jmax(0, add.getX() - 10 - 42), getHeight());
    auto upper = text.removeFromTop(getHeight() / 2);
    g.setColour(ink);
    g.setFont(juce::Font(15.0f, juce::Font::bold));
    g.drawFittedText(d.name, upper, juce::Justification::bottomLeft, 1, 0.85f);

    juce::StringArray parts;
    // The format name stands in when the maker is unknown, so the line does not start empty.
    parts.add(d.manufacturerName.isNotEmpty() ? d.manufacturerName : d.pluginFormatName);
    const int code = effectCategoryOf(d);
    parts.add(code == 0 ? juce::String("Efeito") : utf8(categoryNames[code]));
    auto& dock = browser.getDock();
    for (int k = 0; k < 4; ++k)
        if (dock.infoFor(k).name == d.name)
        {
            parts.add(utf8("já é o Efeito ") + juce::String(k + 1));
            break;
        }
    parts.removeEmptyStrings();
    g.setColour(soft);
    g.setFont(juce::Font(12.5f));
    g.drawFittedText(parts.joinIntoString(utf8(" · ")), text, juce::Justification::topLeft, 1, 0.85f);
}

void ChannelFxDock::Browser::Row::mouseDown(const juce::MouseEvent& e)
{
    // Only a press on the grip strip, x from 4 to 37, may become a drag; elsewhere the movement is
    // left to scrolling.
    dragArmed = !browser.getDock().isSheetMode() && e.x > 3 && e.x < 38;
}

void ChannelFxDock::Browser::Row::mouseDrag(const juce::MouseEvent& e)
{
    // More than 4 pixels of movement separate a drag from an unsteady click.
    if (!dragArmed || e.getDistanceFromDragStart() <= 4 || row < 0 || row >= browser.getEntries().size())
        return;
    // Disarmed before starting, so further movement in the same press cannot start a second drag.
    dragArmed = false;
    // The drag needs a container among the parents; without one nothing happens. The last argument
    // lets the drag image leave the window.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
        container->startDragging(juce::String(dragPrefix)
                                     + browser.getEntries().getReference(row).createIdentifierString(),
                                 this, juce::ScaledImage(createComponentSnapshot(getLocalBounds())), true);
}

void ChannelFxDock::Browser::Row::mouseUp(const juce::MouseEvent& e)
{
    if (!isTapRelease(e) || isTouchScrollInProgress())
        return;
    // A click on the grip that never became a drag chooses nothing.
    if (!browser.getDock().isSheetMode() && e.x > 3 && e.x < 38)
        return;
    browser.chooseRow(row);
}

// ---- sheet ----

ChannelFxSheet::ChannelFxSheet(const ChannelFxDock& owner)
{
    setWantsKeyboardFocus(true);
    // Callbacks come before the sheet mode: setSheetMode lays the dock out at once and needs
    // slotInfo to find the first free slot.
    dock.copyCallbacksFrom(owner);
    dock.setSheetMode(true);
    addAndMakeVisible(dock);
    done.onClick = [this] {
        if (onDismiss)
            onDismiss();
    };
    addAndMakeVisible(done);
}

void ChannelFxSheet::resized()
{
    const int W = getWidth(), H = getHeight();
    const int pw = juce::jmin(W - 24, 620), ph = juce::jmin(H - 16, 420);
    // Centred, 8 above the bottom edge. A 400 by 700 sheet gives a panel 376 by 420 at (12, 272),
    // and the dock inside is left with a height of 322.
    panel = { (W - pw) / 2, H - 8 - ph, pw, ph };
    auto inner = panel.reduced(16, 0).withTrimmedTop(12);
    headerArea = inner.removeFromTop(juce::jmin(ph - 24, 48));
    done.setBounds(headerArea.withLeft(headerArea.getRight() - 112)
                       .withSizeKeepingCentre(112, juce::jmin(44, headerArea.getHeight())));
    inner.removeFromTop(10);
    hintArea = inner.removeFromBottom(22);
    inner.removeFromBottom(6);
    dock.setBounds(inner);
    // Bounds that come out unchanged do not trigger the dock's own resized, so an open browser is
    // placed again here.
    if (dock.isBrowserVisible())
        dock.positionBrowser();
}

void ChannelFxSheet::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.62f));
    g.setColour(card);
    g.fillRoundedRectangle(panel.toFloat(), 16.0f);
    g.setColour(edge);
    g.drawRoundedRectangle(panel.toFloat().reduced(0.5f), 16.0f, 1.0f);

    const int ch = dock.channel();
    // Room for the 112-wide button and a gap of 12.
    auto text = headerArea.withTrimmedRight(124);
    auto upper = text.removeFromTop(text.getHeight() / 2);
    g.setColour(ink);
    g.setFont(juce::Font(19.0f, juce::Font::bold));
    g.drawFittedText(ch >= 0 ? "Efeitos do canal " + juce::String(ch + 1) : juce::String("Efeitos do canal"), upper,
                     juce::Justification::bottomLeft, 1);
    const auto name = ch >= 0 && dock.channelName ? dock.channelName(ch) : juce::String();
    g.setColour(soft);
    g.setFont(juce::Font(13.0f));
    g.drawFittedText((name.isNotEmpty() ? name + utf8(" · ") : juce::String())
                         + utf8("até 4 efeitos, um depois do outro"),
                     text, juce::Justification::topLeft, 1, 0.85f);
    g.drawFittedText(utf8("Toque no nome para abrir o plugin · ⋯ para desligar ou tirar"), hintArea,
                     juce::Justification::centred, 1, 0.85f);
}

void ChannelFxSheet::mouseUp(const juce::MouseEvent& e)
{
    // A tap on the dimmed area dismisses the sheet; one on the panel's own background does
    // nothing.
    if (isTapRelease(e) && !panel.contains(e.getPosition()) && onDismiss)
        onDismiss();
}

bool ChannelFxSheet::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onDismiss)
            onDismiss();
        // Escape is consumed even when no onDismiss is set, so it does not travel on to the
        // components behind.
        return true;
    }
    return false;
}
