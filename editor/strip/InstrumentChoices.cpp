#include "editor/strip/InstrumentChoices.h"

#include "editor/strip/StripActions.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/EngineSoundChoices.h"

void InstrumentChoices::rebuild(const juce::Array<juce::PluginDescription>& instruments)
{
    instrumentPlugins = instruments;
}

bool InstrumentChoices::timbreListChanged(TimbresProcessor& engine) const
{
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    return list.data() != listSeen || list.size() != listSizeSeen;
}

void InstrumentChoices::fill(juce::ComboBox& chooser, TimbresProcessor& engine, const EngineSoundChoices& sounds)
{
    const int selected = chooser.getSelectedId();
    chooser.clear(juce::dontSendNotification);
    chooser.addItem("(vazio)", StripActions::emptyId);
    chooser.addSectionHeading("TAVREL ORGAN ENGINE");
    for (int m = 0; m < EngineSoundChoices::organModelCount; ++m)
        chooser.addItem(EngineSoundChoices::organModelName(m), StripActions::organBaseId + m);
    chooser.addSectionHeading("SOUNDFONTS");
    for (int i = 0; i < sounds.soundFontFiles.size(); ++i)
        chooser.addItem(sounds.soundFontFiles[i].getFileNameWithoutExtension(), StripActions::soundFontBaseId + i);
    chooser.addItem("Importar arquivo .sf2...", StripActions::soundFontImportId);
    if (!instrumentPlugins.isEmpty())
        chooser.addSectionHeading("PLUGINS / KONTAKT");
    for (int i = 0; i < instrumentPlugins.size(); ++i)
        chooser.addItem(instrumentPlugins[i].name, StripActions::pluginBaseId + i);
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    listSeen = list.data();
    listSizeSeen = list.size();
    juce::String group;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Each library under its own heading, as the picker lists it.
        if (const auto g = list[i].path.toUpperCase(); i == 0 || g != group)
        {
            group = g;
            chooser.addSectionHeading(g.isNotEmpty() ? g : juce::String("BIBLIOTECA"));
        }
        chooser.addItem(list[i].name, StripActions::libraryBaseId + (int) i);
    }
    if (selected != 0 && chooser.indexOfItemId(selected) >= 0)
        chooser.setSelectedId(selected, juce::dontSendNotification);
}

int InstrumentChoices::pluginId(TimbresProcessor& engine, int c) const
{
    auto* plugin = engine.getChannelProcessor(c);
    if (plugin == nullptr)
        return 0;
    for (int i = 0; i < instrumentPlugins.size(); ++i)
        if (instrumentPlugins[i].name == plugin->getName())
            return StripActions::pluginBaseId + i;
    return 0;
}
