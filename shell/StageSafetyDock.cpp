/*
 * Lays out the two buttons, forwards their clicks to the owner's callbacks and watches the window
 * for layout changes. Once the dock has a parent, each timer tick hashes the visible tree under
 * that parent and calls onTick only when the hash differs from the last one. New bounds lead to
 * resized(), which splits them with layoutSafetyButtons and hands each button its scale through
 * component properties.
 */
#include "shell/StageSafetyDock.h"

#include "ui/skin/TavrelLiveSkin.h"

StageSafetyDock::StageSafetyDock()
{
    setName("StageSafetyDock");
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(false, true);
    releaseButton.setButtonText(juce::String::fromUTF8("Soltar notas"));
    panicButton.setComponentID("stageSafetyPanic");
    releaseButton.setComponentID("stageSafetyRelease");
    panicButton.setTooltip(juce::String::fromUTF8("Corta todo o som na hora (o mesmo PANIC da Mesa)"));
    releaseButton.setTooltip(juce::String::fromUTF8("Solta as notas presas, sem cortar o Pad nem o resto do som"));
    for (auto* b : { &panicButton, &releaseButton })
    {
        b->setWantsKeyboardFocus(false);
        b->setMouseClickGrabsKeyboardFocus(false);
        b->setLookAndFeel(&TavrelLiveSkin::getSharedLookAndFeel());
        addAndMakeVisible(*b);
    }
    panicButton.getProperties().set("tavrelSkin", "safetyPanic");
    releaseButton.getProperties().set("tavrelSkin", "safetyAction");
    panicButton.onClick = [this] {
        if (onPanic)
            onPanic();
    };
    releaseButton.onClick = [this] {
        if (onReleaseNotes)
            onReleaseNotes();
    };
    startTimerHz(8);
}

StageSafetyDock::~StageSafetyDock()
{
    stopTimer();
    // The buttons are members and are destroyed after this body, so they let go of the shared skin
    // first.
    panicButton.setLookAndFeel(nullptr);
    releaseButton.setLookAndFeel(nullptr);
}

StageSafetyDock::ButtonLayout StageSafetyDock::layoutSafetyButtons(juce::Rectangle<int> r)
{
    ButtonLayout l;
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const int c = juce::jmin(h, 44);
    // Two rows need at least 34 below PANIC. With w = 100 and h = 78, c is 44 and the release
    // button gets 78 - 44 - 6 = 28; with h = 77 PANIC stands alone, centred vertically.
    if (w < 64 || w >= 190 || h < c + 34)
    {
        const int rowY = y + (h - c) / 2;
        if (w < 190)
        {
            l.panic = { x, rowY, w, c };
            return l;
        }
        // 96 + 6 + 88 = 190: the pair sits flush right with a gap of 6, and 190 is the narrowest
        // width that holds it.
        l.panic = { x + w - 88, rowY, 88, c };
        l.release = { x + w - 190, rowY, 96, c };
        return l;
    }
    l.panic = { x, y, w, juce::jmin(h, c) };
    const int gap = juce::jmin(h - c, 6);
    const int top = y + c + gap;
    l.release = { x, top, w, juce::jmin(y + h - top, 44) };
    return l;
}

void StageSafetyDock::resized()
{
    const auto l = layoutSafetyButtons(getLocalBounds());
    panicButton.setBounds(l.panic);
    releaseButton.setBounds(l.release);
    // An empty release rectangle is how the layout says that PANIC stands alone.
    releaseButton.setVisible(l.release.getWidth() >= 1 && l.release.getHeight() >= 1);
    for (auto* b : { &panicButton, &releaseButton })
    {
        const double u = uiScale > 0.0 ? uiScale : juce::jlimit(0.55, 0.85, b->getHeight() / 56.0);
        b->getProperties().set("tavrelU", u);
        b->getProperties().set("tavrelStack", uiScale > 0.0);
        b->repaint();
    }
}

namespace
{
void hashInto(std::uint64_t& h, std::uint64_t v) noexcept
{
    h = (h ^ v) * 0x100000001b3ull;
}

void hashTree(std::uint64_t& h, const juce::Component& parent, const juce::Component* skipped)
{
    for (auto* child : parent.getChildren())
    {
        // A hidden child's whole subtree is left out, so changes inside it go unnoticed until it
        // is shown.
        if (child == skipped || !child->isVisible())
            continue;
        const auto b = child->getBounds();
        // The address makes a replaced child count as a change even when the new one has the same
        // bounds.
        hashInto(h, (std::uint64_t) reinterpret_cast<std::uintptr_t>(child));
        // The cast to 32 bits comes first because a negative coordinate would otherwise
        // sign-extend over the other half of the word.
        hashInto(h, ((std::uint64_t)(std::uint32_t) b.getX() << 32) | (std::uint32_t) b.getY());
        hashInto(h, ((std::uint64_t)(std::uint32_t) b.getWidth() << 32) | (std::uint32_t) b.getHeight());
        hashTree(h, *child, skipped);
        hashInto(h, 0x2f); // closes the child's subtree, so nesting is part of the hash
    }
}
} // namespace

std::uint64_t StageSafetyDock::layoutSignature(const juce::Component& root, const juce::Component* skipped)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto b = root.getLocalBounds();
    hashInto(h, ((std::uint64_t)(std::uint32_t) b.getWidth() << 32) | (std::uint32_t) b.getHeight());
    hashTree(h, root, skipped);
    return h;
}

void StageSafetyDock::timerCallback()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
    {
        // Not in a window yet: nothing to compare, the owner decides.
        if (onTick)
            onTick();
        return;
    }
    // Placing the dock changes nothing this hash sees (the dock is left out),
    // so one placement after a change is followed by quiet ticks.
    const auto now = layoutSignature(*parent, this);
    // layoutSeen makes the first tick with a parent report whatever its hash, as the initial 0 in
    // lastLayout stands for no layout.
    if (layoutSeen && now == lastLayout)
        return;
    layoutSeen = true;
    // Stored before the callback, so a change onTick makes to other components is caught on the
    // next tick.
    lastLayout = now;
    if (onTick)
        onTick();
}
