#pragma once

#include "plugins/ui/ChannelFxDock.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Where the channel effects dock's parts lie on screen, from the dock's own
// layout rules, for the runs that click on it.
namespace fxdockonscreen
{
// Where the dock's add card and its browser's first row lie, from the dock's
// own layout rules, for a dock at `dock` in a main component `main` whose
// channel has its first `used` inserts filled.
struct DockGeometry
{
    // firstCard: the first card's body, which opens its effect's window.
    juce::Rectangle<int> addCard, browser, firstRow, firstPower, firstCard;
};

inline DockGeometry geometryFor(juce::Rectangle<int> dock, juce::Rectangle<int> main, int effects, int used)
{
    juce::Component parent;
    parent.setBounds(main);
    ChannelFxDock probe;
    parent.addAndMakeVisible(probe);
    probe.currentChannel = [] { return 0; };
    probe.slotInfo = [used](int, int slot) {
        InsertSlotInfo info;
        if (slot < used)
            info.name = "x";
        return info;
    };
    juce::Array<juce::PluginDescription> list;
    list.resize(effects);
    probe.availableEffects = [list] { return list; };
    probe.setBounds(dock);
    probe.updateLayout();
    DockGeometry g;
    g.addCard = probe.slotBounds(used) + dock.getPosition();
    // The first card's power button: s = clamp(dock height - 32, 24, 36), 10 in from the card's left.
    const int s = juce::jlimit(24, 36, dock.getHeight() - 32);
    const auto card = probe.slotBounds(0) + dock.getPosition();
    g.firstPower = { card.getX() + 10, card.getCentreY() - s / 2, s, s };
    // Right of the power button and left of the card's menu button.
    g.firstCard = card.withTrimmedLeft(20 + s).withTrimmedRight(44);
    probe.toggleBrowser();
    if (auto* b = probe.getBrowser())
    {
        g.browser = b->getBounds();
        const auto listArea = b->getList().getBounds() + g.browser.getPosition();
        g.firstRow = listArea.withHeight(60);
    }
    return g;
}
} // namespace fxdockonscreen
