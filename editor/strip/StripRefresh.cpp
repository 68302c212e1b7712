#include "editor/strip/StripRefresh.h"

#include "editor/strip/StripActions.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/PadLikeChannel.h"

namespace striprefresh
{
void refreshStrip(ChannelStrip& s, TimbresProcessor& engine, int chooserId)
{
    const int c = s.channel;
    juce::String name;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        name = sources[(size_t) c].soundName;
    }
    auto* plugin = engine.getChannelProcessor(c);
    if (plugin != nullptr)
        name = plugin->getName();
    s.hasContent = (engine.getSoundMask() & (1u << c)) != 0 || plugin != nullptr;
    s.showsRotary = engine.isChannelOrgan(c);
    // A pad or ambience sound opens the host's pad editor from the same button.
    s.hasEditor = plugin != nullptr || engine.isChannelOrgan(c) || isPadLikeChannel(engine.channelSources(), c);
    s.nameLabel.setText(s.hasContent ? name.toUpperCase() : juce::String(), juce::dontSendNotification);
    if (chooserId > 0)
        s.instrumentChooser.setSelectedId(chooserId, juce::dontSendNotification);
    else
        s.instrumentChooser.setSelectedId(0, juce::dontSendNotification);
    s.addButton.setButtonText("Escolher timbre");
    // What shows for the sound; the layout places these and may hide them again.
    s.addButton.setVisible(!s.hasContent);
    s.openButton.setVisible(s.hasContent && s.hasEditor);
    s.clearButton.setVisible(s.hasContent);
    s.extraActionButton.setVisible(s.hasContent);
    s.extraActionButton.setButtonText(name);
    s.extraActionButton.setTooltip(name);
    const auto& r = engine.routing(c);
    s.midiChannelChooser.setSelectedId(r.midiChannel.load() + 1, juce::dontSendNotification);
    const int low = r.noteLow.load(), high = r.noteHigh.load();
    int zone = 0;
    for (int z = 1; z <= 7; ++z)
        if (StripActions::zoneRange(z) == juce::Range<int>(low, high))
            zone = z;
    s.zoneChooser.setSelectedId(zone, juce::dontSendNotification);
}

StatusLine statusLine(TimbresProcessor& engine)
{
    if (engine.getLibraryLoadsInFlight()->load() >= 1)
        return { "Carregando timbre...", juce::Colour(0xffe0a83a) };
    auto& sources = engine.channelSources();
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (sources[(size_t) c].loadFailed.load())
        {
            std::lock_guard<std::mutex> lock(sources.soundLock());
            return { sources[(size_t) c].loadFailureText, juce::Colour(0xffd83a3a) };
        }
    return { "Pronto", juce::Colour(0xff6fcf6f) };
}
} // namespace striprefresh
