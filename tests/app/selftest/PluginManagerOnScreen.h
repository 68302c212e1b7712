#pragma once

#include "DesktopInput.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/ui/PluginCollectionView.h"
#include "plugins/ui/PluginManagerWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Where the plug-in manager's parts lie on screen, from its own layout, for
// the runs that click on it.
namespace pluginmanageronscreen
{
// Where the manager's widgets lie in its window, from the manager's own
// layout: a collection laid out at the size it has in the window (the window's
// content less the 64-pixel footer).
struct ManagerGeometry
{
    juce::Rectangle<int> window, locationTab[4], categoryTab[5], reveal, gear, close, formatBox, addFolder;
};

inline ManagerGeometry managerGeometry()
{
    ManagerGeometry m;
    m.window = PluginManagerWindow::sizeFor(desktopinput::screenBounds());
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray held;
    PluginQuarantine quarantine(known, held, nullptr);
    juce::Component panel;
    panel.setBounds(m.window.withZeroOrigin());
    PluginCollectionView view({ formats, known, quarantine, nullptr, [] { return false; }, {} });
    panel.addAndMakeVisible(view);
    view.setBounds(0, 0, m.window.getWidth(), m.window.getHeight() - 64);
    const auto onScreen = [&](juce::Rectangle<int> r) { return r + m.window.getPosition(); };
    for (int t = 0; t < 4; ++t)
        m.locationTab[t] = onScreen(view.locationButton(t).getBounds());
    for (int t = 0; t < 5; ++t)
        m.categoryTab[t] = onScreen(view.categoryButton(t).getBounds());
    m.reveal = onScreen(view.revealButton().getBounds());
    m.gear = onScreen(view.gearButton().getBounds());
    m.close = onScreen(view.closeButton().getBounds());
    m.formatBox = onScreen(view.formatBox().getBounds());
    m.addFolder = onScreen(view.addFolderButton().getBounds());
    return m;
}
} // namespace pluginmanageronscreen
