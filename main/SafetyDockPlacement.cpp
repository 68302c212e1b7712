#include "main/SafetyDockPlacement.h"

#include "ui/skin/InteractiveSurface.h"

namespace
{
constexpr int boxW = 88, boxH = 44;

bool visibleIn(const juce::Component* c)
{
    return c != nullptr && c->isVisible();
}

// The framework's controls, and what the player plays by hand like one (the
// on-screen pedals of the stage-keyboard editor).
bool isControl(const juce::Component& c)
{
    return dynamic_cast<const juce::Button*>(&c) != nullptr || dynamic_cast<const juce::Slider*>(&c) != nullptr
           || dynamic_cast<const juce::ComboBox*>(&c) != nullptr || dynamic_cast<const juce::TextEditor*>(&c) != nullptr
           || dynamic_cast<const juce::ListBox*>(&c) != nullptr || tavrelskin::isInteractiveSurface(c);
}

// The topmost component under a point of parent (the dock and the toast skipped).
juce::Component* topmostAt(const SafetyDockPlacement::Scene& s, juce::Component& parent, juce::Point<int> p)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
    {
        auto* child = parent.getChildComponent(i);
        if (child == s.dock || child == s.toast || !child->isVisible())
            continue;
        const auto local = child->getLocalPoint(&parent, p);
        if (!child->getLocalBounds().contains(local))
            continue;
        auto* inner = topmostAt(s, *child, local);
        return inner != nullptr ? inner : child;
    }
    return nullptr;
}

// The control under a point of the root, if the topmost component there is one or lies inside one.
juce::Component* controlAt(const SafetyDockPlacement::Scene& s, juce::Point<int> p)
{
    for (auto* c = topmostAt(s, s.root, p); c != nullptr && c != &s.root; c = c->getParentComponent())
        if (isControl(*c))
            return c;
    return nullptr;
}

// Whether a surface that draws its own controls (the stage-keyboard panel)
// shows any of them, or a heading, within r (root coordinates).
bool drawnControlUnder(const SafetyDockPlacement::Scene& s, juce::Component& parent, juce::Rectangle<int> r)
{
    for (auto* child : parent.getChildren())
    {
        if (child == s.dock || child == s.toast || !child->isVisible())
            continue;
        const auto inRoot = s.root.getLocalArea(&parent, child->getBounds());
        if (!inRoot.intersects(r))
            continue;
        if (const auto* surface = dynamic_cast<const tavrelskin::DrawnControlsSurface*>(child))
            if (surface->drawsControlsIn(child->getLocalArea(&s.root, r)))
                return true;
        if (drawnControlUnder(s, *child, r))
            return true;
    }
    return false;
}

// A PANIC button of the window's own, outside the dock, shown.
bool panicShownElsewhere(const SafetyDockPlacement::Scene& s, juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (child == s.dock || child == s.toast || !child->isVisible())
            continue;
        if (auto* b = dynamic_cast<juce::Button*>(child);
            b != nullptr && b->getButtonText() == "PANIC" && b->getWidth() > 0 && b->getHeight() > 0)
            return true;
        if (panicShownElsewhere(s, *child))
            return true;
    }
    return false;
}

bool isCloseButton(juce::Button& b)
{
    const auto text = b.getButtonText();
    return text == "X" || text == juce::String::fromUTF8("×") || text.contains("Fechar")
           || b.getTooltip().contains("Fechar");
}

bool closeButtonNear(const SafetyDockPlacement::Scene& s, juce::Component& parent, juce::Rectangle<int> r)
{
    for (auto* child : parent.getChildren())
    {
        if (child == s.dock || child == s.toast || !child->isVisible())
            continue;
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && isCloseButton(*b))
            if (s.root.getLocalArea(child->getParentComponent(), child->getBounds()).expanded(16).intersects(r))
                return true;
        if (closeButtonNear(s, *child, r))
            return true;
    }
    return false;
}
} // namespace

bool SafetyDockPlacement::isFree(const Scene& s, juce::Rectangle<int> r, juce::Component** hit)
{
    const int ix = juce::jmin(r.getWidth() / 4, 4), iy = juce::jmin(r.getHeight() / 4, 4);
    const auto inner = r.reduced(ix, iy);
    const juce::Point<int> probes[] = { r.getCentre(), inner.getTopLeft(), inner.getTopRight().translated(-1, 0),
                                        inner.getBottomLeft().translated(0, -1),
                                        inner.getBottomRight().translated(-1, -1) };
    for (auto p : probes)
        if (auto* control = controlAt(s, p))
        {
            if (hit != nullptr)
                *hit = control;
            return false;
        }
    return !closeButtonNear(s, s.root, r) && !drawnControlUnder(s, s.root, r);
}

