/*
 * Drives the dock, its browser, its sheet and the touch-scroll watch through their own methods,
 * with made-up plug-in descriptions and no plug-in loaded. A DockRig holds the channel, the slots
 * and the effects, and the dock reads them through callbacks that capture the rig. A test changes
 * those fields, calls updateLayout after changing the slots or the channel, then taps or drops and
 * compares the rig's log of calls with the expected text. Clicks and text changes that travel as
 * messages need the message loop pumped before their result is checked. The final test covers a
 * few text helpers.
 */
#include "plugins/ui/ChannelFxDock.h"
#include "ui/skin/ScrollMotionWatch.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The insert dock and its effect browser without an engine: categories, the
// browser's search and order, the dock's cards and what a tap on each zone asks
// of its owner.
namespace fxdocktest
{
// The path and the ids derive from the name, so effects with different names can be told apart by
// their identifier string, which the drop test relies on.
juce::PluginDescription effect(const juce::String& name, const juce::String& category,
                               const juce::String& maker = "Maker")
{
    juce::PluginDescription d;
    d.name = name;
    d.category = category;
    d.manufacturerName = maker;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/fx/" + name + ".vst3";
    d.uniqueId = d.deprecatedUid = name.hashCode();
    return d;
}

struct CategoryCase
{
    const char* name;
    const char* category;
    int code;
};

// Holds no state: the fixture exists so that each row of the table below runs as a test of its
// own.
class EffectCategory : public ::testing::TestWithParam<CategoryCase>
{};

TEST_P(EffectCategory, KeywordsOfCategoryAndNameChooseTheButton)
{
    const auto& c = GetParam();
    EXPECT_EQ(effectCategoryOf(effect(c.name, c.category)), c.code) << c.name << " / " << c.category;
}

// The pairs fix the matching rules. "Limiter" gives 2 but "TheLimiter" gives 0, so a keyword
// buried inside a word does not count, while "EchoTape" and "ReverbX" show that starting a word is
// enough. "Hall Delay" fits both 3 and 4 and must give 3. "Thing" gets its code from the category
// alone, and "Parametric Q 3" shows that a lone Q is no keyword.
const CategoryCase categoryCases[] = {
    { "Hall-Verb-4", "Fx", 3 },
    { "Small Room", "Fx", 3 },
    { "EchoTape", "Fx", 4 },
    { "Parametric Q 3", "Fx", 0 },
    { "Bus Comp 2", "Fx|Dynamics", 2 },
    { "Hall Delay", "Fx", 3 },
    { "ReverbX", "Fx", 3 },
    { "Delay 2", "Fx", 4 },
    { "Equalizer(8)", "Fx", 1 },
    { "Low Filter", "Fx", 1 },
    { "DeEsser", "Fx", 2 },
    { "TheLimiter", "Fx", 0 },
    { "Limiter", "Fx", 2 },
    { "Rotary", "Fx", 5 },
    { "Phase90", "Fx", 5 },
    { "Thing", "Fx|Modulation", 5 },
    { "Thing", "Fx|EQ", 1 },
};
INSTANTIATE_TEST_SUITE_P(Table, EffectCategory, ::testing::ValuesIn(categoryCases));

// A dock on a parent, with callbacks over a small in-memory channel.
struct DockRig
{
    // The dock sits at y 700 of an 800 high parent, which leaves room above it for the browser.
    // The layout is asked for last, once the callbacks it may need are set.
    DockRig()
    {
        parent.setBounds(0, 0, 1200, 800);
        parent.addAndMakeVisible(dock);
        dock.setBounds(0, 700, 1200, 96);
        dock.currentChannel = [this] { return channel; };
        dock.channelName = [](int) { return juce::String("Piano"); };
        dock.slotInfo = [this](int, int slot) { return slots[(size_t) slot]; };
        dock.availableEffects = [this] { return effects; };
        dock.loadEffect = [this](int ch, int slot, const juce::PluginDescription& d) {
            calls.add("load " + juce::String(ch) + " " + juce::String(slot) + " " + d.name);
            // The fake load also fills the slot, so the dock's state afterwards shows the new
            // name. The fake remove below just logs.
            slots[(size_t) slot].name = d.name;
        };
        dock.removeEffect = [this](int ch, int slot) {
            calls.add("remove " + juce::String(ch) + " " + juce::String(slot));
        };
        dock.openEffect = [this](int ch, int slot) {
            calls.add("open " + juce::String(ch) + " " + juce::String(slot));
        };
        dock.toggleEffectBypass = [this](int ch, int slot) {
            calls.add("bypass " + juce::String(ch) + " " + juce::String(slot));
        };
        dock.isLearnMode = [this] { return learn; };
        dock.learnEffectBypass = [this](int ch, int slot, juce::Rectangle<int>) {
            calls.add("learn " + juce::String(ch) + " " + juce::String(slot));
        };
        dock.updateLayout();
    }

