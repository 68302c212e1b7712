#include "editor/strip/StripRefresh.h"

#include "editor/strip/StripActions.h"
#include "engine/TimbresProcessor.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sources/PadLikeChannel.h"
#include "library/SoundNames.h"

namespace striprefresh
{
namespace
{
const juce::Colour dimText(0xffa3a1ad), errorText(0xffd83a3a);

void setButtonTextColour(juce::TextButton& b, juce::Colour colour)
{
    b.setColour(juce::TextButton::textColourOffId, colour);
    b.setColour(juce::TextButton::textColourOnId, colour);
}
} // namespace

void refreshStrip(ChannelStrip& s, TimbresProcessor& engine, int chooserId, bool anyLoaded)
{
    const int c = s.channel;
    juce::String name, fontPath, failure;
    bool soundFont = false, failed = false;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        const auto& src = sources[(size_t) c];
        name = src.soundName;
        soundFont = src.soundFontEnabled;
        fontPath = src.soundFontPath;
        failed = src.loadFailed.load();
        failure = src.loadFailureText;
    }
    auto* plugin = engine.getChannelProcessor(c);
    if (plugin != nullptr)
        name = plugin->getName();
    const bool organ = engine.isChannelOrgan(c);
    const bool stageLayer = engine.hasNordLayerBound(c);
    const bool padLike = isPadLikeChannel(engine.channelSources(), c);
    s.hasContent = (engine.getSoundMask() & (1u << c)) != 0 || plugin != nullptr;
    s.showsRotary = organ;
    // A SoundFont opens its preset menu, a pad or ambience sound the host's pad
    // editor, from the same button.
    s.hasEditor = plugin != nullptr || organ || soundFont || stageLayer || padLike;
    // A SoundFont is named by its bank file ("TimGM6mb (SF2)"), its chosen preset
    // by the chooser.
    const auto bank =
        soundFont && plugin == nullptr ? tavrelsf2::soundFontDisplayName(juce::File(fontPath)) : juce::String();
    s.nameLabel.setText(!s.hasContent       ? juce::String()
                        : bank.isNotEmpty() ? bank.toUpperCase()
                                            : name.toUpperCase(),
                        juce::dontSendNotification);
    s.instrumentChooser.setSelectedId(juce::jmax(0, chooserId), juce::dontSendNotification);
    // A SoundFont channel shows its preset's name, and a sound the list does not
    // hold shows its own (the chooser then has nothing selected).
    if (s.hasContent && plugin == nullptr && name.isNotEmpty() && (soundFont || chooserId <= 0))
        s.instrumentChooser.setText(timbreDisplayName(name), juce::dontSendNotification);
    s.openButton.setButtonText(stageLayer  ? "Stage"
                               : organ     ? juce::String::fromUTF8("\xc3\x93rg\xc3\xa3o")
                               : soundFont ? "SF2"
                               : padLike   ? "Editar"
                                           : "Abrir");

    // The empty strip's add button. A channel whose sound failed to load (a
    // restored setup naming a sound that is not here, a file that does not read)
    // keeps saying so until it takes a sound again; channel 1 invites the first
    // choice while nothing is loaded anywhere.
    if (failed && !s.hasContent)
    {
        s.addButton.setButtonText(failure);
        setButtonTextColour(s.addButton, errorText);
    }
    else if (c == 0 && !anyLoaded)
    {
        s.addButton.setButtonText("Escolher timbre");
        setButtonTextColour(s.addButton, juce::Colours::white);
    }
    else
    {
        s.addButton.setButtonText("Adicionar");
        setButtonTextColour(s.addButton, dimText);
    }
    // What shows for the sound; the layout places these and may hide them again.
    s.addButton.setVisible(!s.hasContent);
    s.openButton.setVisible(s.hasContent && s.hasEditor);
    s.clearButton.setVisible(s.hasContent);
    s.zoneEditButton.setVisible(s.hasContent);
    s.extraActionButton.setVisible(s.hasContent);
    const auto source = plugin != nullptr   ? name
                        : organ             ? juce::String("Tavrel Organ")
                        : bank.isNotEmpty() ? bank
                                            : name;
    s.extraActionButton.setButtonText(source);
    s.extraActionButton.setTooltip(source);
    const auto& r = engine.routing(c);
    s.midiChannelChooser.setSelectedId(r.midiChannel.load() + 1, juce::dontSendNotification);
    const int low = r.noteLow.load(), high = r.noteHigh.load();
    int zone = 0;
    for (int z = 1; z <= 7; ++z)
        if (StripActions::zoneRange(z) == juce::Range<int>(low, high))
            zone = z;
    s.zoneChooser.setSelectedId(zone, juce::dontSendNotification);
}

bool anyChannelLoaded(TimbresProcessor& engine)
{
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (engine.getChannelProcessor(c) != nullptr || engine.hasNordLayerBound(c)
            || engine.getChannelSoundName(c).isNotEmpty())
            return true;
    return false;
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
            return { sources[(size_t) c].loadFailureText, errorText };
        }
    return { "Pronto", juce::Colour(0xff6fcf6f) };
}
} // namespace striprefresh