std::optional<juce::Rectangle<int>> SafetyDockPlacement::place(const Scene& s)
{
    const auto rootBounds = s.root.getLocalBounds();
    auto preferred = s.preferred;
    if (preferred.getWidth() < 44 || preferred.getHeight() < 24)
        preferred = { rootBounds.getRight() - 96, 4, boxW, juce::jlimit(24, 44, s.headerHeight - 8) };

    if (visibleIn(s.editorOverlay) && !s.editorInnerPanelVisible)
        return std::nullopt;
    const bool pickerOpen = visibleIn(s.timbrePicker);

    juce::RectangleList<int> overlays;
    if (visibleIn(s.audioSettings))
        overlays.add(s.audioSettings->getBounds());
    if (visibleIn(s.aboutPanel))
        overlays.add(s.aboutPanel->getBounds());
    if (visibleIn(s.libraryCatalog))
        overlays.add(s.catalogContent.isEmpty() ? s.libraryCatalog->getBounds() : s.catalogContent);
    const bool conflict = !overlays.isEmpty() && (!s.railMode || overlays.intersects(preferred));

    juce::Rectangle<int> defaultBox((rootBounds.getWidth() - boxW) / 2, 33, boxW, boxH);
    if (visibleIn(s.libraryCatalog) && s.catalogContent.getY() >= 33 && s.catalogContent.getY() <= 77)
        defaultBox = juce::Rectangle<int>(boxW, boxH)
                         .withCentre({ s.catalogContent.getCentreX(), 0 })
                         .withY(s.catalogContent.getY() + 18);

    juce::Rectangle<int> start = preferred;
    if (pickerOpen && !s.pickerDockSpot.isEmpty())
        start = s.pickerDockSpot;
    else if (conflict || (visibleIn(s.editorOverlay) && s.editorInnerPanelVisible))
        start = defaultBox;

    if (isFree(s, start))
        return start;

    const juce::Rectangle<int> bottomRight(rootBounds.getRight() - 96, rootBounds.getBottom() - 52, boxW, boxH);
    for (auto candidate : { start, preferred, defaultBox, bottomRight })
    {
        if (!rootBounds.contains(candidate))
            continue;
        juce::Component* hit = nullptr;
        if (isFree(s, candidate, &hit))
            return candidate;
        if (hit != nullptr)
        {
            const auto control = s.root.getLocalArea(hit->getParentComponent(), hit->getBounds());
            const juce::Rectangle<int> beside(control.getX() - 96, control.getCentreY() - boxH / 2, boxW, boxH);
            if (rootBounds.contains(beside) && isFree(s, beside))
                return beside;
        }
    }

    for (auto r = start.translated(-12, 0); r.getX() >= 4; r = r.translated(-12, 0))
        if (isFree(s, r))
            return r;
    for (auto r = start.translated(0, 4); r.getBottom() <= rootBounds.getBottom(); r = r.translated(0, 12))
        if (isFree(s, r))
            return r;
    // A panel drawn across the middle (the stage-keyboard editor's Full Nord
    // rows) may leave room only at its right.
    for (auto r = start.translated(12, 0); r.getRight() <= rootBounds.getRight() - 4; r = r.translated(12, 0))
        if (isFree(s, r))
            return r;
    // Nowhere free: where the window shows a PANIC of its own (the Full Nord
    // strip's), the dock steps aside rather than hide a control; otherwise it
    // keeps its place, so that PANIC stays within reach.
    if (panicShownElsewhere(s, s.root))
        return std::nullopt;
    return start;
}

void SafetyDockPlacement::apply(const Scene& s)
{
    if (s.dock == nullptr)
        return;
    if (const auto r = place(s))
    {
        s.dock->setBounds(*r);
        s.dock->setVisible(true);
    }
    else
        s.dock->setVisible(false);

    // Where the dock went, in the main component, each time it moves (a
    // run's check that it hides nothing reads it). The layout also sets the
    // dock's bounds before placing it, so the last place written is kept on
    // the dock itself.
    const auto after = s.dock->isVisible() ? s.dock->getBounds() : juce::Rectangle<int>();
    const auto text = juce::String(after.getX()) + "," + juce::String(after.getY()) + ","
                      + juce::String(after.getWidth()) + "," + juce::String(after.getHeight());
    auto& props = s.dock->getProperties();
    if (props["tavrelDockLogged"].toString() != text)
    {
        props.set("tavrelDockLogged", text);
        juce::Logger::writeToLog("DOCK_SEGURANCA: dock=" + text);
    }
}