    // A tap: press and release at one point of the dock.
    void tap(juce::Point<int> p)
    {
        // The event is handed straight to mouseUp. Its down position and down time equal those of
        // the release, with one click and no drag, so it reads as a tap that never moved.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent up(source, p.toFloat(), {}, 1.0f, 0, 0, 0, 0, &dock, &dock, now, p.toFloat(), now, 1, false);
        dock.mouseUp(up);
    }
    juce::Point<int> centreOf(int slot) const { return dock.slotBounds(slot).getCentre(); }
    juce::Point<int> powerOf(int slot) const
    {
        // 14 pixels in from the card's left edge at half its height. For slot 1 of the 1200 wide
        // dock that is x 469 + 14 = 483, y 16 + 32 = 48.
        return dock.slotBounds(slot).getPosition().translated(14, dock.slotBounds(slot).getHeight() / 2);
    }

    // The framework reads the screens once per process: the test display first.
    bool display = tavreltest::ensureDisplay();
    // Members are built in this order and destroyed in reverse, so JUCE is running before the
    // first component exists and until the last one is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    ChannelFxDock dock;
    // Appears as the first number in the log of calls; -1 stands for no channel.
    int channel = 2;
    bool learn = false;
    std::array<InsertSlotInfo, 4> slots {};
    juce::Array<juce::PluginDescription> effects;
    juce::StringArray calls;
};

TEST(ChannelFxDock, CompactLayoutFollowsTheWidth)
{
    DockRig rig;
    // w 1200: d 1152, e 190, d 962, gap 16, card width (962 - 16 - 30) / 4 = 229;
    // h 96: card height min(36 + 28, 80) = 64, centred.
    EXPECT_EQ(rig.dock.slotBounds(0), juce::Rectangle<int>(24 + 190 + 16, 16, 229, 64));
    // The step is one card plus a gap, 229 + 10 = 239. The last card starts at 947 and ends at
    // 1176, which leaves the same 24 pixel margin as on the left.
    EXPECT_EQ(rig.dock.slotBounds(3).getX(), 230 + 3 * 239);
    EXPECT_EQ(rig.dock.firstFreeSlot(), 0);
    rig.dock.setSheetMode(true);
    rig.dock.setBounds(0, 0, 600, 300);
    // In sheet mode the slots are full-width rows, 60 high with 8 between them. No updateLayout
    // call is made here: changing the mode and the bounds must be enough.
    EXPECT_EQ(rig.dock.slotBounds(1), juce::Rectangle<int>(0, 60 + 8, 600, 60));
}

TEST(ChannelFxDock, TapsAskTheOwnerByZone)
{
    // The zone codes seen here are 0 for nothing, 1 for the power spot, 2 for the body of a filled
    // card, 3 for the spot near its right edge and 4 for the card that adds an effect.
    DockRig rig;
    rig.slots[1].name = "Comp";
    rig.dock.updateLayout();
    EXPECT_EQ(rig.dock.firstFreeSlot(), 0);
    EXPECT_EQ(rig.dock.hitTestZone(rig.centreOf(0)).first, 4);
    EXPECT_EQ(rig.dock.hitTestZone(rig.centreOf(1)).first, 2);
    EXPECT_EQ(rig.dock.hitTestZone(rig.powerOf(1)).first, 1);
    EXPECT_EQ(rig.dock.hitTestZone(rig.centreOf(2)).first, 0); // empty, not the first free
    const auto more = rig.dock.slotBounds(1);
    EXPECT_EQ(rig.dock.hitTestZone({ more.getRight() - 20, more.getCentreY() }).first, 3);

    rig.tap(rig.powerOf(1));
    rig.tap(rig.centreOf(1));
    // No updateLayout follows, so learn mode has to be read at the moment of the tap. The power
    // spot then goes to learnEffectBypass instead of toggleEffectBypass.
    rig.learn = true;
    rig.tap(rig.powerOf(1));
    rig.tap(rig.centreOf(1)); // opens while learning too
    rig.tap(rig.centreOf(0)); // the add card does nothing while learning
    EXPECT_EQ(rig.calls.joinIntoString(","), "bypass 2 1,open 2 1,learn 2 1,open 2 1");
    EXPECT_EQ(rig.dock.getBrowser(), nullptr);

    rig.learn = false;
    rig.tap(rig.centreOf(0));
    ASSERT_NE(rig.dock.getBrowser(), nullptr);
    EXPECT_TRUE(rig.dock.isBrowserVisible());
    // The browser is a child of the dock's parent, as the dock itself is just 96 high. Its bounds
    // are therefore in the parent's coordinates, and its bottom edge at 692 is the dock's top less
    // 8.
    EXPECT_EQ(rig.dock.getBrowser()->getParentComponent(), &rig.parent);
    // Above the dock, as wide as the rules allow.
    EXPECT_EQ(rig.dock.getBrowser()->getBounds().getBottom(), 700 - 8);
    EXPECT_EQ(rig.dock.getBrowser()->getWidth(), 580);
}

TEST(ChannelFxDock, WithoutAChannelNothingIsOfferedAndDragsAreRefused)
{
    DockRig rig;
    rig.channel = -1;
    rig.dock.updateLayout();
    EXPECT_EQ(rig.dock.firstFreeSlot(), -1);
    // The slots are empty, yet slot 0 is not the add card (zone 4) it would be with a channel, so
    // the tap below asks for nothing.
    EXPECT_EQ(rig.dock.hitTestZone(rig.centreOf(0)).first, 0);
    rig.tap(rig.centreOf(0));
    EXPECT_TRUE(rig.calls.isEmpty());
    // The description has the prefix that the dock accepts in the drop test, so the refusal comes
    // from the missing channel.
    juce::DragAndDropTarget::SourceDetails drag("tavrelfx:x", nullptr, rig.centreOf(0));
    EXPECT_FALSE(rig.dock.isInterestedInDragSource(drag));
    // With a channel the text has five bars, as in "2|Piano|Busy|Busy|Plate|Busy"; without one it
    // is -1 and four bars.
    EXPECT_EQ(rig.dock.stateSignature(), "-1||||");
}

TEST(ChannelFxDock, DropsFillTheFirstFreeSlotOrReplaceTheCardUnderThem)
{
    DockRig rig;
    rig.effects.add(effect("Plate", "Fx|Reverb"));
    // A drag carries just this identifier behind the prefix. The dock has to find the matching
    // description in availableEffects, which is how the log comes to show "Plate".
    const auto id = rig.effects[0].createIdentifierString();
    for (auto& s : rig.slots)
        s.name = "Busy";
    rig.dock.updateLayout();
    // The middle of the 10 pixel gap: card 0 ends at 459, this is 464 and card 1 starts at 469.
    const auto gap = rig.dock.slotBounds(0).getRight() + 5;
    juce::DragAndDropTarget::SourceDetails between("tavrelfx:" + id, nullptr, { gap, rig.centreOf(0).y });
    // Interest is shown even where a drop will do nothing; the position counts when the item is
    // dropped.
    EXPECT_TRUE(rig.dock.isInterestedInDragSource(between));
    rig.dock.itemDropped(between); // no free slot, no card under it: nothing
    EXPECT_TRUE(rig.calls.isEmpty());
    juce::DragAndDropTarget::SourceDetails onCard("tavrelfx:" + id, nullptr, rig.centreOf(2));
    rig.dock.itemDragEnter(onCard);
    EXPECT_EQ(rig.dock.dropSlotAt(rig.centreOf(2)), 2);
    rig.dock.itemDropped(onCard);
    EXPECT_EQ(rig.calls.joinIntoString(","), "load 2 2 Plate");
    EXPECT_EQ(rig.dock.stateSignature(), "2|Piano|Busy|Busy|Plate|Busy");
}

TEST(ChannelFxDock, BrowserSearchesSortsNaturallyAndFiltersByCategory)
{
    DockRig rig;
    // Takes slot 0, so the first free slot, where the chosen row must land, is 1.
    rig.slots[0].name = "Delay 10";
    for (auto* n : { "Delay 10", "small room", "Delay 2", "Bus Comp 2", "EchoTape", "Parametric Q 3" })
        rig.effects.add(effect(n, juce::String(n) == "Bus Comp 2" ? "Fx|Dynamics" : "Fx"));
    rig.dock.updateLayout();
    rig.dock.toggleBrowser();
    auto* browser = rig.dock.getBrowser();
    ASSERT_NE(browser, nullptr);
    auto names = [&] {
        juce::StringArray out;
        for (const auto& d : browser->getEntries())
            out.add(d.name);
        return out.joinIntoString(",");
    };
    // Numbers compare by value, so "Delay 2" comes before "Delay 10", and case is ignored, or
    // "small room" would not sort by its letter alone.
    EXPECT_EQ(names(), "Bus Comp 2,Delay 2,Delay 10,EchoTape,Parametric Q 3,small room");
    browser->selectCategory(4);
    EXPECT_EQ(names(), "Delay 2,Delay 10,EchoTape");
    // As a filter 0 lets the other categories through: "small room" and "Bus Comp 2" are both
    // found after it.
    browser->selectCategory(0);
    browser->getSearchField().setText("ROOM", true);
    tavreltest::pumpFor(30); // the field tells of its change in a later message
    EXPECT_EQ(names(), "small room");
    // No name contains "dyn"; the match comes from the category "Fx|Dynamics".
    browser->getSearchField().setText("dyn", true);
    tavreltest::pumpFor(30);
    EXPECT_EQ(names(), "Bus Comp 2");

    browser->chooseRow(0); // into the first free slot, and the browser closes
    EXPECT_EQ(rig.calls.joinIntoString(","), "load 2 1 Bus Comp 2");
    // Read through the pointer taken before the row was chosen, so closing must hide the browser
    // and not delete it.
    EXPECT_FALSE(browser->isVisible());
}

TEST(ChannelFxDock, EscapeClosesTheBrowserAndTheSheet)
{
    DockRig rig;
    rig.dock.toggleBrowser();
    ASSERT_TRUE(rig.dock.isBrowserVisible());
    EXPECT_TRUE(rig.dock.getBrowser()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(rig.dock.isBrowserVisible());

    ChannelFxSheet sheet(rig.dock);
    int dismissed = 0;
    sheet.onDismiss = [&] { ++dismissed; };
    sheet.setBounds(0, 0, 1000, 700);
    EXPECT_TRUE(sheet.getDock().isSheetMode());
    // Equal signatures show that the sheet's dock reads the same channel and slots as the dock it
    // was built from.
    EXPECT_EQ(sheet.getDock().stateSignature(), rig.dock.stateSignature());
    EXPECT_FALSE(sheet.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(sheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    sheet.getDoneButton().triggerClick();
    tavreltest::pumpFor(50);
    // One dismissal from Escape and one from the Done button, whose click arrives while the loop
    // is pumped.
    EXPECT_EQ(dismissed, 2);
}

// ---- touch scroll watch ----

TEST(ScrollMotionWatch, TouchesThatBeganWhileScrollingAreMarkedPerFinger)
{
    tavreltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    using W = tavreldaw::ScrollMotionWatch;
    EXPECT_FALSE(W::wasScrollingRecently(viewport));
    // Writing the stamp by hand spares the test a wait. A scroll 150 ms ago counts as recent and
    // one 250 ms ago does not, so the limit lies between them.
    viewport.getProperties().set("tavreldawLastScrollMs", (int) (juce::Time::getMillisecondCounter() - 150));
    EXPECT_TRUE(W::wasScrollingRecently(viewport));
    viewport.getProperties().set("tavreldawLastScrollMs", (int) (juce::Time::getMillisecondCounter() - 250));
    EXPECT_FALSE(W::wasScrollingRecently(viewport));

    // One bit per finger: fingers 0 and 2 give 1 + 4 = 5, and clearing finger 0 leaves 4. Storing
    // 0 removes the property altogether.
    W::setTouchBeganMoving(viewport, W::touchBit(0) | W::touchBit(2));
    EXPECT_EQ(W::getTouchBeganMoving(viewport), 5);
    W::setTouchBeganMoving(viewport, W::getTouchBeganMoving(viewport) & ~W::touchBit(0));
    EXPECT_EQ(W::getTouchBeganMoving(viewport), 4);
    W::setTouchBeganMoving(viewport, 0);
    EXPECT_FALSE(viewport.getProperties().contains("tavreldawTouchBeganMoving"));
    // High finger numbers share a bit instead of shifting past the width of an int.
    EXPECT_EQ(W::touchBit(45), W::touchBit(30));
}

TEST(ScrollMotionWatch, ScrollingTheViewportStampsIt)
{
    tavreltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Viewport viewport;
    juce::Component content;
    content.setSize(100, 2000);
    // The false keeps ownership with the test, since the content lives on the stack. It is 2000
    // high in a 200 high view, so the scroll to 300 below is a real move.
    viewport.setViewedComponent(&content, false);
    viewport.setBounds(0, 0, 100, 200);
    tavreldaw::ScrollMotionWatch watch;
    watch.attach(viewport);
    viewport.setViewPosition(0, 300);
    tavreltest::pumpFor(50); // the scroll bar tells its listeners in a later message
    EXPECT_TRUE(tavreldaw::ScrollMotionWatch::wasScrollingRecently(viewport));
    watch.detach();
}

TEST(ShellText, SmallHelpers)
{
    // Values out of range are clamped to 0..11, not wrapped: 13 gives "B", where wrapping would
    // give "C#".
    EXPECT_EQ(tavreldaw::noteNameForPitchClass(13), "B");
    EXPECT_EQ(tavreldaw::noteNameForPitchClass(-2), "C");
    EXPECT_EQ(tavreldaw::noteNameForPitchClass(1), "C#");
    EXPECT_TRUE(tavreldaw::equalsTrimmed("  Piano ", "Piano"));
    // Two blank texts do not count as equal, and the comparison respects case.
    EXPECT_FALSE(tavreldaw::equalsTrimmed("", " "));
    EXPECT_FALSE(tavreldaw::equalsTrimmed("piano", "Piano"));
    struct Named
    {
        juce::String name;
    };
    const Named named { juce::String::fromUTF8("Órgão") }, blank {};
    EXPECT_EQ(tavreldaw::numberedName(&named, 3), juce::String::fromUTF8("Órgão"));
    // A blank or missing name falls back to the index counted from one, so index 3 reads "4".
    EXPECT_EQ(tavreldaw::numberedName(&blank, 3), "4");
    EXPECT_EQ(tavreldaw::numberedName<Named>(nullptr, 0), "1");
}
} // namespace fxdocktest
